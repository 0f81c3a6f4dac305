/*
 * Reads a GIF file through giflib's DGifSlurp and copies the result into a PeerGif. The copy takes
 * the screen size, the background index and the global table, and then, for each saved image, its
 * position, size, interlace flag, applicable colour table, indices and graphics control values. An
 * open or slurp failure returns at once with ok false and giflib's error string. The handle is
 * closed on the slurp-failure path and at the end.
 */
#include "tests/reader/giflib_frames.h"

#include <gif_lib.h>

namespace readertest {
namespace {

std::vector<std::array<std::uint8_t, 3>> Colors(const ColorMapObject* map) {
  std::vector<std::array<std::uint8_t, 3>> colors;
  // A missing map gives an empty list, which is how a frame with no table at all shows.
  if (map == nullptr) return colors;
  for (int i = 0; i < map->ColorCount; ++i)
    colors.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
  return colors;
}

}  // namespace

PeerGif DecodeWithGiflib(const std::string& path) {
  PeerGif gif;
  int error = 0;
  GifFileType* file = DGifOpenFileName(path.c_str(), &error);
  if (file == nullptr) {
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
  gif.globalColors = Colors(file->SColorMap);
  for (int i = 0; i < file->ImageCount; ++i) {
    const SavedImage& image = file->SavedImages[i];
    PeerFrame frame;
    frame.left = image.ImageDesc.Left;
    frame.top = image.ImageDesc.Top;
    frame.width = image.ImageDesc.Width;
    frame.height = image.ImageDesc.Height;
    frame.interlaced = image.ImageDesc.Interlace;
    // The global list is copied only when the image has no table of its own.
    frame.colors = image.ImageDesc.ColorMap ? Colors(image.ImageDesc.ColorMap) : gif.globalColors;
    frame.indices.assign(image.RasterBits, image.RasterBits + std::size_t(frame.width) * frame.height);
    GraphicsControlBlock control;
    if (DGifSavedExtensionToGCB(file, i, &control) == GIF_OK) {
      // hasControl is set by looking at the image's extension blocks themselves, not from the
      // call's result alone.
      for (int e = 0; e < image.ExtensionBlockCount; ++e)
        if (image.ExtensionBlocks[e].Function == GRAPHICS_EXT_FUNC_CODE) frame.hasControl = true;
      frame.delay = control.DelayTime;
      frame.disposal = control.DisposalMode;
      frame.transparentIndex = control.TransparentColor;
    }
    gif.frames.push_back(std::move(frame));
  }
  DGifCloseFile(file, &error);
  gif.ok = true;
  return gif;
}

}  // namespace readertest
