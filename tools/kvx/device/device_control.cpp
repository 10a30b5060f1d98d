/*
 * Starts, supervises, stops and inspects a device whose parts run as separate processes. Those
 * processes meet through files: the supervisor lock tells whether a supervisor is alive, the state
 * file how far it has come and why it failed, the pid files whom to signal, and a request file
 * which service to restart. startDevice launches this executable again as a detached "device run"
 * and follows the lock and the state file until the device is up or has failed. stopDevice and
 * restartService likewise ask first and then poll for the effect.
 */
#include "device_control.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "agent_config.h"
#include "agent_probe.h"
#include "command_line.h"
#include "kvx/platform/clock.h"
#include "kvx/platform/event_sink.h"
#include "kvx/platform/file_lock.h"
#include "kvx/platform/instance.h"
#include "kvx/platform/instance_objects.h"
#include "kvx/platform/process_info.h"
#include "kvx/platform/replacing_file.h"
#include "kvx/platform/status_exception.h"
#include "kvx/platform/termination_request.h"
#include "kvx/platform/unix_stream.h"

namespace kvx::device {

namespace {

constexpr const char* kBridgeProgram = "kvx-agentx-bridge";

// The owner-only mode is set on directories that already existed as well as on new ones. Errors
// are ignored here, so callers cannot take the directories for granted.
void makeDirectories(const DeviceLayout& layout) {
  for (const auto& directory : {layout.runDirectory(), layout.logDirectory(), layout.agentStateDirectory()}) {
    std::error_code ignored;
    std::filesystem::create_directories(directory, ignored);
    std::filesystem::permissions(directory, std::filesystem::perms::owner_all, ignored);
  }
}

std::string timestamp() {
  const platform::LocalTime t = platform::localTime();
  char text[48];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

// Checks that need no running device: the settings and the agent port.
// The reason in words, or empty.
std::string preflight(const DeviceSettings& settings, const DeviceLayout& layout) {
  if (auto fault = communityFault(settings.readCommunity)) return "the read community cannot be used: " + *fault;
  for (const std::string& community : settings.writeCommunities)
    if (auto fault = communityFault(community)) return "a write community cannot be used: " + *fault;
  if (agentProgram().empty()) return "net-snmp's snmpd is not installed (looked for /usr/sbin/snmpd)";
  // A Unix socket address has a small fixed room for its path, so a deeply nested instance is
  // turned down here with a clear reason, before the agent is started.
  if (layout.agentxSocket().string().size() > platform::kMaxUnixSocketPath)
    return "the instance path is too long for the AgentX socket " + layout.agentxSocket().string() +
           " (at most " + std::to_string(platform::kMaxUnixSocketPath) + " bytes)";
  if (auto problem = agentPortProblem(settings.agentPort)) return *problem;
  return {};
}

// The agent port of the running agent, from the configuration it was given.
uint32_t configuredPort(const DeviceLayout& layout) {
  // Read from the file and not from the registry, whose AgentPort may have changed since the agent
  // started. The prefix must match the agentaddress line that agentConfigText writes. The result
  // is 0 when the file or the line is missing.
  std::ifstream in(layout.agentConfig());
  const std::string prefix = "agentaddress udp:127.0.0.1:";
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(prefix)) return static_cast<uint32_t>(std::strtoul(line.c_str() + prefix.size(), nullptr, 10));
  return 0;
}

// What a device leaves in run/ while it runs; removed once it stopped.
void removeRunFiles(const DeviceLayout& layout, bool keepState) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(layout.runDirectory(), ignored)) {
    const std::filesystem::path& path = entry.path();
    // The lock file must stay. A running supervisor takes its disappearance as a request to stop,
    // and a new file under the same name would carry a lock of its own, so a second supervisor
    // could start beside the first.
    if (path == layout.supervisorLock() || (keepState && path == layout.stateFile())) continue;
    std::filesystem::remove(path, ignored);
  }
}

// Processes a dead or stuck supervisor left running, found by their pid
// files; each is checked against its start time before it is killed.
void killLeftovers(const DeviceLayout& layout) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(layout.runDirectory(), ignored)) {
    if (entry.path().extension() != ".pid") continue;
    if (std::optional<PidFile> pid = readPidFile(entry.path()); pid && platform::processIsRunning(pid->pid, pid->startTicks))
      (void)platform::signalProcess(pid->pid, platform::ProcessSignal::Kill);
  }
}

