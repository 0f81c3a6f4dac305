// Placeholder until the decoders land.
#include "gif/picture/picture.h"

namespace moyuan::picture {
DecodeStatus DecodePicture(ByteView, TrueColorImage&) { return DecodeStatus::NotAPicture; }
}  // namespace moyuan::picture
