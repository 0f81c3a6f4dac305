/*
 * Pairs each error code with its Chinese message and an English translation in one table, and
 * looks them up in each direction: code to text, text back to code, code to English. Failures
 * travel as text, so CodeOf recovers a code from a stored message and InEnglish translates a
 * stored message, also one with a place before it. SetError is how a message gets stored.
 */
#include "gif/util/error_text.h"

namespace moyuan {
namespace {

struct CodeText {
  Error code;
  const char* text;
  const char* english;  // the same in English, for the command lines' terminal lines
};

// Every code with its text; CodeOf searches it from the top.
constexpr CodeText kCodeTexts[] = {
    {Error::kOk, "", ""},
    {Error::kUnknown, detail::kUnknownError, "unknown error"},
    {Error::kNotCreated, kNotCreated, "the object has not been created"},
    {Error::kSystem, detail::kSystemError, "system error"},
    {Error::kNoPictureSource, detail::kNoPictureSource, "no picture file or picture data given"},
    {Error::kNotPictureData, detail::kNotPictureData, "not valid picture data"},
    {Error::kPictureUnreadable, detail::kPictureUnreadable, "cannot read the picture file"},
    {Error::kNoMemoryForFile, detail::kNoMemoryForFile, "out of memory reading the file"},
    {Error::kNoMemoryForBitmap, detail::kNoMemoryForBitmap, "out of memory for the bitmap"},
    {Error::kNoMemoryForFrameRecord, detail::kNoMemoryForFrameRecord, "out of memory for the frame's record"},
    {Error::kPictureTooWide, detail::kPictureTooWide, "the picture is wider or taller than the 65535 pixels a GIF holds"},
    {Error::kPictureTooLarge, detail::kPictureTooLarge, "the picture is too large"},
    {Error::kNoFramesYet, detail::kNoFramesYet, "no picture has been added yet"},
    {Error::kNoMemoryForEncoder, detail::kNoMemoryForEncoder, "out of memory compressing the picture data"},
    {Error::kZeroScreen, detail::kZeroScreen, "the logical screen has a width or height of 0"},
    {Error::kNotBegun, detail::kNotBegun, "writing has not begun"},
    {Error::kOptimizeAfterFrames, detail::kOptimizeAfterFrames, "pictures have been added: too late to optimise the file size"},
    {Error::kOptimizedClosed, detail::kOptimizedClosed, "an optimised animation takes no more pictures"},
    {Error::kNotASpool, detail::kNotASpool, "not a valid recording spool file"},
    {Error::kSpoolInUse, detail::kSpoolInUse, "the recording spool file is in use by another program"},
    {Error::kSpoolRemoved, detail::kSpoolRemoved, "the recording spool file has been removed"},
    {Error::kSpoolAfterFrames, detail::kSpoolAfterFrames, "pictures have been added: too late to keep them in a spool file"},
    {Error::kSpoolNotOwnFile, detail::kSpoolNotOwnFile, "the recording spool file is not a regular file of the current user"},
    {Error::kSpoolOpenedToSave, detail::kSpoolOpenedToSave, "a spool file opened for recovery can only be saved, not added to"},
    {Error::kTooShort, detail::kTooShort, "not valid GIF data"},
    {Error::kNotGif, detail::kNotGif, "not GIF data"},
    {Error::kBadVersion, detail::kBadVersion, "wrong GIF version"},
    {Error::kFileDamaged, detail::kFileDamaged, "the GIF file is damaged"},
    {Error::kNotLoaded, detail::kNotLoaded, "no GIF animation loaded"},
    {Error::kFrameOutOfRange, detail::kFrameOutOfRange, "frame number out of range"},
    {Error::kFrameDamaged, detail::kFrameDamaged, "the frame is damaged"},
    {Error::kNoLocalPalette, detail::kNoLocalPalette, "no local color table"},
    {Error::kColorOutOfRange, detail::kColorOutOfRange, "color index out of range"},
    {Error::kNoGlobalPalette, detail::kNoGlobalPalette, "no global color table"},
    {Error::kFrameIncomplete, detail::kFrameIncomplete, "the frame's image data is incomplete"},
    {Error::kFrameBadCode, detail::kFrameBadCode, "the frame's image data holds an invalid LZW code"},
    {Error::kBadSetting, detail::kBadSetting, "a setting is out of range"},
    {Error::kNothingKept, detail::kNothingKept, "no frame is kept"},
};

}  // namespace

// A linear search; a value that is not in the table gets the unknown-error text.
const char* ErrorText(Error code) noexcept {
  for (const CodeText& entry : kCodeTexts)
    if (entry.code == code) return entry.text;
  return detail::kUnknownError;
}

namespace detail {

// Compares whole texts, so a message with a place before it maps to kSystem, and the empty text
// matches kOk's entry at the top.
Error CodeOf(std::string_view text) noexcept {
  for (const CodeText& entry : kCodeTexts)
    if (text == entry.text) return entry.code;
  return Error::kSystem;
}

void SetError(std::string& error, std::string_view text) noexcept {
  // An empty message is never stored, so a stored failure always has some text.
  if (text.empty()) text = kUnknownError;
  // When `text` views exactly the whole of `error` there is nothing to copy; a view of only part
  // of it is still assigned.
  if (text.data() == error.data() && text.size() == error.size()) return;  // already there
  // assign can throw when memory runs out; the function is noexcept, so the exception is caught
  // and the message emptied instead of ending the process.
  try {
    error.assign(text);
  } catch (...) {
    error.clear();
  }
}

const char* EnglishErrorText(Error code) noexcept {
  for (const CodeText& entry : kCodeTexts)
    if (entry.code == code) return entry.english;
  // kUnknown is in the table, so this recursion ends after one call.
  return EnglishErrorText(Error::kUnknown);
}

std::string InEnglish(std::string_view text) {
  // An empty text reads as the unknown error, matching what SetError stores for it.
  if (text.empty()) return EnglishErrorText(Error::kUnknown);
  const Error code = CodeOf(text);
  // kSystem stands for any text that is not in the table, so only such texts go on to the place
  // check.
  if (code != Error::kSystem) return EnglishErrorText(code);
  // "frame 2: <a text of ours>": a place, then the message.
  const std::string_view::size_type colon = text.rfind(": ");
  if (colon != std::string_view::npos) {
    const Error tail = CodeOf(text.substr(colon + 2));
    // kOk is excluded because an empty tail matches kOk's empty text; such a text, and one whose
    // tail came from the system, comes back unchanged.
    if (tail != Error::kSystem && tail != Error::kOk) {
      return std::string(text.substr(0, colon + 2)) + EnglishErrorText(tail);
    }
  }
  return std::string(text);
}

std::string OrUnknown(std::string_view text) { return std::string(text.empty() ? kUnknownError : text); }

}  // namespace detail
}  // namespace moyuan
