// The per-format decoders behind DecodePicture. Each one expects `out` to be
// empty, may leave it half-filled on failure (the caller clears it) and may
// throw std::bad_alloc; nothing else escapes them.
#pragma once

#include "gif/picture/picture.h"

namespace moyuan::picture::detail {

DecodeStatus DecodeBmp(ByteView bytes, TrueColorImage& out);
DecodeStatus DecodeJpeg(ByteView bytes, TrueColorImage& out);
DecodeStatus DecodePng(ByteView bytes, TrueColorImage& out);
// DecodePng's two ways, apart for comparing them: the fast path for plain
// 8- and 16-bit RGB and RGBA files (true when it took the file; false
// leaves `out` empty), and libpng for every PNG.
bool DecodePngFastPath(ByteView bytes, TrueColorImage& out);
DecodeStatus DecodePngWithLibpng(ByteView bytes, TrueColorImage& out);
DecodeStatus DecodeGif(ByteView bytes, TrueColorImage& out);

}  // namespace moyuan::picture::detail
