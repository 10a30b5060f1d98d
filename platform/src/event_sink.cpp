#include "kvx/platform/event_sink.h"

#include <atomic>

namespace kvx::platform {
namespace {

// Plain function pointers in atomics: reporting an event costs two relaxed
// loads, and nothing here can be left half-changed by a thread that dies.
// Acquire/release so that a sink installed by one thread sees whatever its
// installer set up before installing it.
std::atomic<EventSink> installedSink{nullptr};
std::atomic<EventSink> overrideSink{nullptr};

}  // namespace

uint32_t logEvent(uint32_t code, uint32_t parameter1, uint32_t parameter2) {
  EventSink sink = overrideSink.load(std::memory_order_acquire);
  if (!sink) sink = installedSink.load(std::memory_order_acquire);
  return sink ? sink(code, parameter1, parameter2) : kEventNotStored;
}

void installEventSink(EventSink sink) { installedSink.store(sink, std::memory_order_release); }

EventSinkOverride::EventSinkOverride(EventSink sink)
    : previous_(overrideSink.exchange(sink, std::memory_order_acq_rel)) {}

EventSinkOverride::~EventSinkOverride() { overrideSink.store(previous_, std::memory_order_release); }

}  // namespace kvx::platform
