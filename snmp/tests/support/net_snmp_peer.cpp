/*
 * Translates between the neutral PeerPdu and net-snmp's own PDU structure, and lets net-snmp do
 * the encoding and decoding. netSnmpBuild() fills a PDU, adds the variables through addVariable()
 * and copies out the encoded bytes; netSnmpParse() goes the other way, with readVariable() for
 * each variable. Both free the net-snmp PDU before they return, so their results hold copies. The
 * session structures just carry the version and community; no connection is opened.
 */
#include "net_snmp_peer.h"

#include <cstring>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

namespace kvx::test {

namespace {

// net-snmp's oid type can be wider than 32 bits, so sub-identifiers are converted one by one and
// not copied as raw memory.
std::vector<oid> toOids(const std::vector<uint32_t>& ids) { return std::vector<oid>(ids.begin(), ids.end()); }
std::vector<uint32_t> fromOids(const oid* ids, size_t count) { return std::vector<uint32_t>(ids, ids + count); }

// snmp_pdu_add_variable copies name and value, so the locals here may end with the call.
void addVariable(netsnmp_pdu* pdu, const PeerVar& var) {
  std::vector<oid> name = toOids(var.name);
  switch (var.type) {
    case ASN_INTEGER: {
      long value = static_cast<long>(var.number);
      snmp_pdu_add_variable(pdu, name.data(), name.size(), ASN_INTEGER, &value, sizeof value);
      break;
    }
    case ASN_COUNTER:
    case ASN_GAUGE:
    case ASN_TIMETICKS: {
      // Passing through uint32_t first keeps the value within 32 bits: -1 becomes 4294967295, even
      // where u_long has 64.
      u_long value = static_cast<u_long>(static_cast<uint32_t>(var.number));
      snmp_pdu_add_variable(pdu, name.data(), name.size(), var.type, &value, sizeof value);
      break;
    }
    case ASN_OCTET_STR:
    case ASN_IPADDRESS:
      snmp_pdu_add_variable(pdu, name.data(), name.size(), var.type, var.bytes.data(), var.bytes.size());
      break;
    case ASN_OBJECT_ID: {
      std::vector<oid> value = toOids(var.objectId);
      // The name length counts sub-identifiers but the value length counts bytes: three
      // sub-identifiers of 8 bytes each give 24.
      snmp_pdu_add_variable(pdu, name.data(), name.size(), ASN_OBJECT_ID, value.data(), value.size() * sizeof(oid));
      break;
    }
    // Types not listed above go out as NULL, whatever var.type says.
    default:
      snmp_pdu_add_variable(pdu, name.data(), name.size(), ASN_NULL, nullptr, 0);
      break;
  }
}

PeerVar readVariable(const netsnmp_variable_list* v) {
  PeerVar var;
  var.name = fromOids(v->name, v->name_length);
  var.type = v->type;
  switch (v->type) {
    case ASN_INTEGER:
      var.number = static_cast<int32_t>(*v->val.integer);
      break;
    case ASN_COUNTER:
    case ASN_GAUGE:
    case ASN_TIMETICKS:
      // The unsigned cast keeps large values positive: 4294967295 stays that number in the 64-bit
      // field.
      var.number = static_cast<uint32_t>(*v->val.integer);
      break;
    case ASN_OCTET_STR:
    case ASN_IPADDRESS:
      var.bytes.assign(v->val.string, v->val.string + v->val_len);
      break;
    case ASN_OBJECT_ID:
      var.objectId = fromOids(v->val.objid, v->val_len / sizeof(oid));
      break;
  }
  return var;
}

}  // namespace

std::vector<uint8_t> netSnmpBuild(const PeerPdu& description) {
  netsnmp_session session;
  snmp_sess_init(&session);
  session.version = SNMP_VERSION_1;
  std::string community = description.community;
  session.community = reinterpret_cast<u_char*>(community.data());
  session.community_len = community.size();

  int command = description.command == 0xA4 ? SNMP_MSG_TRAP : description.command;
  netsnmp_pdu* pdu = snmp_pdu_create(command);
  pdu->version = SNMP_VERSION_1;
  pdu->reqid = description.requestId;
  pdu->errstat = description.errorStatus;
  pdu->errindex = description.errorIndex;
  // A response takes its community from the PDU, not from the session.
  pdu->community = static_cast<u_char*>(netsnmp_memdup(community.data(), community.size() + 1));
  pdu->community_len = community.size();
  if (command == SNMP_MSG_TRAP) {
    std::vector<oid> enterprise = toOids(description.enterprise);
    pdu->enterprise = static_cast<oid*>(netsnmp_memdup(enterprise.data(), enterprise.size() * sizeof(oid)));
    pdu->enterprise_length = enterprise.size();
    std::memcpy(pdu->agent_addr, description.agentAddress.data(), 4);
    pdu->trap_type = description.genericTrap;
    pdu->specific_type = description.specificTrap;
    pdu->time = description.timeStamp;
  }
  for (const PeerVar& var : description.vars) addVariable(pdu, var);

  size_t capacity = 4096, used = 0;
  // Comes from malloc because snmp_build may reallocate it; buffer and capacity then describe the
  // new block, which is the one freed below.
  auto* buffer = static_cast<u_char*>(malloc(capacity));
  std::vector<uint8_t> datagram;
  if (snmp_build(&buffer, &capacity, &used, &session, pdu) == 0) {
    // Built backwards: the datagram ends at the end of the buffer.
    const u_char* start = buffer + capacity - used;
    // With a capacity of 4096 and 40 bytes used, this copies offsets 4056 to 4095.
    datagram.assign(start, start + used);
  }
  free(buffer);
  snmp_free_pdu(pdu);
  return datagram;
}

std::optional<PeerPdu> netSnmpParse(const std::vector<uint8_t>& datagram) {
  netsnmp_session session;
  snmp_sess_init(&session);
  session.version = SNMP_VERSION_1;
  // Zeroed so that snmp_free_pdu finds null pointers for whatever a failed parse did not fill in.
  netsnmp_pdu* pdu = static_cast<netsnmp_pdu*>(calloc(1, sizeof(netsnmp_pdu)));
  std::vector<uint8_t> copy = datagram;
  std::optional<PeerPdu> result;
  if (snmp_parse(nullptr, &session, pdu, copy.data(), copy.size()) == 0) {
    PeerPdu parsed;
    parsed.command = pdu->command == SNMP_MSG_TRAP ? 0xA4 : static_cast<unsigned char>(pdu->command);
    parsed.requestId = static_cast<int32_t>(pdu->reqid);
    parsed.errorStatus = static_cast<int32_t>(pdu->errstat);
    parsed.errorIndex = static_cast<int32_t>(pdu->errindex);
    parsed.community.assign(reinterpret_cast<char*>(pdu->community), pdu->community_len);
    if (pdu->command == SNMP_MSG_TRAP) {
      parsed.enterprise = fromOids(pdu->enterprise, pdu->enterprise_length);
      std::memcpy(parsed.agentAddress.data(), pdu->agent_addr, 4);
      parsed.genericTrap = static_cast<int32_t>(pdu->trap_type);
      parsed.specificTrap = static_cast<int32_t>(pdu->specific_type);
      parsed.timeStamp = static_cast<uint32_t>(pdu->time);
    }
    for (netsnmp_variable_list* v = pdu->variables; v; v = v->next_variable) parsed.vars.push_back(readVariable(v));
    result = parsed;
  }
  snmp_free_pdu(pdu);
  return result;
}

}  // namespace kvx::test