// Polls about every 50 ms. The condition is tested at least once, even with a timeout of 0, and
// may have side effects: callers use it to fill in their outcome.
bool waitFor(uint32_t timeoutMs, const std::function<bool()>& done) {
  const uint32_t start = platform::tickCount();
  while (!done()) {
    if (platform::tickCount() - start >= timeoutMs) return false;
    platform::sleepMilliseconds(50);
  }
  return true;
}

}  // namespace

// Made absolute so that the paths keep their meaning in child processes, whatever working
// directory those have.
DeviceLayout currentLayout() { return DeviceLayout{std::filesystem::absolute(platform::instanceHome())}; }

// Lists the agent first, the bridge second, then one service for each usable sub-agent in the
// order of the settings. A sub-agent that cannot be used only adds a problem and is left out; a
// missing snmpd sets *fatal and returns no services.
std::vector<ServiceSpec> planServices(const DeviceSettings& settings, const DeviceLayout& layout,
                                      const std::filesystem::path& bridgeProgram, std::vector<std::string>* problems,
                                      bool* fatal) {
  *fatal = false;
  const std::string home = "KVX_HOME=" + layout.home.string();
  std::vector<ServiceSpec> services;
  const std::string snmpd = agentProgram();
  if (snmpd.empty()) {
    // runSupervisor gives the first problem as the reason for a fatal plan, so this one has to be
    // added before any other.
    problems->push_back("net-snmp's snmpd is not installed (looked for /usr/sbin/snmpd)");
    *fatal = true;
    return {};
  }
  std::vector<std::string> agentEnv = agentEnvironment(layout);
  agentEnv.push_back(home);
  services.push_back({"snmpd", ServiceKind::Agent,
                      {agentArguments(snmpd, layout), agentEnv, layout.serviceLog("snmpd"), layout.home}});
  // The bridge gets the same socket path that agentConfigText gives the agent as agentXSocket;
  // that is how the two find each other.
  services.push_back({"agentx-bridge", ServiceKind::Bridge,
                      {{bridgeProgram.string(), "--agentx-socket", layout.agentxSocket().string(), "--status-file",
                        layout.bridgeStatusFile().string(), "--book-file", layout.bridgeBookFile().string()},
                       {home},
                       layout.serviceLog("agentx-bridge"),
                       layout.home}});
  for (const SubAgentSetting& subAgent : settings.subAgents) {
    std::optional<std::vector<std::string>> words = splitCommandLine(subAgent.commandLine);
    // Names become file names in run/ and log/.
    const bool plainName = !subAgent.name.empty() &&
                           subAgent.name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.") ==
                               std::string::npos &&
                           subAgent.name[0] != '.' && subAgent.name != "snmpd" && subAgent.name != "agentx-bridge" &&
                           subAgent.name != "supervisor";
    // The reserved names belong to the device's own processes, and deviceStatus chooses its health
    // check by the names snmpd and agentx-bridge. Barring a leading dot also rules out "." and
    // "..".
    if (!plainName) {
      problems->push_back("sub-agent \"" + subAgent.name + "\" is left out: use letters, digits, '-', '_' and '.' in its key name");
      continue;
    }
    // No value means the text could not be split; an empty list means there was nothing in it but
    // blanks.
    if (!words || words->empty()) {
      problems->push_back("sub-agent " + subAgent.name + " is left out: its CommandLine is " +
                          (words ? "missing or empty" : "not closed (a quote or a trailing backslash)"));
      continue;
    }
    // A bare program name is one of the device's own programs, installed
    // beside kvx and the bridge; nothing searches PATH.
    if (words->front().find('/') == std::string::npos)
      words->front() = (bridgeProgram.parent_path() / words->front()).string();
    services.push_back({subAgent.name, ServiceKind::SubAgent, {*words, {home}, layout.serviceLog(subAgent.name), layout.home}});
  }
  return services;
}

