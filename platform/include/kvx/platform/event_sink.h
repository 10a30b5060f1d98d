// Where the runtime's events go: the one seam between the code that reports
// events and the event log that stores them.
//
// The registry class, the SNMP library and the other libraries below the
// event log report events with logEvent(). The event log installs its own
// KVXLogEvent as the process's sink when it is loaded into the process and
// removes it when it is unloaded, so a library that links the event log
// reaches it without naming it, and one that does not still builds and runs.
//
// Why a sink and not a direct call: the libraries that report events sit
// below the event log, and programs that must not touch the shared log
// (test programs that check what was reported, fuzz targets, benchmarks of a
// library's own work) need to catch the events without replacing an exported
// symbol. An EventSinkOverride does that for its lifetime, explicitly, in
// front of whatever the event log installed.
//
// All functions are safe from any thread. A sink must stay callable while it
// is installed; it is called without any lock of this module held.
#pragma once

#include <cstdint>

#include "kvx/platform/export.h"

namespace kvx::platform {

// Stores one event (a status code and two parameters) and returns a status
// code, with KVXLogEvent's contract.
using EventSink = uint32_t (*)(uint32_t code, uint32_t parameter1, uint32_t parameter2);

// What logEvent returns when no sink is installed: the event is dropped. It
// has success severity, as the event log's own "stored" result has, because
// a process without an event log has nothing to report as an error.
inline constexpr uint32_t kEventNotStored = 0x01030000;

// Reports one event to the override, else to the installed sink, else drops
// it. Callers that report and go on may ignore the result.
KVX_EXPORT uint32_t logEvent(uint32_t code, uint32_t parameter1, uint32_t parameter2);

// Installs (or, with nullptr, removes) the process's sink. Called by the
// event log as it is loaded and unloaded; a later install replaces an
// earlier one.
KVX_EXPORT void installEventSink(EventSink sink);

// Sends every event of the process to `sink` while it lives, in front of the
// installed sink. Overrides nest: the newest one wins, and ending it restores
// the one before. End them in reverse order of creation.
class KVX_EXPORT EventSinkOverride {
public:
  explicit EventSinkOverride(EventSink sink);
  ~EventSinkOverride();
  EventSinkOverride(const EventSinkOverride&) = delete;
  EventSinkOverride& operator=(const EventSinkOverride&) = delete;

private:
  EventSink previous_;
};

}  // namespace kvx::platform
