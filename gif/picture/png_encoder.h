// The BMP files of frame extraction written as PNG files with the same
// pixels, through libpng: a frame's palette indices and colour table
// (GifReader::GetGifData), or a composed screen (ComposedBmp).
#pragma once

#include "moyuan/gif_maker.h"

namespace moyuan::picture {

enum class EncodeStatus {
  kOk,
  kNoPixels,     // a width or height of 0, which a PNG file cannot hold
  kUnsupported,  // not a BMP of the kinds below, or one cut short
  kNoMemory,
  kFailed,  // libpng refused the picture (never one of the kinds below)
};

// A BMP with a positive height (rows bottom-up), uncompressed, of one of
// the kinds extraction makes:
// - 1, 4 or 8 bits a pixel with a colour table: a palette PNG at the same
//   bits (the rows' packing is PNG's too), the table's entries as its
//   palette and no transparency, as in the BMP;
// - 24 bits: an RGB PNG;
// - 32 bits with bit fields of red 0x00FF0000, green 0x0000FF00, blue
//   0x000000FF and alpha 0xFF000000: an RGBA PNG.
// `out` is emptied unless the result is kOk.
EncodeStatus EncodeBmpAsPng(ByteView bmp, Bytes& out);

}  // namespace moyuan::picture
