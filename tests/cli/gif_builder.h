// Builds small GIF files block by block for the tests, remembering where
// each field lies so that a test can name the bytes an edit must change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "moyuan/gif_maker.h"

namespace moyuan::clitest {

class GifBuilder {
 public:
  // Header ("GIF87a" or "GIF89a") and logical screen descriptor without a
  // global table; GlobalTable adds one.
  GifBuilder(const std::string& version, std::uint16_t width, std::uint16_t height);

  // A global colour table of `entries` (2, 4, ..., 256) colours; entry i is
  // (i * 3, i * 5, i * 7) mod 256. Returns its offset.
  std::size_t GlobalTable(int entries);
  // NETSCAPE2.0 looping extension; returns the offset of its loop count.
  std::size_t Loop(std::uint16_t count);
  // Graphic control extension; returns the offset of its 0x21 byte.
  std::size_t Control(std::uint16_t delay, std::uint8_t disposal, bool transparent,
                      std::uint8_t transparent_index);
  // Comment extension of one sub-block; returns the offset of its 0x21 byte.
  std::size_t Comment(const std::string& text);
  // Image descriptor, optional local table (`local_entries` 0 = none) and
  // LZW data of `pixels` (row by row). Returns the offset of the 0x2C byte.
  std::size_t Image(std::uint16_t width, std::uint16_t height, std::uint16_t left,
                    std::uint16_t top, int local_entries, const std::vector<std::uint8_t>& pixels);
  void Raw(const Bytes& bytes) { data_.insert(data_.end(), bytes.begin(), bytes.end()); }
  void Trailer() { data_.push_back(0x3B); }

  std::size_t Size() const { return data_.size(); }
  const Bytes& Data() const { return data_; }

  // The table size field (bits 2-0) for a table of `entries` colours.
  static int SizeField(int entries);

 private:
  void U16(std::uint16_t v);
  void Table(int entries);

  Bytes data_;
};

}  // namespace moyuan::clitest
