/*
 * The callbacks libpng gets with a LibpngState as its error and memory pointer: an error jumps
 * back to the state's jump point, and a failed allocation is flagged before libpng sees the null.
 */
#include "gif/picture/libpng_state.h"

#include <cstdlib>

namespace moyuan::picture::detail {

void LibpngError(png_structp png, png_const_charp /*message*/) {
  std::longjmp(static_cast<LibpngState*>(png_get_error_ptr(png))->jump, 1);
}

void LibpngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

png_voidp LibpngAllocate(png_structp png, png_alloc_size_t size) {
  void* memory = std::malloc(size);
  if (memory == nullptr) static_cast<LibpngState*>(png_get_mem_ptr(png))->out_of_memory = true;
  return memory;
}

void LibpngRelease(png_structp /*png*/, png_voidp memory) { std::free(memory); }

}  // namespace moyuan::picture::detail
