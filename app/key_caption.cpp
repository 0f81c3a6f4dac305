/*
 * Turns key presses into caption text and the text into a picture. KeyCaption keeps a queue of
 * texts with expiry times: Add appends and drops the oldest beyond kKeysShownAtOnce, and Text
 * drops expired entries and joins the rest. KeyCaptionPicture then draws that string in the bitmap
 * font, doubled in size, on a grey box with rounded corners.
 */
#include "app/key_caption.h"

#include <algorithm>
#include <cctype>

#include "app/caption_font.h"

namespace moyuan::app {
namespace {

// Each font pixel is drawn as a square of this many frame pixels.
constexpr std::int32_t kScale = 2;
constexpr std::int32_t kPadding = 6;
constexpr std::int32_t kCornerRadius = 6;
constexpr std::uint8_t kBoxGray = 0x30;
constexpr std::uint8_t kTextGray = 0xf0;

// Whether (x, y) of a width x height box lies outside its rounded corners.
bool OutsideCorner(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  // The point is clamped into the rectangle inset by the corner radius, which moves it only inside
  // the corner squares. It counts as outside when it lies farther than the radius from that
  // clamped point.
  const std::int32_t cx = x < kCornerRadius ? kCornerRadius : x >= width - kCornerRadius ? width - kCornerRadius - 1 : x;
  const std::int32_t cy =
      y < kCornerRadius ? kCornerRadius : y >= height - kCornerRadius ? height - kCornerRadius - 1 : y;
  const std::int32_t dx = x - cx;
  const std::int32_t dy = y - cy;
  return dx * dx + dy * dy > kCornerRadius * kCornerRadius;
}

}  // namespace

std::string KeyCaptionText(const KeyPress& key) {
  std::string text;
  if ((key.modifiers & kCtrlKey) != 0) text += "Ctrl+";
  if ((key.modifiers & kAltKey) != 0) text += "Alt+";
  if ((key.modifiers & kSuperKey) != 0) text += "Super+";
  if ((key.modifiers & kShiftKey) != 0) text += "Shift+";
  // A key is upper-cased only when a modifier was written and it is one lower-case character, so
  // "Shift+a" becomes "Shift+A" while a bare "a" stays.
  if (!text.empty() && key.key.size() == 1 && std::islower(static_cast<unsigned char>(key.key[0])) != 0) {
    text += static_cast<char>(std::toupper(static_cast<unsigned char>(key.key[0])));
  } else {
    text += key.key;
  }
  return text;
}

void KeyCaption::Add(const KeyPress& key, std::int64_t now_centiseconds) {
  // For example, a key added at 1000 is kept until 1150 and is dropped by Text(1150).
  keys_.push_back({KeyCaptionText(key), now_centiseconds + kKeyShownCentiseconds});
  while (keys_.size() > kKeysShownAtOnce) keys_.pop_front();
}

std::string KeyCaption::Text(std::int64_t now_centiseconds) {
  while (!keys_.empty() && keys_.front().until <= now_centiseconds) keys_.pop_front();
  std::string text;
  for (const Shown& shown : keys_) {
    if (!text.empty()) text += "  ";
    text += shown.text;
  }
  return text;
}

CanvasPicture KeyCaptionPicture(const std::string& text) {
  CanvasPicture picture;
  if (text.empty()) return picture;
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), 200));
  // At most 200 characters are drawn. For example, "Ctrl+A" gives a box 6 * 6 * 2 + 12 = 84 pixels
  // wide and 11 * 2 + 12 = 34 high.
  picture.width = length * kGlyphWidth * kScale + 2 * kPadding;
  picture.height = kGlyphHeight * kScale + 2 * kPadding;
  const auto pixels = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  picture.bgr.assign(pixels * 3, kBoxGray);
  picture.transparent.assign(pixels, 0);
  for (std::int32_t y = 0; y < picture.height; ++y) {
    for (std::int32_t x = 0; x < picture.width; ++x) {
      if (OutsideCorner(x, y, picture.width, picture.height)) {
        picture.transparent[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                            static_cast<std::size_t>(x)] = 1;
      }
    }
  }
  for (std::int32_t i = 0; i < length; ++i) {
    const std::uint8_t* rows = GlyphRows(text[static_cast<std::size_t>(i)]);
    for (std::int32_t row = 0; row < kGlyphHeight * kScale; ++row) {
      for (std::int32_t column = 0; column < kGlyphWidth * kScale; ++column) {
        // Each font pixel becomes a 2x2 square: row / kScale picks the glyph row, and column 0
        // tests bit 5.
        if ((rows[row / kScale] & (1u << (kGlyphWidth - 1 - column / kScale))) == 0) continue;
        const std::size_t at =
            static_cast<std::size_t>(kPadding + row) * static_cast<std::size_t>(picture.width) +
            static_cast<std::size_t>(kPadding + i * kGlyphWidth * kScale + column);
        picture.bgr[at * 3] = picture.bgr[at * 3 + 1] = picture.bgr[at * 3 + 2] = kTextGray;
      }
    }
  }
  return picture;
}

}  // namespace moyuan::app
