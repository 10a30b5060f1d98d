/*
 * Numbers callers from 1 upwards, distinct across threads until 32 bits wrap.
 */
#include "kvx/snmp/pointer_error.h"

#include <atomic>

namespace {
std::atomic<uint32_t> counter{0};
}

uint32_t kvx_PointerError::nextValue() { return counter.fetch_add(1, std::memory_order_relaxed) + 1; }
