// GIF LZW compression of pixels that may each be written one of two ways:
// an unchanged pixel of an optimised frame shows the same whether it is
// written as its colour or as the transparent index. The compressor takes,
// at every pixel, whichever of the two extends the string it is matching;
// when neither does, it writes the code and starts the next string with
// whichever of the two ways leads to the longer match. The code stream is
// ordinary GIF LZW (clear code first, widths up to 12 bits); once all 4096
// codes are in use the full table is used on without a clear code for as
// long as it compresses well (GIF89a decoders stop adding codes then), or,
// without `keep_full`, cleared at once. With `first` and `second` the same
// array it compresses plain pixels (with the library's plain compressor).
#pragma once

#include <cstddef>
#include <cstdint>

#include "gif/format/lzw_encoder.h"
#include "moyuan/gif_maker.h"

namespace moyuan::detail {

// Appends the image data (minimum code size, data sub-blocks, block
// terminator) for `count` pixels, top row first: pixel i is `first[i]` or
// `second[i]` (the same value when there is no choice). Values lie below
// 2^code_size; code_size is 2 to 8. False when it stopped as `give_up`
// allows (lzw_encoder.h; `out` then holds a part of the data).
bool EncodeWithChoices(const std::uint8_t* first, const std::uint8_t* second, std::size_t count,
                       unsigned code_size, Bytes& out, bool keep_full = true, const GiveUp& give_up = {});

}  // namespace moyuan::detail
