// The optimising writer has two ways out: a whole file to a ByteOutput
// (images compressed on a thread of their own while the next frame is
// planned, where their size decides nothing) and each image to a sink as it
// is made (compressed in the call). Both must give the same file, byte for
// byte, whatever the timing. And the fill it picks for a frame follows
// the frames of the same kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "gif/format/byte_output.h"
#include "gif/optimize/gif_optimizer.h"
#include "gif/optimize/table_sharing.h"
#include "moyuan/gif_composer.h"

namespace {

using moyuan::Bytes;

class CollectingSink final : public moyuan::detail::OptimizedImageSink {
 public:
  bool Image(moyuan::ByteView blocks, const std::vector<std::uint32_t>& global, std::size_t global_used,
             std::string&) override {
    starts.push_back(images.size());
    images.insert(images.end(), blocks.begin(), blocks.end());
    // Whether the image's graphic control block marks a transparent index.
    each_transparent.push_back(blocks.size() > 3 && blocks[0] == 0x21 && blocks[1] == 0xF9 && (blocks[3] & 1) != 0);
    table = global;
    used = global_used;
    ++count;
    return true;
  }
  Bytes images;
  std::vector<std::size_t> starts;  // where each image begins in `images`
  std::vector<bool> each_transparent;
  std::vector<std::uint32_t> table;
  std::size_t used = 0;
  std::size_t count = 0;
};

// A screen recording in miniature, of fewer than 256 colours: steps of a
// gradient that a few scattered pixels leave and rejoin every frame (as
// when a palette shifts: a wide box of few changes, written with choices),
// a block moving over it, and now and then a frame repeated or with the
// block's move only; in its second half a noisy area scrolls (every pixel
// of it changes: written whole, filling the code table).
std::vector<std::vector<std::uint32_t>> Recording(std::uint32_t width, std::uint32_t height, int frames) {
  std::mt19937 random(7);
  std::vector<std::uint32_t> screen(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      screen[std::size_t{y} * width + x] = moyuan::kOpaque | (x * 12 / width * 20) | ((y * 8 / height * 30) << 8);
  // Rows of noise in the gradient's colours, for the scrolling area.
  std::vector<std::uint32_t> noise(std::size_t{120} * (80 + static_cast<std::size_t>(frames)));
  for (std::uint32_t& c : noise) c = screen[random() % screen.size()];
  std::vector<std::vector<std::uint32_t>> out;
  for (int f = 0; f < frames; ++f) {
    std::vector<std::uint32_t> frame = screen;
    if (f >= frames / 2) {
      for (std::uint32_t y = 0; y < 80; ++y)
        for (std::uint32_t x = 0; x < 120; ++x)
          frame[std::size_t{y} * width + x] = noise[(y + static_cast<std::size_t>(f)) * 120 + x];
    } else if (f % 11 != 5) {
      for (int k = 0; k < 300; ++k) {
        const std::size_t at = random() % frame.size();
        frame[at] |= 0x800000u;
      }
    }
    // The block stops once the area scrolls.
    const auto moved = static_cast<std::uint32_t>(std::min(f, frames / 2));
    const std::uint32_t bx = 130 + moved * 7 % (width - 170), by = moved * 3 % (height - 30);
    for (std::uint32_t y = by; y < by + 30; ++y)
      for (std::uint32_t x = bx; x < bx + 40; ++x) frame[std::size_t{y} * width + x] = moyuan::kOpaque | 0x2040F0u;
    out.push_back(frame);
    if (f % 9 == 4) out.push_back(frame);  // shown twice: merged
  }
  return out;
}

TEST(OptimizerOutputs, FileAndSinkGiveTheSameBytes) {
  for (const bool open_table : {false, true}) {
    const std::uint32_t width = 320, height = 200;
    const auto frames = Recording(width, height, 40);
    moyuan::detail::OptimizeSettings settings;
    settings.width = width;
    settings.height = height;
    settings.loop_count = 3;
    settings.open_table = open_table;

    moyuan::detail::MemoryOutput out;
    moyuan::detail::GifOptimizer file(out);
    ASSERT_TRUE(file.Begin(settings));
    CollectingSink sink;
    moyuan::detail::GifOptimizer images(sink);
    ASSERT_TRUE(images.Begin(settings));
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const auto delay = static_cast<std::uint16_t>(5 + i % 3);
      ASSERT_TRUE(file.AddFrame(frames[i].data(), delay, {}, true)) << file.GetError();
      ASSERT_TRUE(images.AddFrame(frames[i].data(), delay, {}, true)) << images.GetError();
      EXPECT_EQ(file.ImagesWritten(), images.ImagesWritten()) << "frame " << i;
    }
    ASSERT_TRUE(file.Finish()) << file.GetError();
    ASSERT_TRUE(images.Finish()) << images.GetError();

    // Assembled as a sink's owner does it, sharing a table the same way.
    std::vector<moyuan::ByteView> blocks;
    for (std::size_t i = 0; i < sink.starts.size(); ++i) {
      const std::size_t end = i + 1 < sink.starts.size() ? sink.starts[i + 1] : sink.images.size();
      blocks.push_back(moyuan::ByteView(sink.images).subspan(sink.starts[i], end - sink.starts[i]));
    }
    moyuan::detail::MemoryOutput assembled_out;
    const std::uint8_t trailer = 0x3B;
    ASSERT_TRUE(moyuan::detail::WriteSharedFile(assembled_out, width, height, true, 3, sink.table, sink.used, blocks,
                                                moyuan::ByteView(&trailer, 1)));
    const Bytes& assembled = assembled_out.bytes;
    EXPECT_EQ(sink.count, images.ImagesWritten());
    EXPECT_GT(sink.count, 30u);
    EXPECT_EQ(out.bytes, assembled) << (open_table ? "open table" : "first frame's table");
  }
}

// A screen of a few colours for the tests of which fill a frame gets, with
// the changes they make to it, and whether each image the optimiser makes
// of its frames has a transparent index.
class FillScene {
 public:
  static constexpr std::uint32_t kWidth = 160, kHeight = 120;

