// The optimiser's state while it writes one animation, and where each of
// its parts lives:
//   gif_optimizer.cpp   the planner: which frames are held back, merged or
//                       written, and the images each written frame becomes
//   box_scan.cpp        the changed box of a frame and its colours, scanned
//   table_choice.cpp    the global table, and which table each image uses
//   image_rows.cpp      the colour indices of an image, row by row
//   image_lzw.cpp       an image's LZW data: one way or both, here or on the
//                       background thread (background_lzw.h)
//   image_output.cpp    the image blocks and the file: header, images, trailer
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "gif/format/byte_output.h"
#include "gif/format/lzw_encoder.h"
#include "gif/format/screen_box.h"
#include "gif/optimize/background_lzw.h"
#include "gif/optimize/color_map.h"
#include "gif/optimize/gif_optimizer.h"
#include "gif/optimize/true_colors.h"
#include "gif/util/error_text.h"

namespace moyuan::detail {

// How the pixels of one image are chosen.
enum class Fill {
  kWhole,    // every pixel of the changed box as its colour
  kChanges,  // changed pixels as their colour, the rest transparent
  kGroup,    // changed pixels whose colour is in the group, the rest transparent
  kChoice,   // changed pixels as their colour, each unchanged one as its
            // colour or transparent, whichever compresses on
};

struct Image {
  ScreenBox box;                       // written rectangle
  ScreenBox content;                   // where its pixels may be coloured (the rest is transparent)
  Fill fill = Fill::kChanges;
  std::vector<std::uint32_t> colors;  // its own colours, in index order
  bool transparent = false;            // needs the transparent index
  Bytes data;                          // LZW data with its terminator
  bool global = false;                 // uses the global table
  unsigned bits = 1;                   // table bits when local
  int transparent_index = 0;
  bool deferred = false;               // its data is being made in the background
  bool lost = false;                   // its compression gave up: the other fill is smaller
};

class OptimizerState {
 public:
  explicit OptimizerState(ByteOutput& out) : out_(&out) {}
  explicit OptimizerState(OptimizedImageSink& sink) : sink_(&sink) {}

  // The commands of GifOptimizer (gif_optimizer.cpp).
  bool Begin(const OptimizeSettings& settings);
  bool AddFrame(const std::uint32_t* pixels, std::uint16_t delay, const std::vector<std::string>& comments,
                bool opaque, const ScreenBox* differs_within);
  bool Flush();
  bool Finish(const std::vector<std::string>& comments);

  const std::string& Error() const { return error_; }
  std::size_t Images() const { return images_; }

  bool Fail(const std::string& message) {
    SetError(error_, message);
    failed_ = true;
    return false;
  }
  bool NoMemory() { return Fail(kNoMemoryForEncoder); }

 private:
  // The planner (gif_optimizer.cpp).
  bool ProlongPending(std::uint16_t delay, const std::vector<std::string>& comments);
  static void AppendComments(std::vector<std::string>& to, const std::vector<std::string>& comments);
  bool WriteBefore(const std::uint32_t* pixels, const ScreenBox& changed, bool opaque);
  ScreenBox TurnedTransparent(const std::uint32_t* pixels, const ScreenBox& changed) const;
  void CatchUpTarget(const std::uint32_t* pixels, const ScreenBox& changed);
  bool WritePending(std::uint32_t delay, const ScreenBox& clear);
  bool WritePendingUnguarded(std::uint32_t delay, const ScreenBox& clear);
  bool PlanImages(const ScreenBox& changed, const ScreenBox& last, bool transparent, std::vector<Image>& images);
  bool PlanBoth(const ScreenBox& changed, const ScreenBox& last, bool transparent, std::vector<Image>& images);
  Image WholeImage(const ScreenBox& changed, const ScreenBox& last, bool transparent) const;
  Image ChangesImage(const ScreenBox& changed, const ScreenBox& last) const;
  void ShowPending(const ScreenBox& changed, const ScreenBox& cleared);
  bool SplitByColor(const ScreenBox& changed, const ScreenBox& last, std::vector<Image>& images);

  // The changed box and its colours (box_scan.cpp).
  ScreenBox DifferenceBox(const std::uint32_t* one, const std::uint32_t* other, const ScreenBox& region) const;
  ScreenBox DifferenceBox(const std::uint32_t* one, const std::uint32_t* other) const;
  bool ScanBox(const ScreenBox& box, bool& any_transparent);
  bool ScanColors(const ScreenBox& box);

  // Tables (table_choice.cpp).
  void ChooseGlobal();
  bool Prepare(Image& image);
  bool PlanTable(Image& image);
  bool EncodePlanned(Image& image, bool try_local);
  bool EncodeLocal(Image& image);
  bool ReuseLastLocal(Image& image);
  void KeepLastLocal(const Image& image);
  std::size_t WrittenSize(const Image& image) const;
  static std::size_t TableCost(const Image& image) { return image.global ? 0 : std::size_t{3} << image.bits; }

