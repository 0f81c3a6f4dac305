#include "app/usage_text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

// The text in the legacy Chinese encoding, as other tools of its kind store it.
std::string ToGbk(const std::string& utf8) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string in = utf8;
  std::string out(in.size() * 2, '\0');
  char* src = in.data();
  char* dst = out.data();
  std::size_t src_left = in.size();
  std::size_t dst_left = out.size();
  const std::size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1) || src_left != 0) return {};
  out.resize(out.size() - dst_left);
  return out;
}

TEST(UsageText, IsTheKnownTextOf239GbkBytes) {
  const std::string text = moyuan::app::kUsageText;
  const std::string gbk = ToGbk(text);
  ASSERT_FALSE(gbk.empty()) << "every character must exist in GBK";
  EXPECT_EQ(gbk.size(), 239u);
  EXPECT_EQ(text.rfind("    使用方法:首先按住寻找位置，移\r\n", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  // Seven lines of text, three of them followed by a line holding one space,
  // one by a line holding "。".
  EXPECT_NE(text.find("相信你行的\r\n。\r\n"), std::string::npos);
}

}  // namespace
