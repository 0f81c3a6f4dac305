// The single walk over a loaded file's blocks that builds the frame index.
#pragma once

#include <string>

#include "gif/reader/reader_object.h"

namespace moyuan::detail {

// Fills FrameTable, LoopPosition and CommentPosition from GifBytes. A block
// that cannot belong to a GIF makes the file damaged: FrameTable is emptied,
// LastError says so and the result is false. GifBytes stays either way.
bool RunBlockWalk(GifReaderObject& reader);

// What GifReader::LoadGif does with bytes in memory: checks the header,
// takes a copy and runs the block walk. Throws std::bad_alloc when the copy
// cannot be made (the object is then as before).
bool LoadGifData(GifReaderObject& reader, ByteView data);
// The same for a file: checks, reads and walks it. Throws std::bad_alloc
// when its bytes cannot be held.
bool LoadGifFile(GifReaderObject& reader, const std::string& path);

// True when `offset` is the identifier of a looping extension that the loop
// count may be written into: "NETSCAPE2.0" or "ANIMEXTS1.0" as the first
// sub-block of an application extension, followed by the sub-block 03 01
// with its two count bytes inside the file.
bool IsLoopingIdentifier(ByteView bytes, std::size_t offset);

}  // namespace moyuan::detail
