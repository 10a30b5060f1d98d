// kvx log: the device's event log from the console.
//
//   kvx log show [--restart] [--follow] [-n N] [-p SEVERITY] [-o json]
//                                            the records, oldest first
//   kvx log write CODE [P1 P2]               store one event, as logger does
//   kvx log clear                            empty the ring
//   kvx log filter                           show the filter
//   kvx log filter [--default-mask M] [--facility F:MASK]... [--remove-facility F]...
//                  [--code C]... [--no-facilities] [--no-codes]
//                                            change it; what is not given stays
//   kvx log trace                            show the trace point
//   kvx log trace [--criteria C] [--mode N]  set it
//   kvx log trace reset                      re-arm it
//
// The ring lives only while some process has the event log loaded; this
// command loads it for as long as it runs (so `show --follow` keeps it).
// When no other process had it, the ring was made by this command and holds
// nothing anybody logged: `show` and `write` say so instead of printing
// nothing or storing into a ring that goes with the command.
// Numbers are decimal or 0x hexadecimal.
#include <algorithm>
#include <deque>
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
#include "log_records.h"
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
  const std::vector<std::string_view> names = status_index::namesOf(status);
  throw CommandError("log: " + what + ": " + describeStatus(status) + " (" + hex(status) +
                     (names.empty() ? "" : " " + std::string(names.front())) + ")");
}

// Why the log is of no use to read from or write to: it was made by this
// command, so it holds nothing another process logged and keeps nothing
// after it.
bool othersHaveTheLog(const EventLogLibrary& log) {
  evlog::EventLogShare share{};
  if (const uint32_t status = log.getEventLogShare(&share); status != codes::kSuccess)
    refused("cannot ask the event log", status);
  return share.joined != 0;
}

constexpr const char* kNobodyHasTheLog = "log: no process has the event log loaded";

uint32_t lostInLastRead(const EventLogLibrary& log) {
  evlog::EventLogShare share{};
  return log.getEventLogShare(&share) == codes::kSuccess ? share.lostRecords : 0;
}

EventLogLibrary loadLog() {
  std::string error;
  std::optional<EventLogLibrary> log = EventLogLibrary::load(&error);
  if (!log) throw CommandError("log: cannot load the event log: " + error);
  return std::move(*log);
}

std::string_view severityName(uint32_t code) { return status_index::severityName(kvx::severity(code)); }

std::string facilityNameSuffix(uint32_t facility) {
  const std::string_view name = status_index::facilityName(facility);
  return name.empty() ? "" : " (" + std::string(name) + ")";
}

// A severity mask has bit 1 << severity for each severity it lets through.
std::string maskNames(uint32_t mask) {
  std::string text;
  for (uint32_t bit = 0; bit < 4; ++bit)
    if (mask & (1u << bit))
      text += (text.empty() ? "" : " ") + std::string(status_index::severityName(static_cast<Severity>(bit)));
  return text.empty() ? "none" : text;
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
      std::cerr << "kvx: log: a process ended while holding the log's lock; the lock is recovered" << std::endl;
  }
  if (status != codes::kSuccess) refused("cannot read the event log", status);
  return count;
}

struct ShowOptions {
  bool restart = false, follow = false;
  std::optional<uint32_t> last;         // -n: only the last N
  Severity worstAtLeast = Severity::Success;  // -p: this severity and worse
  RecordFormat format = RecordFormat::Text;
};

// Everything the next read hands this process, with what it missed on the way.
std::vector<EventRecord> readAllNew(const EventLogLibrary& log, bool restart, uint32_t* lost) {
  std::vector<EventRecord> buffer(UINT16_MAX), all;
  *lost = 0;
  for (;;) {
    const uint16_t count = readNew(log, buffer, restart);
    *lost += lostInLastRead(log);
    all.insert(all.end(), buffer.begin(), buffer.begin() + count);
    if (count < UINT16_MAX) return all;
    restart = false;
  }
}

void print(const std::vector<EventRecord>& records, uint32_t lost, const ShowOptions& options, bool first) {
  if (lost > 0) std::cout << lostLine(lost, options.format) << "\n";
  std::vector<const EventRecord*> shown;
  for (const EventRecord& r : records)
    if (kvx::severity(r.code) >= options.worstAtLeast) shown.push_back(&r);
  // -n counts what is shown, and only the records there were at the start.
  if (first && options.last && shown.size() > *options.last) shown.erase(shown.begin(), shown.end() - *options.last);
  for (const EventRecord* r : shown)
    std::cout << (options.format == RecordFormat::Json ? recordJson(*r) : recordText(*r)) << "\n";
  std::cout << std::flush;
}

