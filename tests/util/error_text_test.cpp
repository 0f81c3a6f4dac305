#include "gif/util/error_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using moyuan::detail::kUnknownError;
using moyuan::detail::OrUnknown;
using moyuan::detail::SetError;

// A failure that arrives without words reads "未知错误"; any other text is
// kept whole, whatever the message held before.
TEST(ErrorText, SetErrorKeepsTextAndFillsInUnknown) {
  struct Case {
    std::string before;
    std::string text;
    std::string after;
  };
  const Case cases[] = {
      {"", "", kUnknownError},
      {"旧的消息", "", kUnknownError},
      {"", "帧序号超出范围", "帧序号超出范围"},
      {"a much longer message that was stored before this one", "short", "short"},
  };
  for (const Case& c : cases) {
    std::string error = c.before;
    SetError(error, c.text);
    EXPECT_EQ(error, c.after) << "before '" << c.before << "', text '" << c.text << "'";
    EXPECT_EQ(OrUnknown(c.text), c.text.empty() ? std::string(kUnknownError) : c.text);
  }
}

// Callers pass a message back to itself ("keep what the step said, or
// 未知错误"): the text must survive, and an empty one still gets the fallback.
TEST(ErrorText, SetErrorFromItsOwnText) {
  std::string error = "写入文件失败: No space left on device";
  SetError(error, error);
  EXPECT_EQ(error, "写入文件失败: No space left on device");
  std::string tail = "prefix: rest";
  SetError(tail, std::string_view(tail).substr(8));
  EXPECT_EQ(tail, "rest");
  std::string empty;
  SetError(empty, empty);
  EXPECT_EQ(empty, kUnknownError);
}

}  // namespace
