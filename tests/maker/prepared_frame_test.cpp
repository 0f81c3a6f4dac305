// AddFrame in two halves: frames prepared on other threads (and perhaps
// compressed ahead) must make the very file that AddFrame makes, and the
// append must keep AddFrame's rules for messages and the logical screen.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/alloc_fault.h"
#include "gif/maker/frame_intake.h"
#include "gif/maker/maker_object.h"
#include "gif/util/object_access.h"
#include "moyuan/gif_maker.h"
#include "tests/support/maker_support.h"

namespace moyuan {
namespace {

using detail::GifMakerObject;
using gif_test::TempDir;

struct Source {
  FrameInfo frame;
  std::optional<std::string> path;  // else `data`
  Bytes data;
};

// Pictures of different sizes and colour counts, some from files, with
// frame settings that differ from one to the next.
std::vector<Source> MakeSources(const TempDir& dir) {
  const std::vector<detail::Rgb> few = {{0, 0, 0}, {250, 250, 250}, {30, 90, 200}, {200, 40, 40}};
  std::vector<Source> sources;
  for (std::uint32_t i = 0; i < 9; ++i) {
    Source s;
    s.frame.DelayTime = static_cast<std::uint16_t>(5 * i);
    s.frame.Left = static_cast<std::uint16_t>(i);
    s.frame.Top = static_cast<std::uint16_t>(2 * i);
    s.frame.DisposalMethod = static_cast<std::uint8_t>(i % 4);
    s.frame.Transparency = i % 3 == 0;
    s.frame.Dither = i % 4 == 1;
    if (i % 2 == 0) s.frame.exposition = "frame " + std::to_string(i);
    const Bytes bmp = gif_test::MakeRandomBmp(37 + 11 * i, 23 + 5 * i, 100 + i, i % 3 == 2 ? few : std::vector<detail::Rgb>{});
    if (i % 3 == 1) {
      s.path = dir.File("picture" + std::to_string(i) + ".bmp");
      gif_test::WriteFile(*s.path, bmp);
    } else {
      s.data = bmp;
    }
    sources.push_back(std::move(s));
  }
  return sources;
}

AnimationInfo Animation(bool interlace) {
  AnimationInfo info;
  info.LoopCount = 4;
  info.exposition = "prepared";
  info.Interlace = interlace;
  return info;
}

std::optional<ByteView> DataOf(const Source& s) {
  if (s.path.has_value()) return std::nullopt;
  return ByteView(s.data);
}

// The file AddFrame makes of `sources`.
Bytes SequentialFile(const std::vector<Source>& sources, bool interlace, const std::string& path) {
  GifMaker maker;
  EXPECT_TRUE(maker.Create(Animation(interlace)));
  for (const Source& s : sources) EXPECT_TRUE(maker.AddFrame(s.frame, s.path, DataOf(s))) << maker.GetError();
  EXPECT_TRUE(maker.SaveGif(path)) << maker.GetError();
  return gif_test::ReadFile(path);
}

// Prepares every source on two threads at once (alternate frames each).
std::vector<PreparedFrame> PrepareOnTwoThreads(const std::vector<Source>& sources,
                                               std::optional<bool> encode_interlaced) {
  std::vector<PreparedFrame> prepared(sources.size());
  std::vector<std::string> errors(sources.size());
  std::vector<char> ok(sources.size(), 0);
  auto work = [&](std::size_t first) {
    for (std::size_t i = first; i < sources.size(); i += 2) {
      ok[i] = GifMaker::PrepareFrame(sources[i].frame, sources[i].path, DataOf(sources[i]), prepared[i], errors[i]);
      if (ok[i] && encode_interlaced.has_value()) GifMaker::EncodeAhead(prepared[i], *encode_interlaced);
    }
  };
  std::thread other(work, 1);
  work(0);
  other.join();
  for (std::size_t i = 0; i < sources.size(); ++i) {
    EXPECT_TRUE(ok[i]) << i << ": " << errors[i];
    EXPECT_EQ(errors[i], "") << i;
    EXPECT_FALSE(prepared[i].Empty()) << i;
  }
  return prepared;
}

TEST(PreparedFrame, FramesPreparedOnTwoThreadsMakeTheFileAddFrameMakes) {
  TempDir dir;
  const std::vector<Source> all = MakeSources(dir);
  const std::vector<Source> one(all.begin() + 1, all.begin() + 2);  // a single frame is written apart
  for (const std::vector<Source>* sources : {&all, &one}) {
    for (bool interlace : {false, true}) {
      const Bytes expected = SequentialFile(*sources, interlace, dir.File("sequential.gif"));
      // Not compressed ahead; compressed for this animation; compressed
      // for the other interlacing, which SaveGif must not use.
      for (std::optional<bool> encode : {std::optional<bool>{}, std::optional<bool>{interlace},
                                         std::optional<bool>{!interlace}}) {
        SCOPED_TRACE(::testing::Message() << sources->size() << " frames, interlace " << interlace
                                          << ", compressed ahead " << (encode ? int(*encode) : -1));
        std::vector<PreparedFrame> prepared = PrepareOnTwoThreads(*sources, encode);
        GifMaker maker;
        ASSERT_TRUE(maker.Create(Animation(interlace)));
        for (PreparedFrame& frame : prepared) {
          ASSERT_TRUE(maker.AddPreparedFrame(std::move(frame))) << maker.GetError();
          EXPECT_TRUE(frame.Empty());
        }
        const GifMakerObject& object = *moyuan::detail::ObjectOf(maker);
        ASSERT_EQ(object.frames.size(), sources->size());
        for (const detail::StoredFrame& frame : object.frames) EXPECT_FALSE(frame.image.empty());

        ASSERT_TRUE(maker.SaveGif(dir.File("prepared.gif"))) << maker.GetError();
        const Bytes made = gif_test::ReadFile(dir.File("prepared.gif"));
        EXPECT_TRUE(made == expected);

        // Every frame waits compressed, and those bytes are what the file holds.
        {
          std::vector<gif_test::GifBlock> blocks;
          std::string error;
          ASSERT_TRUE(gif_test::WalkGif(made, blocks, error)) << error;
          std::size_t image = 0;
          for (const gif_test::GifBlock& block : blocks) {
            if (block.kind != gif_test::GifBlock::kImage) continue;
            ASSERT_LT(image, object.frames.size());
            EXPECT_TRUE(block.data == object.frames[image].image) << "frame " << image;
            ++image;
          }
          EXPECT_EQ(image, sources->size());
        }
        // Saving does not use up what was compressed ahead.
        ASSERT_TRUE(maker.SaveGif(dir.File("again.gif")));
        EXPECT_TRUE(gif_test::ReadFile(dir.File("again.gif")) == expected);
      }
    }
  }
}

TEST(PreparedFrame, PreparationFailsWithAddFramesMessages) {
  TempDir dir;
  const Bytes picture = gif_test::MakeFlatBmp(5, 4, {1, 2, 3});
  const Bytes garbage(54, 0x77);
  struct Case {
    std::string name;
    std::optional<std::string> path;
    std::optional<ByteView> data;
  };
  const std::vector<Case> cases = {
      {"neither path nor data", std::nullopt, std::nullopt},
      {"53 bytes", std::nullopt, ByteView(picture).first(53)},
      {"54 bytes of no picture", std::nullopt, ByteView(garbage)},
      {"missing file, data ignored", dir.File("missing.bmp"), ByteView(picture)},
      {"empty path", std::string(), ByteView(picture)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GifMaker maker;
    ASSERT_TRUE(maker.Create({}));
    EXPECT_FALSE(maker.AddFrame({}, c.path, c.data));
    const std::string expected = maker.GetError();
    ASSERT_NE(expected, "");

    // A frame prepared before is dropped by the failing preparation.
    PreparedFrame out;
    std::string error = "earlier text";
    ASSERT_TRUE(GifMaker::PrepareFrame({}, std::nullopt, ByteView(picture), out, error));
    EXPECT_EQ(error, "");
    EXPECT_FALSE(GifMaker::PrepareFrame({}, c.path, c.data, out, error));
    EXPECT_EQ(error, expected);
    EXPECT_TRUE(out.Empty());
  }
}

TEST(PreparedFrame, AppendKeepsAddFramesRules) {
  const Bytes small = gif_test::MakeFlatBmp(30, 20, {9, 9, 9});
  const Bytes large = gif_test::MakeFlatBmp(60, 50, {9, 9, 9});
  auto prepare = [](const Bytes& bmp) {
    PreparedFrame frame;
    std::string error;
    EXPECT_TRUE(GifMaker::PrepareFrame({}, std::nullopt, ByteView(bmp), frame, error)) << error;
    return frame;
  };

  // An empty handle takes nothing and leaves the frame alone.
  GifMaker empty;
  PreparedFrame kept = prepare(small);
  EXPECT_FALSE(empty.AddPreparedFrame(std::move(kept)));
  EXPECT_FALSE(kept.Empty());
  EXPECT_EQ(empty.ErrorCode(), moyuan::Error::kNotCreated);

  AnimationInfo info;
  info.Depth = 77;
  GifMaker maker;
  ASSERT_TRUE(maker.Create(info));
  const GifMakerObject& object = *moyuan::detail::ObjectOf(maker);

  // A frame never prepared is refused; nothing changes.
  EXPECT_FALSE(maker.AddPreparedFrame(PreparedFrame{}));
  EXPECT_EQ(maker.ErrorCode(), moyuan::Error::kNoPictureSource);
  EXPECT_EQ(object.FrameCount(), 0u);

  // No room for the record: the object stays as it was and the frame keeps
  // its picture, so a second try can succeed.
  PreparedFrame first = prepare(small);
  {
    alloc_fault::Scope no_room(sizeof(detail::FrameRecord));
    EXPECT_FALSE(maker.AddPreparedFrame(std::move(first)));
    EXPECT_TRUE(no_room.Triggered());
  }
  EXPECT_EQ(maker.ErrorCode(), moyuan::Error::kNoMemoryForFrameRecord);
  EXPECT_EQ(object.FrameCount(), 0u);
  EXPECT_TRUE(object.frames.empty());
  EXPECT_EQ(object.width, 0);
  ASSERT_FALSE(first.Empty());

  // Success clears the message; the first frame fixes the width left 0,
  // later ones change nothing.
  ASSERT_TRUE(maker.AddPreparedFrame(std::move(first)));
  EXPECT_EQ(maker.ErrorCode(), moyuan::Error::kOk);
  EXPECT_TRUE(first.Empty());
  ASSERT_TRUE(maker.AddPreparedFrame(prepare(large)));
  EXPECT_EQ(object.FrameCount(), 2u);
  EXPECT_EQ(object.width, 30);
  EXPECT_EQ(object.depth, 77);
  EXPECT_EQ(object.frames[1].width, 60u);

  // Reset drops what was compressed ahead with the frames.
  PreparedFrame encoded = prepare(small);
  GifMaker::EncodeAhead(encoded, false);
  ASSERT_TRUE(maker.AddPreparedFrame(std::move(encoded)));
  EXPECT_FALSE(object.frames.back().image.empty());
  maker.Reset();
  EXPECT_TRUE(object.frames.empty());
  EXPECT_EQ(object.FrameCount(), 0u);
}

}  // namespace
}  // namespace moyuan
