// bench-netsnmp-subagent: the peer of the sample sub-agent, written the way
// net-snmp's own agent library is meant to be used: an AgentX sub-agent
// (client mode) connecting to the master's socket directly, with
//   SUBTREE.2.0       an INTEGER scalar (netsnmp_register_int_instance, 42)
//   SUBTREE.3.1.C.R   a table of ROWS rows, columns 1 (INTEGER R),
//                     2 (OCTET STRING "row R"), 3 (Counter32 R * 100), served
//                     by one handler that computes each cell and its
//                     successor directly (no per-request row search)
// the same objects as the sample's. Prints "ready" once it has run its
// first loop, then serves until SIGTERM.
//   bench-netsnmp-subagent SOCKET SUBTREE ROWS
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include "netsnmp_client.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t stopping = 0;
void stop(int) { stopping = 1; }

int integerValue = 42;
std::vector<oid> tableEntry;  // SUBTREE.3.1
unsigned long rowCount = 0;

// Fills `variable` with cell (column, row) of the table.
void setCell(netsnmp_variable_list* variable, unsigned long column, unsigned long row) {
  std::vector<oid> name = tableEntry;
  name.push_back(column);
  name.push_back(row);
  snmp_set_var_objid(variable, name.data(), name.size());
  if (column == 1) {
    long value = static_cast<long>(row);
    snmp_set_var_typed_value(variable, ASN_INTEGER, &value, sizeof value);
  } else if (column == 2) {
    const std::string text = "row " + std::to_string(row);
    snmp_set_var_typed_value(variable, ASN_OCTET_STR, text.data(), text.size());
  } else {
    u_long value = row * 100;
    snmp_set_var_typed_value(variable, ASN_COUNTER, &value, sizeof value);
  }
}

int tableHandler(netsnmp_mib_handler*, netsnmp_handler_registration*, netsnmp_agent_request_info* info,
                 netsnmp_request_info* requests) {
  const size_t base = tableEntry.size();
  for (netsnmp_request_info* request = requests; request; request = request->next) {
    netsnmp_variable_list* variable = request->requestvb;
    const oid* name = variable->name;
    const size_t length = variable->name_length;
    if (info->mode == MODE_GET) {
      if (length == base + 2 && name[base] >= 1 && name[base] <= 3 && name[base + 1] >= 1 &&
          name[base + 1] <= rowCount)
        setCell(variable, name[base], name[base + 1]);
      else
        netsnmp_set_request_error(info, request, SNMP_NOSUCHINSTANCE);
    } else if (info->mode == MODE_GETNEXT) {
      // The first cell after `name`: column and row below the entry, if any.
      unsigned long column = 1, row = 1;
      if (length > base && netsnmp_oid_is_subtree(tableEntry.data(), base, name, length) == 0) {
        column = name[base];
        if (column == 0) {
          column = 1;
        } else if (length == base + 1) {
          row = 1;
        } else {
          row = name[base + 1] + 1;
        }
        if (row > rowCount) {
          ++column;
          row = 1;
        }
      }
      if (column > 3) continue;  // past the table: the master asks the next registration
      setCell(variable, column, row);
    } else {
      netsnmp_set_request_error(info, request, SNMP_ERR_NOTWRITABLE);
    }
  }
  return SNMP_ERR_NOERROR;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench-netsnmp-subagent SOCKET SUBTREE ROWS\n");
    return 2;
  }
  const std::vector<oid> subtree = kvx::bench::parseOid(argv[2]);
  rowCount = std::strtoul(argv[3], nullptr, 10);

  netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 1);
  netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_X_SOCKET, argv[1]);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
  snmp_disable_log();
  SOCK_STARTUP;
  init_agent("bench-netsnmp-subagent");
  // Once the agent's connection is gone the library tries again every ping
  // interval (15 s unless set, and set here after init_agent, which sets
  // that default); one second is the shortest it takes.
  netsnmp_ds_set_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_AGENTX_PING_INTERVAL, 1);

  std::vector<oid> scalar = subtree;
  scalar.push_back(2);
  scalar.push_back(0);
  netsnmp_register_int_instance("benchInteger", scalar.data(), scalar.size(), &integerValue, nullptr);
  tableEntry = subtree;
  tableEntry.push_back(3);
  tableEntry.push_back(1);
  netsnmp_register_handler(netsnmp_create_handler_registration("benchTable", tableHandler, tableEntry.data(),
                                                                tableEntry.size(), HANDLER_CAN_RONLY));

  init_snmp("bench-netsnmp-subagent");
  std::signal(SIGTERM, stop);
  std::signal(SIGINT, stop);
  agent_check_and_process(0);
  std::printf("ready\n");
  std::fflush(stdout);
  while (!stopping) agent_check_and_process(1);
  snmp_shutdown("bench-netsnmp-subagent");
  SOCK_CLEANUP;
  return 0;
}
