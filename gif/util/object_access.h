// The objects behind the public handles, for the library's own parts (the
// writer, the composer, the optimiser) and for tests. Not installed.
#pragma once

#include "moyuan/gif_maker.h"
#include "moyuan/gif_reader.h"

namespace moyuan::detail {

class GifMakerObject;
class GifReaderObject;

struct ObjectAccess {
  static const GifMakerObject* Of(const GifMaker& maker) { return maker.object_.get(); }
  static const GifReaderObject* Of(const GifReader& reader) { return reader.object_.get(); }
};

// Null when the handle is empty.
inline const GifMakerObject* ObjectOf(const GifMaker& maker) { return ObjectAccess::Of(maker); }
inline const GifReaderObject* ObjectOf(const GifReader& reader) { return ObjectAccess::Of(reader); }

}  // namespace moyuan::detail
