/*
 * Turns command-line text into SNMP values, and SNMP values back into text. On the way in,
 * bindValue picks a parser by type letter and calls the binding only once the value has parsed, so
 * a UsageError leaves the binding as it was. On the way out, bindingText joins dottedOid and
 * valueText, which picks the form by the value's type tag. No state is kept between calls.
 */
#include "snmp_text.h"

#include <cstdio>

#include "kvx/platform/text.h"
#include "number_argument.h"

namespace kvx::tools {

// An OID arc, in the message of the whole OID when it is not one.
static uint32_t oidArc(std::string_view arc, const std::string& oid) {
  try {
    return numberArgument<uint32_t>(arc, "OID arc");
  } catch (const UsageError& e) {
    // Rethrown because numberArgument sees a single arc, while the user needs the whole OID; the
    // inner reason stays in the parentheses.
    throw UsageError("bad OID \"" + oid + "\": use numbers and dots (" + e.what() + ")");
  }
}

std::vector<uint32_t> parseOid(const std::string& text) {
  std::string_view rest(text);
  if (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
  std::vector<uint32_t> ids;
  while (true) {
    size_t dot = rest.find('.');
    // At the last arc dot is npos, so substr takes all that is left and the loop ends after this
    // push. An empty arc, as in "1..3", goes to oidArc like any other.
    ids.push_back(oidArc(rest.substr(0, dot), text));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  // Must come before the checks below, which read ids[0] and ids[1].
  if (ids.size() < 2) throw UsageError("bad OID \"" + text + "\": it needs at least two numbers");
  // The first two arcs travel as one number, first * 40 + second, which
  // only reads back for these.
  if (ids[0] > 2) throw UsageError("bad OID \"" + text + "\": the first number must be 0, 1 or 2");
  // A second arc of 40 would be ambiguous: 1.40 gives 1 * 40 + 40 = 80, the same as 2.0. Nothing
  // comes after 2, so there the second arc needs no limit.
  if (ids[0] < 2 && ids[1] >= 40)
    throw UsageError("bad OID \"" + text + "\": after " + std::to_string(ids[0]) +
                       " the second number must be below 40");
  return ids;
}

// Each arc brings its own dot, which yields the leading one; an OID without arcs gives an empty
// string.
std::string dottedOid(const kvx_SnmpOID& oid) {
  std::string text;
  for (int i = 0; i < oid.countSubIDs(); ++i) text += "." + std::to_string(oid.subIDs()[i]);
  return text;
}

// Ticks are hundredths of a second. 8650106 splits into 6 hundredths and 86501 seconds, which are
// 1 day, 0 hours, 1 minute and 41 seconds: "(8650106) 1 day, 0:01:41.06".
static std::string ticksText(uint32_t ticks) {
  uint32_t centis = ticks % 100, seconds = ticks / 100;
  uint32_t days = seconds / 86400, hours = seconds / 3600 % 24, minutes = seconds / 60 % 60;
  char clock[32];
  std::snprintf(clock, sizeof clock, "%u:%02u:%02u.%02u", hours, minutes, seconds % 60, centis);
  std::string text = "(" + std::to_string(ticks) + ") ";
  if (days == 1) text += "1 day, ";
  if (days > 1) text += std::to_string(days) + " days, ";
  return text + clock;
}

// net-snmp prints a string as text when every byte is printable or white
// space in the C locale, quoted with \" and \\ escaped; otherwise as hex
// bytes, 16 to a line; an empty string as "".
static std::string octetsText(const kvx_SnmpOctStr& octets) {
  const unsigned char* bytes = octets.data();
  const unsigned length = octets.getLength();
  // Without this return an empty string would pass the printable test and come out with the
  // STRING: label.
  if (length == 0) return "\"\"";
  bool printable = true;
  for (unsigned i = 0; i < length; ++i) {
    const unsigned char c = bytes[i];
    // Bytes 9 to 13 count as white space, so text of several lines stays text, with its line
    // breaks printed as they are. A single byte outside both ranges, such as 0x00 or 0x80, turns
    // the whole value to hex.
    const bool space = c == ' ' || (c >= '\t' && c <= '\r');
    if (!(c >= 0x20 && c < 0x7F) && !space) printable = false;
  }
  if (printable) {
    std::string text = "STRING: \"";
    for (unsigned i = 0; i < length; ++i) {
      if (bytes[i] == '"' || bytes[i] == '\\') text += '\\';
      text += static_cast<char>(bytes[i]);
    }
    return text + "\"";
  }
  static const char digits[] = "0123456789ABCDEF";
  std::string text = "Hex-STRING: ";
  for (unsigned i = 0; i < length; ++i) {
    // The break goes in front of bytes 16, 32 and so on, so a value of exactly 16 bytes ends
    // without one.
    if (i > 0 && i % 16 == 0) text += '\n';
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
    text += ' ';
  }
  return text;
}

std::string valueText(const kvx_SnmpVar* value) {
  namespace t = kvx::snmp;
  if (!value) return "NULL";
  // The tag alone decides which class the value is cast to, so a new case must name the class that
  // really carries that tag.
  switch (value->getType()) {
    case t::kTypeInteger:
      return "INTEGER: " + std::to_string(static_cast<const kvx_SnmpInt32*>(value)->getValue());
    // Counters, gauges and ticks are read through the same class as INTEGER; the cast to uint32_t
    // makes a stored -1 print as 4294967295.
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

// Pairs digits through high, which holds the first digit of a byte or -1 when none is waiting.
// Spaces and colons are skipped anywhere, even inside a pair: "0A:f f" gives 10 and 255. Empty
// text gives no bytes.
static std::vector<uint8_t> parseHex(const std::string& text) {
  std::vector<uint8_t> bytes;
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == ':') continue;
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) throw UsageError("bad hex value \"" + text + "\"");
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  if (high >= 0) throw UsageError("bad hex value \"" + text + "\": odd number of digits");
  return bytes;
}

void bindValue(kvx_SnmpVarBind& binding, const std::string& type, const std::string& value) {
  const std::string what = "value for type " + type;
  uint32_t number = 0;
  // Shared by the unsigned types u and t; i parses as int32_t instead, so that it takes negative
  // numbers.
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
      // The dot must be missing at the fourth part and only there, which refuses both too few
      // parts and too many.
      if ((dot == std::string_view::npos) != (part == 3)) throw UsageError("bad IP address \"" + value + "\"");
      try {
        (void)numberArgument(rest.substr(0, dot), 0, 255, "address part");
      } catch (const UsageError& e) {
        throw UsageError("bad IP address \"" + value + "\" (" + e.what() + ")");
      }
      if (dot != std::string_view::npos) rest.remove_prefix(dot + 1);
    }
    // The loop above only checks the parts; the address is bound from the full text.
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
    throw UsageError("bad type \"" + type + "\": use " + std::string(kSetTypeLetters));
  }
}


bool isUnder(const kvx_SnmpOID& oid, const std::vector<uint32_t>& root) {
  // Besides excluding the root itself, this keeps the loop below from reading past the end of a
  // shorter OID.
  if (oid.countSubIDs() <= static_cast<int>(root.size())) return false;
  for (size_t i = 0; i < root.size(); ++i)
    if (oid.subIDs()[i] != root[i]) return false;
  return true;
}

// The binding must have an OID, which is dereferenced here; its value may be null and then prints
// as NULL.
std::string bindingText(const kvx_SnmpVarBind& binding) {
  return dottedOid(*binding.getOID()) + " = " + valueText(binding.getVar());
}

}  // namespace kvx::tools
