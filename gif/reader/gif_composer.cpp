// Composition keeps one screen and, for a frame with disposal 3, a copy of
// the part of the screen that frame covers (as far as frames have drawn in
// it). Each Next() first disposes of the previous frame, then decodes the
// new frame with the reader's LZW decoder and draws its rows (in interlace
// order when flagged) onto the screen.
//
// The screen starts transparent, which is all zeros: a large one is a fresh
// mapping that is never cleared, so its memory follows what the frames draw
// (a few bytes may declare a screen of 64 Mpixels and draw a corner of it).
// Outside the box the frames have drawn in, the screen is still
// transparent, so disposal works only inside it: a frame that declares the
// whole screen and draws a row costs a row. The decoded frame is not
// cleared either: only the pixels the data produces are written and read.
//
// Size limits follow frame extraction: a frame buffer may not exceed
// kMaxBmpBytes, nor the screen (4 bytes a pixel), which is also limited to
// 64 Mpixels; beyond 16 Mpixels either must be fillable by the data left in
// the file (at most 32768 pixels per byte). All are refused with the
// system's "file too large" text.
#include "moyuan/gif_composer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "gif/util/object_access.h"
#include "gif/format/descriptor_walk.h"
#include "gif/reader/frame_extract.h"
#include "gif/reader/frame_palette.h"
#include "gif/format/color_table.h"
#include "gif/format/lzw_decoder.h"
#include "gif/reader/reader_object.h"
#include "gif/format/interlace.h"
#include "gif/format/screen_box.h"
#include "gif/format/sub_blocks.h"
#include "gif/format/bmp_header.h"
#include "gif/util/file_io.h"
#include "gif/util/large_buffer.h"

namespace moyuan {
namespace detail {
namespace {

// 64 Mpixels (256 MB a screen; an 8K screen is 33 Mpixels): whoever keeps
// copies of the screen, as the optimiser keeps two, stays bounded too.
constexpr std::uint64_t kMaxScreenPixels = std::uint64_t{1} << 26;

// Offset just past the data sub-blocks starting at `pos` (past the
// terminator), or the end of the file.
std::size_t PastSubBlocks(ByteView bytes, std::size_t pos) {
  SkipSubBlocks(bytes, pos);
  return pos;
}

}  // namespace

class ComposerState {
 public:
  explicit ComposerState(const GifReaderObject* reader) : reader_(reader) {
    if (reader_ == nullptr || !reader_->loaded) {
      SetError(error_, reader_ == nullptr ? kNotCreated : kNotLoaded);
      failed_ = true;
      return;
    }
    bytes_ = reader_->View();
    frames_ = reader_->FrameCount();
    width_ = ReadLe16(bytes_.data() + 6);
    height_ = ReadLe16(bytes_.data() + 8);
    const std::uint8_t packed = bytes_[10];
    scan_ = 13;
    if (packed & 0x80) scan_ += ColorTableBytes(packed);
  }

  bool Next() {
    if (failed_) return false;
    if (number_ >= frames_) {
      if (!trailingDone_) {
        CollectComments(bytes_.size(), trailing_);
        trailingDone_ = true;
      }
      return false;
    }
    try {
      return Compose(number_ + 1);
    } catch (const std::bad_alloc&) {
      return Fail(fileio::DescribeError(ENOMEM));
    }
  }

  std::uint32_t width_ = 0, height_ = 0;
  std::int32_t frames_ = 0;
  std::int32_t number_ = 0;
  LargeBuffer<std::uint32_t> screen_;
  std::uint16_t delay_ = 0;
  bool complete_ = true;
  Error damage_ = Error::kOk;  // why the frame is not complete
  // Drawing never makes a pixel transparent, only disposal does; so the
  // screen is scanned for transparent pixels only after disposal 2 or 3
  // and while it still holds some.
  bool opaque_ = false;
  std::vector<std::string> comments_;
  std::vector<std::string> trailing_;
  std::string error_;

 private:
  bool Fail(std::string message) {
    SetError(error_, message);
    failed_ = true;
    return false;
  }

