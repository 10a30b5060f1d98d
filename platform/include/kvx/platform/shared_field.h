// Reading and writing fields of shared sections that other processes may
// write at any time.
//
// Each use reads a field exactly once, so the value that was checked is the
// value that is used: an atomic access cannot be repeated or torn by the
// compiler, which a plain one may be. By default the accesses are relaxed;
// the lock that well-behaved processes take, not these accesses, orders
// them. A field that publishes other data without a lock (a commit mark
// after a payload) is stored with release and loaded with acquire, by
// passing the order explicitly.
#pragma once

#include <atomic>

namespace kvx::platform {

template <class T>
T loadField(T& field, std::memory_order order = std::memory_order_relaxed) {
  return std::atomic_ref<T>(field).load(order);
}

template <class T>
void storeField(T& field, T value, std::memory_order order = std::memory_order_relaxed) {
  std::atomic_ref<T>(field).store(value, order);
}

}  // namespace kvx::platform
