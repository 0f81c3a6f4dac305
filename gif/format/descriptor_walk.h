// From a frame's FrameTable entry to its image descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "moyuan/gif_maker.h"

namespace moyuan::detail {

struct DescriptorWalk {
  // Offset of the frame's 0x2C byte, with the 9 descriptor bytes after it
  // inside the file; empty when the frame is damaged.
  std::optional<std::size_t> descriptor;
  // The frame's graphic control extension (its 0x21 byte; the last one met),
  // whose four data bytes lie inside the file.
  std::optional<std::size_t> control;
  // The frame's comment: offset and length of the first data sub-block of the
  // last comment extension met, cut at its first zero byte.
  std::optional<std::size_t> comment;
  std::size_t comment_length = 0;
};

// Walks from `entry` to the frame's image descriptor, collecting its graphic
// control extension and comment on the way. `on_control` is called for every
// graphic control extension met (SetFrameInfo edits each one).
DescriptorWalk WalkToDescriptor(ByteView bytes, std::size_t entry,
                                const std::function<void(std::size_t)>& on_control = {});

// The image descriptor of the frame, as WalkToDescriptor finds it; used by the
// palette commands and by frame extraction.
std::optional<std::size_t> ScanToDescriptor(ByteView bytes, std::size_t entry);

}  // namespace moyuan::detail
