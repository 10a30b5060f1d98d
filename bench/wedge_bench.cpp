// KVXWedgeGetPreamble (device lookup, community, socket, target, one get,
// widening) beside net-snmp's synchronous library call snmp_synch_response
// getting the same object from the same agent in the same run: the device's
// agent with the wedge sub-agent, started by kvx device in a throw-away
// instance. Wall-clock times: the work is mostly the agent's, the bridge's
// and the sub-agent's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench_instance.h"
#include "kvx/devapi.h"
#include "kvx/platform/clock.h"
#include "netsnmp_client.h"
#include "private_snmpd.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

namespace {

// The device of the instance, running for the whole program.
class Device {
public:
  Device() {
    kvx::bench::useBenchInstance();
    port_ = kvx::test::freeUdpPort();
    const std::string kvx = std::string("'") + KVX_PROGRAM + "' ";
    if (std::system((kvx + "reg import '" + KVX_DEFAULT_DEVICE_REG + "' >/dev/null").c_str()) != 0 ||
        std::system((kvx + "reg set 'HKLM\\Software\\Velmora\\SNMP' AgentPort REG_DWORD " + std::to_string(port_) +
                     " >/dev/null").c_str()) != 0 ||
        std::system((kvx + "device start >/dev/null").c_str()) != 0)
      return;
    char16_t text[256];
    for (int i = 0; i < 200; ++i) {
      if (KVXWedgeSetPreamble(u"SCANNER1", u"<stx>") == kvx::status::devapi::kSuccess &&
          KVXWedgeGetPreamble(u"SCANNER1", text) == kvx::status::devapi::kSuccess) {
        running_ = true;
        return;
      }
      kvx::platform::sleepMilliseconds(100);
    }
  }
  ~Device() { (void)std::system((std::string("'") + KVX_PROGRAM + "' device stop >/dev/null").c_str()); }

  bool running() const { return running_; }
  uint16_t port() const { return port_; }

private:
  uint16_t port_ = 0;
  bool running_ = false;
};

Device& device() {
  static Device instance;
  return instance;
}

void BM_KVXWedgeGetPreamble(benchmark::State& state) {
  if (!device().running()) return state.SkipWithError("the device did not start");
  char16_t text[256];
  for (auto _ : state) {
    if (KVXWedgeGetPreamble(u"SCANNER1", text) != kvx::status::devapi::kSuccess) {
      state.SkipWithError("no answer");
      break;
    }
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_KVXWedgeGetPreamble)->UseRealTime();

void BM_NetSnmp_GetPreamble(benchmark::State& state) {
  if (!device().running()) return state.SkipWithError("the device did not start");
  // net-snmp's own state and configuration stay in the instance.
  kvx::bench::initNetSnmpClient(kvx::bench::useBenchInstance());
  netsnmp_session* session = kvx::bench::openNetSnmpSession({.port = device().port(), .community = "mnbvcxz"});
  if (!session) return state.SkipWithError("snmp_open failed");
  oid name[] = {1, 3, 6, 1, 4, 1, 79931, 15, 3, 2, 1, 1, 3, 1};
  for (auto _ : state) {
    netsnmp_pdu* request = snmp_pdu_create(SNMP_MSG_GET);
    snmp_add_null_var(request, name, OID_LENGTH(name));
    netsnmp_pdu* response = nullptr;
    const int status = snmp_synch_response(session, request, &response);
    if (status != STAT_SUCCESS || !response || response->errstat != SNMP_ERR_NOERROR) {
      if (response) snmp_free_pdu(response);
      state.SkipWithError("no answer");
      break;
    }
    benchmark::DoNotOptimize(response);
    snmp_free_pdu(response);
  }
  snmp_close(session);
}
BENCHMARK(BM_NetSnmp_GetPreamble)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
