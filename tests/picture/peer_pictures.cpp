#include "tests/picture/peer_pictures.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <system_error>

#include "tests/support/peer_tools.h"

namespace moyuan::picture::testing {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> Make(std::string& why) {
  const fs::path script = fs::path(MOYUAN_SOURCE_DIR) / "tests/picture/make_peer_pictures.py";
  const fs::path folder = fs::path(MOYUAN_BINARY_DIR) / "tests/picture_peers";
  const fs::path stamp = folder / "complete";
  std::error_code error;
  if (fs::exists(stamp, error) && fs::last_write_time(stamp, error) >= fs::last_write_time(script, error)) {
    return folder;
  }
  if (!moyuan::testing::RunQuiet("/usr/bin/python3 -c 'import PIL'") || !moyuan::testing::HaveTool("convert")) {
    why = "needs /usr/bin/python3 with Pillow and ImageMagick's convert (scripts/install-deps.sh installs them)";
    return std::nullopt;
  }
  // Made aside and moved into place, so that test programs running at the
  // same time never see a half-made folder.
  const fs::path scratch = folder.string() + ".tmp" + std::to_string(getpid());
  fs::remove_all(scratch, error);
  const fs::path log = scratch.string() + ".log";
  const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + scratch.string() + "' >'" + log.string() + "' 2>&1";
  if (std::system(command.c_str()) != 0) {
    why = "make_peer_pictures.py failed; see " + log.string();
    return std::nullopt;
  }
  fs::remove(log, error);
  std::ofstream(scratch / "complete") << "made by make_peer_pictures.py\n";
  if (fs::exists(folder, error) && !fs::exists(stamp, error)) fs::remove_all(folder, error);
  if (fs::exists(stamp, error) && fs::last_write_time(stamp, error) < fs::last_write_time(script, error)) {
    fs::remove_all(folder, error);
  }
  fs::rename(scratch, folder, error);
  if (error) fs::remove_all(scratch, error);  // another test program was first
  if (!fs::exists(stamp)) {
    why = "could not put the peer pictures into " + folder.string();
    return std::nullopt;
  }
  return folder;
}

}  // namespace

std::optional<fs::path> PeerPictures(std::string& why) {
  static std::once_flag once;
  static std::optional<fs::path> folder;
  static std::string reason;
  std::call_once(once, [] { folder = Make(reason); });
  why = reason;
  return folder;
}

RgbPicture ReadExpected(const fs::path& path) {
  const Bytes raw = moyuan::testing::ReadFile(path.string());
  RgbPicture picture;
  if (raw.size() < 8) return picture;
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(raw[at] | (raw[at + 1] << 8) | (raw[at + 2] << 16) | (raw[at + 3] << 24));
  };
  picture.width = u32(0);
  picture.height = u32(4);
  picture.rgb.assign(raw.begin() + 8, raw.end());
  return picture;
}

int MaxDifference(const TrueColorImage& image, const RgbPicture& expected) {
  if (image.width != expected.width || image.height != expected.height ||
      expected.rgb.size() != std::size_t{3} * expected.width * expected.height) {
    return -1;
  }
  int worst = 0;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* row = image.Row(image.height - 1 - y);
    const std::uint8_t* want = expected.rgb.data() + std::size_t{3} * expected.width * y;
    for (std::uint32_t x = 0; x < image.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int difference = std::abs(int{row[3 * x + 2 - c]} - int{want[3 * x + c]});
        if (difference > worst) worst = difference;
      }
    }
  }
  return worst;
}

}  // namespace moyuan::picture::testing