  // Comment texts of the comment extensions between scan_ and `limit`.
  void CollectComments(std::size_t limit, std::vector<std::string>& out) {
    std::size_t p = scan_;
    limit = std::min(limit, bytes_.size());
    while (p + 1 < limit) {
      if (bytes_[p] != 0x21) {
        ++p;  // stray zeros (the block walk allowed nothing else here)
        continue;
      }
      const std::uint8_t label = bytes_[p + 1];
      std::size_t q = p + 2;
      if (label == 0xFE) {
        std::string text;
        SkipSubBlocks(bytes_, q, [&](std::size_t at, std::uint8_t length, int) {
          const std::size_t available = std::min(std::size_t{length}, bytes_.size() - at - 1);
          text.append(reinterpret_cast<const char*>(bytes_.data() + at + 1), available);
        });
        out.push_back(std::move(text));
      } else {
        SkipSubBlocks(bytes_, q);
      }
      p = q;
    }
  }

  bool SetUpScreen(const ScreenBox& first) {
    if (width_ == 0 || height_ == 0) {
      width_ = std::min<std::uint32_t>(first.right, 0xFFFF);
      height_ = std::min<std::uint32_t>(first.bottom, 0xFFFF);
    }
    const std::uint64_t pixels = std::uint64_t{width_} * height_;
    if (pixels > kMaxScreenPixels || FrameTooLarge(pixels * 4, pixels, bytes_.size()))
      return Fail(fileio::DescribeError(EFBIG));
    static_assert(kTransparentPixel == 0);
    screen_ = ZeroedLargeBuffer<std::uint32_t>(static_cast<std::size_t>(pixels));
    return true;
  }

  // The part of `r` on the screen.
  ScreenBox Clip(const ScreenBox& r) const {
    if (r.left >= width_ || r.top >= height_) return ScreenBox{};
    return ScreenBox{r.left, r.top, std::min(r.right, width_), std::min(r.bottom, height_)};
  }

  // The part of `r` that frames have drawn in.
  ScreenBox Painted(const ScreenBox& r) const {
    const ScreenBox p{std::max(r.left, painted_.left), std::max(r.top, painted_.top),
                      std::min(r.right, painted_.right), std::min(r.bottom, painted_.bottom)};
    return p.Empty() ? ScreenBox{} : p;
  }

  // Disposal 2 clears the previous frame's area, 3 puts back what it held:
  // saved_ for saved_box_, transparent around it.
  void Dispose() {
    if (disposal_ != 2 && disposal_ != 3) return;
    const ScreenBox r = Painted(disposeArea_);
    for (std::uint32_t y = r.top; y < r.bottom; ++y) {
      std::uint32_t* row = screen_.data() + std::size_t{y} * width_;
      if (disposal_ == 3 && y >= saved_box_.top && y < saved_box_.bottom) {
        std::fill(row + r.left, row + saved_box_.left, kTransparentPixel);
        std::memcpy(row + saved_box_.left, saved_.data() + std::size_t{y - saved_box_.top} * saved_box_.Width(),
                    saved_box_.Width() * sizeof(std::uint32_t));
        std::fill(row + saved_box_.right, row + r.right, kTransparentPixel);
      } else {
        std::fill(row + r.left, row + r.right, kTransparentPixel);
      }
    }
  }

  // The 256 colours of the frame as composed pixels, opaque black beyond
  // its `entries`; `table` is null when the frame has neither a local nor a
  // global table.
  void Colors(const std::uint8_t* table, unsigned entries) {
    std::uint8_t bmp[256 * 4];
    WriteBmpColorTable(table, entries, bmp);
    for (unsigned i = 0; i < 256; ++i) {
      colors_[i] = i < entries ? (kOpaque | std::uint32_t{bmp[4 * i + 2]} | std::uint32_t{bmp[4 * i + 1]} << 8 |
                                   std::uint32_t{bmp[4 * i]} << 16)
                                : kOpaque;
    }
  }

