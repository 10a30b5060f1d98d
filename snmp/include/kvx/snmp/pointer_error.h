// kvx_PointerError: a value that carries one unsigned 32-bit number.
//
// Default-constructed instances take successive numbers from a process-wide
// counter that starts at 0, so the first one holds 1. Only nextValue() lives
// in the library; the rest is compiled into its users.
#pragma once

#include <cstdint>

#include "kvx/platform/export.h"

class kvx_PointerError {
public:
  kvx_PointerError() : value_(nextValue()) {}
  explicit kvx_PointerError(uint32_t value) : value_(value) {}

  operator uint32_t() const { return value_; }
  bool operator==(const kvx_PointerError& other) const { return value_ == other.value_; }
  bool operator!=(const kvx_PointerError& other) const { return value_ != other.value_; }

  // Increments the process-wide counter and returns its new value.
  KVX_EXPORT static uint32_t nextValue();

private:
  uint32_t value_;
};