// Takes the lock before it touches any run file, so a second supervisor leaves the first one's
// files alone. Returns 0 after an orderly stop, and also when another supervisor holds the lock.
// Returns 1 after a failure, with the reason left in the state file for startDevice and
// deviceStatus.
int runSupervisor(const DeviceLayout& layout) {
  makeDirectories(layout);
  // Stays in scope until the function returns, because the other functions here read "lock held"
  // as "device running".
  platform::FileLock lock = platform::FileLock::tryAcquire(layout.supervisorLock());
  if (!lock.held()) {
    std::cout << timestamp() << " another supervisor runs this device already" << std::endl;
    return 0;
  }
  // Set up before the pid file is written, since stopDevice sends Terminate to the pid it finds
  // there.
  platform::watchForTermination();
  auto line = [](const std::string& text) { std::cout << timestamp() << " " << text << std::endl; };
  // A supervisor that crashed may have left its files; they mean nothing now.
  removeRunFiles(layout, false);
  (void)writePidFile(layout.supervisorPidFile(), platform::currentProcessId(),
                     platform::processStartTicks(platform::currentProcessId()));

  // The order matters: removeRunFiles deletes the state file too, so the failed state is written
  // after it. The lock is still held at that point, so whoever sees it released can already read
  // the reason.
  auto fail = [&](const std::string& why) {
    line("cannot start the device: " + why);
    removeRunFiles(layout, false);
    (void)writeDeviceState(layout.stateFile(), DeviceState{"failed", why, {}});
    return 1;
  };
  const DeviceSettings settings = readDeviceSettings();
  if (std::string problem = preflight(settings, layout); !problem.empty()) return fail(problem);
  std::vector<std::string> problems;
  bool fatal = false;
  std::vector<ServiceSpec> services =
      planServices(settings, layout, platform::currentExecutable().parent_path() / kBridgeProgram, &problems, &fatal);
  for (const std::string& problem : problems) line(problem);
  if (fatal) return fail(problems.front());
  {
    // Owner-only from its first byte: it holds the communities.
    platform::ReplacingFile config(layout.agentConfig());
    // The first error skips the remaining steps, so a configuration that was not fully written is
    // never committed.
    uint32_t error = config.status();
    if (!error) error = config.write(agentConfigText(settings, layout));
    if (!error) error = config.commit();
    if (error) return fail("cannot write " + layout.agentConfig().string() + " (error " + std::to_string(error) + ")");
  }

  // The first two services are the agent and the bridge, so four services mean two sub-agents. A
  // plan that is not fatal has at least those two, so the subtraction cannot wrap. The count is
  // taken before the list is moved into the supervisor.
  line("starting the device: agent on udp:127.0.0.1:" + std::to_string(settings.agentPort) + ", " +
       std::to_string(services.size() - 2) + " sub-agent(s)");
  SupervisorReports reports{line, [](uint32_t code, uint32_t p1, uint32_t p2) { (void)platform::logEvent(code, p1, p2); }};
  Supervisor supervisor(layout, std::move(services), reports);
  std::string failure;
  // A device whose instance was removed (a test's temporary instance whose
  // test died) has nothing left to serve.
  const std::filesystem::path lockPath = layout.supervisorLock();
  // exists() returns false on an error as well, so a lock path that cannot be looked up also stops
  // the device.
  auto stopRequested = [&lockPath] {
    std::error_code ignored;
    return platform::terminationRequested() || !std::filesystem::exists(lockPath, ignored);
  };
  const int result = supervisor.run(stopRequested, &failure);
  if (result != 0) return fail(failure);
  removeRunFiles(layout, false);
  // Objects whose holders died (a sub-agent that had to be killed) would
  // otherwise stay in /dev/shm until someone opens them again.
  platform::removeUnheldInstanceObjects();
  return 0;
}