  bool Compose(std::int32_t n) {
    const std::size_t entry = reader_->frame_table[static_cast<std::size_t>(n - 1)];
    const DescriptorWalk walk = WalkToDescriptor(bytes_, entry);
    if (!walk.descriptor) return Fail(std::string(kFrameDamaged));

    comments_.clear();
    CollectComments(*walk.descriptor, comments_);

    const std::uint8_t* d = bytes_.data() + *walk.descriptor;
    const std::uint32_t left = ReadLe16(d + 1), top = ReadLe16(d + 3);
    const ScreenBox frame{left, top, left + ReadLe16(d + 5), top + ReadLe16(d + 7)};
    const std::uint8_t packed = d[9];
    std::uint8_t gce_packed = 0;
    delay_ = 0;
    int transparent = -1;
    if (walk.control) {
      const std::uint8_t* g = bytes_.data() + *walk.control;
      gce_packed = g[3];
      delay_ = ReadLe16(g + 4);
      if (gce_packed & 1) transparent = g[6];
    }
    const unsigned disposal = (gce_packed >> 2) & 7;

    if (n == 1 && !SetUpScreen(frame)) return false;
    if (n > 1) Dispose();
    if (n > 1 && (disposal_ == 2 || disposal_ == 3) && !disposeArea_.Empty())
      opaque_ = false;

    // Colour table: local, else global (cut-off tables keep black entries).
    FrameTable table;
    FindFrameTable(bytes_, *walk.descriptor, table);
    const std::size_t data_at = table.data_at;
    const unsigned bpp = table.bpp;
    Colors(table.Rgb(), 1u << bpp);

    // What the next frame's disposal works on.
    const ScreenBox area = Clip(frame);
    disposal_ = disposal;
    disposeArea_ = area;
    saved_box_ = disposal == 3 ? Painted(area) : ScreenBox{};
    if (!saved_box_.Empty()) {
      const std::uint32_t width = saved_box_.Width();
      saved_.resize(std::size_t{width} * saved_box_.Height());
      for (std::uint32_t y = 0; y < saved_box_.Height(); ++y)
        std::memcpy(saved_.data() + std::size_t{y} * width,
                    screen_.data() + std::size_t{saved_box_.top + y} * width_ + saved_box_.left,
                    width * sizeof(std::uint32_t));
    }

    const std::uint64_t pixels = std::uint64_t{frame.Width()} * frame.Height();
    const std::size_t data_left = data_at < bytes_.size() ? bytes_.size() - data_at : 0;
    damage_ = pixels == 0 ? Error::kOk : Error::kFrameIncomplete;
    if (pixels != 0 && data_left != 0) {
      if (FrameTooLarge(pixels, pixels, data_left)) return Fail(fileio::DescribeError(EFBIG));
      decoded_.resize(static_cast<std::size_t>(pixels) + kLzwSlack);
      bool invalid_code = false;
      const std::size_t produced =
          DecodeLzw(bytes_.subspan(data_at), decoded_.data(), static_cast<std::size_t>(pixels), &invalid_code);
      damage_ = invalid_code ? Error::kFrameBadCode : produced == pixels ? Error::kOk : Error::kFrameIncomplete;
      Draw(frame, area, produced, (packed & 0x40) != 0, transparent);
    }
    complete_ = damage_ == Error::kOk;
    scan_ = data_at < bytes_.size() ? PastSubBlocks(bytes_, data_at + 1) : bytes_.size();
    number_ = n;
    if (!opaque_) opaque_ = std::find(screen_.begin(), screen_.end(), kTransparentPixel) == screen_.end();
    return true;
  }

  void Draw(const ScreenBox& frame, const ScreenBox& area, std::size_t produced, bool interlaced, int transparent) {
    if (area.Empty()) return;
    const std::uint32_t frame_width = frame.Width(), frame_height = frame.Height();
    // Clipping cuts only the right and bottom: the area starts where the frame does.
    std::uint32_t y = 0;
    std::uint32_t pass = 0;
    std::uint32_t rows_drawn = 0;  // rows 0 .. rows_drawn - 1 of the area hold every row drawn
    const std::size_t rows_produced = (produced + frame_width - 1) / frame_width;
    for (std::size_t k = 0; k < rows_produced && y < frame_height; ++k) {
      const std::uint8_t* in = decoded_.data() + k * frame_width;
      const std::size_t in_row = std::min<std::size_t>(frame_width, produced - k * frame_width);
      if (y < area.Height()) {
        std::uint32_t* out = screen_.data() + std::size_t{area.top + y} * width_ + area.left;
        const std::size_t count = std::min<std::size_t>(in_row, area.Width());
        if (transparent < 0) {
          for (std::size_t x = 0; x < count; ++x) out[x] = colors_[in[x]];
        } else {
          const auto t = static_cast<std::uint8_t>(transparent);
          for (std::size_t x = 0; x < count; ++x)
            if (in[x] != t) out[x] = colors_[in[x]];
        }
        rows_drawn = std::max(rows_drawn, y + 1);
      }
      y = NextDataRow(y, pass, frame_height, interlaced);
    }
    painted_.Add(ScreenBox{area.left, area.top, area.right, area.top + rows_drawn});
  }

