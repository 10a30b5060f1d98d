// kvx log as a user runs it: the real program beside a test process that
// keeps the event log of its device instance alive.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kvx/evlog_library.h"
#include "kvx/platform/named_mutex.h"
#include "ready_pipe.h"
#include "run_kvx.h"
#include "test_instance.h"

namespace {

using kvx::evlog::EventLogLibrary;
using kvx::evlog::EventRecord;
using kvx::evlog::FacilityFilter;

using Result = kvx::test::KvxResult;

Result kvx(const std::string& arguments) { return kvx::test::runKvx(arguments); }

// The line `kvx log show` prints for a record; `facility` and `code` as the
// status index names them.
std::string lineOf(const EventRecord& r, const std::string& facility, const std::string& code) {
  // Indexed by the top two bits of a code: 0xC1990003 >> 30 is 3, "error", and 0x41030001 >> 30 is
  // 1, "informational". Two bits cannot reach past the four names.
  static const char* const severities[] = {"success", "informational", "warning", "error"};
  char line[200];
  // The code's name follows the hex number with no space of its own, so a caller passes either an
  // empty string or a name with a leading blank, such as " SetValueFailed". The newline at the end
  // is part of the result.
  std::snprintf(line, sizeof line, "%04u-%02u-%02u %02u:%02u:%02u  thread %u  %s  %s  0x%08X%s  0x%08X 0x%08X\n",
                r.fullYear(), r.month(), unsigned{r.day}, unsigned{r.hour}, unsigned{r.minute}, unsigned{r.second},
                r.threadId, severities[r.code >> 30], facility.c_str(), r.code, code.c_str(), r.parameter1,
                r.parameter2);
  return line;
}

// kvx run so that a hang ends the run (exit code 137) instead of the test.
Result kvxAtMostAMinute(const std::string& arguments) {
  // KILL cannot be caught or ignored, so even a program stuck in a lock wait ends after 60
  // seconds. The program path is quoted here; the arguments are passed on as shell text, which
  // lets a case add a redirection.
  return kvx::test::runProgram("timeout", std::string("-s KILL 60 '") + KVX_PROGRAM + "' " + arguments);
}

// A child process that holds the event log's lock: stopped while it holds
// it (as under a debugger), or killed while it holds it.
class LockHolder {
public:
  enum Ending { Stop, Kill };
  // Returns once the child is known to hold the lock, or with holds() false. For Stop the proof is
  // that the child has stopped, which it does only after taking the lock; for Kill it is the
  // signal on the pipe, awaited for at most 30 seconds.
  explicit LockHolder(Ending ending) {
    kvx::test::ReadyPipe holding;
    pid_ = kvx::test::spawnChild([&] {
      // The name has to be the one the event log itself locks. With another name the holder would
      // block nobody, and the refusals and the recovery message the tests expect would not come.
      auto lock = kvx::platform::NamedMutex::createOrOpen(u"KVXSNMPTrapMuxObject");
      if (lock.error || !lock.object.wait(kvx::platform::kInfinite).acquired()) return 1;
      holding.signal();
      if (ending == Stop) ::raise(SIGSTOP);
      // pause returns after a handled signal, so the loop keeps the process alive, and the lock
      // with it, until it is killed.
      for (;;) pause();
    });
    holds_ = ending == Stop ? kvx::test::waitChildStopped(pid_) : holding.wait(30000);
  }
  ~LockHolder() { end(); }
  bool holds() const { return holds_; }
  // Kills the holder while it holds the lock and reaps it.
  void end() {
    // Makes a second call harmless, since a test may call end() and the destructor calls it again.
    // It also keeps -1 away from kill, where that value means every process the user may signal.
    if (pid_ < 0) return;
    ::kill(pid_, SIGKILL);
    // Waiting for the child means that it is really gone when end() returns, so whoever takes the
    // lock next finds a dead owner and not one that is still dying.
    kvx::test::waitChild(pid_);
    pid_ = -1;
  }

private:
  pid_t pid_ = -1;
  bool holds_ = false;
};

// A UDP port on which nothing ever answers.
class SilentPort {
public:
  // Binds to port 0 of the loopback address, so the system picks a free port and parallel runs do
  // not collide. The socket stays open but is never read: requests vanish into its queue, whereas
  // a closed port could be answered with an ICMP error and end the client's wait early.
  SilentPort() : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port_ = ntohs(address.sin_port);
  }
  ~SilentPort() { ::close(fd_); }
  int port() const { return port_; }

private:
  int fd_;
  // Stays 0 when binding or asking for the name fails; the test that uses the port checks for that
  // first.
  int port_ = 0;
};