// An empty failure in the outcome means the device is up. When a supervisor already holds the
// lock, nothing is launched, but the call still waits, since that supervisor may itself be
// starting.
StartOutcome startDevice(const DeviceLayout& layout, uint32_t timeoutMs) {
  makeDirectories(layout);
  StartOutcome outcome;
  auto waitUntilUp = [&] {
    (void)waitFor(timeoutMs, [&] {
      std::optional<DeviceState> state = readDeviceState(layout.stateFile());
      if (state && state->phase == "running") return true;
      if (state && state->phase == "failed") {
        outcome.failure = state->detail;
        return true;
      }
      if (!platform::fileLockIsHeld(layout.supervisorLock())) {
        // It ended; a failure it wrote down says why.
        state = readDeviceState(layout.stateFile());
        outcome.failure = state && state->phase == "failed" ? state->detail
                                                            : "the supervisor ended; see " + layout.supervisorLog().string();
        return true;
      }
      return false;
    });
    // The result of the wait is dropped, so the state is read once more to tell a timeout from
    // success.
    std::optional<DeviceState> state = readDeviceState(layout.stateFile());
    if (outcome.failure.empty() && !(state && state->phase == "running"))
      outcome.failure = "the device did not come up in time; see " + layout.supervisorLog().string();
    outcome.agentPort = configuredPort(layout);
  };
  if (platform::fileLockIsHeld(layout.supervisorLock())) {
    outcome.alreadyRunning = true;
    waitUntilUp();
    return outcome;
  }
  // Checked here so that a bad setting is reported without launching a process; the supervisor
  // checks again for itself. It has to come after the lock test, because a running agent occupies
  // its own port and would look like a conflict.
  const DeviceSettings settings = readDeviceSettings();
  if (std::string problem = preflight(settings, layout); !problem.empty()) {
    outcome.failure = problem;
    return outcome;
  }
  std::error_code ignored;
  // A "failed" state from an earlier run would otherwise be taken for the result of this start.
  std::filesystem::remove(layout.stateFile(), ignored);
  platform::ProcessSpec spec{{platform::currentExecutable().string(), "device", "run"},
                             {"KVX_HOME=" + layout.home.string()},
                             layout.supervisorLog(),
                             layout.home};
  pid_t pid = 0;
  if (uint32_t error = platform::startDetached(spec, &pid)) {
    outcome.failure = "cannot start the supervisor (error " + std::to_string(error) + ")";
    return outcome;
  }
  // Until the supervisor holds its lock, "not held" means "not yet".
  (void)waitFor(timeoutMs, [&] {
    return platform::fileLockIsHeld(layout.supervisorLock()) || readDeviceState(layout.stateFile()) ||
           platform::processStartTicks(pid) == 0;
  });
  // This wait gets a full timeoutMs of its own, so a start can take up to about twice that in all.
  waitUntilUp();
  return outcome;
}

// Asks the supervisor to end, and kills only when it has not released its lock in time. With no
// supervisor running it still clears away what a crashed one left behind.
StopOutcome stopDevice(const DeviceLayout& layout, uint32_t timeoutMs) {
  StopOutcome outcome;
  if (platform::fileLockIsHeld(layout.supervisorLock())) {
    outcome.wasRunning = true;
    if (std::optional<PidFile> supervisor = readPidFile(layout.supervisorPidFile());
        supervisor && platform::processIsRunning(supervisor->pid, supervisor->startTicks))
      (void)platform::signalProcess(supervisor->pid, platform::ProcessSignal::Terminate);
    if (!waitFor(timeoutMs, [&] { return !platform::fileLockIsHeld(layout.supervisorLock()); })) {
      outcome.forced = true;
      if (std::optional<PidFile> supervisor = readPidFile(layout.supervisorPidFile());
          supervisor && platform::processIsRunning(supervisor->pid, supervisor->startTicks))
        (void)platform::signalProcess(supervisor->pid, platform::ProcessSignal::Kill);
      // Comes after the supervisor's own kill, since a live supervisor could start the services
      // again.
      killLeftovers(layout);
      (void)waitFor(timeoutMs, [&] { return !platform::fileLockIsHeld(layout.supervisorLock()); });
    }
  }
  // Needed after an orderly stop too, and when no supervisor was found, as services can outlive a
  // crashed one. It must run before removeRunFiles, which deletes the pid files it goes by.
  killLeftovers(layout);
  std::error_code ignored;
  if (std::filesystem::exists(layout.runDirectory(), ignored)) {
    // A failed start's reason stays for `status`; all else goes.
    std::optional<DeviceState> state = readDeviceState(layout.stateFile());
    removeRunFiles(layout, state && state->phase == "failed");
  }
  // Comes last because objects held by the processes killed above are unheld only once those are
  // gone.
  platform::removeUnheldInstanceObjects();
  return outcome;
}

