/*
 * Turns the sub-agents' books into JSON text and back, with PDUs written as hex. Writing trusts
 * the books in memory, while reading checks the shape of each JSON value before using it and
 * parses each PDU again. Reading is all or nothing: the first bad entry fails the whole book with
 * a reason, so a caller does not get part of the sessions.
 */
#include "book_file.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "agentx_header.h"
#include "kvx/platform/replacing_file.h"

namespace kvx::agentx {

namespace {

std::string hexOf(const PduBytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

// The inverse of hexOf(), and as strict: "1f" gives 0x1F, while "1F", an odd number of digits or
// any other character gives nothing. An empty string gives an empty PDU, which pduOf() then
// refuses for lack of a header.
std::optional<PduBytes> bytesOf(const std::string& hex) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  if (hex.size() % 2 != 0) return std::nullopt;
  PduBytes bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = digit(hex[i]);
    const int low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return bytes;
}

// A PDU as the bridge would have taken it from a sub-agent: a header it
// believes, of the type expected, as long as it says.
std::optional<PduBytes> pduOf(const nlohmann::json& field, uint8_t type) {
  if (!field.is_string()) return std::nullopt;
  std::optional<PduBytes> pdu = bytesOf(field.get<std::string>());
  if (!pdu) return std::nullopt;
  const std::optional<Header> header = readHeader(*pdu);
  // The order matters: a readable header proves there are at least 20 bytes, so byte 1 can be read
  // at the end. The size must match exactly; a header announcing 8 bytes of payload needs a PDU of
  // 28 bytes.
  if (!header || !headerFault(*header, kMaxPduSize).empty() || header->pduSize() != pdu->size() ||
      (*pdu)[1] != type)
    return std::nullopt;
  return pdu;
}

}  // namespace

// nlohmann::json keeps object keys sorted by default, so equal books in equal order give equal
// text. The bridge relies on this to skip writes that would change nothing.
std::string bookText(const std::vector<SavedSubAgent>& subAgents) {
  nlohmann::json list = nlohmann::json::array();
  for (const SavedSubAgent& subAgent : subAgents) {
    nlohmann::json sessions = nlohmann::json::array();
    for (const BookedSession& session : subAgent.sessions) {
      nlohmann::json registrations = nlohmann::json::array();
      for (const Registration& registration : session.registrations) registrations.push_back(hexOf(registration.pdu));
      sessions.push_back(
          {{"session_id", session.subAgentId}, {"open", hexOf(session.open)}, {"registrations", registrations}});
    }
    list.push_back({{"name", subAgent.name}, {"sessions", sessions}});
  }
  return nlohmann::json{{"sub_agents", list}}.dump(1) + "\n";
}

uint32_t writeBookFile(const std::filesystem::path& path, const std::string& text) {
  platform::ReplacingFile out(path);
  // The first error skips the remaining steps, so the commit is reached only after a complete
  // write.
  uint32_t error = out.status();
  if (!error) error = out.write(text);
  if (!error) error = out.commit();
  return error;
}

std::optional<std::vector<SavedSubAgent>> readBookFile(const std::filesystem::path& path, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *why = "there is no book " + path.string();
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions turned off, text that is not JSON comes back as a discarded value, which the
  // check below catches.
  const nlohmann::json book = nlohmann::json::parse(text.str(), nullptr, false);
  const auto fail = [&](const std::string& what) {
    *why = "the book " + path.string() + " cannot be read: " + what;
    return std::nullopt;
  };
  // contains() has to come before each lookup: on a const object, operator[] with a missing key is
  // undefined behaviour.
  if (book.is_discarded() || !book.is_object() || !book.contains("sub_agents") || !book["sub_agents"].is_array())
    return fail("not a book");
  std::vector<SavedSubAgent> subAgents;
  for (const nlohmann::json& entry : book["sub_agents"]) {
    if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string() || !entry.contains("sessions") ||
        !entry["sessions"].is_array())
      return fail("a sub-agent without a name or sessions");
    SavedSubAgent subAgent{entry["name"].get<std::string>(), {}};
    for (const nlohmann::json& saved : entry["sessions"]) {
      if (!saved.is_object() || !saved.contains("session_id") || !saved["session_id"].is_number_unsigned() ||
          !saved.contains("open") || !saved.contains("registrations") || !saved["registrations"].is_array())
        return fail("a session of " + subAgent.name + " is incomplete");
      BookedSession session;
      session.subAgentId = saved["session_id"].get<uint32_t>();
      // Only the presence of "open" was checked so far; pduOf() refuses it if it is not a string.
      std::optional<PduBytes> open = pduOf(saved["open"], kOpenPdu);
      if (!open) return fail("an Open PDU of " + subAgent.name + " is not one");
      session.open = std::move(*open);
      // Only the PDU is stored for a registration; its other details are worked out again by
      // readRegistration().
      for (const nlohmann::json& field : saved["registrations"]) {
        std::optional<PduBytes> pdu = pduOf(field, kRegisterPdu);
        std::optional<Registration> registration = pdu ? readRegistration(*pdu) : std::nullopt;
        if (!registration) return fail("a Register PDU of " + subAgent.name + " is not one");
        session.registrations.push_back(std::move(*registration));
      }
      subAgent.sessions.push_back(std::move(session));
    }
    subAgents.push_back(std::move(subAgent));
  }
  // A book with no sub-agents is valid and gives an empty list, which is not the same as the empty
  // optional of a failure.
  return subAgents;
}

}  // namespace kvx::agentx
