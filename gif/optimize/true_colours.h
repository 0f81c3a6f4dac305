// Screens of true-colour pixels (kOpaque | blue << 16 | green << 8 | red)
// that the maker's optimised saving makes from each frame and writes over
// at once: resizing one leaves the new pixels unset instead of clearing
// memory that is about to be filled. A screen of 2 MB or more is mapped
// on its own, aligned for huge pages and marked for them where the system
// gives them on request: a few faults map the whole screen instead of one
// for every 4 KB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace moyuan::detail {

// Memory of at least kLargeScreenBytes for a screen, as described above.
// Throws std::bad_alloc.
inline constexpr std::size_t kLargeScreenBytes = std::size_t{2} << 20;
void* AllocateLargeScreen(std::size_t bytes);
void FreeLargeScreen(void* memory, std::size_t bytes) noexcept;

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
    if (n * sizeof(T) < kLargeScreenBytes) return std::allocator<T>::allocate(n);
    return static_cast<T*>(AllocateLargeScreen(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n * sizeof(T) < kLargeScreenBytes) {
      std::allocator<T>::deallocate(p, n);
    } else {
      FreeLargeScreen(p, n * sizeof(T));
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

using TrueColourScreen = std::vector<std::uint32_t, UnsetOnResize<std::uint32_t>>;

// A frame's screen lives only until the frame is composed, and a new one
// costs a page fault for every 4 KB of it on first touch, several times
// the work of filling it. So the screens of composed frames are kept (a
// few, of the latest size, for any thread) and the next frames are made
// in them.
//
// Makes `out` a screen of `pixels` pixels (contents unset), in a kept one
// when `out` is smaller. Throws std::bad_alloc.
void TakeScreen(TrueColourScreen& out, std::size_t pixels);
// Keeps `screen` (left empty) for TakeScreen, or frees it.
void KeepScreen(TrueColourScreen& screen) noexcept;
// Frees the kept screens: when an animation's frames are done.
void ReleaseKeptScreens() noexcept;

}  // namespace moyuan::detail
