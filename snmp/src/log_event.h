// The system's one logging call, provided by the event-log library.
#pragma once

#include <cstdint>

extern "C" uint32_t KVXLogEvent(uint32_t code, uint32_t p1, uint32_t p2);
