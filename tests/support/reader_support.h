// Shared helpers of the reader tests: a reader loaded from bytes and a look
// into its state (scratch folders and files come from tests/support).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "gif/reader/reader_object.h"
#include "moyuan/gif_reader.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace readertest {

// A created reader with `bytes` loaded through `data`; the load must succeed.
moyuan::GifReader LoadedReader(const moyuan::Bytes& bytes);

// The reader's internal state (for index checks).
const moyuan::detail::GifReaderObject& State(const moyuan::GifReader& reader);

}  // namespace readertest
