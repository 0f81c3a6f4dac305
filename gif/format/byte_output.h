// Destination of a GIF stream: a file being saved, or memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include <string>

#include "gif/util/file_io.h"
#include "moyuan/gif_maker.h"

namespace moyuan::detail {

class ByteOutput {
 public:
  // Appends `size` bytes; false when the destination refuses them.
  virtual bool Write(const void* data, std::size_t size) = 0;
  // Whether CopyFromFile can be used: bytes then go from file to file
  // without passing through this process.
  virtual bool CanCopyFiles() const { return false; }
  // Appends `size` bytes of the open file `fd` from `offset` on.
  virtual bool CopyFromFile(int /*fd*/, std::uint64_t /*offset*/, std::size_t /*size*/) { return false; }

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

// Sends the bytes to a file being saved; the first error's text is kept,
// and nothing more is written after it.
class FileOutput final : public ByteOutput {
 public:
  explicit FileOutput(fileio::AtomicFileWriter& file) : file_(file) {}
  bool Write(const void* data, std::size_t size) override {
    if (!error.empty() || !file_.Write(data, size, error)) return false;
    written += size;
    return true;
  }
  bool CanCopyFiles() const override { return true; }
  bool CopyFromFile(int fd, std::uint64_t offset, std::size_t size) override {
    if (!error.empty() || !file_.CopyFrom(fd, offset, size, error)) return false;
    written += size;
    return true;
  }
  std::string error;
  std::uint64_t written = 0;  // bytes the file has taken

 private:
  fileio::AtomicFileWriter& file_;
};

}  // namespace moyuan::detail