// A copy of the event filter as the library reports it, which lets the tests check what a kvx
// command really changed without relying on what kvx prints.
struct Filter {
  std::vector<FacilityFilter> facilities;
  uint16_t defaultMask = 0;
  std::vector<uint32_t> codes;
};

class LogCommandTest : public ::testing::Test {
protected:
  // Loading the log in the test process makes it the process that keeps the ring alive between kvx
  // runs. A constructor cannot use ASSERT, so a failed load is thrown and fails the test before
  // its body runs.
  LogCommandTest() {
    std::string error;
    std::optional<EventLogLibrary> loaded = EventLogLibrary::load(&error);
    if (!loaded) throw std::runtime_error(error);
    log_ = std::move(*loaded);
  }

  // Reads through the library, not through kvx, so it gives an independent view of the ring. The
  // buffer takes 1000 records and is then cut to the number getEventLog returns.
  std::vector<EventRecord> readAll() {
    std::vector<EventRecord> records(1000);
    uint32_t status = 0;
    records.resize(log_->getEventLog(records.data(), 1000, 1, 0, &status));
    return records;
  }

  // The vectors start at the sizes passed as capacities, 10 facilities and 20 codes, and are cut
  // to the counts written back. The check is an EXPECT because ASSERT returns without a value and
  // cannot stand in a function that returns one.
  Filter filter() {
    Filter f;
    f.facilities.resize(10);
    f.codes.resize(20);
    uint16_t facilityCount = 0, codeCount = 0;
    EXPECT_EQ(log_->getEventFilter(1, f.facilities.data(), 10, &facilityCount, &f.defaultMask, f.codes.data(), 20,
                                   &codeCount),
              kvx::status::eventlog::kSuccess);
    f.facilities.resize(facilityCount);
    f.codes.resize(codeCount);
    return f;
  }

  kvx::test::TestInstance instance_;
  std::optional<EventLogLibrary> log_;  // loaded after the instance exists, unloaded before it goes
};

// A severity s passes when bit 1 << s is set in the mask. The default mask is 12, that is 4 for
// warnings plus 8 for errors, so the informational event with bit 2 is dropped and two of the
// three events remain.
TEST_F(LogCommandTest, ShowPrintsOneLinePerRecordOldestFirst) {
  log_->logEvent(0xC1990003, 1, 0xFFFFFFFF);
  log_->logEvent(0x812E000B, 0xABCDEF, 0);
  log_->logEvent(0x41030001, 0, 0);  // informational: filtered out by default
  const std::vector<EventRecord> records = readAll();
  ASSERT_EQ(records.size(), 2u);

  // The second command must print the same two lines as the first, which also shows that showing
  // records does not use them up.
  for (const char* arguments : {"log show", "log show --restart"}) {
    SCOPED_TRACE(arguments);
    const Result shown = kvx(arguments);
    EXPECT_EQ(shown.exitCode, 0) << shown.output;
    // The second record has the facility and number of SetValueFailed, but as a warning
    // (0x812E000B, not 0xC12E000B). The name belongs to the whole code with its severity, so none
    // is printed.
    EXPECT_EQ(shown.output, lineOf(records[0], "bar code (0x199)", "") +
                                lineOf(records[1], "registry (0x12E)", ""));
  }
}

