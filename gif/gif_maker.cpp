// Placeholder until the composer lands.
#include "gif/gif.h"

namespace moyuan {
namespace detail {
class GifMakerObject {};
}  // namespace detail
GifMaker::GifMaker() = default;
GifMaker::~GifMaker() = default;
GifMaker::GifMaker(GifMaker&&) noexcept = default;
GifMaker& GifMaker::operator=(GifMaker&&) noexcept = default;
bool GifMaker::Create(const AnimationInfo&) { return false; }
void GifMaker::Clear() { object_.reset(); }
void GifMaker::Reset() {}
bool GifMaker::AddFrame(const FrameInfo&, const std::optional<std::string>&, std::optional<ByteView>) { return false; }
bool GifMaker::SaveGif(const std::string&) { return false; }
std::string GifMaker::GetError() const { return kNotCreated; }
}  // namespace moyuan