void show(const ShowOptions& options) {
  EventLogLibrary log = loadLog();
  const bool others = othersHaveTheLog(log);
  if (!others && !options.follow) throw CommandError(kNobodyHasTheLog);
  if (!others) std::cerr << "kvx: " << kNobodyHasTheLog << "; waiting for one" << std::endl;
  uint32_t lost = 0;
  std::vector<EventRecord> records = readAllNew(log, options.restart, &lost);
  print(records, lost, options, true);
  while (options.follow) {
    platform::sleepMilliseconds(kFollowIntervalMs);
    records = readAllNew(log, false, &lost);
    print(records, lost, options, false);
  }
}

// A status code given by number or by name ("QueryValueFailed",
// "registry.QueryValueFailed").
uint32_t codeArgument(const std::string& text) {
  uint32_t value = 0;
  if (!text.empty() && (text[0] < '0' || text[0] > '9') && text[0] != '-' && text[0] != '+') {
    if (!status_index::valueOfName(text, &value))
      throw UsageError("CODE \"" + text + "\" is no status code's name (or is the name of several: use GROUP.NAME)");
    return value;
  }
  return numberArgument<uint32_t>(text, "CODE");
}

void write(const std::string& codeText, const std::vector<std::string>& parameterTexts) {
  const uint32_t code = codeArgument(codeText);
  if (parameterTexts.size() != 0 && parameterTexts.size() != 2) throw UsageError("write takes both parameters or none");
  uint32_t parameters[2] = {0, 0};
  for (size_t i = 0; i < parameterTexts.size(); ++i)
    parameters[i] = numberArgument<uint32_t>(parameterTexts[i], i == 0 ? "P1" : "P2");
  EventLogLibrary log = loadLog();
  if (!othersHaveTheLog(log)) throw CommandError(std::string(kNobodyHasTheLog) + ", so the event would go with this command");
  if (const uint32_t status = log.logEvent(code, parameters[0], parameters[1]); status != codes::kSuccess)
    refused("cannot write to the event log", status);
}

void clear() {
  EventLogLibrary log = loadLog();
  if (const int32_t result = log.clearEventLog(); result != evlog::kDone)
    throw CommandError("log: cannot clear the event log: the event log's lock can't be taken (wait result " +
                       hex(static_cast<uint32_t>(result)) + ")");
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
    std::cout << "facility " << hex(f.facility, 3) << facilityNameSuffix(f.facility) << ": " << f.mask << " ("
              << maskNames(f.mask) << ")\n";
  for (uint32_t code : filter.codes) std::cout << "code " << hex(code) << "\n";
}

// A facility by number or by the index's name ("registry").
uint16_t facilityNumber(std::string_view text) {
  for (const status_index::FacilityEntry& f : status_index::allFacilities())
    if (f.name == text) return static_cast<uint16_t>(f.number);
  return static_cast<uint16_t>(numberArgument(text, 0, evlog::kMaxFacility, "facility"));
}

FacilityFilter facilityArgument(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos)
    throw UsageError("--facility takes FACILITY:MASK, e.g. 0x12E:8: '" + text + "'");
  return FacilityFilter{
      facilityNumber(std::string_view(text).substr(0, colon)),
      static_cast<uint16_t>(
          numberArgument(std::string_view(text).substr(colon + 1), 0, evlog::kMaxSeverityMask, "severity mask"))};
}

struct FilterChange {
  std::optional<std::string> defaultMask;
  std::vector<std::string> facilities, removedFacilities, codes;
  bool noFacilities = false, noCodes = false;

  bool any() const {
    return defaultMask || !facilities.empty() || !removedFacilities.empty() || !codes.empty() || noFacilities ||
           noCodes;
  }
};