// Leaves the restart to the supervisor: drops a request file for it, then watches the state file
// for proof that the service came back.
ServiceRestartOutcome restartService(const DeviceLayout& layout, const std::string& service, uint32_t timeoutMs) {
  ServiceRestartOutcome outcome;
  if (!platform::fileLockIsHeld(layout.supervisorLock())) {
    outcome.failure = "the device is not running";
    return outcome;
  }
  std::optional<DeviceState> state = readDeviceState(layout.stateFile());
  // The pointer it returns points into the state passed in, and is good only until that state is
  // assigned again.
  auto recordOf = [&service](const std::optional<DeviceState>& s) -> const ServiceRecord* {
    if (!s) return nullptr;
    for (const ServiceRecord& record : s->services)
      if (record.name == service) return &record;
    return nullptr;
  };
  const ServiceRecord* before = recordOf(state);
  if (!before) {
    outcome.failure = "the device has no service " + service;
    return outcome;
  }
  // Copied out because the wait below assigns state anew, after which before must not be used.
  const pid_t oldPid = before->pid;
  const uint32_t oldRestarts = before->restarts;
  platform::ReplacingFile request(layout.restartRequest(service));
  // Nothing is written to the file: its presence is the request, and its path names the service.
  // The name was matched against the recorded services first, so no path is built from an unknown
  // one.
  uint32_t error = request.status();
  if (!error) error = request.commit();
  if (error) {
    outcome.failure = "cannot ask the supervisor (error " + std::to_string(error) + ")";
    return outcome;
  }
  const bool done = waitFor(timeoutMs, [&] {
    state = readDeviceState(layout.stateFile());
    const ServiceRecord* now = recordOf(state);
    // Until the supervisor acts, the record still shows the old process as running, so "running"
    // alone proves nothing. With pid 400 and 2 restarts before, a record of pid 512, 3 restarts
    // and "running" ends the wait.
    if (!now || now->restarts == oldRestarts || now->state != "running" || now->pid == oldPid) return false;
    outcome.pid = now->pid;
    return true;
  });
  if (!done) outcome.failure = service + " did not run again in time; see " + layout.supervisorLog().string();
  return outcome;
}

bool DeviceStatus::healthy() const {
  if (!running) return false;
  for (const ServiceStatus& service : services)
    if (!service.healthy) return false;
  return true;
}

// The lock alone decides whether the device runs; the state file adds the phase, the detail and
// the services. Each service is then checked afresh, not taken at its recorded word.
DeviceStatus deviceStatus(const DeviceLayout& layout) {
  DeviceStatus status;
  status.running = platform::fileLockIsHeld(layout.supervisorLock());
  std::optional<DeviceState> state = readDeviceState(layout.stateFile());
  if (state) {
    status.phase = state->phase;
    status.detail = state->detail;
  }
  if (!status.running) {
    // A crashed supervisor can leave a state that still says "running", which is shown as stopped.
    // "failed" is kept because its detail explains why the last start did not work.
    if (status.phase != "failed") status.phase = "stopped";
    return status;
  }
  if (std::optional<PidFile> supervisor = readPidFile(layout.supervisorPidFile())) {
    status.supervisorPid = supervisor->pid;
    status.supervisorUptimeSeconds = platform::secondsSinceStart(supervisor->startTicks);
  }
  status.agentPort = configuredPort(layout);
  status.bridge = readBridgeStatus(layout.bridgeStatusFile());
  // A supervisor that has just taken the lock may not have written a state yet, and without one
  // there are no services to list.
  if (!state) return status;
  const DeviceSettings settings = readDeviceSettings();
  for (const ServiceRecord& record : state->services) {
    ServiceStatus service;
    service.record = record;
    // The start time is compared too, so another process that was given the same pid later does
    // not pass for the service.
    service.alive = record.pid > 0 && platform::processIsRunning(record.pid, record.startTicks);
    if (service.alive) service.uptimeSeconds = platform::secondsSinceStart(record.startTicks);
    if (!service.alive) {
      service.health = record.state == "waiting" ? "waiting to be started again" : "not running";
      if (!record.detail.empty()) service.health += " (" + record.detail + ")";
    } else if (record.name == "snmpd") {
      std::string why;
      // For the agent being alive is not enough: it must answer a request. Its ticks are
      // hundredths of a second, so 123456 becomes 1234 seconds and is shown as "20m 34s".
      if (std::optional<uint32_t> ticks = agentUpTime(status.agentPort, settings.readCommunity, &why)) {
        service.healthy = true;
        service.health = "answers on udp:127.0.0.1:" + std::to_string(status.agentPort) + ", sysUpTime " +
                         formatDuration(*ticks / 100);
      } else {
        service.health = why;
      }
    } else if (record.name == "agentx-bridge") {
      // The bridge is judged by its mailbox, which sub-agents need to reach it, and not by its
      // process alone.
      service.healthy = masterMailboxOpens();
      service.health = service.healthy ? "mailbox AGENTX_MASTER open" : "mailbox AGENTX_MASTER missing";
    } else {
      // Sub-agents have no probe of their own here, so a live process counts as healthy.
      service.healthy = true;
      service.health = "running";
    }
    status.services.push_back(std::move(service));
  }
  return status;
}

}  // namespace kvx::device