  const GifReaderObject* reader_;
  ByteView bytes_;
  bool failed_ = false;
  bool trailingDone_ = false;
  std::size_t scan_ = 0;  // where the comments before the next frame start
  unsigned disposal_ = 0;
  ScreenBox disposeArea_;
  ScreenBox painted_;  // outside it the screen is transparent
  ScreenBox saved_box_;  // the part of disposeArea_ that saved_ holds
  std::vector<std::uint32_t> saved_;
  LargeBuffer<std::uint8_t> decoded_;
  std::uint32_t colors_[256] = {};
};

}  // namespace detail

GifComposer::GifComposer(const GifReader& reader) : state_(new detail::ComposerState(detail::ObjectOf(reader))) {}
GifComposer::~GifComposer() = default;

bool GifComposer::Next() { return state_->Next(); }
std::uint32_t GifComposer::Width() const { return state_->width_; }
std::uint32_t GifComposer::Height() const { return state_->height_; }
std::int32_t GifComposer::FrameCount() const { return state_->frames_; }
std::int32_t GifComposer::FrameNumber() const { return state_->number_; }
const std::uint32_t* GifComposer::Pixels() const { return state_->screen_.data(); }
std::uint16_t GifComposer::Delay() const { return state_->delay_; }
bool GifComposer::Complete() const { return state_->complete_; }
Error GifComposer::Damage() const { return state_->damage_; }
bool GifComposer::Opaque() const { return state_->opaque_; }
const std::vector<std::string>& GifComposer::Comments() const { return state_->comments_; }
const std::vector<std::string>& GifComposer::TrailingComments() const { return state_->trailing_; }
const std::string& GifComposer::GetError() const { return state_->error_; }

Error GifComposer::ErrorCode() const { return detail::CodeOf(state_->error_); }

Bytes ComposedBmp(const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height) {
  const std::size_t count = std::size_t{width} * height;
  const bool alpha = std::any_of(pixels, pixels + count, [](std::uint32_t p) { return p == kTransparentPixel; });
  const std::uint32_t header = alpha ? 14 + 108 : 14 + 40;
  const std::uint32_t bpp = alpha ? 32 : 24;
  const std::size_t stride = detail::RowStride(width, bpp);
  const std::size_t image_bytes = stride * height;
  Bytes out(header + image_bytes, 0);
  std::uint8_t* h = out.data();
  detail::WriteBmpFileHeader(h, static_cast<std::uint32_t>(out.size()), header);
  detail::BmpInfo info;
  info.header_size = header - 14;
  info.width = width;
  info.height = height;
  info.bits = static_cast<std::uint16_t>(bpp);
  info.compression = alpha ? 3 : 0;  // BI_BITFIELDS with alpha, else BI_RGB
  info.image_bytes = static_cast<std::uint32_t>(image_bytes);
  detail::WriteBmpInfoHeader(h + detail::kBmpFileHeaderSize, info);
  if (alpha) {
    detail::WriteLe32(h + 54, 0x00FF0000u);  // red mask
    detail::WriteLe32(h + 58, 0x0000FF00u);  // green
    detail::WriteLe32(h + 62, 0x000000FFu);  // blue
    detail::WriteLe32(h + 66, 0xFF000000u);  // alpha
    detail::WriteLe32(h + 70, 0x73524742u);  // 'sRGB'
  }
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint32_t* in = pixels + std::size_t{y} * width;
    std::uint8_t* row = out.data() + header + std::size_t{height - 1 - y} * stride;
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t p = in[x];
      *row++ = static_cast<std::uint8_t>(p >> 16);
      *row++ = static_cast<std::uint8_t>(p >> 8);
      *row++ = static_cast<std::uint8_t>(p);
      if (alpha) *row++ = static_cast<std::uint8_t>(p >> 24);
    }
  }
  return out;
}

}  // namespace moyuan
