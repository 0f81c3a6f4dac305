// BMPs of the kinds extraction makes, written as PNG: Pillow reads the BMP
// and the PNG to the same RGBA pixels (the judge of both), the PNG's header
// keeps the BMP's bits, and every other kind of BMP is refused.
#include "gif/picture/png_encoder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "moyuan/gif_composer.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace moyuan::picture {
namespace {

using moyuan::testing::Bgr;
using moyuan::testing::BmpSpec;
using moyuan::testing::MakeBmp;

// What Pillow makes of a picture: its mode and its pixels as RGBA.
struct PillowView {
  std::string mode;
  Bytes rgba;
};

// Writes every file to a temporary directory under its index and runs one python3 process over all
// of them. For each path in order it prints Pillow's mode and writes the RGBA pixels beside the
// file with ".rgba" added. On any failure the views stay empty and a test failure is added.
std::vector<PillowView> ReadWithPillow(const std::vector<Bytes>& files) {
  const moyuan::testing::TempDir dir;
  std::string command =
      "/usr/bin/python3 -c \"import sys\nfrom PIL import Image\n"
      "for path in sys.argv[1:]:\n"
      "    im = Image.open(path); im.load(); print(im.mode)\n"
      "    open(path + '.rgba', 'wb').write(im.convert('RGBA').tobytes())\n\"";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string path = dir.File(std::to_string(i));
    moyuan::testing::WriteFile(path, files[i]);
    command += " '" + path + "'";
  }
  std::vector<PillowView> views(files.size());
  // Standard error is merged into the output so that a Python traceback appears in the failure
  // message.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run python3";
    return views;
  }
  char line[512] = {};
  std::string output;
  while (std::fgets(line, sizeof line, pipe)) output += line;
  const int status = ::pclose(pipe);
  // A pclose failure, a process killed by a signal and a nonzero exit code all count as Pillow
  // failing.
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "Pillow failed: " << output;
    return views;
  }
  // The script prints exactly one mode line per path, in argument order, so line i belongs to file
  // i.
  std::size_t at = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::size_t end = output.find('\n', at);
    views[i].mode = output.substr(at, end - at);
    at = end + 1;
    views[i].rgba = moyuan::testing::ReadFile(dir.File(std::to_string(i)) + ".rgba");
  }
  return views;
}

std::uint32_t BigEndian32(const Bytes& bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) | (std::uint32_t{bytes[at + 2]} << 8) |
         bytes[at + 3];
}

std::uint32_t LittleEndian32(const Bytes& bytes, std::size_t at) {
  return bytes[at] | (std::uint32_t{bytes[at + 1]} << 8) | (std::uint32_t{bytes[at + 2]} << 16) |
         (std::uint32_t{bytes[at + 3]} << 24);
}

// Entries are all distinct for up to 256 colours, since the second component 255 - i differs for
// each one, so a wrong index shows up as a wrong colour.
std::vector<Bgr> Palette(unsigned entries) {
  std::vector<Bgr> palette;
  for (unsigned i = 0; i < entries; ++i) {
    palette.push_back({static_cast<std::uint8_t>(i * 37 + 1), static_cast<std::uint8_t>(255 - i),
                       static_cast<std::uint8_t>(i)});
  }
  return palette;
}

// The pixel index (x * 7 + y * 3 + x * y) % entries always stays within the table, and colors_used
// is written as given, so 0 can stand for a full table.
BmpSpec Indexed(std::int32_t width, std::int32_t height, std::uint16_t bpp, unsigned entries, std::uint32_t used) {
  BmpSpec spec;
  spec.width = width;
  spec.height = height;
  spec.bpp = bpp;
  spec.palette = Palette(entries);
  spec.colors_used = used;
  spec.pixel = [entries](int x, int y) { return static_cast<std::uint32_t>((x * 7 + y * 3 + x * y) % entries); };
  return spec;
}

// A composed screen of width x height, every pixel opaque but the ones
// `transparent` names (by their place, top row first).
Bytes Composed(std::uint32_t width, std::uint32_t height, std::vector<std::size_t> transparent) {
  std::vector<std::uint32_t> pixels(std::size_t{width} * height);
  // Each pixel's colour grows with its place, so a misplaced row or column changes the pixels.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = kOpaque | static_cast<std::uint32_t>(i * 0x0A0B0Cu);
  for (const std::size_t i : transparent) pixels[i] = kTransparentPixel;
  return ComposedBmp(pixels.data(), width, height);
}

