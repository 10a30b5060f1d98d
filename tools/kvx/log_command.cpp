// kvx log: the device's event log from the console.
//
//   kvx log show [--restart] [--follow]     the records, oldest first
//   kvx log clear                            empty the ring
//   kvx log filter                           show the filter
//   kvx log filter [--default-mask M] [--facility F:MASK]... [--code C]...
//                  [--no-facilities] [--no-codes]
//                                            change it; what is not given stays
//   kvx log trace                            show the trace point
//   kvx log trace [--criteria C] [--mode N]  set it
//   kvx log trace reset                      re-arm it
//
// The ring lives only while some process has the event log loaded; this
// command loads it for as long as it runs (so `show --follow` keeps it).
// Numbers are decimal or 0x hexadecimal.
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "commands.h"
#include "kvx/evlog.h"
#include "kvx/evlog_library.h"
#include "kvx/platform/clock.h"
#include "kvx/status_codes.h"
#include "kvx/status_index.h"
#include "number_argument.h"

namespace kvx::tools {
namespace {

using evlog::EventLogLibrary;
using evlog::EventRecord;
using evlog::FacilityFilter;
namespace codes = kvx::status::eventlog;

// How often `show --follow` looks for new records.
constexpr uint32_t kFollowIntervalMs = 250;

std::string hex(uint32_t value, int digits = 8) {
  std::ostringstream out;
  out << "0x" << std::uppercase << std::hex << std::setw(digits) << std::setfill('0') << value;
  return out.str();
}

// Why the event log refused a call, in the words of the status index.
std::string describeStatus(uint32_t status) {
  std::string text(status_index::textOf(status));
  if (text.empty()) text = "failure";
  // The one refusal that leaves the change made: only saving it failed.
  if (status == kvx::status::registry::kCreateFailed) text += "; the filter is in force but not saved";
  return text;
}

[[noreturn]] void refused(const std::string& what, uint32_t status) {
  throw CommandError(what + ": " + describeStatus(status) + " (" + hex(status) + ")");
}

EventLogLibrary loadLog() {
  std::string error;
  std::optional<EventLogLibrary> log = EventLogLibrary::load(&error);
  if (!log) throw CommandError("cannot load the event log: " + error);
  return std::move(*log);
}

std::string_view severityName(uint32_t code) { return status_index::severityName(kvx::severity(code)); }

// A severity mask has bit 1 << severity for each severity it lets through.
std::string maskNames(uint32_t mask) {
  std::string text;
  for (uint32_t bit = 0; bit < 4; ++bit)
    if (mask & (1u << bit))
      text += (text.empty() ? "" : " ") + std::string(status_index::severityName(static_cast<Severity>(bit)));
  return text.empty() ? "none" : text;
}

void printRecord(const EventRecord& r) {
  std::cout << std::setfill('0') << r.fullYear() << '-' << std::setw(2) << r.month() << '-' << std::setw(2)
            << unsigned{r.day} << ' ' << std::setw(2) << unsigned{r.hour} << ':' << std::setw(2) << unsigned{r.minute}
            << ':' << std::setw(2) << unsigned{r.second} << std::setfill(' ') << "  thread " << r.threadId << "  "
            << severityName(r.code) << "  facility " << hex(kvx::facility(r.code), 3) << "  code " << hex(r.code)
            << "  " << hex(r.parameter1) << ' ' << hex(r.parameter2) << '\n';
}

// One read of the records stored since this process's previous read. A
// process that ends while it holds the log's lock leaves one failed wait to
// whichever caller comes next, and the lock is free again after it: so a
// failed wait is tried once more before it counts, and when that try works
// the recovery is reported instead (`show --follow` must outlive the end of
// any other process).
uint16_t readNew(const EventLogLibrary& log, std::vector<EventRecord>& records, bool restart) {
  uint32_t status = 0;
  uint16_t count = log.getEventLog(records.data(), UINT16_MAX, restart ? 1 : 0, 0, &status);
  if (status == codes::kLockWaitFailed) {
    count = log.getEventLog(records.data(), UINT16_MAX, restart ? 1 : 0, 0, &status);
    if (status == codes::kSuccess)
      std::cerr << "kvx: event log: a process ended while holding the log's lock; the lock is recovered" << std::endl;
  }
  if (status != codes::kSuccess) refused("cannot read the event log", status);
  return count;
}

// Prints what the next read hands this process; false when it was nothing.
bool showNew(const EventLogLibrary& log, bool restart) {
  std::vector<EventRecord> records(UINT16_MAX);
  bool any = false;
  for (;;) {
    const uint16_t count = readNew(log, records, restart);
    for (uint16_t i = 0; i < count; ++i) printRecord(records[i]);
    any = any || count > 0;
    if (count < UINT16_MAX) break;
    restart = false;
  }
  std::cout << std::flush;
  return any;
}

void show(bool restart, bool follow) {
  EventLogLibrary log = loadLog();
  showNew(log, restart);
  while (follow) {
    platform::sleepMilliseconds(kFollowIntervalMs);
    showNew(log, false);
  }
}

void clear() {
  EventLogLibrary log = loadLog();
  if (const int32_t result = log.clearEventLog(); result != evlog::kDone)
    throw CommandError("cannot clear the event log (" + hex(static_cast<uint32_t>(result)) + ")");
}

struct Filter {
  uint16_t defaultMask = 0;
  std::vector<FacilityFilter> facilities;
  std::vector<uint32_t> codes;
};

Filter readFilter(const EventLogLibrary& log) {
  Filter filter;
  filter.facilities.resize(evlog::kMaxFacilityFilters);
  filter.codes.resize(evlog::kMaxEventCodes);
  uint16_t facilityCount = 0, codeCount = 0;
  const uint32_t status =
      log.getEventFilter(evlog::kEventLogFilter, filter.facilities.data(), evlog::kMaxFacilityFilters, &facilityCount,
                         &filter.defaultMask, filter.codes.data(), evlog::kMaxEventCodes, &codeCount);
  if (status != codes::kSuccess) refused("cannot read the event filter", status);
  filter.facilities.resize(facilityCount);
  filter.codes.resize(codeCount);
  return filter;
}

void printFilter(const Filter& filter) {
  std::cout << "default mask: " << filter.defaultMask << " (" << maskNames(filter.defaultMask) << ")\n";
  for (const FacilityFilter& f : filter.facilities)
    std::cout << "facility " << hex(f.facility, 3) << ": " << f.mask << " (" << maskNames(f.mask) << ")\n";
  for (uint32_t code : filter.codes) std::cout << "code " << hex(code) << "\n";
}

FacilityFilter facilityArgument(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos)
    throw CommandError("--facility takes FACILITY:MASK, e.g. 0x12E:8: '" + text + "'");
  return FacilityFilter{
      static_cast<uint16_t>(numberArgument(std::string_view(text).substr(0, colon), 0, evlog::kMaxFacility, "facility")),
      static_cast<uint16_t>(
          numberArgument(std::string_view(text).substr(colon + 1), 0, evlog::kMaxSeverityMask, "severity mask"))};
}

struct FilterChange {
  std::optional<std::string> defaultMask;
  std::vector<std::string> facilities, codes;
  bool noFacilities = false, noCodes = false;

