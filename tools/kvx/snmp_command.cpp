// kvx snmp: get, getnext, walk and set against an SNMP version 1 agent
// through the library's target, printing bindings as net-snmp's tools do
// with numeric OIDs (snmp_text.h). An OID the wire cannot carry is refused
// before anything is sent, and a reply that does not answer the request is
// refused rather than printed.
//
// Exit codes: 3 when the agent reports an error status (after printing what
// could be had: get and getnext ask again without the failed object, as
// net-snmp's tools do; a set is all or nothing, so nothing is printed),
// 4 when it does not answer in time.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

#include "commands.h"
#include "kvx/platform/status_exception.h"
#include "kvx/platform/text.h"
#include "kvx/platform/udp_socket.h"
#include "kvx/snmp/message.h"
#include "kvx/snmp/target.h"
#include "number_argument.h"
#include "snmp_text.h"

namespace kvx::tools {

namespace {

struct SnmpOptions {
  std::vector<std::string> words;  // HOST [COMMUNITY] and what follows
  std::string community;           // -c, instead of the COMMUNITY word
  int retries = 1;
  int timeoutMs = 1000;
  std::string timeoutSeconds;  // -t, as net-snmp takes it
  std::string version = "1";
  bool count = false;
  std::string walkOptions;  // -C letters
};

// The request's objects: for set, OID TYPE VALUE each.
struct Binding {
  std::vector<uint32_t> oid;
  std::string type, value;
};

// What the command line says, once read.
struct Request {
  std::string host;
  uint32_t port = 0;
  std::string community;
  std::vector<Binding> bindings;
  int retries = 1;
  int timeoutMs = 1000;
};

std::string agentName(const Request& request) { return request.host + ":" + std::to_string(request.port); }

// HOST or HOST:PORT; the port defaults to the standard agent port.
std::pair<std::string, uint32_t> splitHost(const std::string& text) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos) return {text, kvx_SnmpTarget::kDefaultAgentPort};
  try {
    return {text.substr(0, colon), static_cast<uint32_t>(numberArgument(std::string_view(text).substr(colon + 1), 1, 65535, "port"))};
  } catch (const UsageError& e) {
    throw UsageError("bad port in \"" + text + "\" (" + e.what() + ")");
  }
}

// HOST, COMMUNITY unless -c gave it, then the objects.
Request readRequest(const SnmpOptions& options, bool triples) {
  if (options.retries < 0) throw UsageError("--retries must be 0 or more");
  Request request;
  request.retries = options.retries;
  request.timeoutMs = options.timeoutMs;
  if (!options.timeoutSeconds.empty()) {
    char* end = nullptr;
    const double seconds = std::strtod(options.timeoutSeconds.c_str(), &end);
    if (*end != '\0' || !(seconds > 0) || seconds > 86400)
      throw UsageError("-t takes seconds, more than 0: '" + options.timeoutSeconds + "'");
    request.timeoutMs = std::max(1, static_cast<int>(std::lround(seconds * 1000)));
  }
  if (request.timeoutMs < 1) throw UsageError("--timeout must be at least 1 ms");

  std::vector<std::string> words = options.words;
  if (words.empty()) throw UsageError("HOST is required");
  std::tie(request.host, request.port) = splitHost(words.front());
  words.erase(words.begin());
  if (!options.community.empty()) {
    request.community = options.community;
  } else {
    if (words.empty()) throw UsageError("COMMUNITY is required (or -c COMMUNITY)");
    request.community = words.front();
    words.erase(words.begin());
  }
  if (words.empty()) throw UsageError(triples ? "OID TYPE VALUE is required" : "OID is required");
  for (size_t i = 0; i < words.size();) {
    Binding binding{parseOid(words[i]), {}, {}};
    if (triples) {
      if (i + 1 >= words.size()) throw UsageError("a TYPE is needed after " + words[i]);
      binding.type = words[i + 1];
      if (binding.type == "n") {
        i += 2;  // a null carries no value
      } else {
        if (i + 2 >= words.size())
          throw UsageError("a VALUE is needed after " + words[i] + " " + binding.type + " (only type n has none)");
        binding.value = words[i + 2];
        i += 3;
      }
    } else {
      ++i;
    }
    request.bindings.push_back(std::move(binding));
  }
  return request;
}