TEST(PngEncoderTest, ExtractedKindsKeepTheirPixels) {
  struct Case {
    const char* name;
    Bytes bmp;
    int depth;         // IHDR's bit depth
    int color_type;    // IHDR's colour type
    const char* mode;  // Pillow's for the PNG
  };
  // Indexed BMPs must become colour type 3 at their own bit depth, and composed ones type 2 when
  // opaque or type 6 when some pixel is transparent.
  const Case cases[] = {
      {"1 bit, rows ending mid-byte", MakeBmp(Indexed(13, 5, 1, 2, 2)), 1, 3, "P"},
      {"4 bits, odd width, table of 16", MakeBmp(Indexed(9, 4, 4, 16, 16)), 4, 3, "P"},
      {"4 bits, table of 5 colours", MakeBmp(Indexed(6, 6, 4, 5, 5)), 4, 3, "P"},
      {"8 bits, full table given as 0 used", MakeBmp(Indexed(40, 9, 8, 256, 0)), 8, 3, "P"},
      {"8 bits, one pixel", MakeBmp(Indexed(1, 1, 8, 1, 1)), 8, 3, "P"},
      {"composed, opaque: 24 bits", Composed(7, 3, {}), 8, 2, "RGB"},
      {"composed, with transparency: 32 bits", Composed(5, 4, {0, 6, 19}), 8, 6, "RGBA"},
  };
  std::vector<Bytes> files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes png;
    ASSERT_EQ(EncodeBmpAsPng(ByteView(c.bmp), png), EncodeStatus::kOk);
    // 33 bytes are the 8-byte signature and the IHDR chunk: 4 bytes of length, 4 of type, 13 of
    // data and 4 of CRC.
    ASSERT_GE(png.size(), 33u);
    // PNG's IHDR width sits big-endian at offset 16, and the BMP info header's width sits
    // little-endian at offset 18, after the 14-byte file header and the 4-byte header size.
    EXPECT_EQ(BigEndian32(png, 16), LittleEndian32(c.bmp, 18)) << "width";
    EXPECT_EQ(BigEndian32(png, 20), LittleEndian32(c.bmp, 22)) << "height";
    // Files are pushed in pairs, BMP then PNG, so case i reads its views at 2i and 2i + 1.
    files.push_back(c.bmp);
    files.push_back(png);
    // The IHDR data starts at offset 16, so bit depth is byte 24 and colour type byte 25.
    EXPECT_EQ(png[24], c.depth);
    EXPECT_EQ(png[25], c.color_type);
  }
  const std::vector<PillowView> views = ReadWithPillow(files);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const PillowView& bmp = views[2 * i];
    const PillowView& png = views[2 * i + 1];
    EXPECT_EQ(png.mode, cases[i].mode);
    EXPECT_FALSE(bmp.rgba.empty());
    // Pillow's reading of the BMP is the reference, and the PNG must give the same RGBA bytes.
    EXPECT_TRUE(png.rgba == bmp.rgba) << "the PNG shows other pixels than the BMP";
  }
}

TEST(PngEncoderTest, OtherBmpsAreRefused) {
  // A negative height marks a BMP whose rows run top first.
  BmpSpec top_down = Indexed(4, -3, 8, 4, 4);
  BmpSpec rle = Indexed(4, 3, 8, 4, 4);
  // Compression 1 is the BMP 8-bit run-length encoding.
  rle.compression = 1;
  BmpSpec high_color;
  high_color.width = 4;
  high_color.height = 3;
  high_color.bpp = 16;
  high_color.pixel = [](int x, int y) { return static_cast<std::uint32_t>(x + y); };
  BmpSpec plain32 = high_color;
  plain32.bpp = 32;
  // A 4-bit BMP can index only 16 colours, so a table of 17 is refused.
  BmpSpec too_many = Indexed(4, 3, 4, 17, 17);
  Bytes cut = MakeBmp(Indexed(8, 8, 8, 4, 4));
  // Dropping the last byte leaves the final pixel row incomplete.
  cut.resize(cut.size() - 1);
  Bytes not_bmp = MakeBmp(Indexed(4, 3, 8, 4, 4));
  // Replacing the 'B' of the "BM" signature.
  not_bmp[0] = 'X';
  struct Case {
    const char* name;
    Bytes bmp;
    EncodeStatus status;
  };
  const Case cases[] = {
      {"rows top-down", MakeBmp(top_down), EncodeStatus::kUnsupported},
      {"run-length encoded", MakeBmp(rle), EncodeStatus::kUnsupported},
      {"16 bits", MakeBmp(high_color), EncodeStatus::kUnsupported},
      {"32 bits without bit fields", MakeBmp(plain32), EncodeStatus::kUnsupported},
      {"more colours than the bits hold", MakeBmp(too_many), EncodeStatus::kUnsupported},
      {"rows cut short", cut, EncodeStatus::kUnsupported},
      {"not a BMP", not_bmp, EncodeStatus::kUnsupported},
      {"shorter than its headers", Bytes{'B', 'M', 0, 0}, EncodeStatus::kUnsupported},
      {"no columns", MakeBmp(Indexed(0, 3, 8, 4, 4)), EncodeStatus::kNoPixels},
      {"no rows", Composed(5, 0, {}), EncodeStatus::kNoPixels},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The output starts non-empty, so each refusal must be seen to clear it.
    Bytes png{1, 2, 3};
    EXPECT_EQ(EncodeBmpAsPng(ByteView(c.bmp), png), c.status);
    EXPECT_TRUE(png.empty());
  }
}

}  // namespace
}  // namespace moyuan::picture
