// The pointer picture compiled into the recorder.
#include "app/pointer_picture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "app/canvas.h"

namespace moyuan::app {
namespace {

// Compares the embedded bytes with the resource file read from the source tree; MOYUAN_SOURCE_DIR
// must come from the build.
TEST(PointerPicture, IsTheResourceFileByteForByte) {
  std::ifstream in(std::string(MOYUAN_SOURCE_DIR) + "/resources/pointer.cur", std::ios::binary);
  ASSERT_TRUE(in) << "resources/pointer.cur is not there";
  // Reads the raw bytes of the whole file through stream-buffer iterators, which skip nothing.
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const ByteView embedded = PointerPictureBytes();
  EXPECT_EQ(Bytes(embedded.begin(), embedded.end()), file);
}

TEST(PointerPicture, IsAnArrowWithItsTipAtColumn2Row4) {
  // An empty picture means the build had no resource file; failing here gives that reason instead
  // of a loader failure.
  ASSERT_FALSE(PointerPictureBytes().empty()) << "built without resources/pointer.cur";
  const auto arrow = LoadCanvasPicture(PointerPictureBytes());
  ASSERT_TRUE(arrow);
  ASSERT_EQ(arrow->width, 32);
  ASSERT_EQ(arrow->height, 32);
  ASSERT_EQ(arrow->transparent.size(), 32u * 32u);
  // transparent holds one entry per pixel, row by row, and 0 means opaque.
  const auto opaque = [&](int x, int y) { return arrow->transparent[y * 32 + x] == 0; };
  const auto color = [&](int x, int y) {
    // bgr holds three bytes per pixel in blue, green, red order, and color reverses them to
    // "r,g,b"; for example, pixel (2,4) starts at (4*32+2)*3 = 390.
    const std::size_t at = (static_cast<std::size_t>(y) * 32 + x) * 3;
    return std::to_string(arrow->bgr[at + 2]) + "," + std::to_string(arrow->bgr[at + 1]) + "," +
           std::to_string(arrow->bgr[at]);
  };
  EXPECT_TRUE(opaque(2, 4));
  EXPECT_EQ(color(2, 4), "0,0,0");  // the outline is black
  EXPECT_TRUE(opaque(3, 6));
  EXPECT_EQ(color(3, 6), "255,255,255");  // the inside is white
  // Nothing above or left of the tip, and the surround is transparent.
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 32; ++x) EXPECT_FALSE(opaque(x, y)) << x << "," << y;
  }
  // Columns 0, 1 and 31 must be clear in every row.
  for (int y = 0; y < 32; ++y) {
    EXPECT_FALSE(opaque(0, y)) << y;
    EXPECT_FALSE(opaque(1, y)) << y;
    EXPECT_FALSE(opaque(31, y)) << y;
  }
}

}  // namespace
}  // namespace moyuan::app