TEST_F(LogCommandTest, FollowPrintsRecordsAsTheyArrive) {
  log_->logEvent(0xC1990001, 1, 0);
  // The shell prints its own process id and exec then puts kvx in its place under the same id, so
  // the first line read is the id to signal. Standard error is merged in so that messages arrive
  // in the same stream.
  const std::string command = std::string("echo $$; exec '") + KVX_PROGRAM + "' log show --follow 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[256];
  ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
  const pid_t follower = std::stoi(line);
  ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);  // what was there: it has started
  EXPECT_NE(std::string(line).find("  0xC1990001"), std::string::npos) << line;

  // Logged only after the follower has printed the earlier record, so this line can come only from
  // following and not from the first listing.
  log_->logEvent(0xC1990002, 2, 0);
  ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
  EXPECT_NE(std::string(line).find("  0xC1990002"), std::string::npos) << line;
  ::kill(follower, SIGTERM);
  // pclose waits for the process to end, and a follower does not end by itself: without the signal
  // sent just before, the test would hang here.
  pclose(pipe);
}

// The process that finds the lock of a process killed while holding it gets
// one failed wait and the lock with it: the follower says so and goes on.
TEST_F(LogCommandTest, FollowOutlivesAProcessKilledWhileHoldingTheLock) {
  log_->logEvent(0xC1990001, 1, 0);
  const std::string command = std::string("echo $$; exec '") + KVX_PROGRAM + "' log show --follow 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[256];
  ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
  const pid_t follower = std::stoi(line);
  ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);  // what was there: it has started
  EXPECT_NE(std::string(line).find("  0xC1990001"), std::string::npos) << line;

  {
    LockHolder holder(LockHolder::Kill);
    ASSERT_TRUE(holder.holds());
    // Kills the owner at a known point, before the next read, and does not leave it to the
    // destructor.
    holder.end();
  }
  // Nothing here touches the lock until the follower has found it abandoned.
  ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
  EXPECT_EQ(std::string(line),
            "kvx: log: a process ended while holding the log's lock; the lock is recovered\n");
  // The test process takes part in the log as well, so this waits until the recovery message has
  // been read. Logged earlier, it could be the one to find the abandoned lock, and the follower
  // would have nothing to report.
  log_->logEvent(0xC1990002, 2, 0);
  ASSERT_NE(fgets(line, sizeof line, pipe), nullptr) << "the follower ended";
  EXPECT_NE(std::string(line).find("  0xC1990002"), std::string::npos) << line;
  ::kill(follower, SIGTERM);
  pclose(pipe);
}

