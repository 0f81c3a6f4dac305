/*
 * Stores a GifMaker object's frames or optimised images and hands them back to the writer. Both
 * append methods first make room in both lists, then write to the spool if there is one, and only
 * then push, so a failure leaves the lists as they were. AppendImage also tracks how much of the
 * growing global table the spool already holds. LoadFrame rebuilds a frame's RGB table and either
 * gives its image data or points the view at its place in the spool file.
 */
#include "gif/maker/maker_object.h"

#include <algorithm>
#include <new>

#include "gif/maker/frame_spool.h"
#include "gif/maker/maker_optimize.h"

namespace moyuan::detail {
namespace {

// Room for one more element, growing as push_back would.
template <class T>
void MakeRoom(std::vector<T>& list) {
  // Doubles capacity when full (1 when empty), so the next push_back of one element cannot
  // reallocate or throw; reserve itself may throw bad_alloc or length_error, which the callers
  // catch.
  if (list.size() == list.capacity()) list.reserve(list.empty() ? 1 : 2 * list.size());
}

}  // namespace

GifMakerObject::GifMakerObject() = default;
GifMakerObject::~GifMakerObject() = default;

void GifMakerObject::Reset() noexcept {
  frames.clear();
  records.clear();
  optimizer.reset();
  spool.reset();
  fine_palette.reset();
  optimized = false;
  fine_colors = false;
  frames_added = 0;
  global_colors.clear();
  global_used = 0;
  global_spooled = 0;
  spool_failed = false;
  width = 0;
  depth = 0;
  loop = true;
  loop_count = 0;
  exposition.clear();
}

bool GifMakerObject::AppendFrame(const FrameRecord& record, StoredFrame& frame, std::string& error) noexcept {
  error.clear();
  try {
    MakeRoom(records);
    MakeRoom(frames);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  try {
    if (spool != nullptr && !spool->Append(record, frame, interlace, error)) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Both lists have room: neither append can fail now.
  records.push_back(record);
  frames.push_back(std::move(frame));
  return true;
}

bool GifMakerObject::AppendImage(ByteView blocks, std::size_t shown, const std::vector<std::uint32_t>& global,
                                 std::size_t used, std::string& error) noexcept {
  error.clear();
  StoredFrame frame;
  std::vector<std::uint32_t> table;
  try {
    MakeRoom(records);
    MakeRoom(frames);
    frame.image.assign(blocks.begin(), blocks.end());
    table = global;
    if (spool != nullptr) {
      // Only entries not yet spooled go with this image: with 16 spooled and a 20-entry table,
      // entries 16 to 19 are sent. The min keeps the span empty, not out of range, when the table
      // is shorter.
      const std::size_t from = std::min(global_spooled, global.size());
      OptimizedEntry entry;
      entry.width = width;
      entry.height = depth;
      entry.shown = shown;
      entry.global_used = used;
      entry.new_global = std::span<const std::uint32_t>(global.data() + from, global.size() - from);
      if (!spool->AppendImage(entry, frame, error)) return false;
    }
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  // Room was made for both: neither append can fail now.
  records.emplace_back();
  frames.push_back(std::move(frame));
  // The copy was made inside the try, so a failed copy left global_colors untouched; the swap
  // cannot throw.
  global_colors.swap(table);
  global_used = used;
  global_spooled = global_colors.size();
  return true;
}

bool GifMakerObject::LoadFrame(std::size_t i, Bytes& scratch, FrameView& view, std::string& error,
                               bool whole) const {
  const StoredFrame& frame = frames[i];
  view.width = frame.width;
  view.height = frame.height;
  view.bits = frame.bits;
  // Three bytes per entry: 8 bits gives 3 × 256 = 768 bytes, which the spool stores ahead of the
  // image data.
  const std::size_t table = 3 * (std::size_t{1} << frame.bits);
  if (spool != nullptr && !whole) {
    if (!spool->Read(frame, table, scratch, error)) return false;
    view.rgb_table = ByteView(scratch.data(), table);
    view.image = ByteView();
    view.image_fd = spool->Fd();
    view.image_offset = frame.spool_offset + table;
    view.image_size = frame.spool_size - table;
    return true;
  }
  if (spool != nullptr) {
    if (!spool->Read(frame, frame.spool_size, scratch, error)) return false;
    view.rgb_table = ByteView(scratch.data(), table);
    view.image = ByteView(scratch.data() + table, scratch.size() - table);
    return true;
  }
  scratch.resize(table);
  // The in-memory table has four bytes per entry (blue, green, red, 0); bytes 2, 1, 0 become red,
  // green, blue.
  for (std::size_t e = 0; e < table / 3; ++e) {
    scratch[3 * e + 0] = frame.color_table[4 * e + 2];
    scratch[3 * e + 1] = frame.color_table[4 * e + 1];
    scratch[3 * e + 2] = frame.color_table[4 * e + 0];
  }
  view.rgb_table = ByteView(scratch.data(), table);
  view.image = frame.image;
  return true;
}

}  // namespace moyuan::detail
