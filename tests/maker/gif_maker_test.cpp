// GifMaker handle lifecycle, AddFrame and its messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/alloc_fault.h"
#include "gif/color/color_reduction.h"
#include "gif/maker/frame_intake.h"
#include "gif/maker/maker_object.h"
#include "gif/util/object_access.h"
#include "gif/util/file_io.h"
#include "moyuan/gif_maker.h"
#include "tests/support/maker_support.h"

namespace moyuan {
namespace {

using detail::FrameBitmap;
using detail::GifMakerObject;
using gif_test::TempDir;

// A 4 x 3 picture for tests that only need some valid frame; its pixels are never checked.
const Bytes kSmall = gif_test::MakeRandomBmp(4, 3, 1);

// Passes the picture as in-memory bytes with no path, so the frame always comes from the data
// argument.
bool AddData(GifMaker& maker, const Bytes& bmp, const FrameInfo& frame = {}) {
  return maker.AddFrame(frame, std::nullopt, ByteView(bmp));
}

// A handle that was never created refuses every call with kNotCreated, while Reset and Clear do
// nothing on it, even when Clear is repeated.
TEST(GifMakerHandle, EmptyHandleAnswersNotCreated) {
  GifMaker maker;
  EXPECT_FALSE(maker.IsCreated());
  EXPECT_EQ(maker.ErrorCode(), moyuan::Error::kNotCreated);
  EXPECT_FALSE(AddData(maker, kSmall));
  EXPECT_FALSE(maker.SaveGif("/tmp/never-written.gif"));
  EXPECT_EQ(maker.ErrorCode(), moyuan::Error::kNotCreated);
  maker.Reset();
  maker.Clear();
  maker.Clear();
  EXPECT_FALSE(maker.IsCreated());

  // Clear on a created handle destroys the object: ObjectOf then yields null and the code falls
  // back to kNotCreated.
  ASSERT_TRUE(maker.Create({}));
  EXPECT_EQ(maker.ErrorCode(), moyuan::Error::kOk);
  maker.Clear();
  EXPECT_EQ(maker.ErrorCode(), moyuan::Error::kNotCreated);
  EXPECT_EQ(moyuan::detail::ObjectOf(maker), nullptr);
}

// A second Create reuses the same object in place rather than making a new one, and replaces every
// setting, interlace included, with the new info's values.
TEST(GifMakerHandle, CreateOnACreatedHandleKeepsTheObjectAndResetsIt) {
  GifMaker maker;
  AnimationInfo info;
  info.Width = 100;
  info.Depth = 50;
  info.LOOP = false;
  info.LoopCount = 9;
  info.exposition = "first";
  info.Interlace = true;
  ASSERT_TRUE(maker.Create(info));
  ASSERT_TRUE(AddData(maker, kSmall));
  ASSERT_TRUE(AddData(maker, kSmall));
  // With neither a path nor data the call fails and sets kNoPictureSource, which the check after
  // the second Create expects to find still set.
  EXPECT_FALSE(maker.AddFrame({}));  // leaves a message behind
  const GifMakerObject* object = moyuan::detail::ObjectOf(maker);

  AnimationInfo second;
  second.exposition = "second";
  ASSERT_TRUE(maker.Create(second));
  EXPECT_EQ(moyuan::detail::ObjectOf(maker), object);
  EXPECT_EQ(object->FrameCount(), 0u);
  EXPECT_TRUE(object->frames.empty());
  EXPECT_EQ(object->width, 0);
  EXPECT_EQ(object->depth, 0);
  EXPECT_TRUE(object->loop);
  EXPECT_EQ(object->loop_count, 0);
  EXPECT_EQ(object->exposition, "second");
  EXPECT_FALSE(object->interlace);
  EXPECT_EQ(maker.ErrorCode(), moyuan::Error::kNoPictureSource) << "Create leaves LastError";
  // The frames really are gone: saving with zero frames reports kNoFramesYet.
  EXPECT_FALSE(maker.SaveGif("/tmp/never-written.gif"));
  EXPECT_EQ(maker.ErrorCode(), moyuan::Error::kNoFramesYet);
}

// Reset differs from Create: it drops frames and settings but keeps the interlace flag, the last
// error and the record storage already reserved.
TEST(GifMakerHandle, ResetReturnsToDefaultsButKeepsInterlaceErrorAndCapacity) {
  GifMaker maker;
  AnimationInfo info;
  info.Width = 100;
  info.LOOP = false;
  info.LoopCount = 4;
  info.exposition = "comment";
  info.Interlace = true;
  ASSERT_TRUE(maker.Create(info));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(AddData(maker, kSmall));
  // Ten zero bytes are no picture, so this sets kNotPictureData, the code expected to survive
  // Reset.
  EXPECT_FALSE(AddData(maker, Bytes(10, 0)));
  const GifMakerObject& object = *moyuan::detail::ObjectOf(maker);
  // Recorded so the check after Reset can prove it keeps the records' storage instead of freeing
  // it.
  const std::size_t capacity = object.records.capacity();
  EXPECT_EQ(object.width, 100);
  // Info left Depth at 0, so the first frame supplied it: kSmall is 3 rows tall, while Width kept
  // its set 100.
  EXPECT_EQ(object.depth, 3);

  maker.Reset();
  EXPECT_EQ(object.FrameCount(), 0u);
  EXPECT_TRUE(object.frames.empty());
  EXPECT_EQ(object.records.capacity(), capacity);
  EXPECT_EQ(object.width, 0);
  EXPECT_EQ(object.depth, 0);
  EXPECT_TRUE(object.loop);
  EXPECT_EQ(object.loop_count, 0);
  EXPECT_EQ(object.exposition, "");
  EXPECT_TRUE(object.interlace);
  EXPECT_EQ(maker.ErrorCode(), moyuan::Error::kNotPictureData);

  // After Reset both screen sizes are 0 again, so this 7 x 2 frame sets them both, and a success
  // sets the code back to kOk.
  ASSERT_TRUE(AddData(maker, gif_test::MakeFlatBmp(7, 2, {})));
  EXPECT_EQ(object.width, 7);
  EXPECT_EQ(object.depth, 2);
  EXPECT_EQ(maker.ErrorCode(), moyuan::Error::kOk);
}

// AppendFrame must be all or nothing: if growing either list fails, both lists keep their old size
// and the caller's frame is not consumed.
TEST(GifMakerHandle, AFailedAppendLeavesTheFramesAsTheyWere) {
  GifMakerObject object;
  detail::FrameRecord record;
  auto frame = [] {
    detail::StoredFrame stored;
    stored.width = 2;
    stored.height = 2;
    // 256 entries of 4 bytes each.
    stored.color_table.assign(1024, 0);
    stored.image = {2, 2, 0x44, 0x01, 0x00};
    return stored;
  };
  std::string error;
  detail::StoredFrame first = frame();
  ASSERT_TRUE(object.AppendFrame(record, first, error));
  // Trimming capacity to one element forces the next append to reallocate, so the injected fault
  // has an allocation to hit.
  object.records.shrink_to_fit();
  object.frames.shrink_to_fit();
  detail::StoredFrame second = frame();
  {
    alloc_fault::Scope no_room(2 * sizeof(detail::StoredFrame));  // the frame list's growth
    EXPECT_FALSE(object.AppendFrame(record, second, error));
    EXPECT_TRUE(no_room.Triggered());
  }
  // This failure is reported only through the return value and writes no message.
  EXPECT_EQ(error, "");
  EXPECT_EQ(object.records.size(), 1u);
  EXPECT_EQ(object.frames.size(), 1u);
  EXPECT_EQ(second.image.size(), 5u) << "the refused frame keeps its bytes";
}

// Each case pairs a width with its row stride, the width rounded up to a multiple of 4: 1→4, 5→8,
// 8→8, 13→16.
TEST(AddFrame, StoresTheRecordAndAPaddedBitmap) {
  struct Case {
    std::uint32_t width, height;
    std::size_t stride;
  };
  const Case cases[] = {{1, 3, 4}, {5, 2, 8}, {8, 1, 8}, {13, 4, 16}};
  for (const Case& c : cases) {
    GifMaker maker;
    ASSERT_TRUE(maker.Create({}));
    FrameInfo frame;
    // Values near the 16-bit limit show the record keeps them whole.
    frame.DelayTime = 65533;
    frame.Left = 7;
    frame.Top = 65528;
    frame.DisposalMethod = 2;
    frame.Transparency = true;
    frame.TransparencyIndex = 7;
    // Ignored for the bitmap: the header below still reports the picture's own width.
    frame.Width = 999;
    frame.exposition = "note";
    ASSERT_TRUE(AddData(maker, gif_test::MakeRandomBmp(c.width, c.height, c.width), frame));
    const GifMakerObject& object = *moyuan::detail::ObjectOf(maker);
    ASSERT_EQ(object.FrameCount(), 1u);
    const detail::FrameRecord& record = object.records[0];
    EXPECT_EQ(record.delay_time, 65533);
    EXPECT_EQ(record.left, 7);
    EXPECT_EQ(record.top, 65528);
    EXPECT_EQ(record.disposal_method, 2);
    // A true transparency flag is stored as 1.
    EXPECT_EQ(record.transparency, 1);
    EXPECT_EQ(record.Comment(), "note");

    const FrameBitmap bitmap = gif_test::StoredBitmap(object, 0);
    // A 40-byte header, then the 1024-byte colour table, then the rows. For 13 x 4 that is 40 +
    // 1024 + 16 * 4 = 1128 bytes.
    ASSERT_EQ(bitmap.Size(), 40 + 1024 + c.stride * c.height);
    const std::uint8_t* h = bitmap.Data();
    // Header fields in order: header size 40, width, height, 1 plane, 8 bits per pixel,
    // compression 0.
    EXPECT_EQ(detail::ReadLe32(h), 40u);
    EXPECT_EQ(detail::ReadLe32(h + 4), c.width);
    EXPECT_EQ(detail::ReadLe32(h + 8), c.height);
    EXPECT_EQ(detail::ReadLe16(h + 12), 1);
    EXPECT_EQ(detail::ReadLe16(h + 14), 8);
    EXPECT_EQ(detail::ReadLe32(h + 16), 0u);
    EXPECT_EQ(detail::ReadLe32(h + 32), 0u) << "colours used: 0 = 256";
    EXPECT_EQ(bitmap.Stride(), c.stride);
    // Bytes past the width in each row are padding and must be zero.
    for (std::uint32_t row = 0; row < c.height; ++row)
      for (std::size_t x = c.width; x < c.stride; ++x)
        EXPECT_EQ(bitmap.Rows()[row * c.stride + x], 0) << "padding of row " << row;
    // The fourth byte of every colour table entry is zero.
    for (int e = 0; e < 256; ++e) EXPECT_EQ(bitmap.ColorTable()[4 * e + 3], 0);
  }
}

TEST(AddFrame, FrameCommentKeepsAtMost255Bytes) {
  // 0 and 1 are kept as given; 254 and 255 fit; 256 and 300 are both cut to 255 bytes.
  for (std::size_t length : {0u, 1u, 254u, 255u, 256u, 300u}) {
    GifMaker maker;
    ASSERT_TRUE(maker.Create({}));
    FrameInfo frame;
    frame.exposition.assign(length, 'x');
    ASSERT_TRUE(AddData(maker, kSmall, frame));
    EXPECT_EQ(moyuan::detail::ObjectOf(maker)->records[0].Comment(), std::string(std::min<std::size_t>(length, 255), 'x'));
  }
}

TEST(AddFrame, RowsKeepTheirPlace) {
  // Top row red, bottom row blue: bitmaps store the bottom row first.
  const Bytes picture = gif_test::MakeBmp(3, 2, [](std::uint32_t, std::uint32_t y) {
    return y == 0 ? detail::Rgb{255, 0, 0} : detail::Rgb{0, 0, 255};
  });
  // Both colour reduction modes must keep the rows in place, though the colours they produce
  // differ.
  for (bool dither : {false, true}) {
    GifMaker maker;
    ASSERT_TRUE(maker.Create({}));
    FrameInfo frame;
    frame.Dither = dither;
    ASSERT_TRUE(AddData(maker, picture, frame));
    const std::vector<detail::Rgb> colors = gif_test::BitmapColors(gif_test::StoredBitmap(*moyuan::detail::ObjectOf(maker), 0));
    const detail::Rgb red = dither ? detail::Rgb{224, 64, 64} : detail::Rgb{240, 0, 0};
    const detail::Rgb blue = dither ? detail::Rgb{64, 64, 224} : detail::Rgb{0, 0, 240};
    EXPECT_EQ(colors, (std::vector<detail::Rgb>{red, red, red, blue, blue, blue})) << dither;
  }
}

// Heights 9 and 10 give the top row a different place in the 8-row pattern. With height 10, the
// top row is r = 9, which a pattern anchored at the top would treat as row 0 and mark 129. Only a
// pattern anchored at the bottom passes for both heights.
TEST(AddFrame, DitherChoosesTheCubeAndAnchorsItsPatternAtTheBottomRow) {
  for (std::uint32_t height : {9u, 10u}) {
    GifMaker maker;
    ASSERT_TRUE(maker.Create({}));
    FrameInfo frame;
    frame.Dither = true;
    ASSERT_TRUE(AddData(maker, gif_test::MakeFlatBmp(17, height, {128, 128, 128}), frame));
    const FrameBitmap bitmap = gif_test::StoredBitmap(*moyuan::detail::ObjectOf(maker), 0);
    // With dithering the table is a fixed cube, whatever the picture holds.
    EXPECT_EQ(std::memcmp(bitmap.ColorTable() + 4, "\x60\x40\x40\x00", 4), 0) << "entry 1 of the cube";
    // Width 17 puts pattern columns at x = 0, 8 and 16, so a column past the last full period is
    // checked too.
    for (std::uint32_t r = 0; r < height; ++r)  // r counts from the bottom row
      for (std::uint32_t x = 0; x < 17; ++x)
        EXPECT_EQ(bitmap.Rows()[r * bitmap.Stride() + x], (r % 8 == 0 && x % 8 == 0) ? 129 : 86)
            << "height " << height << " r " << r << " x " << x;
  }
  // Without dithering the table is the picture's own.
  GifMaker maker;
  ASSERT_TRUE(maker.Create({}));
  // A flat colour yields one table entry, and every other entry must stay zero.
  ASSERT_TRUE(AddData(maker, gif_test::MakeFlatBmp(3, 3, {200, 100, 50})));
  const FrameBitmap bitmap = gif_test::StoredBitmap(*moyuan::detail::ObjectOf(maker), 0);
  EXPECT_EQ(std::memcmp(bitmap.ColorTable(), "\x30\x60\xC0\x00", 4), 0);
  for (int e = 1; e < 256; ++e) EXPECT_EQ(detail::ReadLe32(bitmap.ColorTable() + 4 * e), 0u) << e;
}

// When both a path and data are given, the path decides: a missing file fails with the platform's
// message and the data is never used.
TEST(AddFrame, PathWinsOverDataAndFileErrorsAreThePlatforms) {
  TempDir dir;
  const std::string good = dir.File("good.bmp");
  gif_test::WriteFile(good, gif_test::MakeFlatBmp(6, 4, {1, 2, 3}));
  gif_test::WriteFile(dir.File("empty.bmp"), {});
  struct Case {
    std::string name;
    std::optional<std::string> path;
    bool with_data;
    bool ok;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"missing file, good data", dir.File("missing.bmp"), true, false, fileio::DescribeError(ENOENT)},
      {"empty path, good data", std::string(), true, false, fileio::DescribeError(ENOENT)},
      {"a folder", dir.Path(), false, false, fileio::DescribeError(EISDIR)},
      {"empty file", dir.File("empty.bmp"), true, false, "读入图片文件失败"},
      {"good file", good, false, true, ""},
  };
  const Bytes data = gif_test::MakeFlatBmp(2, 2, {9, 9, 9});
  for (const Case& c : cases) {
    GifMaker maker;
    ASSERT_TRUE(maker.Create({}));
    const bool ok = c.with_data ? maker.AddFrame({}, c.path, ByteView(data)) : maker.AddFrame({}, c.path);
    EXPECT_EQ(ok, c.ok) << c.name;
    EXPECT_EQ(maker.GetError(), c.error) << c.name;
    // Only a successful load adds a frame.
    EXPECT_EQ(moyuan::detail::ObjectOf(maker)->FrameCount(), c.ok ? 1u : 0u) << c.name;
  }
}

// A BMP header claiming a size, with no rows behind it.
Bytes BmpHeaderOnly(std::uint32_t width, std::uint32_t height) {
  // Starts from a valid 1 x 1 BMP and cuts it to its 54-byte header, so only the size fields are
  // changed.
  Bytes header = gif_test::MakeFlatBmp(1, 1, {});
  header.resize(54);
  // Writes little-endian width at offset 18 and height at offset 22. For example, 70000 =
  // 0x00011170 is written as 0x70 0x11 0x01 0x00.
  for (int i = 0; i < 4; ++i) {
    header[18 + i] = static_cast<std::uint8_t>(width >> (8 * i));
    header[22 + i] = static_cast<std::uint8_t>(height >> (8 * i));
  }
  return header;
}

// A 32-bit BMP (which the decoder converts into rows of its own).
Bytes Bmp32(std::uint32_t width, std::uint32_t height) {
  Bytes bmp = BmpHeaderOnly(width, height);
  // Offset 28 holds the bit count.
  bmp[28] = 32;
  // Four bytes per pixel, all 0x40. For 31 x 7 that is 54 + 868 = 922 bytes.
  bmp.resize(54 + 4 * width * height, 0x40);
  return bmp;
}

TEST(AddFrame, EveryFailureSaysWhyAndChangesNothing) {
  TempDir dir;
  // With width 37 the stride is 40, and 1064 is the 40-byte header plus the 1024-byte table.
  const Bytes picture = gif_test::MakeFlatBmp(37, 23, {10, 20, 30});  // bitmap: 1064 + 40 * 23 bytes
  const std::string file_path = dir.File("odd-size.bmp");
  Bytes file_bytes = picture;
  // An allocation of 12345 bytes can only be the file buffer, so the fault case for it fails
  // nothing else.
  file_bytes.resize(12345, 0);  // a size nothing else allocates
  gif_test::WriteFile(file_path, file_bytes);
  Bytes garbage(54, 0x77);
  const std::string huge_path = dir.File("huge.bmp");  // sparse: takes no disk space
  {
    gif_test::WriteFile(huge_path, picture);
    // One byte over 2^30, so the size is refused before any read. The file is sparse, so this uses
    // no disk space.
    ASSERT_EQ(::truncate(huge_path.c_str(), (off_t{1} << 30) + 1), 0);
  }
  // 96 x 7 = 672 bytes, the size the decoded-picture fault case targets.
  const Bytes bmp32 = Bmp32(31, 7);  // decoded into 96 x 7 bytes of rows
  struct Case {
    std::string name;
    std::function<bool(GifMaker&)> add;
    std::size_t failing_allocation;  // 0 = none
    std::string error;
  };
  const std::vector<Case> cases = {
      {"neither path nor data", [](GifMaker& m) { return m.AddFrame({}); }, 0, "没有指定载入文件路径和图片数据"},
      {"53 bytes", [&](GifMaker& m) { return m.AddFrame({}, std::nullopt, ByteView(picture).first(53)); }, 0,
       "不是有效的图片数据"},
      {"54 bytes of no picture", [&](GifMaker& m) { return AddData(m, garbage); }, 0, "读入图片文件失败"},
      {"too wide for GIF", [](GifMaker& m) { return AddData(m, BmpHeaderOnly(70000, 1)); }, 0,
       "图片宽度或高度超过65535像素，GIF无法容纳"},
      {"too tall for GIF", [](GifMaker& m) { return AddData(m, BmpHeaderOnly(1, 65536)); }, 0,
       "图片宽度或高度超过65535像素，GIF无法容纳"},
      {"too many pixels", [](GifMaker& m) { return AddData(m, BmpHeaderOnly(20000, 20000)); }, 0, "图片尺寸过大"},
      {"a file too big to be a picture", [&](GifMaker& m) { return m.AddFrame({}, huge_path); }, 0, "图片尺寸过大"},
      {"no memory for the file", [&](GifMaker& m) { return m.AddFrame({}, file_path); }, 12345,
       "为读取文件分配内存失败"},
      {"no memory for the decoded picture", [&](GifMaker& m) { return AddData(m, bmp32); }, 96 * 7,
       "为位图分配内存失败"},
      {"no memory for the bitmap", [&](GifMaker& m) { return AddData(m, picture); }, 1064 + 40 * 23,
       "为位图分配内存失败"},
      {"no memory for the frame record", [&](GifMaker& m) { return AddData(m, picture); },
       sizeof(detail::FrameRecord), "为帧图片信息分配内存时出错"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GifMaker maker;
    AnimationInfo info;
    // A nonzero depth from Create shows that a failure leaves it alone, while width, still 0,
    // shows no frame set the screen.
    info.Depth = 77;
    ASSERT_TRUE(maker.Create(info));
    bool ok = true;
    {
      // A size of 0 injects no fault.
      alloc_fault::Scope fault(c.failing_allocation);
      ok = c.add(maker);
      // Triggered proves the failure came from the targeted allocation and not from some other
      // check.
      if (c.failing_allocation != 0) {
        EXPECT_TRUE(fault.Triggered());
      }
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(maker.GetError(), c.error);
    const GifMakerObject& object = *moyuan::detail::ObjectOf(maker);
    EXPECT_EQ(object.FrameCount(), 0u);
    EXPECT_TRUE(object.frames.empty());
    EXPECT_EQ(object.width, 0);
    EXPECT_EQ(object.depth, 77);
    // The next good frame goes in, sets the width and clears the message.
    ASSERT_TRUE(AddData(maker, picture));
    EXPECT_EQ(maker.ErrorCode(), moyuan::Error::kOk);
    EXPECT_EQ(object.width, 37);
    EXPECT_EQ(object.depth, 77);
  }
}

// A failed first frame does not count as first: the next good frame sets the screen to 320 x 200,
// and a larger later frame keeps its own size.
TEST(AddFrame, OnlyTheFirstFrameSetsTheLogicalScreen) {
  GifMaker maker;
  ASSERT_TRUE(maker.Create({}));
  EXPECT_FALSE(AddData(maker, Bytes(60, 1)));
  ASSERT_TRUE(AddData(maker, gif_test::MakeFlatBmp(320, 200, {})));
  ASSERT_TRUE(AddData(maker, gif_test::MakeFlatBmp(640, 480, {})));
  const GifMakerObject& object = *moyuan::detail::ObjectOf(maker);
  EXPECT_EQ(object.width, 320);
  EXPECT_EQ(object.depth, 200);
  EXPECT_EQ(object.frames[1].width, 640u);
  EXPECT_EQ(object.frames[1].height, 480u);
}

}  // namespace
}  // namespace moyuan