void filter(const FilterChange& change) {
  // Every argument is checked before the log is touched.
  std::optional<uint16_t> defaultMask;
  if (change.defaultMask)
    defaultMask = static_cast<uint16_t>(numberArgument(*change.defaultMask, 0, evlog::kMaxSeverityMask, "--default-mask"));
  std::vector<FacilityFilter> facilities;
  for (const std::string& text : change.facilities) facilities.push_back(facilityArgument(text));
  std::vector<uint16_t> removed;
  for (const std::string& text : change.removedFacilities) removed.push_back(facilityNumber(text));
  std::vector<uint32_t> eventCodes;
  for (const std::string& text : change.codes) eventCodes.push_back(numberArgument<uint32_t>(text, "--code"));
  if (facilities.size() > evlog::kMaxFacilityFilters) throw UsageError("at most 10 facility filters");
  if (eventCodes.size() > evlog::kMaxEventCodes) throw UsageError("at most 20 event codes");
  if (change.noFacilities && !facilities.empty()) throw UsageError("--no-facilities and --facility exclude each other");
  if (change.noCodes && !eventCodes.empty()) throw UsageError("--no-codes and --code exclude each other");

  EventLogLibrary log = loadLog();
  Filter current = readFilter(log);
  if (!change.any()) {
    printFilter(current);
    return;
  }
  if (defaultMask) current.defaultMask = *defaultMask;
  // --facility adds an entry or replaces the one of its facility;
  // --remove-facility drops it; --no-facilities drops them all.
  if (change.noFacilities) current.facilities.clear();
  auto entryOf = [&current](uint16_t facility) {
    return std::find_if(current.facilities.begin(), current.facilities.end(),
                        [facility](const FacilityFilter& f) { return f.facility == facility; });
  };
  for (uint16_t facility : removed) {
    auto entry = entryOf(facility);
    if (entry == current.facilities.end())
      throw CommandError("log: the filter has no entry for facility " + hex(facility, 3) + facilityNameSuffix(facility));
    current.facilities.erase(entry);
  }
  for (const FacilityFilter& f : facilities) {
    auto entry = entryOf(f.facility);
    if (entry != current.facilities.end()) entry->mask = f.mask;
    else current.facilities.push_back(f);
  }
  if (current.facilities.size() > evlog::kMaxFacilityFilters)
    throw CommandError("log: the filter would have " + std::to_string(current.facilities.size()) +
                       " facility entries; it holds at most 10");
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
    throw CommandError("log: " + what + ": the event log's lock can't be taken (wait result " +
                       hex(static_cast<uint32_t>(result)) + ")");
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
    ShowOptions show;
    std::string last, priority, output;
    std::string code;
    std::vector<std::string> parameters;
    std::string defaultMask, criteria, mode;
    FilterChange change;
  };
  auto args = std::make_shared<Arguments>();

  auto* showCommand = log->add_subcommand("show", "print the records, oldest first: local time, thread, severity, "
                                                  "facility, code and both parameters");
  showCommand->add_flag("--restart", args->show.restart, "start from the oldest record held");
  showCommand->add_flag("-f,--follow", args->show.follow,
                        "keep printing new records until interrupted; \"-- N records lost --\" when the ring "
                        "overwrote records before they were read");
  CLI::Option* lastOption = showCommand->add_option("-n,--lines", args->last, "only the last N records")->type_name("N");
  showCommand->add_option("-p,--priority", args->priority, "only this severity and worse: err, warn, info, success")
      ->type_name("SEVERITY");
  showCommand->add_option("-o,--output", args->output, "json: one JSON object per record and line")
      ->check(CLI::IsMember({"text", "json"}))
      ->type_name("FORMAT");
  showCommand->callback([args, lastOption] {
    ShowOptions options = args->show;
    if (lastOption->count()) options.last = numberArgument<uint32_t>(args->last, "-n");
    if (!args->priority.empty()) {
      const std::optional<Severity> severity = severityArgument(args->priority);
      if (!severity) throw UsageError("-p takes err, warn, info or success: '" + args->priority + "'");
      options.worstAtLeast = *severity;
    }
    if (args->output == "json") options.format = RecordFormat::Json;
    show(options);
  });

  auto* writeCommand = log->add_subcommand("write", "store one event, if the filter lets it through, as logger does");
  writeCommand->add_option("CODE", args->code, "status code: a number, or a name of the status index")->required();
  writeCommand->add_option("P1 P2", args->parameters, "the two parameters (default 0 0)")->expected(0, 2);
  writeCommand->callback([args] { write(args->code, args->parameters); });

  auto* clearCommand = log->add_subcommand("clear", "empty the ring");
  clearCommand->callback([] { clear(); });

  auto* filterCommand =
      log->add_subcommand("filter", "show the event filter, or change it (the parts not given stay as they are); "
                                    "masks: 1 success, 2 informational, 4 warning, 8 error");
  CLI::Option* maskOption =
      filterCommand->add_option("--default-mask", args->defaultMask, "severities stored for facilities without a filter");
  filterCommand->add_option("--facility", args->change.facilities,
                            "FACILITY:MASK: add the facility's entry or replace it; FACILITY a number or a name "
                            "such as registry; repeatable (at most 10 entries)");
  filterCommand->add_option("--remove-facility", args->change.removedFacilities, "drop FACILITY's entry; repeatable");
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
      throw UsageError("trace reset takes no --criteria or --mode");
    resetTrace();
  });
  traceCommand->callback([args, criteriaOption, modeOption, resetCommand] {
    if (resetCommand->parsed()) return;  // done by reset
    trace(given(criteriaOption, args->criteria), given(modeOption, args->mode));
  });
}

}  // namespace kvx::tools