// A process stopped while it holds the lock costs the commands that do not
// use the log nothing, and those that do a bounded wait and a clear refusal.
TEST_F(LogCommandTest, ALockOwnerThatIsStoppedHoldsUpNoCommandForEver) {
  SilentPort silent;
  ASSERT_NE(silent.port(), 0);
  // Being a local object, the holder is killed before the fixture unloads the log, so the
  // unloading never meets an owner that is stopped.
  LockHolder holder(LockHolder::Stop);
  ASSERT_TRUE(holder.holds());
  const struct {
    std::string arguments;
    std::optional<int> exitCode;  // nothing: any, so long as the program ended by itself
    std::string output;           // a fragment
  } cases[] = {
      {"home", 0, instance_.home().string()},
      {"format 99 7", 0, "07\n"},
      {"format --batch < /dev/null", 0, ""},
      {"reg set 'HKLM\\Software\\T' N REG_DWORD 1", 0, ""},
      {"snmp get 127.0.0.1:" + std::to_string(silent.port()) + " public 1.3.6.1.2.1.1.1.0 --timeout 100 --retries 0",
       std::nullopt, "No Response"},
      {"log show", 1, "kvx: log: cannot ask the event log: the wait for the event log's lock failed (0xC103000C LockWaitFailed)"},
      {"log filter", 1, "kvx: log: cannot read the event filter: the wait for the event log's lock failed (0xC103000C LockWaitFailed)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Result r = kvxAtMostAMinute(c.arguments);
    // The request to the silent port fails with an exit code that is left open here. What counts
    // is that the program ended by itself: 128 + SIGKILL, 137, would mean that the time limit had
    // to end it.
    if (c.exitCode)
      EXPECT_EQ(r.exitCode, *c.exitCode) << r.output;
    else
      EXPECT_TRUE(r.exitCode >= 0 && r.exitCode != 128 + SIGKILL) << r.exitCode << ": " << r.output;
    EXPECT_NE(r.output.find(c.output), std::string::npos) << r.output;
  }
}

TEST_F(LogCommandTest, ClearEmptiesTheRing) {
  log_->logEvent(0xC1990003, 1, 0);
  const Result cleared = kvx("log clear");
  EXPECT_EQ(cleared.exitCode, 0) << cleared.output;
  // The ring is read from the test process, although another process cleared it: the clearing has
  // to act on the shared ring and not on a copy of kvx's own.
  EXPECT_TRUE(readAll().empty());
  EXPECT_EQ(kvx("log show").output, "");
}

TEST_F(LogCommandTest, FilterShowsAndChangesOnlyThePartsGiven) {
  Result r = kvx("log filter");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, "default mask: 12 (warning error)\n");

  // Numbers are taken in decimal and in hex alike: 409 is 0x199, and 0xC is the mask 12. The
  // listing further down shows the same entries with facilities and codes in hex, in the order
  // given.
  r = kvx("log filter --default-mask 15 --facility 0x12E:8 --facility 409:0xC --code 0xC1030002 --code 42");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  Filter f = filter();
  EXPECT_EQ(f.defaultMask, 15);
  ASSERT_EQ(f.facilities.size(), 2u);
  EXPECT_EQ(f.facilities[1].facility, 409);
  EXPECT_EQ(f.facilities[1].mask, 12);
  EXPECT_EQ(f.codes, (std::vector<uint32_t>{0xC1030002, 42}));
  EXPECT_EQ(kvx("log filter").output,
            "default mask: 15 (success informational warning error)\n"
            "facility 0x12E (registry): 8 (error)\n"
            "facility 0x199 (bar code): 12 (warning error)\n"
            "code 0xC1030002\n"
            "code 0x0000002A\n");

  // A --code replaces the whole list of codes, so 7 is alone afterwards, while the mask and the
  // facilities, which were not mentioned, stay as they were.
  ASSERT_EQ(kvx("log filter --code 7").exitCode, 0);
  f = filter();
  EXPECT_EQ(f.defaultMask, 15);
  EXPECT_EQ(f.facilities.size(), 2u);
  EXPECT_EQ(f.codes, std::vector<uint32_t>{7});

  // A mask of 0 is a value like any other and must not be taken for an option left out.
  ASSERT_EQ(kvx("log filter --no-facilities --no-codes --default-mask 0").exitCode, 0);
  f = filter();
  EXPECT_EQ(f.defaultMask, 0);
  EXPECT_TRUE(f.facilities.empty());
  EXPECT_TRUE(f.codes.empty());
}

TEST_F(LogCommandTest, BadArgumentsAreExplainedAndChangeNothing) {
  // Gives the filter and the trace point values that differ from the defaults, so that a refused
  // command which changed something, or reset it, would show at the end.
  ASSERT_EQ(kvx("log filter --default-mask 4 --facility 1:2 --code 3").exitCode, 0);
  ASSERT_EQ(kvx("log trace --criteria 3 --mode 1").exitCode, 0);
  std::string eleven;
  // Facilities 0 to 10 make eleven entries, one more than the filter holds. Each entry is valid by
  // itself, so only the count can be the reason for the refusal.
  for (int i = 0; i < 11; ++i) eleven += " --facility " + std::to_string(i) + ":1";
  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"log filter --default-mask 16", "--default-mask is above 15: '16'"},
      {"log filter --default-mask twelve", "--default-mask is not a number (decimal or 0x hex): 'twelve'"},
      {"log filter --facility 4096:1", "facility is above 4095: '4096'"},
      {"log filter --facility 0x12E", "--facility takes FACILITY:MASK"},
      {"log filter --facility 1:16", "severity mask is above 15: '16'"},
      {"log filter --code 0x1FFFFFFFF", "--code is above 4294967295"},
      {"log filter --code -1", "--code is below 0: '-1'"},
      {"log filter" + eleven, "at most 10 facility filters"},
      {"log filter --no-codes --code 5", "--no-codes and --code exclude each other"},
      {"log trace --mode 4", "--mode (0 off, 1 middle, 2 end, 3 start) is above 3: '4'"},
      {"log trace --criteria x3", "--criteria is not a number"},
      {"log trace --mode 2 reset", "trace reset takes no --criteria or --mode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Result r = kvx(c.arguments);
    EXPECT_EQ(r.exitCode, 2) << "a usage error";
    EXPECT_NE(r.output.find("kvx: " + c.message), std::string::npos) << r.output;
  }
  // Read back after all the refusals together. The row that combines --mode 2 with reset is the
  // telling one: done by halves, it would leave mode 2 or the default criteria here.
  const Filter f = filter();
  EXPECT_EQ(f.defaultMask, 4);
  EXPECT_EQ(f.facilities.size(), 1u);
  EXPECT_EQ(f.codes, std::vector<uint32_t>{3});
  uint32_t criteria = 0, mode = 0;
  log_->getTracePointCriteria(&criteria, &mode);
  EXPECT_EQ(criteria, 3u);
  EXPECT_EQ(mode, 1u);
}

