// Chooses the decoder by the file's signature and keeps every failure,
// including running out of memory, inside a status.
#include "gif/picture/picture.h"

#include <algorithm>
#include <array>
#include <new>

#include "gif/picture/decoders.h"

namespace moyuan::picture {
namespace {

using Decoder = DecodeStatus (*)(ByteView, TrueColorImage&);

template <std::size_t N>
bool StartsWith(ByteView bytes, const std::array<std::uint8_t, N>& signature) {
  // The size check comes first, so input shorter than the signature is never read past its end.
  return bytes.size() >= N && std::equal(signature.begin(), signature.end(), bytes.begin());
}

// Each signature starts with a different byte, so at most one can match and the order of the tests
// does not matter; null means no format matched.
Decoder ChooseDecoder(ByteView bytes) {
  static constexpr std::array<std::uint8_t, 2> kBmp{'B', 'M'};
  static constexpr std::array<std::uint8_t, 3> kJpeg{0xFF, 0xD8, 0xFF};
  static constexpr std::array<std::uint8_t, 8> kPng{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  static constexpr std::array<std::uint8_t, 4> kGif{'G', 'I', 'F', '8'};
  if (StartsWith(bytes, kBmp)) return detail::DecodeBmp;
  if (StartsWith(bytes, kJpeg)) return detail::DecodeJpeg;
  if (StartsWith(bytes, kPng)) return detail::DecodePng;
  if (StartsWith(bytes, kGif)) return detail::DecodeGif;
  return nullptr;
}

}  // namespace

DecodeStatus DecodePicture(ByteView bytes, TrueColorImage& out) {
  // Decoders expect an empty `out`, so any earlier content is dropped first.
  out = TrueColorImage{};
  DecodeStatus status = DecodeStatus::kNotAPicture;
  try {
    if (Decoder decode = ChooseDecoder(bytes)) status = decode(bytes, out);
  } catch (const std::bad_alloc&) {
    status = DecodeStatus::kNoMemory;
  } catch (...) {
    status = DecodeStatus::kNotAPicture;
  }
  // A failed decoder may leave `out` half-filled; emptying it here means a caller sees either a
  // whole picture or nothing.
  if (status != DecodeStatus::kOk) out = TrueColorImage{};
  return status;
}

}  // namespace moyuan::picture
