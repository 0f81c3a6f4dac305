/*
 * Resets, appends and loads the frames of a GifMakerObject. AppendFrame reserves room in both
 * records and frames before the spool takes a frame's bytes, so that the two lists stay in step.
 * LoadFrame turns frame i into a FrameView: a spooled frame is read back from the file, and an
 * in-memory frame has its colour table converted to red, green, blue in scratch.
 */
#include "gif/maker_object.h"

#include <new>

#include "gif/frame_spool.h"

namespace moyuan::detail {
namespace {

// Room for one more element, growing as push_back would.
template <class T>
void MakeRoom(std::vector<T>& list) {
  if (list.size() == list.capacity()) list.reserve(list.empty() ? 1 : 2 * list.size());
}

}  // namespace

GifMakerObject::GifMakerObject() = default;
GifMakerObject::~GifMakerObject() = default;

void GifMakerObject::Reset() noexcept {
  frames.clear();
  records.clear();
  spool.reset();
  fine_palette.reset();
  spool_failed = false;
  Width = 0;
  Depth = 0;
  LOOP = true;
  LoopCount = 0;
  exposition.clear();
}

bool GifMakerObject::AppendFrame(const FrameRecord& record, StoredFrame& frame, std::string& error) noexcept {
  error.clear();
  try {
    // Reserving comes before the spool append; if reserving failed after it, the spool would hold
    // a frame that records and frames lack.
    MakeRoom(records);
    MakeRoom(frames);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  try {
    if (spool != nullptr && !spool->Append(record, frame, Interlace, error)) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Both lists have room: neither append can fail now.
  records.push_back(record);
  frames.push_back(std::move(frame));
  return true;
}

bool GifMakerObject::LoadFrame(std::size_t i, Bytes& scratch, FrameView& view, std::string& error,
                               bool whole) const {
  const StoredFrame& frame = frames[i];
  view.width = frame.width;
  view.height = frame.height;
  view.bits = frame.bits;
  // The RGB table holds 3 bytes per entry, e.g. bits 4 gives 48 bytes; in the spool the image data
  // follows it.
  const std::size_t table = 3 * (std::size_t{1} << frame.bits);
  if (spool != nullptr && !whole) {
    if (!spool->Read(frame, table, scratch, error)) return false;
    view.rgb_table = ByteView(scratch.data(), table);
    view.image = ByteView();
    view.image_fd = spool->Fd();
    // With bits 4 the image data starts 48 bytes past spool_offset and is spool_size minus 48
    // bytes long.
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
  // Each 4-byte entry (blue, green, red, 0) at 4e becomes red, green, blue at 3e, and its fourth
  // byte is dropped.
  for (std::size_t e = 0; e < table / 3; ++e) {
    scratch[3 * e + 0] = frame.colour_table[4 * e + 2];
    scratch[3 * e + 1] = frame.colour_table[4 * e + 1];
    scratch[3 * e + 2] = frame.colour_table[4 * e + 0];
  }
  view.rgb_table = ByteView(scratch.data(), table);
  // The view points into the stored frame's bytes, so it is valid only while frames[i] is
  // unchanged.
  view.image = frame.image;
  return true;
}

}  // namespace moyuan::detail
