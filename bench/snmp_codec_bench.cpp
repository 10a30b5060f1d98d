// Encoding plus decoding of an SNMP version 1 GetRequest with 1 and with 10
// bindings: the library's BER codec beside net-snmp's library building and
// parsing the same PDU. Each side starts from its own in-memory PDU, writes
// the datagram, and reads it back into a new PDU that it then frees.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "ber/ber_codec.h"
#include "kvx/snmp/message.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

namespace {

// ifInOctets.1 ... ifInOctets.n: the kind of request a poller sends.
std::vector<uint32_t> column(int row) { return {1, 3, 6, 1, 2, 1, 2, 2, 1, 10, static_cast<uint32_t>(row)}; }

std::unique_ptr<kvx_SnmpMsg> ourRequest(int bindings) {
  auto msg = std::make_unique<kvx_SnmpMsg>();
  msg->setContext(new kvx_SnmpCommunityContext(u"public"));
  for (int i = 1; i <= bindings; ++i) {
    std::vector<uint32_t> ids = column(i);
    auto* binding = new kvx_SnmpVarBind(new kvx_SnmpOID(static_cast<int>(ids.size()), ids.data()));
    binding->bindNull();
    msg->addVarBind(binding);
  }
  auto* pdu = static_cast<kvx_SnmpRRPDU*>(msg->getPDU());
  pdu->setType(0xA0);
  pdu->setRRID(0x1234);
  return msg;
}

void BM_Kvx_EncodeDecodeGetRequest(benchmark::State& state) {
  auto request = ourRequest(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    int length = 0;
    unsigned char* datagram = kvx::snmp::ber::encodeMessage(*request, &length);
    kvx_SnmpMsg* decoded = kvx::snmp::ber::decodeMessage(datagram, length);
    benchmark::DoNotOptimize(decoded);
    delete decoded;
    delete[] datagram;
  }
}

// The two halves on their own, to see where the time goes.
void BM_Kvx_EncodeGetRequest(benchmark::State& state) {
  auto request = ourRequest(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    int length = 0;
    unsigned char* datagram = kvx::snmp::ber::encodeMessage(*request, &length);
    benchmark::DoNotOptimize(datagram);
    delete[] datagram;
  }
}

void BM_Kvx_DecodeGetRequest(benchmark::State& state) {
  auto request = ourRequest(static_cast<int>(state.range(0)));
  int length = 0;
  std::unique_ptr<unsigned char[]> datagram(kvx::snmp::ber::encodeMessage(*request, &length));
  for (auto _ : state) {
    kvx_SnmpMsg* decoded = kvx::snmp::ber::decodeMessage(datagram.get(), length);
    benchmark::DoNotOptimize(decoded);
    delete decoded;
  }
}

void BM_NetSnmp_BuildParseGetRequest(benchmark::State& state) {
  netsnmp_session session;
  snmp_sess_init(&session);
  session.version = SNMP_VERSION_1;
  static u_char community[] = "public";
  session.community = community;
  session.community_len = 6;
  netsnmp_pdu* request = snmp_pdu_create(SNMP_MSG_GET);
  request->version = SNMP_VERSION_1;
  request->reqid = 0x1234;
  for (int i = 1; i <= state.range(0); ++i) {
    std::vector<uint32_t> ids = column(i);
    std::vector<oid> name(ids.begin(), ids.end());
    snmp_add_null_var(request, name.data(), name.size());
  }
  // One buffer for all iterations: net-snmp's send path allocates one per
  // request, so this only favours net-snmp.
  size_t capacity = 2048;
  auto* buffer = static_cast<u_char*>(malloc(capacity));
  for (auto _ : state) {
    size_t used = 0;
    if (snmp_build(&buffer, &capacity, &used, &session, request) != 0) {
      state.SkipWithError("snmp_build failed");
      break;
    }
    u_char* datagram = buffer + capacity - used;
    auto* decoded = static_cast<netsnmp_pdu*>(calloc(1, sizeof(netsnmp_pdu)));
    if (snmp_parse(nullptr, &session, decoded, datagram, used) != 0) state.SkipWithError("snmp_parse failed");
    benchmark::DoNotOptimize(decoded);
    snmp_free_pdu(decoded);
  }
  free(buffer);
  snmp_free_pdu(request);
}

BENCHMARK(BM_Kvx_EncodeDecodeGetRequest)->Arg(1)->Arg(10);
BENCHMARK(BM_NetSnmp_BuildParseGetRequest)->Arg(1)->Arg(10);
BENCHMARK(BM_Kvx_EncodeGetRequest)->Arg(1)->Arg(10);
BENCHMARK(BM_Kvx_DecodeGetRequest)->Arg(1)->Arg(10);

}  // namespace

BENCHMARK_MAIN();
