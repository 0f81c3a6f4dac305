// Not yet decoded here.
#include "gif/picture/decoders.h"

namespace moyuan::picture::detail {
DecodeStatus DecodeJpeg(ByteView, TrueColorImage&) { return DecodeStatus::NotAPicture; }
}  // namespace moyuan::picture::detail
