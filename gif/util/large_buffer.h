// Buffers of pixels or numbers that are written over whole as soon as they
// are made, picture after picture: resizing one leaves the new values unset
// instead of clearing memory that is about to be filled. A buffer of 2 MB
// or more is mapped on its own, aligned for huge pages and marked for them
// where the system gives them on request: a few faults map the whole
// buffer instead of one for every 4 KB, each of which costs more than
// filling its page.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace moyuan::detail {

// Memory of at least kLargeBufferBytes for a buffer, as described above.
// Throws std::bad_alloc.
inline constexpr std::size_t kLargeBufferBytes = std::size_t{2} << 20;
void* AllocateLargeBuffer(std::size_t bytes);
void FreeLargeBuffer(void* memory, std::size_t bytes) noexcept;

template <typename T>
struct UnsetOnResize : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnsetOnResize<U>;
  };
  UnsetOnResize() = default;
  template <typename U>
  UnsetOnResize(const UnsetOnResize<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    if (n * sizeof(T) < kLargeBufferBytes) return std::allocator<T>::allocate(n);
    return static_cast<T*>(AllocateLargeBuffer(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n * sizeof(T) < kLargeBufferBytes) {
      std::allocator<T>::deallocate(p, n);
    } else {
      FreeLargeBuffer(p, n * sizeof(T));
    }
  }
  // Value-initialisation (resize, a vector of n elements) leaves them unset.
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

template <typename T>
using LargeBuffer = std::vector<T, UnsetOnResize<T>>;

// `count` zeros. A buffer mapped on its own is not written here: a fresh
// mapping reads as zeros, and the system gives it memory only where it is
// written later, so a large screen of which a corner is drawn costs that
// corner. Smaller buffers are cleared.
template <typename T>
LargeBuffer<T> ZeroedLargeBuffer(std::size_t count) {
  static_assert(std::is_trivial_v<T>);
  LargeBuffer<T> buffer(count);
  if (count * sizeof(T) < kLargeBufferBytes) std::fill(buffer.begin(), buffer.end(), T{});
  return buffer;
}

}  // namespace moyuan::detail
