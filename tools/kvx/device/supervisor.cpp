/*
 * Starts the services one after another, then polls them in a single loop until the stop check
 * says to end. Each pass of that loop first notes services that ended, then takes up restart
 * requests, then starts whatever is due; services_ carries the waiting flag, back-off and due tick
 * between these steps. Services are addressed by their index in specs_, and that order matters: a
 * service must come after what it depends on, because starts go forwards and stops go backwards.
 * publish() writes the resulting state for other processes to read.
 */
#include "supervisor.h"

#include <filesystem>

#include "agent_probe.h"
#include "kvx/platform/clock.h"
#include "kvx/platform/process_info.h"
#include "kvx/platform/status_exception.h"
#include "kvx/platform/unix_stream.h"
#include "kvx/platform/wait_result.h"
#include "supervisor_codes.h"

namespace kvx::device {

namespace {

namespace codes = kvx::status::device;

// Packs both kinds of ending into one event parameter: exit code 3 stays 3, while signal 9 becomes
// 0x109, above the 0 to 255 range of exit codes.
uint32_t exitParameter(const platform::ExitStatus& status) {
  return status.signalled ? 0x100u + static_cast<uint32_t>(status.signal) : static_cast<uint32_t>(status.code);
}

bool isCore(ServiceKind kind) { return kind != ServiceKind::SubAgent; }

// Whether `dependant` cannot run without `service`: it waits for it to be
// ready before it starts.
bool dependsOn(ServiceKind dependant, ServiceKind service) {
  return service == ServiceKind::Bridge && dependant == ServiceKind::SubAgent;
}

// Whether what depends on `service` must go down and come back with it,
// now that it ended as `ended` (nothing: stopped on request). A bridge that
// ends leaves its mailbox and books to the next one, which takes them
// over; only one that found them lost says so by its exit code, and the
// sub-agents then have to open their sessions anew.
bool takesDependantsDown(ServiceKind service, const platform::ExitStatus* ended) {
  // For an agent or a sub-agent this says true, but dependsOn names no dependants for them, so
  // stopDependants then finds nothing to stop.
  if (service != ServiceKind::Bridge) return true;
  return ended && !ended->signalled && ended->code == kBridgeExitSessionsLost;
}

}  // namespace

// services_ is sized from specs_, not from the parameter, which has been moved from by then; this
// relies on specs_ being declared before services_.
Supervisor::Supervisor(DeviceLayout layout, std::vector<ServiceSpec> services, SupervisorReports reports,
                       SupervisorTiming timing)
    : layout_(std::move(layout)), specs_(std::move(services)), reports_(std::move(reports)), timing_(timing),
      services_(specs_.size()) {}

// Tests the service from outside and says nothing about its process, so waitUntilReady also polls
// the child. The agent's probe connection is dropped at once.
bool Supervisor::isReady(size_t index) const {
  switch (specs_[index].kind) {
    case ServiceKind::Agent: {
      platform::UnixStream probe;
      return platform::UnixStream::connect(layout_.agentxSocket().string(), &probe) == 0;
    }
    case ServiceKind::Bridge:
      return masterMailboxOpens();
    case ServiceKind::SubAgent:
      return true;
  }
  return true;
}

bool Supervisor::startService(size_t index) {
  const ServiceSpec& spec = specs_[index];
  Running& service = services_[index];
  // Cleared even if the start fails below, so a caller that wants another try must set waiting
  // again.
  service.waiting = false;
  if (uint32_t error = platform::ChildProcess::start(spec.process, &service.child)) {
    service.state = "stopped";
    service.detail = "cannot run " + spec.process.arguments.front() + " (error " + std::to_string(error) + ")";
    reports_.line(spec.name + ": " + service.detail);
    reports_.event(codes::kServiceStartFailed, static_cast<uint32_t>(index), error);
    return false;
  }
  service.state = "starting";
  service.detail.clear();
  service.startedAt = platform::tickCount();
  const pid_t pid = service.child.pid();
  (void)writePidFile(layout_.pidFile(spec.name), pid, platform::processStartTicks(pid));
  reports_.line(spec.name + ": started, pid " + std::to_string(pid));
  reports_.event(codes::kServiceStarted, static_cast<uint32_t>(index), static_cast<uint32_t>(pid));
  return true;
}

// Returns false with the reason in *why when the child ends, a stop is asked for or the time runs
// out. In the last two cases the child is still running and the caller has to stop it. A sub-agent
// counts as ready at once, so the loop is never entered for it.
bool Supervisor::waitUntilReady(size_t index, const std::function<bool()>& stopRequested, std::string* why) {
  Running& service = services_[index];
  const uint32_t start = platform::tickCount();
  while (!isReady(index)) {
    if (std::optional<platform::ExitStatus> ended = service.child.poll()) {
      *why = specs_[index].name + " ended at start (" + ended->describe() + "); see " +
             layout_.serviceLog(specs_[index].name).string();
      // A new bridge that reports the sessions lost takes the sub-agents down here, so they are
      // stopped before the next bridge is tried.
      if (takesDependantsDown(specs_[index].kind, &*ended)) stopDependants(index);
      return false;
    }
    if (stopRequested()) {
      *why = "asked to stop";
      return false;
    }
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32 ms.
    if (platform::tickCount() - start >= timing_.readyTimeoutMs) {
      *why = specs_[index].name + " was not ready in time; see " + layout_.serviceLog(specs_[index].name).string();
      return false;
    }
    platform::sleepMilliseconds(timing_.pollMs);
  }
  service.state = "running";
  publish(phase_);
  return true;
}

// Leaves the waiting flag alone: callers that want the service back set it themselves. The pid
// file is removed even if the child had already ended.
void Supervisor::stopService(size_t index, const char* state) {
  Running& service = services_[index];
  if (service.child.running()) {
    service.child.signal(platform::ProcessSignal::Terminate);
    if (!service.child.wait(timing_.stopTimeoutMs)) {
      reports_.line(specs_[index].name + ": did not stop in time, killed");
      service.child.signal(platform::ProcessSignal::Kill);
      (void)service.child.wait(platform::kInfinite);
    }
    reports_.line(specs_[index].name + ": stopped");
  }
  std::error_code ignored;
  std::filesystem::remove(layout_.pidFile(specs_[index].name), ignored);
  service.state = state;
}

void Supervisor::stopFrom(size_t first, const char* state) {
  // Counts down from the last index to `first` inclusive, so dependants stop before what they
  // depend on.
  for (size_t i = services_.size(); i-- > first;) stopService(i, state);
}

void Supervisor::stopDependants(size_t index) {
  // All are told at once: each may take its stop timeout to end (a
  // sub-agent whose bridge died waits for answers to its Unregister).
  for (size_t j = services_.size(); j-- > 0;)
    if (dependsOn(specs_[j].kind, specs_[index].kind) && services_[j].child.running())
      services_[j].child.signal(platform::ProcessSignal::Terminate);
  // The second pass waits for each one in turn. A dependant that was already waiting is skipped
  // and keeps its own back-off.
  for (size_t j = services_.size(); j-- > 0;) {
    if (!dependsOn(specs_[j].kind, specs_[index].kind) || !services_[j].child.running()) continue;
    reports_.line(specs_[j].name + ": restarted with " + specs_[index].name);
    stopService(j, "waiting");
    // The waiting flag keeps run() from taking this stop for a crash. With startAfter set to now
    // there is no delay; only the state of the service it depends on holds it back.
    services_[j].waiting = true;
    services_[j].startAfter = platform::tickCount();
  }
}

// Also works for a service that is waiting out a back-off: it is started at once and its back-off
// is forgotten. If that start fails, the service goes back to waiting with the initial delay, and
// run() retries it.
void Supervisor::restartOnRequest(size_t index, const std::function<bool()>& stopRequested) {
  Running& service = services_[index];
  reports_.line(specs_[index].name + ": restarting on request");
  if (takesDependantsDown(specs_[index].kind, nullptr)) stopDependants(index);
  stopService(index, "waiting");
  ++service.restarts;
  service.detail.clear();
  service.backoffMs = 0;
  std::string why;
  if (startService(index) && waitUntilReady(index, stopRequested, &why)) return;
  // An empty reason means that startService failed, which leaves its message in detail.
  if (why.empty()) why = service.detail;
  reports_.line(specs_[index].name + ": " + why);
  if (service.child.running()) stopService(index, "waiting");
  service.waiting = true;
  service.state = "waiting";
  service.detail = why;
  service.backoffMs = timing_.initialBackoffMs;
  service.startAfter = platform::tickCount() + service.backoffMs;
}

void Supervisor::publish(const std::string& phase, const std::string& detail) {
  // Remembered so that waitUntilReady can publish a service's new state without changing the
  // device's phase.
  phase_ = phase;
  DeviceState state{phase, detail, {}};
  for (size_t i = 0; i < specs_.size(); ++i) {
    const Running& s = services_[i];
    ServiceRecord record{specs_[i].name, 0, 0, s.restarts, s.state, s.detail};
    // A service that is not running keeps pid 0 and start ticks 0 in its record.
    if (s.child.running()) {
      record.pid = s.child.pid();
      record.startTicks = platform::processStartTicks(record.pid);
    }
    state.services.push_back(std::move(record));
  }
  (void)writeDeviceState(layout_.stateFile(), state);
}

int Supervisor::run(const std::function<bool()>& stopRequested, std::string* failure) {
  publish("starting");
  for (size_t i = 0; i < specs_.size(); ++i) {
    std::string why;
    const bool started = startService(i);
    if (started && waitUntilReady(i, stopRequested, &why)) continue;
    if (!started) why = specs_[i].name + ": " + services_[i].detail;
    // The text "asked to stop" from waitUntilReady doubles as a marker here and in the return
    // value below, so the strings must stay identical.
    if (!isCore(specs_[i].kind) && why != "asked to stop") {
      // A sub-agent that cannot run is retried like one that crashed; the
      // device itself is up.
      services_[i].waiting = true;
      services_[i].state = "waiting";
      services_[i].backoffMs = timing_.initialBackoffMs;
      services_[i].startAfter = platform::tickCount() + services_[i].backoffMs;
      continue;
    }
    // Stops everything before the failure is published, so whoever reads "failed" finds the
    // services already stopped.
    stopFrom(0, "stopped");
    *failure = why;
    publish("failed", why);
    return why == "asked to stop" ? 0 : 1;
  }
  publish("running");
  reports_.line("device running");
  reports_.event(codes::kDeviceStarted, 0, 0);

  while (!stopRequested()) {
    bool changed = false;
    // Services that ended on their own.
    for (size_t i = 0; i < services_.size(); ++i) {
      Running& service = services_[i];
      if (service.waiting || !service.child.running()) continue;
      std::optional<platform::ExitStatus> ended = service.child.poll();
      if (!ended) continue;
      const uint32_t ranMs = platform::tickCount() - service.startedAt;
      // With the default timing, quick crashes wait 500, 1000, 2000 and so on up to 16000 ms, then
      // 30000 because 32000 is capped. A run of at least 60000 ms brings the delay back to 500.
      service.backoffMs = ranMs >= timing_.stableAfterMs || service.backoffMs == 0
                              ? timing_.initialBackoffMs
                              : std::min(service.backoffMs * 2, timing_.maxBackoffMs);
      ++service.restarts;
      service.detail = "ended (" + ended->describe() + ")";
      reports_.line(specs_[i].name + ": " + service.detail + "; starting it again in " +
                    std::to_string(service.backoffMs) + " ms");
      reports_.event(codes::kServiceEnded, static_cast<uint32_t>(i), exitParameter(*ended));
      std::error_code ignored;
      std::filesystem::remove(layout_.pidFile(specs_[i].name), ignored);
      // What depends on it goes down with it and comes back after it, unless
      // a successor can take over in its place.
      if (takesDependantsDown(specs_[i].kind, &*ended)) stopDependants(i);
      service.waiting = true;
      service.state = "waiting";
      service.startAfter = platform::tickCount() + service.backoffMs;
      changed = true;
    }
    // Restarts asked for from outside.
    for (size_t i = 0; i < services_.size() && !stopRequested(); ++i) {
      std::error_code ignored;
      // Removing the file both detects and consumes the request. As this happens before the
      // restart, a request written during it is seen in a later pass.
      if (!std::filesystem::remove(layout_.restartRequest(specs_[i].name), ignored)) continue;
      restartOnRequest(i, stopRequested);
      changed = true;
    }
    // Services due to start again, in order, each once what it depends on
    // runs.
    std::vector<ServiceKind> down;
    // `down` holds the kinds found not running so far in this pass, which is enough only because a
    // service comes after what it depends on.
    auto waitsFor = [&](size_t i) {
      for (ServiceKind kind : down)
        if (dependsOn(specs_[i].kind, kind)) return true;
      return false;
    };
    for (size_t i = 0; i < services_.size() && !stopRequested(); ++i) {
      Running& service = services_[i];
      if (!service.waiting) {
        if (!service.child.running()) down.push_back(specs_[i].kind);
        continue;
      }
      // The signed difference copes with a wrapping tick counter: due at 1000 and now 600 gives
      // -400, so it still waits.
      if (waitsFor(i) || static_cast<int32_t>(platform::tickCount() - service.startAfter) < 0) {
        down.push_back(specs_[i].kind);
        continue;
      }
      std::string why;
      changed = true;
      // On success the kind is not added to `down`, so sub-agents waiting for a bridge can start
      // in this same pass.
      if (startService(i) && waitUntilReady(i, stopRequested, &why)) continue;
      if (why.empty()) why = services_[i].detail;
      reports_.line(specs_[i].name + ": " + why);
      if (service.child.running()) stopService(i, "waiting");
      service.waiting = true;
      service.state = "waiting";
      service.detail = why;
      // A failed start doubles the delay too: from 500 ms, or from none yet, it goes to 1000.
      service.backoffMs = std::min(std::max(service.backoffMs, timing_.initialBackoffMs) * 2, timing_.maxBackoffMs);
      service.startAfter = platform::tickCount() + service.backoffMs;
      down.push_back(specs_[i].kind);
    }
    if (changed) publish("running");
    platform::sleepMilliseconds(timing_.pollMs);
  }
  // Published first because stopping can take up to the stop timeout for each service.
  publish("stopping");
  stopFrom(0, "stopped");
  reports_.line("device stopped");
  reports_.event(codes::kDeviceStopped, 0, 0);
  return 0;
}

}  // namespace kvx::device
