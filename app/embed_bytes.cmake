# Writes a C++ source that defines `ByteView <FUNCTION>()` returning the bytes
# of INPUT (no bytes when INPUT is empty or missing).
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DHEADER=<include> -DFUNCTION=<name> -P embed_bytes.cmake
set(hex "")
if(INPUT AND EXISTS "${INPUT}")
  file(READ "${INPUT}" hex HEX)
endif()
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
# 16 bytes a line.
set(body "")
set(at 0)
while(at LESS hex_length)
  string(SUBSTRING "${hex}" ${at} 32 line)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " line "${line}")
  string(APPEND body "${line}\n    ")
  math(EXPR at "${at} + 32")
endwhile()
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.
#include \"${HEADER}\"

#include <cstdint>

namespace moyuan::app {
namespace {
// One byte more than the file, so the array is never empty.
const std::uint8_t kBytes[] = {
    ${body}0x00};
}  // namespace

ByteView ${FUNCTION}() { return ByteView(kBytes, ${size}); }

}  // namespace moyuan::app
")
# Touch the output only when it changes, so nothing rebuilds needlessly.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
