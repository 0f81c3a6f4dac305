/*
 * Rewrites an optimised GIF so that the local colour table with the most bytes spent on it becomes
 * the global table, when that makes the file smaller. WriteSharedFile passes each image's blocks
 * to Note in file order, then passes the header's table bytes to Decide. Only when Decide leaves
 * sharing active is the header rebuilt from GlobalColors. In that case each image is written as
 * PutHead's rewritten head followed by its untouched image data. Otherwise the header, images and
 * tail are written as given.
 */
#include "gif/optimize/table_sharing.h"

#include <algorithm>

#include "gif/format/block_writer.h"
#include "gif/format/descriptor_walk.h"
#include "gif/optimize/gif_optimizer.h"
#include "moyuan/gif_composer.h"

namespace moyuan::detail {
namespace {

// The packed byte's top bit marks a local table, and its low three bits n give 2^(n+1) entries of
// 3 bytes each, so n = 7 gives 3 << 8 = 768 bytes.
std::size_t LocalTableBytes(std::uint8_t packed) { return (packed & 0x80) != 0 ? 3u << ((packed & 7) + 1) : 0; }

}  // namespace

bool TableSharing::Note(ByteView head) {
  const DescriptorWalk walk = WalkToDescriptor(head, 0);
  if (!walk.descriptor) return false;
  ImageTable image;
  image.descriptor = *walk.descriptor;
  // The packed field is the descriptor's tenth byte, and any local table follows it at descriptor
  // + 10.
  const std::uint8_t packed = head[image.descriptor + 9];
  image.table = LocalTableBytes(packed);
  if (image.descriptor + 10 + image.table > head.size()) return false;
  // Disposal method 2 (restore to background) in the graphic control's packed byte rules out
  // sharing for the whole file.
  if (walk.control && ((head[*walk.control + 3] >> 2) & 7) == 2) refused_ = true;
  if (image.table == 0) {
    ++onGlobal_;
  } else {
    Bytes table(head.begin() + static_cast<std::ptrdiff_t>(image.descriptor + 10),
                head.begin() + static_cast<std::ptrdiff_t>(image.descriptor + 10 + image.table));
    // Equal tables get one key, and tables_ points at the map's own key, which stays in place as
    // later entries are added.
    const auto [at, fresh] = keys_.try_emplace(std::move(table), tables_.size());
    if (fresh) {
      tables_.push_back(&at->first);
      spent_.push_back(0);
    }
    image.key = at->second;
    spent_[image.key] += image.table;
  }
  images_.push_back(image);
  return true;
}

void TableSharing::Decide(ByteView old_global) {
  active_ = false;
  if (refused_ || tables_.empty() || images_.size() < 2) return;
  oldGlobal_.assign(old_global.begin(), old_global.end());
  // Ties go to the table noted first.
  chosen_ = static_cast<std::size_t>(std::max_element(spent_.begin(), spent_.end()) - spent_.begin());
  // Bytes written after the change against before: the header's table
  // changes size, the chosen table's images drop theirs, the images drawn
  // with the old global table each carry it.
  const std::size_t after = tables_[chosen_]->size() + onGlobal_ * oldGlobal_.size();
  // For example, take a 768-byte old global table, a chosen 768-byte table carried by five images
  // (3840 bytes spent) and one image on the global table: after = 768 + 768 = 1536 against before
  // = 768 + 3840 = 4608, so sharing goes ahead.
  const std::size_t before = oldGlobal_.size() + spent_[chosen_];
  active_ = after < before;
}

std::vector<std::uint32_t> TableSharing::GlobalColors() const {
  std::vector<std::uint32_t> colors;
  if (!active_) return colors;
  const Bytes& table = *tables_[chosen_];
  for (std::size_t k = 0; k + 2 < table.size(); k += 3)
    colors.push_back(kOpaque | table[k] | std::uint32_t{table[k + 1]} << 8 | std::uint32_t{table[k + 2]} << 16);
  return colors;
}

std::size_t TableSharing::PutHead(std::size_t i, ByteView head, Bytes& out) const {
  const ImageTable& image = images_[i];
  const auto at = [&](std::size_t offset) { return head.begin() + static_cast<std::ptrdiff_t>(offset); };
  const std::size_t descriptor_end = image.descriptor + 10;
  out.insert(out.end(), head.begin(), at(descriptor_end));
  std::uint8_t& packed = out.back();
  if (image.table != 0 && image.key == chosen_) {
    packed = static_cast<std::uint8_t>(packed & 0x40);  // interlace stays; table, sort and size go
  } else if (image.table == 0 && !oldGlobal_.empty()) {
    // Sets the local flag and the size bits TableBits(entries) - 1, so the copied old global table
    // decodes exactly as before.
    packed = static_cast<std::uint8_t>((packed & 0x40) | 0x80 | (TableBits(oldGlobal_.size() / 3) - 1));
    out.insert(out.end(), oldGlobal_.begin(), oldGlobal_.end());
  } else {
    // Other local tables, and global-table images when the header had no table, keep their bytes
    // unchanged.
    out.insert(out.end(), at(descriptor_end), at(descriptor_end + image.table));
  }
  return descriptor_end + image.table;
}

bool WriteSharedFile(ByteOutput& out, std::uint16_t width, std::uint16_t height, bool loop, std::uint16_t loop_count,
                     const std::vector<std::uint32_t>& global, std::size_t global_used,
                     const std::vector<ByteView>& images, ByteView tail) {
  Bytes header = OptimizedHeader(width, height, loop, loop_count, global, global_used);
  TableSharing sharing;
  bool noted = true;
  for (std::size_t i = 0; noted && i < images.size(); ++i) noted = sharing.Note(images[i]);
  // The old global table follows the 13-byte signature and screen descriptor. If a head is too
  // short, Decide is never called and sharing stays inactive.
  if (noted) sharing.Decide(ByteView(header).subspan(13, global_used == 0 ? 0 : std::size_t{3} << TableBits(global_used)));
  if (!sharing.Active()) {
    if (!out.Write(header.data(), header.size())) return false;
    for (const ByteView image : images)
      if (!out.Write(image.data(), image.size())) return false;
    return out.Write(tail.data(), tail.size());
  }
  const std::vector<std::uint32_t> shared = sharing.GlobalColors();
  // The header is rebuilt around the chosen table, with all of its entries used.
  header = OptimizedHeader(width, height, loop, loop_count, shared, shared.size());
  if (!out.Write(header.data(), header.size())) return false;
  Bytes head;
  for (std::size_t i = 0; i < images.size(); ++i) {
    head.clear();
    const std::size_t rest = sharing.PutHead(i, images[i], head);
    // Only the image data from the returned offset onward is copied from the original blocks.
    if (!out.Write(head.data(), head.size()) || !out.Write(images[i].data() + rest, images[i].size() - rest))
      return false;
  }
  return out.Write(tail.data(), tail.size());
}

}  // namespace moyuan::detail