class UdpSocket {
public:
  UdpSocket() {
    if (uint32_t error = kvx::platform::udpOpen(&handle_))
      throw CommandError(std::string("snmp: cannot open a UDP socket: ") + std::strerror(static_cast<int>(error)));
  }
  ~UdpSocket() { kvx::platform::udpClose(handle_); }
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;
  unsigned int handle() const { return static_cast<unsigned int>(handle_); }

private:
  int handle_ = -1;
};

std::string notAnAnswer(const std::string& agent) {
  return "snmp: the reply from " + agent + " does not answer the request: ";
}

// The target takes any PDU with the request's id as the reply. What an agent
// owes us is a GetResponse, and when it reports no error, one binding per
// binding asked for, in the same order and, for get and set, on the same
// objects. Anything else would be printed as an answer it is not, so it is
// refused.
const kvx_SnmpRRPDU& checkReplyType(const kvx_SnmpPDU& reply, const std::string& agent) {
  auto* response = dynamic_cast<const kvx_SnmpRRPDU*>(&reply);
  if (reply.getType() != kvx::snmp::kPduGetResponse || !response) {
    char type[8];
    std::snprintf(type, sizeof type, "0x%02X", reply.getType());
    throw CommandError(notAnAnswer(agent) + "it is PDU type " + type + ", not a GetResponse (0xA2)");
  }
  return *response;
}

void checkReplyBindings(unsigned char pduType, const kvx_SnmpPDU& request, const kvx_SnmpPDU& reply,
                        const std::string& agent) {
  const int asked = request.getVarBindCount();
  const int answered = reply.getVarBindCount();
  if (answered != asked)
    throw CommandError(notAnAnswer(agent) + std::to_string(answered) + (answered == 1 ? " binding" : " bindings") +
                       " for the " + std::to_string(asked) + " asked for");
  if (pduType == kvx::snmp::kPduGetNextRequest) return;  // each names the object after the one asked for
  for (int i = 1; i <= asked; ++i) {
    const kvx_SnmpOID* expected = request.getVarBind(i)->getOID();
    const kvx_SnmpOID* got = reply.getVarBind(i)->getOID();
    if (!got || *got != *expected)
      throw CommandError(notAnAnswer(agent) + "binding " + std::to_string(i) + " is " +
                         (got ? dottedOid(*got) : "without an OID") + ", not " + dottedOid(*expected));
  }
}

// The error statuses of SNMP version 1 (RFC 1157), named as net-snmp names
// them.
std::string errorStatusText(int status) {
  static const char* const names[][2] = {{"noError", "no error"},
                                         {"tooBig", "the answer would not fit in one message"},
                                         {"noSuchName", "there is no such variable name in this MIB"},
                                         {"badValue", "the value given has the wrong type or length"},
                                         {"readOnly", "the variable cannot be written"},
                                         {"genErr", "a general failure of the agent"}};
  if (status < 0 || status > 5) return "error status " + std::to_string(status) + " (not one of SNMPv1's)";
  return std::string(names[status][0]) + " (" + std::to_string(status) + "): " + names[status][1];
}

// One exchange with the agent. The reply stays the session's until the next.
class Session {
public:
  explicit Session(const Request& request) : request_(request) {
    try {
      target_ = std::make_unique<kvx_SnmpTarget>(kvx_String(kvx::platform::utf8ToUtf16(request.host).c_str()),
                                                 request.port);
    } catch (const kvx::StatusException&) {
      throw CommandError("snmp: unknown host \"" + request.host + "\"");
    }
    target_->setRetryCount(request.retries);
    target_->setInitialTimeout(request.timeoutMs);
  }

  struct Reply {
    const kvx_SnmpRRPDU* pdu;
    int status;  // the error status
    int index;   // the error index, counting the request's bindings from 1
  };

