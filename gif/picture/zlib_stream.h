// Decompression of one zlib stream held in memory, for the PNG fast path.
//
// It is deliberately stricter than zlib's inflate: it refuses every stream
// zlib refuses, and besides those, anything unusual (a window below 32 KB,
// incomplete code-length codes, bytes after the stream, a stream that does
// not fill the output exactly). A caller that gets false decodes the file
// the ordinary way, so refusing here only costs time, never a picture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "moyuan/gif_maker.h"

namespace moyuan::picture::detail {

// Receives decompressed bytes in order, in pieces of up to 256 KB; false
// stops decompression, which then fails.
class InflateSink {
 public:
  virtual bool Take(const std::uint8_t* data, std::size_t size) = 0;

 protected:
  ~InflateSink() = default;
};

// Decompresses the zlib stream `in`, handing the bytes to `sink`. True only
// when the stream is valid, ends exactly at the end of `in` (Adler-32
// checked) and yields exactly `size` bytes. On false the sink may have had
// part of the data, or bytes of a stream that turned out to be damaged.
bool InflateExactly(ByteView in, std::size_t size, InflateSink& sink);

// The same for raw deflate data (no zlib header, no checksum), which must
// end with the final block's last byte.
bool InflateRawExactly(ByteView in, std::size_t size, InflateSink& sink);

// Adler-32 of `size` bytes, continuing from `adler` (1 for none so far).
std::uint32_t Adler32(const std::uint8_t* data, std::size_t size, std::uint32_t adler = 1);

}  // namespace moyuan::picture::detail