  bool any() const { return defaultMask || !facilities.empty() || !codes.empty() || noFacilities || noCodes; }
};

void filter(const FilterChange& change) {
  // Every argument is checked before the log is touched.
  std::optional<uint16_t> defaultMask;
  if (change.defaultMask)
    defaultMask = static_cast<uint16_t>(numberArgument(*change.defaultMask, 0, evlog::kMaxSeverityMask, "--default-mask"));
  std::vector<FacilityFilter> facilities;
  for (const std::string& text : change.facilities) facilities.push_back(facilityArgument(text));
  std::vector<uint32_t> eventCodes;
  for (const std::string& text : change.codes) eventCodes.push_back(numberArgument<uint32_t>(text, "--code"));
  if (facilities.size() > evlog::kMaxFacilityFilters) throw CommandError("at most 10 facility filters");
  if (eventCodes.size() > evlog::kMaxEventCodes) throw CommandError("at most 20 event codes");
  if (change.noFacilities && !facilities.empty()) throw CommandError("--no-facilities and --facility exclude each other");
  if (change.noCodes && !eventCodes.empty()) throw CommandError("--no-codes and --code exclude each other");

  EventLogLibrary log = loadLog();
  Filter current = readFilter(log);
  if (!change.any()) {
    printFilter(current);
    return;
  }
  if (defaultMask) current.defaultMask = *defaultMask;
  if (change.noFacilities || !facilities.empty()) current.facilities = facilities;
  if (change.noCodes || !eventCodes.empty()) current.codes = eventCodes;
  const uint32_t status = log.setEventFilter(evlog::kEventLogFilter, current.facilities.data(),
                                             static_cast<uint32_t>(current.facilities.size()), current.defaultMask,
                                             current.codes.data(), static_cast<uint32_t>(current.codes.size()));
  if (status != codes::kSuccess) refused("the event log refused the filter", status);
}

const char* modeName(uint32_t mode) {
  switch (mode) {
    case evlog::kTraceOff: return "off";
    case evlog::kTraceMiddle: return "trigger in the middle";
    case evlog::kTraceEnd: return "trigger at the end";
    case evlog::kTraceStart: return "trigger at the start";
    default: return "unknown";
  }
}

const char* traceStatusName(uint32_t status) {
  switch (status) {
    case evlog::kTraceArmed: return "armed";
    case evlog::kTraceTriggered: return "triggered, still storing";
    case evlog::kTraceStopped: return "stopped, the log is frozen";
    default: return "unknown";
  }
}

void checkDone(int32_t result, const std::string& what) {
  if (result != evlog::kDone)
    throw CommandError(what + ": the event log's lock can't be taken (" + hex(static_cast<uint32_t>(result)) + ")");
}

void trace(const std::optional<std::string>& criteriaText, const std::optional<std::string>& modeText) {
  std::optional<uint32_t> newCriteria, newMode;
  if (criteriaText) newCriteria = numberArgument<uint32_t>(*criteriaText, "--criteria");
  if (modeText)
    newMode = static_cast<uint32_t>(
        numberArgument(*modeText, 0, evlog::kTraceStart, "--mode (0 off, 1 middle, 2 end, 3 start)"));

  EventLogLibrary log = loadLog();
  uint32_t criteria = 0, mode = 0, status = 0;
  checkDone(log.getTracePointCriteria(&criteria, &mode), "cannot read the trace point");
  if (newCriteria || newMode) {
    checkDone(log.setTracePointCriteria(newCriteria.value_or(criteria), newMode.value_or(mode)),
              "cannot set the trace point");
    return;
  }
  checkDone(log.getTracePointStatus(&status), "cannot read the trace point");
  std::cout << "criteria: " << hex(criteria) << (criteria <= 3 ? " (any " + std::string(severityName(criteria << 30)) + ")" : "")
            << "\nmode: " << mode << " (" << modeName(mode) << ")\nstatus: " << status << " ("
            << traceStatusName(status) << ")\n";
}

void resetTrace() {
  EventLogLibrary log = loadLog();
  checkDone(log.resetTracePoint(), "cannot reset the trace point");
}

std::optional<std::string> given(const CLI::Option* option, const std::string& value) {
  return option->count() > 0 ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

void addLogCommand(CLI::App& app) {
  auto* log = app.add_subcommand("log", "read, clear and filter the device's event log, and drive its trace point");
  log->require_subcommand(1);

  struct Arguments {
    bool restart = false, follow = false;
    std::string defaultMask, criteria, mode;
    FilterChange change;
  };
  auto args = std::make_shared<Arguments>();

  auto* showCommand = log->add_subcommand("show", "print the records, oldest first: local time, thread, severity, "
                                                  "facility, code and both parameters");
  showCommand->add_flag("--restart", args->restart, "start from the oldest record held");
  showCommand->add_flag("--follow", args->follow, "keep printing new records until interrupted");
  showCommand->callback([args] { show(args->restart, args->follow); });

  auto* clearCommand = log->add_subcommand("clear", "empty the ring");
  clearCommand->callback([] { clear(); });

  auto* filterCommand =
      log->add_subcommand("filter", "show the event filter, or change it (the parts not given stay as they are); "
                                    "masks: 1 success, 2 informational, 4 warning, 8 error");
  CLI::Option* maskOption =
      filterCommand->add_option("--default-mask", args->defaultMask, "severities stored for facilities without a filter");
  filterCommand->add_option("--facility", args->change.facilities, "FACILITY:MASK, repeatable (at most 10)");
  filterCommand->add_option("--code", args->change.codes, "a status code always stored, repeatable (at most 20)");
  filterCommand->add_flag("--no-facilities", args->change.noFacilities, "remove every facility filter");
  filterCommand->add_flag("--no-codes", args->change.noCodes, "remove every event code");
  filterCommand->callback([args, maskOption] {
    args->change.defaultMask = given(maskOption, args->defaultMask);
    filter(args->change);
  });

  auto* traceCommand = log->add_subcommand("trace", "show or set the trace point, which freezes the log around "
                                                    "one event");
  CLI::Option* criteriaOption = traceCommand->add_option(
      "--criteria", args->criteria, "the trigger: a full status code, or a severity 0-3 for any code of it");
  CLI::Option* modeOption = traceCommand->add_option(
      "--mode", args->mode, "0 off, 1 trigger in the middle, 2 at the end, 3 at the start of the frozen ring");
  auto* resetCommand = traceCommand->add_subcommand("reset", "re-arm the trace point");
  resetCommand->callback([criteriaOption, modeOption] {
    if (criteriaOption->count() || modeOption->count())
      throw CommandError("trace reset takes no --criteria or --mode");
    resetTrace();
  });
  traceCommand->callback([args, criteriaOption, modeOption, resetCommand] {
    if (resetCommand->parsed()) return;  // done by reset
    trace(given(criteriaOption, args->criteria), given(modeOption, args->mode));
  });
}

}  // namespace kvx::tools