  // Sends one PDU of `pduType` with `bindings` (values bound for a set).
  Reply exchange(unsigned char pduType, const std::vector<Binding>& bindings) {
    request_message_ = std::make_unique<kvx_SnmpMsg>();
    kvx_SnmpMsg& message = *request_message_;
    message.setContext(new kvx_SnmpCommunityContext(reinterpret_cast<const unsigned char*>(request_.community.data()),
                                                    static_cast<int>(request_.community.size())));
    for (const Binding& b : bindings) {
      auto* binding = new kvx_SnmpVarBind(new kvx_SnmpOID(static_cast<int>(b.oid.size()), b.oid.data()));
      message.addVarBind(binding);
      if (pduType == kvx::snmp::kPduSetRequest) bindValue(*binding, b.type, b.value);
      else binding->bindNull();
    }
    message.getPDU()->setType(pduType);

    kvx_SnmpMsg* response = nullptr;
    try {
      response = target_->sendAndWait(message, socket_.handle());
    } catch (const kvx::StatusException&) {
      throw CommandError("snmp: the socket failed while talking to " + agentName(request_));
    }
    const int status = target_->getErrorStatus();
    if (!response) {
      if (status == kvx_SnmpTarget::ERR_SEND) throw CommandError("snmp: cannot send to " + agentName(request_));
      throw CommandError("snmp: Timeout: No Response from " + agentName(request_) + ".", ExitCode::TimedOut);
    }
    const kvx_SnmpRRPDU& pdu = checkReplyType(*response->getPDU(), agentName(request_));
    if (status == 0) checkReplyBindings(pduType, *message.getPDU(), pdu, agentName(request_));
    return Reply{&pdu, status, static_cast<int>(pdu.getErrIdx())};
  }

  // The message for an error status of the agent, naming the failed object.
  std::string errorMessage(const Reply& reply, const std::vector<Binding>& bindings) const {
    std::string message = "snmp: " + agentName(request_) + " reported " + errorStatusText(reply.status);
    if (reply.index >= 1 && reply.index <= static_cast<int>(bindings.size())) {
      const std::vector<uint32_t>& oid = bindings[static_cast<size_t>(reply.index - 1)].oid;
      message += "; failed object " + std::to_string(reply.index) + ": " +
                 dottedOid(kvx_SnmpOID(static_cast<int>(oid.size()), oid.data()));
    }
    return message;
  }

private:
  const Request& request_;
  std::unique_ptr<kvx_SnmpTarget> target_;
  std::unique_ptr<kvx_SnmpMsg> request_message_;
  UdpSocket socket_;
};

void printBindings(const kvx_SnmpRRPDU& pdu) {
  for (int i = 1; i <= pdu.getVarBindCount(); ++i) std::cout << bindingText(*pdu.getVarBind(i)) << "\n";
  std::cout << std::flush;
}

// get and getnext: an object the agent fails on is reported and left out,
// and the others asked for again, so what the agent has is printed.
void getOrNext(unsigned char pduType, const Request& request) {
  Session session(request);
  std::vector<Binding> bindings = request.bindings;
  std::vector<std::string> failures;
  while (!bindings.empty()) {
    const Session::Reply reply = session.exchange(pduType, bindings);
    if (reply.status == 0) {
      printBindings(*reply.pdu);
      break;
    }
    failures.push_back(session.errorMessage(reply, bindings));
    if (reply.index < 1 || reply.index > static_cast<int>(bindings.size())) break;  // nothing to leave out
    bindings.erase(bindings.begin() + (reply.index - 1));
  }
  if (failures.empty()) return;
  for (size_t i = 0; i + 1 < failures.size(); ++i) std::cerr << "kvx: " << failures[i] << "\n";
  throw CommandError(failures.back(), ExitCode::RemoteError);
}

void set(const Request& request) {
  Session session(request);
  const Session::Reply reply = session.exchange(kvx::snmp::kPduSetRequest, request.bindings);
  if (reply.status != 0) throw CommandError(session.errorMessage(reply, request.bindings), ExitCode::RemoteError);
  printBindings(*reply.pdu);
}

