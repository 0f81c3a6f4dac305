// The caption of the keys typed during a recording ("显示按键"): the last
// few keys, with their modifiers ("Ctrl+Shift+T"), in a dark rounded box
// at the frame's bottom-left corner. Drawn into the frames only: the keys
// are kept nowhere else, and only as long as they are shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "app/canvas.h"
#include "app/screen_source.h"

namespace moyuan::app {

// How long a key stays in the caption after it was pressed, in the
// recording's own time (hundredths of a second), and how many show at once.
constexpr std::int64_t kKeyShownCentiseconds = 150;
constexpr std::size_t kKeysShownAtOnce = 4;

// "Ctrl+Shift+T", "a", "Return": the modifiers held in the fixed order
// Ctrl, Alt, Super, Shift, then the key. A letter with a modifier is
// written upper-case, as the keyboard labels it.
std::string KeyCaptionText(const KeyPress& key);

// The keys pressed lately, each until it has been shown long enough.
class KeyCaption {
 public:
  void Add(const KeyPress& key, std::int64_t now_centiseconds);
  // The keys still shown at `now_centiseconds`, oldest first, separated by
  // two spaces; empty when none is. Forgets the ones whose time is over.
  std::string Text(std::int64_t now_centiseconds);
  void Clear() { keys_.clear(); }

 private:
  struct Shown {
    std::string text;
    std::int64_t until = 0;
  };
  std::deque<Shown> keys_;
};

// `text` in light letters on a dark box with rounded corners (opaque
// inside, transparent at the corners); an empty picture for empty text.
CanvasPicture KeyCaptionPicture(const std::string& text);

// The margin between the caption and the frame's left and bottom edges.
constexpr std::int32_t kKeyCaptionMargin = 8;

}  // namespace moyuan::app
