// kvx snmp: get, getnext and set against an SNMP version 1 agent through the
// library's target, printing bindings the way net-snmp's tools do with
// numeric OIDs (".1.3.6.1.2.1.1.1.0 = STRING: text"). An OID the wire cannot
// carry is refused before anything is sent, and a reply that does not answer
// the request is refused rather than printed.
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

namespace kvx::tools {

namespace {

struct SnmpOptions {
  std::string host;
  std::string community;
  std::vector<std::string> oids;
  std::string setOid;
  std::string type;
  std::string value;
  int retries = 1;
  int timeoutMs = 1000;
};

// An OID arc, in the message of the whole OID when it is not one.
uint32_t oidArc(std::string_view arc, const std::string& oid) {
  try {
    return numberArgument<uint32_t>(arc, "OID arc");
  } catch (const CommandError& e) {
    throw CommandError("bad OID \"" + oid + "\": use numbers and dots (" + e.what() + ")");
  }
}

std::vector<uint32_t> parseOid(const std::string& text) {
  std::string_view rest(text);
  if (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
  std::vector<uint32_t> ids;
  while (true) {
    size_t dot = rest.find('.');
    ids.push_back(oidArc(rest.substr(0, dot), text));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  if (ids.size() < 2) throw CommandError("bad OID \"" + text + "\": it needs at least two numbers");
  // The first two arcs travel as one number, first * 40 + second, which
  // only reads back for these.
  if (ids[0] > 2) throw CommandError("bad OID \"" + text + "\": the first number must be 0, 1 or 2");
  if (ids[0] < 2 && ids[1] >= 40)
    throw CommandError("bad OID \"" + text + "\": after " + std::to_string(ids[0]) +
                       " the second number must be below 40");
  return ids;
}

std::string dottedOid(const kvx_SnmpOID& oid) {
  std::string text;
  for (int i = 0; i < oid.countSubIDs(); ++i) text += "." + std::to_string(oid.subIDs()[i]);
  return text;
}

// The target takes any PDU with the request's id as the reply. What an agent
// owes us is a GetResponse, and when it reports no error, one binding per
// binding asked for, in the same order and, for get and set, on the same
// objects. Anything else would be printed as an answer it is not, so it is
// refused.
std::string notAnAnswer(const std::string& agent) {
  return "the reply from " + agent + " does not answer the request: ";
}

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

std::string ticksText(uint32_t ticks) {
  uint32_t centis = ticks % 100, seconds = ticks / 100;
  uint32_t days = seconds / 86400, hours = seconds / 3600 % 24, minutes = seconds / 60 % 60;
  char clock[32];
  std::snprintf(clock, sizeof clock, "%u:%02u:%02u.%02u", hours, minutes, seconds % 60, centis);
  std::string text = "(" + std::to_string(ticks) + ") ";
  if (days == 1) text += "1 day, ";
  if (days > 1) text += std::to_string(days) + " days, ";
  return text + clock;
}

std::string octetsText(const kvx_SnmpOctStr& octets) {
  const unsigned char* bytes = octets.data();
  unsigned length = octets.getLength();
  bool printable = true;
  for (unsigned i = 0; i < length; ++i) {
    unsigned char c = bytes[i];
    if (!((c >= 0x20 && c < 0x7F) || c == '\t' || c == '\r' || c == '\n' || (c == 0 && i + 1 == length))) printable = false;
  }
  if (printable) return "STRING: " + std::string(reinterpret_cast<const char*>(bytes), length);
  static const char digits[] = "0123456789ABCDEF";
  std::string text = "Hex-STRING: ";
  for (unsigned i = 0; i < length; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
    text += ' ';
  }
  return text;
}

std::string valueText(const kvx_SnmpVar* value) {
  namespace t = kvx::snmp;
  if (!value) return "NULL";
  switch (value->getType()) {
    case t::kTypeInteger:
      return "INTEGER: " + std::to_string(static_cast<const kvx_SnmpInt32*>(value)->getValue());
    case t::kTypeCounter:
      return "Counter32: " + std::to_string(static_cast<uint32_t>(static_cast<const kvx_SnmpInt32*>(value)->getValue()));
    case t::kTypeGauge:
      return "Gauge32: " + std::to_string(static_cast<uint32_t>(static_cast<const kvx_SnmpInt32*>(value)->getValue()));
    case t::kTypeTimeTicks:
      return "Timeticks: " + ticksText(static_cast<uint32_t>(static_cast<const kvx_SnmpInt32*>(value)->getValue()));
    case t::kTypeOctetString:
      return octetsText(*static_cast<const kvx_SnmpOctStr*>(value));
    case t::kTypeObjectId:
      return "OID: " + dottedOid(*static_cast<const kvx_SnmpOID*>(value));
    case t::kTypeIpAddress: {
      const unsigned char* o = static_cast<const kvx_SnmpIP*>(value)->octets();
      return "IpAddress: " + std::to_string(o[0]) + "." + std::to_string(o[1]) + "." + std::to_string(o[2]) + "." +
             std::to_string(o[3]);
    }
    case t::kTypeNull:
      return "NULL";
  }
  return "Wrong Type: " + std::to_string(value->getType());
}

const char* errorStatusName(int status) {
  static const char* const names[] = {"noError", "tooBig", "noSuchName", "badValue", "readOnly", "genErr"};
  return status >= 0 && status < 6 ? names[status] : "unknown error";
}

std::vector<uint8_t> parseHex(const std::string& text) {
  std::vector<uint8_t> bytes;
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == ':') continue;
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) throw CommandError("bad hex value \"" + text + "\"");
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  if (high >= 0) throw CommandError("bad hex value \"" + text + "\": odd number of digits");
  return bytes;
}

void bindValue(kvx_SnmpVarBind& binding, const std::string& type, const std::string& value) {
  const std::string what = "value for type " + type;
  uint32_t number = 0;
  auto needNumber = [&] { number = numberArgument<uint32_t>(value, what); };
  if (type == "i") {
    binding.bindInt32(numberArgument<int32_t>(value, what));
  } else if (type == "u") {
    needNumber();
    binding.bindGauge(number);
  } else if (type == "t") {
    needNumber();
    binding.bindTimeTicks(number);
  } else if (type == "a") {
    std::string_view rest(value);
    for (int part = 0; part < 4; ++part) {
      size_t dot = rest.find('.');
      if ((dot == std::string_view::npos) != (part == 3)) throw CommandError("bad IP address \"" + value + "\"");
      try {
        (void)numberArgument(rest.substr(0, dot), 0, 255, "address part");
      } catch (const CommandError& e) {
        throw CommandError("bad IP address \"" + value + "\" (" + e.what() + ")");
      }
      if (dot != std::string_view::npos) rest.remove_prefix(dot + 1);
    }
    binding.bindIP(kvx::platform::utf8ToUtf16(value).c_str());
  } else if (type == "o") {
    std::vector<uint32_t> ids = parseOid(value);
    binding.setVar(new kvx_SnmpOID(static_cast<int>(ids.size()), ids.data()));
  } else if (type == "s") {
    binding.bindOctStr(reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
  } else if (type == "x") {
    std::vector<uint8_t> bytes = parseHex(value);
    binding.bindOctStr(bytes.data(), static_cast<int>(bytes.size()));
  } else if (type == "n") {
    binding.bindNull();
  } else {
    throw CommandError("bad type \"" + type + "\": use i, u, t, a, o, s, x or n");
  }
}

// HOST or HOST:PORT; the port defaults to the standard agent port.
std::pair<std::string, uint32_t> splitHost(const std::string& text) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos) return {text, kvx_SnmpTarget::kDefaultAgentPort};
  try {
    return {text.substr(0, colon), static_cast<uint32_t>(numberArgument(std::string_view(text).substr(colon + 1), 1, 65535, "port"))};
  } catch (const CommandError& e) {
    throw CommandError("bad port in \"" + text + "\" (" + e.what() + ")");
  }
}

class UdpSocket {
public:
  UdpSocket() {
    if (uint32_t error = kvx::platform::udpOpen(&handle_))
      throw CommandError("cannot open a UDP socket (socket error " + std::to_string(error) + ")");
  }
  ~UdpSocket() { kvx::platform::udpClose(handle_); }
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;
  unsigned int handle() const { return static_cast<unsigned int>(handle_); }

private:
  int handle_ = -1;
};

void run(unsigned char pduType, const SnmpOptions& options) {
  if (options.retries < 0) throw CommandError("--retries must be 0 or more");
  if (options.timeoutMs < 1) throw CommandError("--timeout must be at least 1 ms");
  auto [host, port] = splitHost(options.host);

  kvx_SnmpMsg request;
  request.setContext(new kvx_SnmpCommunityContext(reinterpret_cast<const unsigned char*>(options.community.data()),
                                                  static_cast<int>(options.community.size())));
  for (const std::string& text : options.oids) {
    std::vector<uint32_t> ids = parseOid(text);
    auto* binding = new kvx_SnmpVarBind(new kvx_SnmpOID(static_cast<int>(ids.size()), ids.data()));
    request.addVarBind(binding);
    if (pduType == kvx::snmp::kPduSetRequest) {
      bindValue(*binding, options.type, options.value);
    } else {
      binding->bindNull();
    }
  }
  request.getPDU()->setType(pduType);

  std::unique_ptr<kvx_SnmpTarget> target;
  try {
    target = std::make_unique<kvx_SnmpTarget>(kvx_String(kvx::platform::utf8ToUtf16(host).c_str()), port);
  } catch (const kvx::StatusException&) {
    throw CommandError("unknown host \"" + host + "\"");
  }
  target->setRetryCount(options.retries);
  target->setInitialTimeout(options.timeoutMs);
  UdpSocket socket;
  kvx_SnmpMsg* response = nullptr;
  try {
    response = target->sendAndWait(request, socket.handle());
  } catch (const kvx::StatusException& failure) {
    throw CommandError("socket failure talking to " + host + ":" + std::to_string(port));
  }
  int status = target->getErrorStatus();
  if (!response) {
    if (status == kvx_SnmpTarget::ERR_SEND) throw CommandError("cannot send to " + host + ":" + std::to_string(port));
    throw CommandError("Timeout: No Response from " + host + ":" + std::to_string(port) + ".");
  }
  const std::string agent = host + ":" + std::to_string(port);
  const kvx_SnmpRRPDU& pdu = checkReplyType(*response->getPDU(), agent);
  if (status != 0) {
    std::string message = "Error in packet\nReason: " + std::string(errorStatusName(status)) + " (" +
                          std::to_string(status) + ")";
    // The index counts the bindings of the request.
    int index = static_cast<int>(pdu.getErrIdx());
    if (index >= 1 && index <= request.getPDU()->getVarBindCount())
      message += "\nFailed object: " + dottedOid(*request.getPDU()->getVarBind(index)->getOID());
    throw CommandError(message);
  }
  checkReplyBindings(pduType, *request.getPDU(), pdu, agent);
  for (int i = 1; i <= pdu.getVarBindCount(); ++i) {
    const kvx_SnmpVarBind* binding = pdu.getVarBind(i);
    std::cout << dottedOid(*binding->getOID()) << " = " << valueText(binding->getVar()) << "\n";
  }
}

void addCommonOptions(CLI::App& command, SnmpOptions& options) {
  command.add_option("HOST", options.host, "agent host name or address, optionally :PORT (default 161)")->required();
  command.add_option("COMMUNITY", options.community, "community name")->required();
  command.add_option("--retries", options.retries, "repeats after the first attempt (default 1)");
  command.add_option("--timeout", options.timeoutMs, "wait for the first attempt in ms, doubled per retry (default 1000)");
}

}  // namespace

