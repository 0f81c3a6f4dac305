// Replaces the global allocation functions of the test program.
#include "tests/support/alloc_fault.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace alloc_fault {
namespace {
// Zero means disarmed, so zero-size requests can never be failed.
std::atomic<std::size_t> armed_size{0};
std::atomic<bool> triggered{false};
}  // namespace

void FailNextOfSize(std::size_t size) {
  // Clears the flag first so that Disarm reports only this arming.
  triggered = false;
  armed_size = size;
}

bool Disarm() {
  armed_size = 0;
  return triggered.exchange(false);
}

}  // namespace alloc_fault

void* operator new(std::size_t size) {
  std::size_t expected = size;
  // The compare-exchange lets exactly one allocation, in any thread, claim the armed size and
  // disarm it.
  if (size != 0 && alloc_fault::armed_size.compare_exchange_strong(expected, 0)) {
    alloc_fault::triggered = true;
    throw std::bad_alloc();
  }
  // A zero-size request gets one byte, so it still returns a distinct non-null pointer.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* operator new[](std::size_t size) { return ::operator new(size); }

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
