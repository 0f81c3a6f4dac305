#include "gif/util/error_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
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
      Error::kFrameIncomplete, Error::kFrameBadCode, Error::kBadSetting, Error::kNothingKept,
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

// The command lines print every library failure in English: each code has
// an English text of its own (none empty but kOk's, no two alike, none in
// Chinese), a text the library gave reads as its code's English text, and
// a text of the system's is printed as it came.
TEST(ErrorText, EveryCodeHasAnEnglishText) {
  using moyuan::Error;
  using moyuan::ErrorText;
  using moyuan::detail::EnglishErrorText;
  using moyuan::detail::InEnglish;
  std::set<std::string> seen;
  int codes = 0;
  // Every value up to past the last code: a code missing from the table
  // reads "unknown error" and is caught by the pairing with ErrorText.
  for (int value = 0; value <= 100; ++value) {
    const auto code = static_cast<Error>(value);
    const std::string chinese = ErrorText(code);
    if (chinese == kUnknownError && code != Error::kUnknown) {
      EXPECT_EQ(std::string(EnglishErrorText(code)), "unknown error") << value;
      continue;
    }
    ++codes;
    const std::string english = EnglishErrorText(code);
    SCOPED_TRACE(chinese);
    EXPECT_EQ(english.empty(), code == Error::kOk);
    EXPECT_TRUE(std::all_of(english.begin(), english.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
        << english;
    EXPECT_TRUE(seen.insert(english).second) << "twice: " << english;
    if (code != Error::kOk && code != Error::kSystem) {
      EXPECT_EQ(InEnglish(chinese), english);
    }
  }
  EXPECT_EQ(codes, 38);  // every code of moyuan/gif_error.h
  EXPECT_EQ(InEnglish(""), "unknown error");
  EXPECT_EQ(InEnglish("frame 2: 当前帧已经损坏"), "frame 2: the frame is damaged");
  EXPECT_EQ(InEnglish("No space left on device"), "No space left on device");
  EXPECT_EQ(InEnglish(moyuan::kNotCreated), "the object has not been created");
}

}  // namespace