void addSnmpCommand(CLI::App& app) {
  auto options = std::make_shared<SnmpOptions>();
  CLI::App* snmp = app.add_subcommand("snmp", "SNMP version 1 requests to an agent");
  snmp->require_subcommand(1);

  CLI::App* get = snmp->add_subcommand("get", "get the values of objects");
  addCommonOptions(*get, *options);
  get->add_option("OID", options->oids, "numeric object identifiers")->required();
  get->callback([options] { run(kvx::snmp::kPduGetRequest, *options); });

  CLI::App* next = snmp->add_subcommand("getnext", "get the objects that follow");
  addCommonOptions(*next, *options);
  next->add_option("OID", options->oids, "numeric object identifiers")->required();
  next->callback([options] { run(kvx::snmp::kPduGetNextRequest, *options); });

  CLI::App* set = snmp->add_subcommand("set", "set one object");
  addCommonOptions(*set, *options);
  set->add_option("OID", options->setOid, "numeric object identifier")->required();
  set->add_option("TYPE", options->type, "i, u, t, a, o, s, x or n")->required();
  set->add_option("VALUE", options->value, "the value (ignored for n)");
  set->callback([options] {
    if (options->type != "n" && options->value.empty() && options->type != "s" && options->type != "x")
      throw CommandError("a value is needed for type " + options->type);
    options->oids = {options->setOid};
    run(kvx::snmp::kPduSetRequest, *options);
  });
}

}  // namespace kvx::tools