  FillScene() : screen_(std::size_t{kWidth} * kHeight) {
    for (std::uint32_t y = 0; y < kHeight; ++y)
      for (std::uint32_t x = 0; x < kWidth; ++x) At(x, y) = moyuan::kOpaque | (x / 20 * 30) | ((y / 20 * 40) << 8);
  }

  // Every pixel of a small block gets another colour (stored whole:
  // nothing there could be transparent).
  void RewriteBlock(int frame) {
    for (std::uint32_t y = 50; y < 62; ++y)
      for (std::uint32_t x = 70; x < 82; ++x)
        At(x, y) = moyuan::kOpaque | 0x404040u |
                   static_cast<std::uint32_t>((x * 7 + y * 3 + static_cast<std::uint32_t>(frame)) % 8 << 4);
  }
  // A few pixels at opposite corners: a box of the whole screen in which
  // nearly every pixel is unchanged (stored with transparency, much smaller
  // than whole).
  void FlipCorners() {
    for (const std::size_t at : {std::size_t{0}, std::size_t{kWidth} + 1, screen_.size() - kWidth - 2, screen_.size() - 1})
      screen_[at] ^= 0x800000u;
  }
  // Every pixel of the top half (whole is at least as small as with
  // transparency).
  void FlipTopHalf() {
    for (std::uint32_t y = 0; y < kHeight / 2; ++y)
      for (std::uint32_t x = 0; x < kWidth; ++x) At(x, y) ^= 0x800000u;
  }

