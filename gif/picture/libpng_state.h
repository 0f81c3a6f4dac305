// What reading and writing PNG files through libpng share: its errors come
// back by longjmp to the caller's jump point, its warnings are dropped, and
// its memory comes from malloc with a failure remembered, so that the caller
// can tell running out of memory from a refused file.
#pragma once

#include <png.h>

#include <csetjmp>

namespace moyuan::picture::detail {

// Handed to libpng as both its error and its memory pointer.
struct LibpngState {
  std::jmp_buf jump;
  volatile bool out_of_memory = false;
};

[[noreturn]] void LibpngError(png_structp png, png_const_charp message);
void LibpngWarning(png_structp png, png_const_charp message);
png_voidp LibpngAllocate(png_structp png, png_alloc_size_t size);
void LibpngRelease(png_structp png, png_voidp memory);

}  // namespace moyuan::picture::detail
