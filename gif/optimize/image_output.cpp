// The optimised file's blocks: its header, each image's blocks, and the
// whole file when it goes out at Finish.
#include <cstring>

#include "gif/format/block_writer.h"
#include "gif/optimize/optimizer_state.h"
#include "gif/optimize/table_sharing.h"

namespace moyuan::detail {

Bytes OptimizedHeader(std::uint16_t width, std::uint16_t height, bool loop, std::uint16_t loop_count,
                      const std::vector<std::uint32_t>& global, std::size_t global_used) {
  Bytes h;
  // The global table up to the largest entry any frame uses.
  const unsigned bits = TableBits(global_used);
  PutHeader(h, width, height, global_used != 0 ? bits : 0);
  if (global_used != 0) PutColorTable(h, global, bits);
  if (loop) PutLoopExtension(h, loop_count);
  return h;
}

// The blocks of the pending frame's images, after the comments before it;
// the last image has `delay` and, when it `expands`, disposal 2.
bool OptimizerState::WriteImages(const std::vector<Image>& images, bool expands, std::uint32_t delay) {
  // The image made in the background before goes first.
  if (!Drain()) return false;
  Bytes block;
  for (const std::string& c : pendingComments_) PutComment(block, c, CommentText::kWhole);
  pendingComments_.clear();
  const std::size_t global_used = GlobalUsed();
  for (std::size_t i = 0; i < images.size(); ++i) {
    const Image& image = images[i];
    const bool is_last = i + 1 == images.size();
    PutGraphicControl(block, is_last && expands ? 2 : 1, static_cast<std::uint16_t>(is_last ? delay : 0),
                      image.transparent, static_cast<std::uint8_t>(image.transparent ? image.transparent_index : 0));
    const ScreenBox& box = image.box;
    PutImageDescriptor(block, ImagePlacement{static_cast<std::uint16_t>(box.left), static_cast<std::uint16_t>(box.top),
                                             static_cast<std::uint16_t>(box.Width()),
                                             static_cast<std::uint16_t>(box.Height()), !image.global, false,
                                             image.global ? 0 : image.bits});
    if (!image.global) PutColorTable(block, image.colors, image.bits);
    KeepLastLocal(image);
    ++images_;
    if (image.deferred) {
      // Written once its data is made: before the next image, or by
      // Flush or Finish, with the table as it is now.
      emit_.block.swap(block);
      emit_.global = global_;
      emit_.global_used = global_used;
      emitPending_ = true;
      block.clear();
      continue;
    }
    if (!Emit(block, image.data, global_, global_used)) return false;
    block.clear();
  }
  return true;
}

// Writes an image's blocks and data, to the sink or the file's body.
bool OptimizerState::Emit(Bytes& block, const Bytes& data, const std::vector<std::uint32_t>& global, std::size_t global_used) {
  if (sink_ != nullptr) {
    block.insert(block.end(), data.begin(), data.end());
    std::string why;
    if (!sink_->Image(block, global, global_used, why))
      return Fail(why.empty() ? std::string(kUnknownError) : why);
    return true;
  }
  imageStarts_.push_back(body_.size());
  return Write(block) && Write(data);
}

// Writes the image whose data was being made in the background, if any.
bool OptimizerState::Drain() {
  if (!emitPending_) return true;
  emitPending_ = false;
  Bytes data;
  if (!background_.Wait(data)) return Fail(kNoMemoryForEncoder);
  return Emit(emit_.block, data, emit_.global, emit_.global_used);
}

// The frames gather here; the header goes before them at Finish, when
// it is known how much of the global table the frames use.
bool OptimizerState::Write(const Bytes& bytes) {
  if (bytes.empty()) return true;
  const std::size_t at = body_.size();
  body_.resize(at + bytes.size());
  std::memcpy(body_.data() + at, bytes.data(), bytes.size());
  return true;
}

// The whole file: header, the images gathered, `comments` and the trailer,
// with a local table made global when that saves bytes (TableSharing).
bool OptimizerState::WriteFile(const std::vector<std::string>& comments) {
  Bytes tail;
  for (const std::string& c : comments) PutComment(tail, c, CommentText::kWhole);
  PutTrailer(tail);
  std::vector<ByteView> images;
  for (std::size_t i = 0; i < imageStarts_.size(); ++i) {
    const std::size_t end = i + 1 < imageStarts_.size() ? imageStarts_[i + 1] : body_.size();
    images.push_back(ByteView(body_).subspan(imageStarts_[i], end - imageStarts_[i]));
  }
  if (out_ == nullptr ||
      !WriteSharedFile(*out_, static_cast<std::uint16_t>(width_), static_cast<std::uint16_t>(height_), settings_.loop,
                       settings_.loop_count, global_, GlobalUsed(), images, tail))
    return Fail(kUnknownError);
  Bytes().swap(body_);
  imageStarts_.clear();
  return true;
}

}  // namespace moyuan::detail
