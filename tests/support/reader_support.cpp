/*
 * Gives tests a reader already loaded from bytes, with load failures reported as test failures,
 * and read access to the object behind a reader.
 */
#include "gif/util/object_access.h"
#include "tests/support/reader_support.h"

namespace readertest {

moyuan::GifReader LoadedReader(const moyuan::Bytes& bytes) {
  moyuan::GifReader reader;
  EXPECT_TRUE(reader.Create());
  EXPECT_TRUE(reader.LoadGif(std::nullopt, moyuan::ByteView(bytes))) << reader.GetError();
  return reader;
}

const moyuan::detail::GifReaderObject& State(const moyuan::GifReader& reader) { return *moyuan::detail::ObjectOf(reader); }

}  // namespace readertest