  // Adds `frames` frames, each after `change(scene, frame)`; per image,
  // whether it has a transparent index (empty on a failure).
  std::vector<bool> TransparentImages(int frames, const std::function<void(FillScene&, int)>& change) {
    moyuan::detail::OptimizeSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    CollectingSink sink;
    moyuan::detail::GifOptimizer optimizer(sink);
    EXPECT_TRUE(optimizer.Begin(settings));
    for (int f = 0; f < frames; ++f) {
      change(*this, f);
      if (!optimizer.AddFrame(screen_.data(), 10, {}, true)) {
        ADD_FAILURE() << optimizer.GetError();
        return {};
      }
    }
    EXPECT_TRUE(optimizer.Finish()) << optimizer.GetError();
    return sink.each_transparent;
  }

 private:
  std::uint32_t& At(std::uint32_t x, std::uint32_t y) { return screen_[std::size_t{y} * kWidth + x]; }
  std::vector<std::uint32_t> screen_;
};

// Frames where a small area changes and frames where much of the screen
// does favour different fills, and a run of one kind must not decide the
// fill of the other. Here four frames in five rewrite a small block and the
// fifth flips pixels at opposite corners.
TEST(OptimizerOutputs, EachKindOfFrameKeepsItsOwnWinningFill) {
  constexpr int kFrames = 40;
  const std::vector<bool> transparent = FillScene().TransparentImages(kFrames, [](FillScene& scene, int f) {
    if (f % 5 == 4) {
      scene.FlipCorners();
    } else {
      scene.RewriteBlock(f);
    }
  });
  ASSERT_EQ(transparent.size(), static_cast<std::size_t>(kFrames));
  for (int f = 1; f < kFrames; ++f) EXPECT_EQ(transparent[static_cast<std::size_t>(f)], f % 5 == 4) << "frame " << f;
}

// A settled kind of frame still tries the other fill every eighth frame of
// its kind, also when the kinds alternate and its frames never fall on the
// animation's eighth frames. Here the odd frames rewrite a small block and
// the even frames after the first change a large area: first a few pixels
// of it, from frame 30 on every pixel of it (then whole wins once tried
// again).
TEST(OptimizerOutputs, AKindOfFrameIsCheckedAgainWhenTheKindsAlternate) {
  constexpr int kFrames = 80;
  const std::vector<bool> transparent = FillScene().TransparentImages(kFrames, [](FillScene& scene, int f) {
    if (f == 0) return;  // the first frame: the screen as it is
    if (f % 2 == 1) {
      scene.RewriteBlock(f);
    } else if (f < 30) {
      scene.FlipCorners();
    } else {
      scene.FlipTopHalf();
    }
  });
  ASSERT_EQ(transparent.size(), static_cast<std::size_t>(kFrames));
  for (int f = 2; f < 30; f += 2) EXPECT_TRUE(transparent[static_cast<std::size_t>(f)]) << "frame " << f;
  for (int f = 60; f < kFrames; f += 2) EXPECT_FALSE(transparent[static_cast<std::size_t>(f)]) << "frame " << f;
}

// A frame where a large box changes but few pixels in it do (a terminal's
// `clear` after output scrolled) gets the transparent fill however many
// frames of its size before it were smaller whole: here the top half
// flips on frames 1 to 12 and 14 to 20, the corners on frames 13 and 21
// (neither an eighth frame of its kind nor of the animation).
TEST(OptimizerOutputs, ABigBoxOfFewChangesIsTransparentAfterFramesThatWereWhole) {
  constexpr int kFrames = 22;
  const std::vector<bool> transparent = FillScene().TransparentImages(kFrames, [](FillScene& scene, int f) {
    if (f == 0) return;
    if (f == 13 || f == 21) {
      scene.FlipCorners();
    } else {
      scene.FlipTopHalf();
    }
  });
  ASSERT_EQ(transparent.size(), static_cast<std::size_t>(kFrames));
  for (int f = 1; f < 13; ++f) EXPECT_FALSE(transparent[static_cast<std::size_t>(f)]) << "frame " << f;
  EXPECT_TRUE(transparent[13]);
  EXPECT_TRUE(transparent[21]);
}

}  // namespace