  // Index rows (image_rows.cpp).
  bool Encode(Image& image, const ColorMap& map, unsigned bits);
  void RowsFromScan(const Image& image, const std::uint8_t* lut);
  void RowsFromScreens(const Image& image, const ColorMap& map);
  void ChoiceRows(const Image& image, const std::uint8_t* lut, std::vector<std::uint8_t>& first,
                  std::vector<std::uint8_t>& second) const;
  bool StartChoice(Image& image, const std::uint8_t* lut, unsigned bits);

  // LZW data (image_lzw.cpp).
  bool Compress(Image& image, unsigned bits);
  int Defer(Image& image, std::vector<std::uint8_t>& first, std::vector<std::uint8_t>* second, std::size_t count,
            unsigned bits);
  void CompressHere(Image& image, const std::uint8_t* first, const std::uint8_t* second, std::size_t count,
                    unsigned bits);
  bool Lzw(const std::uint8_t* first, const std::uint8_t* second, std::size_t count, unsigned bits, Bytes& data,
           const GiveUp& give_up = {});
  std::optional<bool> SingleWay(bool choices, std::size_t count) const;

  // Output (image_output.cpp).
  bool WriteImages(const std::vector<Image>& images, bool expands, std::uint32_t delay);
  bool Emit(Bytes& block, const Bytes& data, const std::vector<std::uint32_t>& global, std::size_t global_used);
  bool Drain();
  bool Write(const Bytes& bytes);
  bool WriteFile(const std::vector<std::string>& comments);
  std::size_t GlobalUsed() const { return haveGlobal_ ? static_cast<std::size_t>(globalLargest_ + 1) : 0; }

  ByteOutput* out_ = nullptr;          // the whole file, at Finish
  OptimizedImageSink* sink_ = nullptr;  // or each image once it is made
  bool pendingStored_ = false;          // Flush has written the pending frame
  OptimizeSettings settings_;
  std::uint32_t width_ = 0, height_ = 0;
  TrueColorScreen before_;
  TrueColorScreen target_;
  bool begun_ = false;
  bool failed_ = false;
  bool pending_ = false;
  // While the first frame is written: the frame after it and its changed box.
  const std::uint32_t* next_ = nullptr;
  ScreenBox nextBox_;
  // While AddFrame writes the pending frame: the screens may be swapped
  // (target_ then differs from the frame just written in stale_).
  bool handOver_ = false;
  ScreenBox stale_;
  // The pending frame's changed box when AddFrame has already found it.
  ScreenBox knownChanged_;
  bool haveKnownChanged_ = false;
  std::uint32_t pendingDelay_ = 0;
  std::vector<std::string> pendingComments_;
  bool headerWritten_ = false;
  std::size_t images_ = 0;
  std::string error_;

  ColorMap globalMap_;
  std::vector<std::uint32_t> global_;
  bool haveGlobal_ = false;
  ColorMap globalAllowed_;  // the colours the global table may hold
  int globalLargest_ = -1;  // largest global index an image uses
  Bytes body_;
  std::vector<std::size_t> imageStarts_;  // where each image's blocks start in body_

  ColorMap whole_, changes_, local_;
  // The local table written last (colours in index order, and its bits;
  // 0: none yet), which the next local image reuses when it fits.
  ColorMap lastLocal_;
  unsigned lastLocalBits_ = 0;
  // Compressing in the background: whether the images being prepared may
  // go there (deferOk_; deferThis_: this very compression, the image's
  // last), and the image written once its data is made. Of the two fills,
  // the one compressed here may give up once it cannot be smaller than
  // the other, whose size sideLimit_ shows once known (sideOk_;
  // sideThis_: this very compression).
  BackgroundLzw background_;
  bool deferOk_ = false, deferThis_ = false;
  bool sideOk_ = false, sideThis_ = false;
  const std::atomic<std::size_t>* sideLimit_ = nullptr;
  // Images of fewer pixels have both fills compressed on this thread.
  static constexpr std::uint64_t kSideBySidePixels = 16384;
  // Or the other way round: the Choice image is started in the background
  // (sideStart_) and the whole fill compressed here gives up (sideThis_)
  // once it is larger.
  bool sideStart_ = false;
  struct Waiting {
    Bytes block;
    std::vector<std::uint32_t> global;
    std::size_t global_used = 0;
  } emit_;
  bool emitPending_ = false;
  std::vector<std::uint8_t> spareRows_;
  std::unordered_map<std::uint32_t, std::uint32_t> group_;
  std::uint32_t groupNumber_ = 0;
  std::vector<std::uint8_t> indices_;
  bool scanned_ = false;  // scanIndex_ and scanKind_ describe the pending frame's box
  std::vector<std::uint8_t> scanIndex_;
  std::vector<std::uint8_t> scanKind_;
  static constexpr std::uint32_t kScanCacheBits = 12;
  static constexpr std::size_t kScanCacheSlots = std::size_t{1} << kScanCacheBits;
  std::vector<std::uint64_t> scanCache_;  // colour | number << 32, by hash (ScanBox)
  std::vector<std::uint8_t> choiceFirst_, choiceSecond_;
  std::size_t frames_ = 0;  // frames planned
  bool keepWon_ = true;       // whether keeping a full code table won last
  std::uint32_t keepStreak_ = 0;  // images in a row it has won
};

}  // namespace moyuan::detail
