// Allocation for the value and message classes: a failure raises the
// library's allocation code instead of throwing std::bad_alloc, because the
// callers at the library's boundary expect a status code.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "kvx/platform/status_exception.h"
#include "kvx/snmp/status.h"

namespace kvx::snmp {

template <typename T>
T* allocateArray(size_t count) {
  T* array = new (std::nothrow) T[count == 0 ? 1 : count];
  if (!array) kvx::raiseFatal(kvx::status::snmp::kAllocationFailed);
  return array;
}

template <typename T>
T* copyArray(const T* source, size_t count) {
  T* array = allocateArray<T>(count);
  if (count) std::memcpy(array, source, count * sizeof(T));
  return array;
}

template <typename T, typename... Args>
T* allocateObject(Args&&... args) {
  T* object = new (std::nothrow) T(std::forward<Args>(args)...);
  if (!object) kvx::raiseFatal(kvx::status::snmp::kAllocationFailed);
  return object;
}

// A new NUL-terminated UTF-16 copy of ASCII text.
char16_t* wideFromAscii(const char* text, size_t length);
inline char16_t* wideFromAscii(const char* text) { return wideFromAscii(text, std::strlen(text)); }

}  // namespace kvx::snmp
