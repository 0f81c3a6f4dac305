#include "gif/optimize/true_colours.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>

namespace moyuan::detail {
namespace {

// Huge pages of 2 MB: the size the large screens are aligned to and
// rounded up to.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t RoundedUp(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

// Enough for the frames that threads prepare ahead of the one composed.
constexpr std::size_t kKeptScreens = 6;

struct Kept {
  std::mutex mutex;
  std::vector<TrueColourScreen> screens;  // all of one capacity
};

Kept& KeptScreens() {
  static Kept kept;
  return kept;
}

}  // namespace

void* AllocateLargeScreen(std::size_t bytes) {
  if (bytes > SIZE_MAX - 2 * kHugePage) throw std::bad_alloc();
  const std::size_t size = RoundedUp(bytes);
  // Mapped with room to spare, then cut to an aligned piece.
  void* mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
  if (aligned > start) munmap(mapped, aligned - start);
  const std::uintptr_t end = start + size + kHugePage;
  if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);  // a hint: without it, small pages
#endif
  return reinterpret_cast<void*>(aligned);
}

void FreeLargeScreen(void* memory, std::size_t bytes) noexcept {
  if (memory != nullptr) munmap(memory, RoundedUp(bytes));
}

void TakeScreen(TrueColourScreen& out, std::size_t pixels) {
  if (out.capacity() < pixels) {
    TrueColourScreen found;
    {
      Kept& kept = KeptScreens();
      const std::lock_guard<std::mutex> lock(kept.mutex);
      if (!kept.screens.empty() && kept.screens.back().capacity() >= pixels) {
        found.swap(kept.screens.back());
        kept.screens.pop_back();
      }
    }
    if (found.capacity() >= pixels) out.swap(found);
  }
  out.resize(pixels);
}

void KeepScreen(TrueColourScreen& screen) noexcept {
  TrueColourScreen taken;
  taken.swap(screen);
  if (taken.capacity() == 0) return;
  std::vector<TrueColourScreen> dropped;  // freed outside the lock
  Kept& kept = KeptScreens();
  const std::lock_guard<std::mutex> lock(kept.mutex);
  // Another size: the screens kept so far belong to another animation.
  if (!kept.screens.empty() && kept.screens.back().capacity() != taken.capacity()) dropped.swap(kept.screens);
  if (kept.screens.size() >= kKeptScreens) return;
  try {
    kept.screens.push_back(std::move(taken));
  } catch (...) {
  }
}

void ReleaseKeptScreens() noexcept {
  std::vector<TrueColourScreen> dropped;
  Kept& kept = KeptScreens();
  const std::lock_guard<std::mutex> lock(kept.mutex);
  dropped.swap(kept.screens);
}

}  // namespace moyuan::detail