TEST_F(LogCommandTest, TraceShowsSetsAndResetsTheTracePoint) {
  Result r = kvx("log trace");
  EXPECT_EQ(r.output, "criteria: 0x41040004\nmode: 0 (off)\nstatus: 0 (armed)\n");

  ASSERT_EQ(kvx("log trace --criteria 3 --mode 2").exitCode, 0);
  // Criteria 3 matches any error, so this event is the trigger. In mode 2 the next event stops the
  // log, which takes the status to 2; with the trigger alone the frozen state would not be
  // reached.
  log_->logEvent(0xC1990003, 0, 0);  // the trigger
  log_->logEvent(0xC1990004, 0, 0);  // stops the log
  EXPECT_EQ(kvx("log trace").output, "criteria: 0x00000003 (any error)\nmode: 2 (trigger at the end)\n"
                                     "status: 2 (stopped, the log is frozen)\n");

  ASSERT_EQ(kvx("log trace --mode 1").exitCode, 0);
  uint32_t criteria = 0, mode = 0, status = 0;
  log_->getTracePointCriteria(&criteria, &mode);
  EXPECT_EQ(criteria, 3u) << "criteria not given stay";
  EXPECT_EQ(mode, 1u);

  ASSERT_EQ(kvx("log trace reset").exitCode, 0);
  log_->getTracePointStatus(&status);
  EXPECT_EQ(status, kvx::evlog::kTraceArmed);
}

