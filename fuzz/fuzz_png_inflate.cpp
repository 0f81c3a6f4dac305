// Differential target for the PNG fast path's decompressor: whatever it
// accepts, zlib must accept with the very same bytes; and standard zlib
// streams (made here from the input) must come back exactly.
//
// Input: byte 0 picks the mode, bytes 1-3 the expected output size (at most
// 1 MB); the rest is a zlib stream (mode 0), raw deflate data (mode 1), or
// data to compress with zlib at level byte0/2 % 10 and inflate again (mode 2).
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "gif/picture/zlib_stream.h"

namespace {

using moyuan::ByteView;
using moyuan::picture::detail::InflateExactly;
using moyuan::picture::detail::InflateRawExactly;
using moyuan::picture::detail::InflateSink;

class Collector final : public InflateSink {
 public:
  bool Take(const std::uint8_t* data, std::size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  std::vector<std::uint8_t> bytes;
};

// zlib's own answer: the output when `in` is exactly one complete stream
// yielding exactly `size` bytes, else false.
bool ZlibInflate(const std::uint8_t* in, std::size_t in_size, std::size_t size, bool raw,
                 std::vector<std::uint8_t>& out) {
  z_stream z{};
  if (inflateInit2(&z, raw ? -15 : 15) != Z_OK) return false;
  out.assign(size + 1, 0);
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = static_cast<uInt>(in_size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  const bool ok = rc == Z_STREAM_END && z.avail_in == 0 && z.total_out == size;
  inflateEnd(&z);
  out.resize(size);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const unsigned mode = data[0] % 3;
  std::size_t expected = (std::size_t{data[1]} | std::size_t{data[2]} << 8 | std::size_t{data[3]} << 16) & 0xFFFFF;
  const std::uint8_t* body = data + 4;
  const std::size_t body_size = size - 4;

  if (mode == 2) {
    std::vector<std::uint8_t> packed(compressBound(body_size));
    uLongf packed_size = packed.size();
    const int level = (data[0] / 3) % 10;
    MOYUAN_FUZZ_CHECK(compress2(packed.data(), &packed_size, body, body_size, level) == Z_OK);
    Collector ours;
    const bool ok = InflateExactly(ByteView(packed.data(), packed_size), body_size, ours);
    // Refusing costs only time (the caller falls back to libpng), but what
    // it returns must be the data.
    if (ok) MOYUAN_FUZZ_CHECK(std::equal(ours.bytes.begin(), ours.bytes.end(), body, body + body_size));
    return 0;
  }

  const bool raw = mode == 1;
  Collector ours;
  const ByteView in(body, body_size);
  const bool ok = raw ? InflateRawExactly(in, expected, ours) : InflateExactly(in, expected, ours);
  if (!ok) return 0;
  std::vector<std::uint8_t> theirs;
  MOYUAN_FUZZ_CHECK(ZlibInflate(body, body_size, expected, raw, theirs));
  MOYUAN_FUZZ_CHECK(ours.bytes == theirs);
  return 0;
}
