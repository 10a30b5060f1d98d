// The device's agent with a sub-agent behind it: net-snmp's
// snmp_synch_response (one SNMPv2c session) through a private device's
// snmpd to
//   - ours: the sample sub-agent on the runtime, over the mailboxes and the
//     AgentX bridge (one more process and hop than the peer);
//   - the peer: a sub-agent on net-snmp's own agent library connected to the
//     same snmpd's AgentX socket directly;
// both registered at once under subtrees of their own, serving the same
// objects. A get of an INTEGER scalar, and a get-next walk of a 10,000-row
// table of three columns. Wall-clock times: the work is in the other
// processes.
//
// Then the time to answer again: snmpd restarted (`kvx device restart
// snmpd`), from the moment it answers a get of sysUpTime until the
// sub-agent's scalar is answered again. Ours comes back through the
// bridge's replay; the peer reconnects on its own (net-snmp's agent library
// with a ping interval of 1 s, the shortest it takes).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include "bench_instance.h"
#include "netsnmp_client.h"
#include "private_snmpd.h"
#include "run_program.h"
#include "sample_process.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

namespace {

constexpr unsigned kRows = 10000;
const std::string kOurs = "1.3.6.1.4.1.79931.100";
const std::string kPeer = "1.3.6.1.4.1.79931.200";

// The device, both sub-agents and one open manager session, for the run.
class Device {
public:
  Device() {
    const std::filesystem::path& home = kvx::bench::useBenchInstance();
    port_ = kvx::test::freeUdpPort();
    if (!port_) { fail("no free port"); return; }
    kvx::test::ProgramRun run = kvx::test::runProgram(
        KVX_PROGRAM, "reg set 'HKLM\\Software\\Velmora\\SNMP' AgentPort REG_DWORD " + std::to_string(port_));
    if (run.exitCode != 0) { fail(run.output); return; }
    run = kvx::test::runProgram(KVX_PROGRAM, "device start");
    if (run.exitCode != 0) { fail(run.output); return; }
    started_ = true;
    ours_ = std::make_unique<kvx::test::SampleProcess>(
        KVX_SAMPLE_SUBAGENT,
        std::vector<std::string>{"--name", "bench-ours", "--subtree", kOurs, "--rows", std::to_string(kRows)});
    peer_ = std::make_unique<kvx::test::SampleProcess>(
        BENCH_NETSNMP_SUBAGENT,
        std::vector<std::string>{(home / "run" / "agentx.sock").string(), kPeer, std::to_string(kRows)});
    if (!ours_->waitReady(60)) { fail("the sample sub-agent did not get ready"); return; }
    if (!peer_->waitReady(60)) { fail("the net-snmp sub-agent did not get ready"); return; }
    openSession(home);
  }
  ~Device() {
    if (quick_) snmp_close(quick_);
    if (session_) snmp_close(session_);
    ours_.reset();
    peer_.reset();
    if (started_) (void)kvx::test::runProgram(KVX_PROGRAM, "device stop");
  }

  const std::string& failure() const { return failure_; }
  netsnmp_session* session() const { return session_; }

  // One get with a short wait: true when `name` is answered with a value of
  // `type`.
  bool answers(const std::vector<oid>& name, u_char type) {
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
    snmp_add_null_var(pdu, name.data(), name.size());
    netsnmp_pdu* response = nullptr;
    const int status = snmp_synch_response(quick_, pdu, &response);
    const bool ok = status == STAT_SUCCESS && response && response->errstat == SNMP_ERR_NOERROR &&
                    response->variables && response->variables->type == type;
    if (response) snmp_free_pdu(response);
    return ok;
  }

  // One request; the response's first binding, or false.
  bool request(int type, std::vector<oid>& name, netsnmp_pdu** response) {
    netsnmp_pdu* pdu = snmp_pdu_create(type);
    snmp_add_null_var(pdu, name.data(), name.size());
    *response = nullptr;
    const int status = snmp_synch_response(session_, pdu, response);
    return status == STAT_SUCCESS && *response && (*response)->errstat == SNMP_ERR_NOERROR &&
           (*response)->variables;
  }

private:
  void fail(const std::string& why) { failure_ = why.empty() ? "failed" : why; }

  void openSession(const std::filesystem::path& home) {
    kvx::bench::initNetSnmpClient(home);
    kvx::bench::NetSnmpSessionSettings settings{
        .port = port_, .version = SNMP_VERSION_2c, .retries = 0, .timeoutMicroseconds = 5000000};
    session_ = kvx::bench::openNetSnmpSession(settings);
    if (!session_) return fail("snmp_open failed");
    settings.timeoutMicroseconds = 100000;
    quick_ = kvx::bench::openNetSnmpSession(settings);
    if (!quick_) return fail("snmp_open failed");
    // The peer registers once its first loop has run; wait until both answer.
    for (const std::string& subtree : {kOurs, kPeer}) {
      std::vector<oid> name = kvx::bench::parseOid(subtree + ".2.0");
      bool answered = false;
      for (int attempt = 0; attempt < 100 && !answered; ++attempt) {
        netsnmp_pdu* response = nullptr;
        answered = request(SNMP_MSG_GET, name, &response) && response->variables->type == ASN_INTEGER;
        if (response) snmp_free_pdu(response);
        if (!answered) usleep(100000);
      }
      if (!answered) return fail(subtree + ".2.0 is not answered");
    }
  }