// The rows also fix the order of the two selections: "-p warning -n 1" gives 0x81990004, the last
// among warnings and errors. Counting first would pick 0x01990005, a success, and then drop it.
TEST_F(LogCommandTest, ShowSelectsTheLastRecordsAndTheWorstSeverities) {
  const uint32_t logged[] = {0xC1990001, 0x81990002, 0xC1990003, 0x81990004, 0x01990005};
  // Has to come before the events are logged: the default mask of 12 would keep the success code
  // 0x01990005 out of the ring.
  ASSERT_EQ(kvx("log filter --default-mask 15").exitCode, 0);
  for (uint32_t code : logged) log_->logEvent(code, 0, 0);
  const struct {
    std::string arguments;
    std::vector<uint32_t> codes;
  } cases[] = {
      {"log show", {0xC1990001, 0x81990002, 0xC1990003, 0x81990004, 0x01990005}},
      {"log show -n 2", {0x81990004, 0x01990005}},
      {"log show -n 0", {}},
      {"log show -p err", {0xC1990001, 0xC1990003}},
      {"log show -p warn", {0xC1990001, 0x81990002, 0xC1990003, 0x81990004}},
      {"log show -p warning -n 1", {0x81990004}},
      {"log show -p success", {0xC1990001, 0x81990002, 0xC1990003, 0x81990004, 0x01990005}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Result r = kvx(c.arguments + " -o json");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::vector<uint32_t> codes;
    std::istringstream lines(r.output);
    // There is one JSON object on each line, not one array around them all. A line that is not
    // valid JSON throws and fails the test.
    for (std::string line; std::getline(lines, line);) codes.push_back(nlohmann::json::parse(line).at("code"));
    EXPECT_EQ(codes, c.codes);
  }
}

TEST_F(LogCommandTest, JsonRecordsReadBackAsTheRecordsStored) {
  log_->logEvent(0xC12E000B, 0x1F, 7);
  log_->logEvent(0xC1990003, 1, 0xFFFFFFFF);
  const std::vector<EventRecord> records = readAll();
  ASSERT_EQ(records.size(), 2u);
  const Result r = kvx("log show -o json");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::istringstream lines(r.output);
  std::vector<nlohmann::json> objects;
  for (std::string line; std::getline(lines, line);) objects.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(objects.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const EventRecord& record = records[i];
    const nlohmann::json& o = objects[i];
    char time[32];
    std::snprintf(time, sizeof time, "%04u-%02u-%02uT%02u:%02u:%02u", record.fullYear(), record.month(),
                  unsigned{record.day}, unsigned{record.hour}, unsigned{record.minute}, unsigned{record.second});
    EXPECT_EQ(o.at("time"), time);
    EXPECT_EQ(o.at("thread"), record.threadId);
    EXPECT_EQ(o.at("severity"), "error");
    EXPECT_EQ(o.at("code"), record.code);
    // The facility is the 12 bits above the low 16: 0xC12E000B gives 0x12E, which JSON carries as
    // the plain number 302.
    EXPECT_EQ(o.at("facility"), (record.code >> 16) & 0xFFF);
    EXPECT_EQ(o.at("parameter1"), record.parameter1);
    EXPECT_EQ(o.at("parameter2"), record.parameter2);
  }
  EXPECT_EQ(objects[0].at("facility_name"), "registry");
  EXPECT_EQ(objects[0].at("code_name"), "SetValueFailed");
  EXPECT_EQ(objects[0].at("code_hex"), "0xC12E000B");
  EXPECT_EQ(objects[1].at("facility_name"), "bar code");
  // The key is present with a null value when the code has no name; at() would throw if the key
  // were missing, so readers can rely on finding it.
  EXPECT_TRUE(objects[1].at("code_name").is_null());
}

TEST_F(LogCommandTest, ShowAddsTheDevicesTextWithTheParametersAsInserts) {
  // Absolute, because the path is stored in the registry and must not depend on the working
  // directory of the process that loads the library.
  const std::string path = std::filesystem::absolute(MSGRES_LIBRARY).string();
  const Result registered = kvx("reg set 'HKLM\\Software\\Velmora\\MsgResource' DLLPath REG_SZ '" + path + "'");
  ASSERT_EQ(registered.exitCode, 0) << registered.output;
  log_->logEvent(0xC12E000B, 31, 0);
  log_->logEvent(0xC1990003, 1, 0);  // no text for it
  const std::vector<EventRecord> records = readAll();
  ASSERT_EQ(records.size(), 2u);

  const Result shown = kvx("log show");
  EXPECT_EQ(shown.exitCode, 0) << shown.output;
  std::string first = lineOf(records[0], "registry (0x12E)", " SetValueFailed");
  // Takes off the newline so that the text can follow on the same line. The first parameter, 31,
  // appears in that text as its insert.
  first.pop_back();
  EXPECT_EQ(shown.output, first + "  The registry value cannot be set (platform error 31).\n" +
                              lineOf(records[1], "bar code (0x199)", ""));

  const Result json = kvx("log show -o json");
  ASSERT_EQ(json.exitCode, 0) << json.output;
  std::istringstream lines(json.output);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(nlohmann::json::parse(line).at("text"), "The registry value cannot be set (platform error 31).");
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_TRUE(nlohmann::json::parse(line).at("text").is_null());
}

TEST_F(LogCommandTest, WriteStoresAnEventByNumberOrName) {
  ASSERT_EQ(kvx("log write 0xC1990007 5 6").exitCode, 0);
  // The name is FACILITY.CODE and resolves to 0xC12E000C, facility 0x12E being the registry.
  // Parameters that are not given are stored as 0.
  ASSERT_EQ(kvx("log write registry.QueryValueFailed").exitCode, 0);
  const std::vector<EventRecord> records = readAll();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].code, 0xC1990007u);
  EXPECT_EQ(records[0].parameter1, 5u);
  EXPECT_EQ(records[0].parameter2, 6u);
  EXPECT_EQ(records[1].code, 0xC12E000Cu);
  EXPECT_EQ(records[1].parameter1, 0u);

  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"log write NoSuchCode", "CODE \"NoSuchCode\" is no status code's name"},
      {"log write 5 1", "write takes both parameters or none"},
      {"log write 5 1 x", "P2 is not a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Result r = kvx(c.arguments);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find("kvx: " + c.message), std::string::npos) << r.output;
  }
  // Still the two records from above: the refused commands stored nothing.
  EXPECT_EQ(readAll().size(), 2u);
}

