// The GIF variant of LZW: codes packed least significant bit first in
// length-prefixed data sub-blocks, clear and end codes, widths growing from
// the minimum code size plus one up to 12 bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "moyuan/gif_maker.h"

namespace moyuan::detail {

// Room that DecodeLzw may scribble on after `capacity` in `out`.
inline constexpr std::size_t kLzwSlack = 16;

// Decodes the image data that begins at data[0] (the minimum code size, then
// the data sub-blocks) into `out`, one palette index per pixel in stream
// order. Stops at the end code, at a zero-length sub-block, at the end of
// `data` or once `capacity` pixels are out, whichever comes first; never
// reads outside `data`. `out` must hold capacity + kLzwSlack bytes; bytes
// after the returned count are unspecified. Returns the pixels produced.
// `invalid_code`, when given, is set when a code the stream does not define
// was met before the last pixel (lzw_decoder.cpp lists them): the pixels
// from there on are the decoder's guess.
std::size_t DecodeLzw(ByteView data, std::uint8_t* out, std::size_t capacity, bool* invalid_code = nullptr);

// The same decoding without keeping a pixel: how many DecodeLzw would
// produce, and `invalid_code` as it sets it. Needs no buffer of the
// frame's size, so any frame can be checked.
std::size_t CountLzw(ByteView data, std::size_t capacity, bool* invalid_code = nullptr);

}  // namespace moyuan::detail
