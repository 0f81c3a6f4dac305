#include "gif/util/error_text.h"

namespace moyuan {
namespace {

struct CodeText {
  Error code;
  const char* text;
};

// Every code with its text; CodeOf searches it from the top.
constexpr CodeText kCodeTexts[] = {
    {Error::kOk, ""},
    {Error::kUnknown, detail::kUnknownError},
    {Error::kNotCreated, kNotCreated},
    {Error::kSystem, detail::kSystemError},
    {Error::kNoPictureSource, detail::kNoPictureSource},
    {Error::kNotPictureData, detail::kNotPictureData},
    {Error::kPictureUnreadable, detail::kPictureUnreadable},
    {Error::kNoMemoryForFile, detail::kNoMemoryForFile},
    {Error::kNoMemoryForBitmap, detail::kNoMemoryForBitmap},
    {Error::kNoMemoryForFrameRecord, detail::kNoMemoryForFrameRecord},
    {Error::kPictureTooWide, detail::kPictureTooWide},
    {Error::kPictureTooLarge, detail::kPictureTooLarge},
    {Error::kNoFramesYet, detail::kNoFramesYet},
    {Error::kNoMemoryForEncoder, detail::kNoMemoryForEncoder},
    {Error::kZeroScreen, detail::kZeroScreen},
    {Error::kNotBegun, detail::kNotBegun},
    {Error::kOptimizeAfterFrames, detail::kOptimizeAfterFrames},
    {Error::kOptimizedClosed, detail::kOptimizedClosed},
    {Error::kNotASpool, detail::kNotASpool},
    {Error::kSpoolInUse, detail::kSpoolInUse},
    {Error::kSpoolRemoved, detail::kSpoolRemoved},
    {Error::kSpoolAfterFrames, detail::kSpoolAfterFrames},
    {Error::kSpoolNotOwnFile, detail::kSpoolNotOwnFile},
    {Error::kSpoolOpenedToSave, detail::kSpoolOpenedToSave},
    {Error::kTooShort, detail::kTooShort},
    {Error::kNotGif, detail::kNotGif},
    {Error::kBadVersion, detail::kBadVersion},
    {Error::kFileDamaged, detail::kFileDamaged},
    {Error::kNotLoaded, detail::kNotLoaded},
    {Error::kFrameOutOfRange, detail::kFrameOutOfRange},
    {Error::kFrameDamaged, detail::kFrameDamaged},
    {Error::kNoLocalPalette, detail::kNoLocalPalette},
    {Error::kColorOutOfRange, detail::kColorOutOfRange},
    {Error::kNoGlobalPalette, detail::kNoGlobalPalette},
    {Error::kFrameIncomplete, detail::kFrameIncomplete},
    {Error::kFrameBadCode, detail::kFrameBadCode},
};

}  // namespace

const char* ErrorText(Error code) noexcept {
  for (const CodeText& entry : kCodeTexts)
    if (entry.code == code) return entry.text;
  return detail::kUnknownError;
}

namespace detail {

Error CodeOf(std::string_view text) noexcept {
  for (const CodeText& entry : kCodeTexts)
    if (text == entry.text) return entry.code;
  return Error::kSystem;
}

void SetError(std::string& error, std::string_view text) noexcept {
  if (text.empty()) text = kUnknownError;
  if (text.data() == error.data() && text.size() == error.size()) return;  // already there
  try {
    error.assign(text);
  } catch (...) {
    error.clear();
  }
}

std::string OrUnknown(std::string_view text) { return std::string(text.empty() ? kUnknownError : text); }

}  // namespace detail
}  // namespace moyuan
