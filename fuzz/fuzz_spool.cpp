// Fuzz target for spool files left behind by a recording: the bytes, written
// to a scratch file, go through InspectSpool, GifMaker::OpenSpool and
// RecoverSpool, as `moyuan --recover` uses them; a GIF recovered from them
// is loaded, checked frame by frame and composed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/fuzz_support.h"
#include "moyuan/gif_composer.h"
#include "moyuan/gif_maker.h"
#include "moyuan/gif_reader.h"

namespace {

using moyuan::ByteView;
using moyuan::Bytes;
using moyuan::GifMaker;
using moyuan::GifReader;
using moyuan::SpoolInfo;
namespace fz = moyuan::fuzz;

// Screen pixels composed per recovered GIF (screen size times frames).
constexpr std::uint64_t kComposePixelBudget = std::uint64_t{1} << 22;

// The recovered GIF: when it loads (a crafted spool with valid checksums
// can hold blocks of any kind), every frame is checked, and the frames are
// composed while they stay within the budget.
void ReadRecovered(const std::string& path) {
  GifReader reader;
  MOYUAN_FUZZ_CHECK(reader.Create());
  if (!reader.LoadGif(path, std::nullopt)) return;
  const moyuan::AnimationInfo info = reader.GetGifInfo();
  for (std::int32_t n = 1; n <= info.FrameCount && n <= 256; ++n) {
    (void)reader.CheckFrame(n);
    (void)reader.GetFrameInfo(n);
  }
  // A declared screen beyond the budget is not composed at all (its first
  // frame alone would cost that much).
  if (std::uint64_t{info.Width} * info.Depth > kComposePixelBudget) return;
  moyuan::GifComposer composer(reader);
  std::uint64_t spent = 0;
  while (composer.Next()) {
    spent += std::uint64_t{composer.Width()} * composer.Height() + 1;
    if (spent > kComposePixelBudget) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t kEmpty = 0;
  const ByteView input(size != 0 ? data : &kEmpty, size);
  const std::string& dir = fz::ScratchDir();
  const std::string spool = dir + "/input.spool";
  const std::string gif = dir + "/recovered.gif";
  MOYUAN_FUZZ_CHECK(fz::WriteFile(spool, input));

  SpoolInfo inspected;
  std::string error;
  const bool inspected_ok = moyuan::InspectSpool(spool, inspected, error);
  MOYUAN_FUZZ_CHECK(inspected_ok == error.empty());
  if (inspected_ok) {
    MOYUAN_FUZZ_CHECK(!inspected.in_use);  // nothing else writes the scratch file
    MOYUAN_FUZZ_CHECK(inspected.file_bytes == size);
  }

  // Opening for the handle finds what inspection found.
  {
    GifMaker maker;  // OpenSpool creates it
    SpoolInfo opened;
    const bool open = maker.OpenSpool(spool, &opened);
    MOYUAN_FUZZ_CHECK(open == inspected_ok);
    if (open) {
      MOYUAN_FUZZ_CHECK(opened.frames == inspected.frames && opened.damaged == inspected.damaged);
      MOYUAN_FUZZ_CHECK(opened.width == inspected.width && opened.height == inspected.height);
    }
  }

  SpoolInfo recovered;
  const bool saved = moyuan::RecoverSpool(spool, gif, recovered, error);
  MOYUAN_FUZZ_CHECK(saved == error.empty());
  if (saved) {
    MOYUAN_FUZZ_CHECK(inspected_ok && recovered.frames == inspected.frames);
    ReadRecovered(gif);
  }
  // The spool is left as it was.
  Bytes after;
  MOYUAN_FUZZ_CHECK(fz::ReadFile(spool, after));
  MOYUAN_FUZZ_CHECK(after.size() == size && std::equal(after.begin(), after.end(), input.begin()));
  return 0;
}
