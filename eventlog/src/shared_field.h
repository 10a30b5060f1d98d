// Reading and writing fields of shared sections that other processes may
// write at any time. Each use reads a field exactly once, so the value that
// was checked is the value that is used; the lock, not these accesses, is
// what orders well-behaved processes.
#pragma once

#include <atomic>

namespace kvx::evlog {

template <class T>
T loadField(T& field) {
  return std::atomic_ref<T>(field).load(std::memory_order_relaxed);
}

template <class T>
void storeField(T& field, T value) {
  std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

}  // namespace kvx::evlog
