// Whole-buffer decompression of one zlib stream, for the PNG fast path.
//
// It is deliberately stricter than zlib's inflate: it refuses every stream
// zlib refuses, and besides those, anything unusual (a window below 32 KB,
// incomplete code-length codes, bytes after the stream, a stream that does
// not fill the output exactly). A caller that gets false decodes the file
// the ordinary way, so refusing here only costs time, never a picture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gif/gif.h"

namespace moyuan::picture::detail {

// Bytes past the end of the output that the decompressor may scribble on
// (matches are copied eight bytes at a time).
inline constexpr std::size_t kInflateSlack = 8;

// Decompresses the zlib stream `in` into out[0, size). True only when the
// stream is valid, ends exactly at the end of `in` (Adler-32 checked) and
// yields exactly `size` bytes. `out` must have room for size + kInflateSlack
// bytes; on false its contents are unspecified.
bool InflateExactly(ByteView in, std::uint8_t* out, std::size_t size);

// Adler-32 of `size` bytes, the checksum that ends a zlib stream.
std::uint32_t Adler32(const std::uint8_t* data, std::size_t size);

// The same as InflateExactly for raw deflate data (no zlib header, no checksum), which must
// end with the final block's last byte.
bool InflateRawExactly(ByteView in, std::uint8_t* out, std::size_t size);

}  // namespace moyuan::picture::detail
