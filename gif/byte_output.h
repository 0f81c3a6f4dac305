// Destination of a GIF stream: a file being saved, or memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "gif/gif.h"

namespace moyuan::detail {

class ByteOutput {
 public:
  // Appends `size` bytes; false when the destination refuses them.
  virtual bool Write(const void* data, std::size_t size) = 0;

 protected:
  ~ByteOutput() = default;
};

// Collects the bytes in memory.
class MemoryOutput final : public ByteOutput {
 public:
  bool Write(const void* data, std::size_t size) override {
    const auto* first = static_cast<const std::uint8_t*>(data);
    try {
      bytes.insert(bytes.end(), first, first + size);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  Bytes bytes;
};

}  // namespace moyuan::detail
