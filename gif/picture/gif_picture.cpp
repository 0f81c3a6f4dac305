// GIF files through GifReader: the first image of the file becomes the
// picture, at its own size, taken out as a BMP and read by the BMP decoder.
// Pixels of the frame's transparent index are drawn black, as transparent
// PNG areas are.
#include <cstdint>
#include <optional>
#include <utility>

#include "gif/picture/decoders.h"
#include "gif/picture/image_buffer.h"
#include "moyuan/gif_reader.h"

namespace moyuan::picture::detail {
namespace {

std::uint32_t Le32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Paints colour-table entry `index` of an indexed BMP black.
void BlackenEntry(Bytes& bmp, std::uint8_t index) {
  if (bmp.size() < 54) return;
  const std::uint64_t table = 14 + std::uint64_t{Le32(bmp, 14)};
  const std::uint64_t entry = table + 4 * std::uint64_t{index};
  if (entry + 3 <= bmp.size() && entry + 4 <= Le32(bmp, 10)) {
    bmp[entry] = bmp[entry + 1] = bmp[entry + 2] = 0;
  }
}

}  // namespace

DecodeStatus DecodeGif(ByteView bytes, TrueColorImage& out) {
  GifReader reader;
  if (!reader.Create() || !reader.LoadGif(std::nullopt, bytes)) return DecodeStatus::NotAPicture;
  if (reader.GetGifInfo().FrameCount < 1) return DecodeStatus::NotAPicture;

  // The frame's own size, checked before the reader draws it out.
  const FrameInfo frame = reader.GetFrameInfo(1);
  const DecodeStatus size_status =
      CheckSize(static_cast<std::uint16_t>(frame.Width), static_cast<std::uint16_t>(frame.Depth));
  if (size_status != DecodeStatus::Ok) return size_status;

  Bytes bmp = reader.GetGifData(1);
  reader.Clear();
  if (bmp.empty()) return DecodeStatus::NotAPicture;
  if (frame.Transparency) BlackenEntry(bmp, frame.TransparencyIndex);

  const DecodeStatus status = DecodeBmp(bmp, out);
  if (status == DecodeStatus::Ok && out.pixels != out.storage.data()) {
    // The rows point into `bmp`, which is about to go: keep a copy.
    Bytes rows(out.pixels, out.pixels + out.stride * out.height);
    out.storage = std::move(rows);
    out.pixels = out.storage.data();
  }
  return status;
}

}  // namespace moyuan::picture::detail
