// Round trip of a GetRequest for sysDescr to a local snmpd: kvx_SnmpTarget
// (build, encode, send, wait, decode) beside net-snmp's synchronous library
// call snmp_synch_response on the same agent in the same run. Both wall-clock
// times, since the work is mostly the agent's and the kernel's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "kvx/platform/udp_socket.h"
#include "kvx/snmp/message.h"
#include "kvx/snmp/target.h"
#include "netsnmp_client.h"
#include "private_snmpd.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

namespace {

kvx::test::PrivateSnmpd& agent() {
  static kvx::test::PrivateSnmpd instance;
  return instance;
}

void BM_Ours_GetSysDescr(benchmark::State& state) {
  if (!agent().running()) return state.SkipWithError(agent().failure().c_str());
  kvx_SnmpTarget target(kvx_String(u"127.0.0.1"), agent().port());
  int socket = -1;
  if (kvx::platform::udpOpen(&socket) != 0) return state.SkipWithError("cannot open a UDP socket");
  for (auto _ : state) {
    kvx_SnmpMsg request;
    request.setContext(new kvx_SnmpCommunityContext(u"public"));
    auto* binding = new kvx_SnmpVarBind(new kvx_SnmpOID(u"1.3.6.1.2.1.1.1.0"));
    binding->bindNull();
    request.addVarBind(binding);
    request.getPDU()->setType(kvx::snmp::kPduGetRequest);
    kvx_SnmpMsg* response = target.sendAndWait(request, static_cast<unsigned int>(socket));
    if (!response || target.getErrorStatus() != 0) {
      state.SkipWithError("no answer");
      break;
    }
    benchmark::DoNotOptimize(response);
  }
  kvx::platform::udpClose(socket);
}
BENCHMARK(BM_Ours_GetSysDescr)->UseRealTime();

void BM_NetSnmp_GetSysDescr(benchmark::State& state) {
  if (!agent().running()) return state.SkipWithError(agent().failure().c_str());
  // net-snmp's own state and configuration go to the agent's private folder,
  // never to the machine's.
  kvx::bench::initNetSnmpClient(agent().folder());
  netsnmp_session* session = kvx::bench::openNetSnmpSession({.port = agent().port()});
  if (!session) return state.SkipWithError("snmp_open failed");
  oid name[] = {1, 3, 6, 1, 2, 1, 1, 1, 0};
  for (auto _ : state) {
    netsnmp_pdu* request = snmp_pdu_create(SNMP_MSG_GET);
    snmp_add_null_var(request, name, OID_LENGTH(name));
    netsnmp_pdu* response = nullptr;
    int status = snmp_synch_response(session, request, &response);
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
BENCHMARK(BM_NetSnmp_GetSysDescr)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
