/*
 * Builds timelines from three sources so tests can compare them: the library's own composer, a
 * small compositor over giflib's decoded frames, and a Python script run on Pillow. Every builder
 * adds pictures through Timeline::Add, so equal neighbours are merged the same way;
 * WithoutInstants and ExpectSameTimeline then work on the results.
 */
#include "tests/support/peer_composition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "moyuan/gif_composer.h"
#include "tests/support/reader_support.h"

namespace readertest {

// Example: adding A for 10, A for 5, then B for 3 leaves pictures A and B with delays 15 and 3.
void Timeline::Add(std::vector<std::uint32_t> picture, std::uint32_t delay) {
  if (!pictures.empty() && pictures.back() == picture) {
    delays.back() += delay;
    return;
  }
  pictures.push_back(std::move(picture));
  delays.push_back(delay);
}

Timeline ComposeOurs(const moyuan::Bytes& gif, std::vector<std::string>* comments) {
  moyuan::GifReader reader = LoadedReader(gif);
  moyuan::GifComposer composer(reader);
  Timeline t;
  while (composer.Next()) {
    // The size is read again for each frame, so the pixel copy uses the current frame's
    // dimensions.
    t.width = composer.Width();
    t.height = composer.Height();
    const std::uint32_t* p = composer.Pixels();
    t.Add(std::vector<std::uint32_t>(p, p + std::size_t{t.width} * t.height), composer.Delay());
    // A frame's comments go in before the next frame's, and the trailing ones after the loop,
    // which keeps them in file order.
    if (comments != nullptr) comments->insert(comments->end(), composer.Comments().begin(), composer.Comments().end());
  }
  EXPECT_EQ(composer.ErrorCode(), moyuan::Error::kOk);
  if (comments != nullptr) {
    comments->insert(comments->end(), composer.TrailingComments().begin(), composer.TrailingComments().end());
  }
  return t;
}

Timeline WithoutInstants(const Timeline& t) {
  Timeline out;
  out.width = t.width;
  out.height = t.height;
  for (std::size_t i = 0; i < t.pictures.size(); ++i)
    if (t.delays[i] != 0 || i + 1 == t.pictures.size()) out.Add(t.pictures[i], t.delays[i]);
  return out;
}

Timeline ComposeGiflib(const moyuan::testing::PeerGif& gif) {
  Timeline t;
  t.width = static_cast<std::uint32_t>(gif.width);
  t.height = static_cast<std::uint32_t>(gif.height);
  const std::size_t w = t.width, h = t.height;
  std::vector<std::uint32_t> screen(w * h, 0), saved;
  int disposal = 0;
  std::size_t l = 0, top = 0, r = 0, b = 0;  // previous frame's area on the screen
  for (const moyuan::testing::PeerFrame& f : gif.frames) {
    // The previous frame's disposal is applied before the current frame is drawn. Disposal 3 puts
    // back the pixels that were saved when that frame was placed.
    if (disposal == 2 || disposal == 3) {
      for (std::size_t y = top; y < b; ++y)
        for (std::size_t x = l; x < r; ++x)
          screen[y * w + x] = disposal == 2 ? 0 : saved[(y - top) * (r - l) + (x - l)];
    }
    // A frame at left 8 with width 10, on a screen 12 wide, covers only columns 8 to 11, while its
    // index rows are still read with a stride of 10.
    l = std::min<std::size_t>(static_cast<std::size_t>(f.left), w);
    top = std::min<std::size_t>(static_cast<std::size_t>(f.top), h);
    r = std::min<std::size_t>(static_cast<std::size_t>(f.left + f.width), w);
    b = std::min<std::size_t>(static_cast<std::size_t>(f.top + f.height), h);
    disposal = f.has_control ? f.disposal : 0;
    if (disposal == 3) {
      saved.clear();
      for (std::size_t y = top; y < b; ++y)
        for (std::size_t x = l; x < r; ++x) saved.push_back(screen[y * w + x]);
    }
    for (std::size_t y = top; y < b; ++y)
      for (std::size_t x = l; x < r; ++x) {
        const std::uint8_t v = f.indices[(y - top) * static_cast<std::size_t>(f.width) + (x - l)];
        if (v == f.transparent_index) continue;
        // An index past the colour table is drawn as opaque black; the transparent index leaves
        // the screen as it was.
        const auto c = v < f.table.size() ? f.table[v] : std::array<std::uint8_t, 3>{0, 0, 0};
        screen[y * w + x] = 0xFF000000u | c[0] | std::uint32_t{c[1]} << 8 | std::uint32_t{c[2]} << 16;
      }
    t.Add(screen, static_cast<std::uint32_t>(f.delay));
  }
  return t;
}

std::string PillowTimeline(const std::string& path) {
  const std::string script = std::string(MOYUAN_SOURCE_DIR) + "/tests/support/pillow_timeline.py";
  const std::string command = "/usr/bin/python3 '" + script + "' '" + path + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  // An empty string stands for any failure: no pipe, or the script exiting with a nonzero status.
  if (pipe == nullptr) return "";
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  return ::pclose(pipe) == 0 ? out : "";
}

void ExpectSameTimeline(const Timeline& expected, const Timeline& actual, const std::string& what) {
  EXPECT_EQ(actual.width, expected.width) << what;
  EXPECT_EQ(actual.height, expected.height) << what;
  // ASSERT returns from this function when the counts differ, so the loop never indexes past
  // either list.
  ASSERT_EQ(actual.pictures.size(), expected.pictures.size()) << what;
  for (std::size_t i = 0; i < expected.pictures.size(); ++i) {
    EXPECT_TRUE(actual.pictures[i] == expected.pictures[i]) << what << ": picture " << i;
    EXPECT_EQ(actual.delays[i], expected.delays[i]) << what << ": delay of picture " << i;
  }
}

}  // namespace readertest
