// Screens of true-colour pixels (kOpaque | blue << 16 | green << 8 | red)
// that the maker's optimised saving makes from each frame and writes over
// at once: resizing one leaves the new pixels unset instead of clearing
// memory that is about to be filled.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace moyuan::detail {

template <typename T>
struct UnsetOnResize : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnsetOnResize<U>;
  };
  UnsetOnResize() = default;
  template <typename U>
  UnsetOnResize(const UnsetOnResize<U>&) noexcept {}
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

}  // namespace moyuan::detail
