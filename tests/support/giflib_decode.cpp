/*
 * Decodes GIF bytes or a named file with giflib into a PeerGif that tests compare against. Both
 * entry points open a GifFileType and pass it to Slurp, which runs DGifSlurp, copies the screen,
 * the colour tables, each frame's raster and its graphic control fields, and closes the handle
 * whenever one was opened. Input from memory goes through ReadFromMemory, which serves bytes from
 * the MemoryReader cursor held in UserData.
 */
#include "tests/support/giflib_decode.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace moyuan::testing {
namespace {

std::vector<std::array<std::uint8_t, 3>> Colors(const ColorMapObject* map) {
  std::vector<std::array<std::uint8_t, 3>> colors;
  if (map == nullptr) return colors;
  for (int i = 0; i < map->ColorCount; ++i)
    colors.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
  return colors;
}

struct MemoryReader {
  const Bytes* bytes;
  std::size_t at;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int length) {
  auto* reader = static_cast<MemoryReader*>(gif->UserData);
  const std::size_t left = reader->bytes->size() - reader->at;
  // Near the end the read is cut short, and at the end it returns 0 bytes.
  const std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(length));
  std::memcpy(out, reader->bytes->data() + reader->at, n);
  reader->at += n;
  return static_cast<int>(n);
}

// Reads everything from an opened file and closes it.
PeerGif Slurp(GifFileType* file, int error) {
  PeerGif gif;
  if (file == nullptr) {
    // Opening failed, so there is no handle to close and the code comes from the open call.
    gif.error = GifErrorString(error);
    return gif;
  }
  if (DGifSlurp(file) != GIF_OK) {
    gif.error = GifErrorString(file->Error);
    DGifCloseFile(file, &error);
    return gif;
  }
  gif.width = file->SWidth;
  gif.height = file->SHeight;
  gif.background = file->SBackGroundColor;
  gif.global_colors = Colors(file->SColorMap);
  for (int i = 0; i < file->ImageCount; ++i) {
    const SavedImage& image = file->SavedImages[i];
    PeerFrame frame;
    frame.left = image.ImageDesc.Left;
    frame.top = image.ImageDesc.Top;
    frame.width = image.ImageDesc.Width;
    frame.height = image.ImageDesc.Height;
    frame.interlaced = image.ImageDesc.Interlace;
    frame.local_table = image.ImageDesc.ColorMap != nullptr;
    frame.table = frame.local_table ? Colors(image.ImageDesc.ColorMap) : gif.global_colors;
    // Copies exactly width times height indices from RasterBits.
    frame.indices.assign(image.RasterBits, image.RasterBits + std::size_t(frame.width) * frame.height);
    for (std::uint8_t index : frame.indices) {
      moyuan::detail::Rgb color{};
      // An index past the table's end leaves the zero-initialised colour, which is black.
      if (index < frame.table.size()) color = {frame.table[index][0], frame.table[index][1], frame.table[index][2]};
      frame.colors.push_back(color);
    }
    GraphicsControlBlock control;
    // has_control is set only when the frame really carries a graphics extension block, not from
    // the return value alone; when the call fails, delay, disposal and transparent_index keep 0, 0
    // and -1.
    if (DGifSavedExtensionToGCB(file, i, &control) == GIF_OK) {
      for (int e = 0; e < image.ExtensionBlockCount; ++e)
        if (image.ExtensionBlocks[e].Function == GRAPHICS_EXT_FUNC_CODE) frame.has_control = true;
      frame.delay = control.DelayTime;
      frame.disposal = control.DisposalMode;
      frame.transparent_index = control.TransparentColor;
    }
    gif.frames.push_back(std::move(frame));
  }
  DGifCloseFile(file, &error);
  gif.ok = true;
  return gif;
}

}  // namespace

PeerGif DecodeWithGiflib(const Bytes& gif) {
  MemoryReader reader{&gif, 0};
  int error = 0;
  GifFileType* file = DGifOpen(&reader, ReadFromMemory, &error);
  return Slurp(file, error);
}

PeerGif DecodeWithGiflib(const std::string& path) {
  int error = 0;
  GifFileType* file = DGifOpenFileName(path.c_str(), &error);
  return Slurp(file, error);
}

}  // namespace moyuan::testing