  bool started_ = false;
  uint16_t port_ = 0;
  std::string failure_;
  std::unique_ptr<kvx::test::SampleProcess> ours_, peer_;
  netsnmp_session* session_ = nullptr;
  netsnmp_session* quick_ = nullptr;
};

Device& device() {
  static Device instance;
  return instance;
}

void getScalar(benchmark::State& state, const std::string& subtree) {
  if (!device().failure().empty()) return state.SkipWithError(device().failure().c_str());
  std::vector<oid> name = kvx::bench::parseOid(subtree + ".2.0");
  for (auto _ : state) {
    netsnmp_pdu* response = nullptr;
    const bool ok = device().request(SNMP_MSG_GET, name, &response) &&
                    response->variables->type == ASN_INTEGER && *response->variables->val.integer == 42;
    if (response) snmp_free_pdu(response);
    if (!ok) {
      state.SkipWithError("no answer");
      break;
    }
  }
}

// Get-next from the table's entry until the answer leaves it.
void walkTable(benchmark::State& state, const std::string& subtree) {
  if (!device().failure().empty()) return state.SkipWithError(device().failure().c_str());
  const std::vector<oid> entry = kvx::bench::parseOid(subtree + ".3.1");
  for (auto _ : state) {
    std::vector<oid> name = entry;
    unsigned cells = 0;
    for (;;) {
      netsnmp_pdu* response = nullptr;
      if (!device().request(SNMP_MSG_GETNEXT, name, &response)) {
        if (response) snmp_free_pdu(response);
        return state.SkipWithError("a get-next failed");
      }
      const netsnmp_variable_list* answer = response->variables;
      const bool inside = answer->name_length > entry.size() &&
                          netsnmp_oid_is_subtree(entry.data(), entry.size(), answer->name, answer->name_length) == 0;
      if (inside) name.assign(answer->name, answer->name + answer->name_length);
      snmp_free_pdu(response);
      if (!inside) break;
      ++cells;
    }
    if (cells != 3 * kRows) return state.SkipWithError(("walked " + std::to_string(cells) + " cells").c_str());
  }
  state.counters["cells"] = 3 * kRows;
}

// Restarts snmpd, then times from its first answer to the sub-agent's.
void answerAgain(benchmark::State& state, const std::string& subtree, const std::string& other) {
  if (!device().failure().empty()) return state.SkipWithError(device().failure().c_str());
  const std::vector<oid> upTime = kvx::bench::parseOid("1.3.6.1.2.1.1.3.0");
  const std::vector<oid> scalar = kvx::bench::parseOid(subtree + ".2.0");
  const std::vector<oid> otherScalar = kvx::bench::parseOid(other + ".2.0");
  using Clock = std::chrono::steady_clock;
  auto waitFor = [&](const std::vector<oid>& name, u_char type) {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < end) {
      if (device().answers(name, type)) return true;
      usleep(2000);
    }
    return false;
  };
  for (auto _ : state) {
    const kvx::test::ProgramRun run = kvx::test::runProgram(KVX_PROGRAM, "device restart snmpd");
    if (run.exitCode != 0) return state.SkipWithError(("restart failed: " + run.output).c_str());
    if (!waitFor(upTime, ASN_TIMETICKS)) return state.SkipWithError("snmpd does not answer");
    const Clock::time_point answering = Clock::now();
    if (!waitFor(scalar, ASN_INTEGER)) return state.SkipWithError("the sub-agent is not answered again");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - answering).count());
    // The other sub-agent back too, before anything else is measured.
    if (!waitFor(otherScalar, ASN_INTEGER)) return state.SkipWithError("the other sub-agent is not answered again");
  }
}

void BM_Ours_GetInteger(benchmark::State& state) { getScalar(state, kOurs); }
void BM_NetSnmpAgent_GetInteger(benchmark::State& state) { getScalar(state, kPeer); }
void BM_Ours_WalkTable10000(benchmark::State& state) { walkTable(state, kOurs); }
void BM_NetSnmpAgent_WalkTable10000(benchmark::State& state) { walkTable(state, kPeer); }

void BM_Ours_AnswerAgainAfterAgentRestart(benchmark::State& state) { answerAgain(state, kOurs, kPeer); }
void BM_NetSnmpAgent_AnswerAgainAfterAgentRestart(benchmark::State& state) { answerAgain(state, kPeer, kOurs); }

BENCHMARK(BM_Ours_GetInteger)->UseRealTime();
BENCHMARK(BM_NetSnmpAgent_GetInteger)->UseRealTime();
BENCHMARK(BM_Ours_WalkTable10000)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NetSnmpAgent_WalkTable10000)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
// Last: each iteration restarts the agent under the others.
BENCHMARK(BM_Ours_AnswerAgainAfterAgentRestart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_NetSnmpAgent_AnswerAgainAfterAgentRestart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

BENCHMARK_MAIN();
