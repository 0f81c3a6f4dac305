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

// The codes and the texts pair up both ways: every code's text leads back to
// the code, and a text the library does not own (the system's description
// of a failure) is a system error. The public texts stay those callers know.
TEST(ErrorText, CodesAndTextsPairUp) {
  using moyuan::Error;
  using moyuan::ErrorText;
  using moyuan::detail::CodeOf;
  const Error codes[] = {
      Error::kOk,           Error::kUnknown,       Error::kNotCreated,     Error::kSystem,
      Error::kNoPictureSource, Error::kNotPictureData, Error::kPictureUnreadable, Error::kNoMemoryForFile,
      Error::kNoMemoryForBitmap, Error::kNoMemoryForFrameRecord, Error::kPictureTooWide, Error::kPictureTooLarge,
      Error::kNoFramesYet,  Error::kNoMemoryForEncoder, Error::kZeroScreen,   Error::kNotBegun,
      Error::kOptimizeAfterFrames, Error::kOptimizedClosed, Error::kNotASpool, Error::kSpoolInUse,
      Error::kSpoolRemoved, Error::kSpoolAfterFrames, Error::kSpoolNotOwnFile, Error::kSpoolOpenedToSave,
      Error::kTooShort,     Error::kNotGif,
      Error::kBadVersion,   Error::kFileDamaged,   Error::kNotLoaded,      Error::kFrameOutOfRange,
      Error::kFrameDamaged, Error::kNoLocalPalette, Error::kColorOutOfRange, Error::kNoGlobalPalette,
      Error::kFrameIncomplete, Error::kFrameBadCode,
  };
  for (Error code : codes) {
    const std::string text = ErrorText(code);
    EXPECT_EQ(text.empty(), code == Error::kOk) << static_cast<int>(code);
    EXPECT_EQ(CodeOf(text), code) << text;
  }
  EXPECT_EQ(std::string(ErrorText(Error::kNotCreated)), moyuan::kNotCreated);
  EXPECT_EQ(std::string(ErrorText(Error::kFrameOutOfRange)), "帧序号超出范围");
  EXPECT_EQ(std::string(ErrorText(static_cast<Error>(9999))), kUnknownError);
  EXPECT_EQ(CodeOf("No space left on device"), Error::kSystem);
}

}  // namespace
