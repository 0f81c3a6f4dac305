// Placeholder until the reader lands.
#include "gif/reader/gif_reader.h"

namespace moyuan {
namespace detail {
class GifReaderObject {};
}  // namespace detail
GifReader::GifReader() = default;
GifReader::~GifReader() = default;
GifReader::GifReader(GifReader&&) noexcept = default;
GifReader& GifReader::operator=(GifReader&&) noexcept = default;
bool GifReader::Create() { return false; }
void GifReader::Clear() { object_.reset(); }
bool GifReader::LoadGif(const std::optional<std::string>&, std::optional<ByteView>) { return false; }
std::string GifReader::GetError() const { return kNotCreated; }
AnimationInfo GifReader::GetGifInfo() { return {}; }
bool GifReader::SetGifInfo(const AnimationInfo&) { return false; }
FrameInfo GifReader::GetFrameInfo(std::int32_t) { return {}; }
bool GifReader::SetFrameInfo(const FrameInfo&, std::int32_t) { return false; }
std::int32_t GifReader::GetPalette(std::int32_t, std::uint8_t) { return -1; }
bool GifReader::SetPalette(std::int32_t, std::uint8_t, std::int32_t) { return false; }
Bytes GifReader::GetGifData(std::int32_t) { return {}; }
bool GifReader::SaveGif(const std::string&) { return false; }
}  // namespace moyuan
