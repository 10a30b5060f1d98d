// The event log loaded at run time, for programs that use it for only part
// of their work (the console's log commands) and for tests that need it
// inside one device instance: loading libevlog.so sets up this process's
// share of the log in the current device instance, and closing the last
// reference lets go of it.
//
//   std::string error;
//   std::optional<EventLogLibrary> log = EventLogLibrary::load(&error);
//   if (log) log->logEvent(0xC1030002, 1, 2);
#pragma once

#include <optional>
#include <string>

#include "kvx/evlog.h"
#include "kvx/platform/dynamic_library.h"

namespace kvx::evlog {

class EventLogLibrary {
public:
  static constexpr const char* kFileName = "libevlog.so";

  // Loads the library from the runtime's library folder. Empty, with the
  // reason in *error, when the loader refuses it or an export is missing.
  static std::optional<EventLogLibrary> load(std::string* error = nullptr) {
    EventLogLibrary log;
    log.library_ = platform::DynamicLibrary::load(platform::runtimeLibraryDirectory() / kFileName, error);
    if (!log.library_) return std::nullopt;
    const bool complete = log.bind(log.logEvent, "KVXLogEvent") && log.bind(log.getEventLog, "KVXGetEventLog") &&
                          log.bind(log.clearEventLog, "KVXClearEventLog") &&
                          log.bind(log.setEventFilter, "KVXSetEventFilter") &&
                          log.bind(log.getEventFilter, "KVXGetEventFilter") &&
                          log.bind(log.setTracePointCriteria, "KVXSetTracePointCriteria") &&
                          log.bind(log.getTracePointCriteria, "KVXGetTracePointCriteria") &&
                          log.bind(log.resetTracePoint, "KVXResetTracePoint") &&
                          log.bind(log.getTracePointStatus, "KVXGetTracePointStatus") &&
                          log.bind(log.getEventLogShare, "KVXGetEventLogShare");
    if (!complete) {
      if (error) *error = std::string(kFileName) + " lacks an export of the event log";
      return std::nullopt;
    }
    return log;
  }

  // Unloads now (when this was the last reference). Harmless twice.
  void close() { library_.close(); }

  decltype(&KVXLogEvent) logEvent = nullptr;
  decltype(&KVXGetEventLog) getEventLog = nullptr;
  decltype(&KVXClearEventLog) clearEventLog = nullptr;
  decltype(&KVXSetEventFilter) setEventFilter = nullptr;
  decltype(&KVXGetEventFilter) getEventFilter = nullptr;
  decltype(&KVXSetTracePointCriteria) setTracePointCriteria = nullptr;
  decltype(&KVXGetTracePointCriteria) getTracePointCriteria = nullptr;
  decltype(&KVXResetTracePoint) resetTracePoint = nullptr;
  decltype(&KVXGetTracePointStatus) getTracePointStatus = nullptr;
  decltype(&KVXGetEventLogShare) getEventLogShare = nullptr;

private:
  template <class Function>
  bool bind(Function*& target, const char* name) {
    target = library_.function<Function>(name);
    return target != nullptr;
  }

  platform::DynamicLibrary library_;
};

}  // namespace kvx::evlog