// getnext from the root until the agent answers with an object outside the
// subtree or reports the end of its MIB (noSuchName in version 1, printed as
// "End of MIB" the way snmpwalk does). A subtree
// without objects is asked for the root itself, as snmpwalk does, so walking
// a scalar prints it.
void walk(const Request& request, bool count) {
  Session session(request);
  const std::vector<uint32_t>& root = request.bindings.front().oid;
  std::vector<Binding> next{Binding{root, {}, {}}};
  size_t found = 0;
  for (;;) {
    const Session::Reply reply = session.exchange(kvx::snmp::kPduGetNextRequest, next);
    if (reply.status == 2) {  // noSuchName: past the agent's last object
      std::cout << "End of MIB\n";
      break;
    }
    if (reply.status != 0) throw CommandError(session.errorMessage(reply, next), ExitCode::RemoteError);
    const kvx_SnmpVarBind& binding = *reply.pdu->getVarBind(1);
    const kvx_SnmpOID& oid = *binding.getOID();
    if (!isUnder(oid, root)) break;
    const kvx_SnmpOID previous(static_cast<int>(next.front().oid.size()), next.front().oid.data());
    if (!(previous < oid))
      throw CommandError("snmp: " + agentName(request) + " answered " + dottedOid(oid) + " after " +
                         dottedOid(previous) + ": the OIDs do not increase, so the walk stops");
    std::cout << bindingText(binding) << "\n" << std::flush;
    ++found;
    next.front().oid.assign(oid.subIDs(), oid.subIDs() + oid.countSubIDs());
  }
  if (found == 0) {
    const Session::Reply reply = session.exchange(kvx::snmp::kPduGetRequest, {Binding{root, {}, {}}});
    if (reply.status == 0) {
      printBindings(*reply.pdu);
      found = 1;
    }
  }
  if (count) std::cout << "Variables found: " << found << "\n";
}

void addCommonOptions(CLI::App& command, SnmpOptions& options) {
  command.add_option("-c,--community", options.community, "community name, instead of the COMMUNITY argument");
  command.add_option("-r,--retries", options.retries, "repeats after the first attempt (default 1)");
  command.add_option("--timeout", options.timeoutMs, "wait for the first attempt in ms, doubled per retry (default 1000)");
  command.add_option("-t", options.timeoutSeconds, "the same in seconds, as net-snmp's tools take it")->type_name("SECONDS");
  command.add_option("-v", options.version, "SNMP version: only 1")->check(CLI::IsMember({"1"}));
}

}  // namespace

void addSnmpCommand(CLI::App& app) {
  auto options = std::make_shared<SnmpOptions>();
  CLI::App* snmp = app.add_subcommand("snmp", "SNMP version 1 requests to an agent");
  snmp->require_subcommand(1);
  snmp->footer("HOST is a name or address, optionally :PORT (default 161). COMMUNITY may be given as -c COMMUNITY "
               "instead. OIDs are numeric.\nExit codes: 3 the agent reported an error status, 4 no answer in time.");

  CLI::App* get = snmp->add_subcommand("get", "get the values of objects");
  addCommonOptions(*get, *options);
  get->add_option("HOST COMMUNITY OID", options->words, "the agent, the community and the objects")->required();
  get->callback([options] { getOrNext(kvx::snmp::kPduGetRequest, readRequest(*options, false)); });

  CLI::App* next = snmp->add_subcommand("getnext", "get the objects that follow");
  addCommonOptions(*next, *options);
  next->add_option("HOST COMMUNITY OID", options->words, "the agent, the community and the objects")->required();
  next->callback([options] { getOrNext(kvx::snmp::kPduGetNextRequest, readRequest(*options, false)); });

  CLI::App* walkCommand = snmp->add_subcommand("walk", "every object of a subtree, by getnext, as snmpwalk prints it");
  addCommonOptions(*walkCommand, *options);
  walkCommand->add_option("HOST COMMUNITY OID", options->words, "the agent, the community and the subtree's root")
      ->required();
  walkCommand->add_flag("--count", options->count, "end with \"Variables found: N\"");
  walkCommand->add_option("-C", options->walkOptions, "snmpwalk's -Cp: the same as --count")
      ->check(CLI::IsMember({"p"}))
      ->type_name("p");
  walkCommand->callback([options] {
    Request request = readRequest(*options, false);
    if (request.bindings.size() != 1) throw UsageError("walk takes one OID, the root of the subtree");
    walk(request, options->count || options->walkOptions == "p");
  });

  CLI::App* setCommand = snmp->add_subcommand("set", "set objects, all or none");
  addCommonOptions(*setCommand, *options);
  setCommand
      ->add_option("HOST COMMUNITY OID TYPE VALUE", options->words,
                   "the agent, the community and one or more objects: OID, type (" + std::string(kSetTypeLetters) +
                       ") and value (none for n)")
      ->required();
  setCommand->callback([options] { set(readRequest(*options, true)); });
}

}  // namespace kvx::tools