TEST_F(LogCommandTest, FacilityEntriesAreAddedReplacedAndRemovedOneByOne) {
  ASSERT_EQ(kvx("log filter --facility 0x12E:8 --facility 409:4").exitCode, 0);
  // Facility entries are merged one by one, unlike codes, whose list is replaced as a whole.
  // "registry" is 0x12E, so its entry changes from 8 to 12 at its old place, and 0x103 is added at
  // the end.
  ASSERT_EQ(kvx("log filter --facility registry:12 --facility 0x103:1").exitCode, 0);
  Filter f = filter();
  ASSERT_EQ(f.facilities.size(), 3u);
  EXPECT_EQ(f.facilities[0].facility, 0x12E);
  EXPECT_EQ(f.facilities[0].mask, 12) << "replaced in place";
  EXPECT_EQ(f.facilities[1].facility, 409);
  EXPECT_EQ(f.facilities[1].mask, 4);
  EXPECT_EQ(f.facilities[2].facility, 0x103);

  ASSERT_EQ(kvx("log filter --remove-facility 409").exitCode, 0);
  f = filter();
  ASSERT_EQ(f.facilities.size(), 2u);
  EXPECT_EQ(f.facilities[1].facility, 0x103);

  // Removing an entry that is not there fails with exit code 1, since the command is well formed
  // and only the filter's state is against it. Usage errors exit with 2.
  const Result missing = kvx("log filter --remove-facility 409");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.output.find("kvx: log: the filter has no entry for facility 0x199 (bar code)"), std::string::npos)
      << missing.output;
  EXPECT_EQ(filter().facilities.size(), 2u);
}

// Without a process of the device that has the log loaded, the ring kvx
// would read was made by kvx itself and holds nothing anyone logged.
TEST(LogCommandAloneTest, ShowAndWriteSayThatNoProcessHasTheLog) {
  // The instance exists, but the test process does not load the log, which is the difference from
  // the fixture above.
  kvx::test::TestInstance instance;
  for (const char* arguments : {"log show", "log show -n 5 -o json", "log write 0xC1990001"}) {
    SCOPED_TRACE(arguments);
    const Result r = kvx(arguments);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("kvx: log: no process has the event log loaded"), std::string::npos) << r.output;
  }
}

TEST(LogCommandAloneTest, FollowSaysHowManyRecordsTheRingOverwroteBeforeTheyWereRead) {
  kvx::test::TestInstance instance;
  // Set before the log is loaded, so that the ring is made with room for 10 records.
  ASSERT_EQ(kvx("reg set 'HKLM\\Software\\Velmora\\EventLog' QueueSize REG_DWORD 10").exitCode, 0);
  std::string error;
  std::optional<EventLogLibrary> log = EventLogLibrary::load(&error);
  ASSERT_TRUE(log) << error;
  log->logEvent(0xC1990000, 0, 0);

  const std::string command = std::string("echo $$; exec '") + KVX_PROGRAM + "' log show --follow 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[256];
  ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
  const pid_t follower = std::stoi(line);
  ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);  // what was there: it has started
  EXPECT_NE(std::string(line).find("0xC1990000"), std::string::npos) << line;

  // Stopped, the follower cannot read while 14 records pass through a ring of 10.
  ASSERT_EQ(::kill(follower, SIGSTOP), 0);
  // Records 1 to 14 go into 10 places, so 5 to 14 remain and 1 to 4 are overwritten: 4 lost, and
  // the next one shown is 0xC1990005. Record 0 was read before the stop and does not count as
  // lost.
  for (uint32_t i = 1; i <= 14; ++i) log->logEvent(0xC1990000 + i, 0, 0);
  ASSERT_EQ(::kill(follower, SIGCONT), 0);
  ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
  EXPECT_EQ(std::string(line), "-- 4 records lost --\n");
  ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
  EXPECT_NE(std::string(line).find("0xC1990005"), std::string::npos) << line;
  ::kill(follower, SIGTERM);
  pclose(pipe);
}

}  // namespace
