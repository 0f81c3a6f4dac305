// Test support: makes one chosen heap allocation fail with std::bad_alloc,
// so that the library's out-of-memory paths can be provoked for real.
#pragma once

#include <cstddef>

namespace alloc_fault {

// The next operator new of exactly `size` bytes (in this thread or any
// other) throws std::bad_alloc; later ones succeed again.
void FailNextOfSize(std::size_t size);
// Cancels a pending failure; true when the failure happened.
bool Disarm();

// Arms for the life of the scope.
class Scope {
 public:
  explicit Scope(std::size_t size) { FailNextOfSize(size); }
  ~Scope() { Disarm(); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  bool Triggered() { return Disarm(); }
};

}  // namespace alloc_fault
