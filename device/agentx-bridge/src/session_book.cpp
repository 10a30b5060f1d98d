/*
 * Swaps session ids between the one the sub-agent was given and the one the agent uses now, and
 * books opens and registrations as their answers pass. toAgent() files a request in pending_ under
 * its packet id; when the Response comes through fromAgent(), the request is taken out again and
 * both go to answered(), which changes sessions_. Waiting requests keep the sub-agent's session
 * id, so agentLost() can feed what is left in pending_ to answerInPlace(), which works on the same
 * sessions_ without an agent. In the other direction asked_ holds packet ids of the agent's
 * requests, and each lets one Response through.
 */
#include "session_book.h"

#include <algorithm>

#include "agentx_header.h"

namespace kvx::agentx {

namespace {

// An agent whose requests are never answered must not make the list grow
// without end; the oldest are forgotten (their answers then get dropped).
constexpr size_t kMaxAsked = 1024;

uint8_t typeOf(const PduBytes& pdu) { return pdu[1]; }
uint32_t sessionOf(const PduBytes& pdu) { return readField(pdu, kSessionIdOffset); }
uint32_t packetOf(const PduBytes& pdu) { return readField(pdu, kPacketIdOffset); }

// Requests of the agent that the sub-agent answers (CleanupSet has none).
bool isAgentRequest(uint8_t type) { return type >= kGetPdu && type <= kUndoSetPdu; }

std::string errorText(uint16_t error) { return "error " + std::to_string(error); }

}  // namespace

// Walks the body with `at`, checking with has() before each read, so a body cut short gives
// nullopt and is not read past its end.
std::optional<Registration> readRegistration(const PduBytes& pdu) {
  size_t at = kHeaderSize;
  auto has = [&](size_t bytes) { return pdu.size() >= at + bytes; };
  std::string context;
  if (pdu[2] & kNonDefaultContext) {
    if (!has(4)) return std::nullopt;
    const uint32_t length = readField(pdu, at);
    at += 4;
    // Octets are padded to a multiple of 4: a length of 5 takes 8 bytes. A length near 2^32 could
    // wrap here where size_t has 32 bits, so the raw length is compared with the PDU size as well.
    const size_t padded = (static_cast<size_t>(length) + 3) / 4 * 4;
    if (length > pdu.size() || !has(padded)) return std::nullopt;
    context.assign(pdu.begin() + static_cast<ptrdiff_t>(at), pdu.begin() + static_cast<ptrdiff_t>(at + length));
    at += padded;
  }
  // timeout (Register) or reserved (Unregister), priority, range_subid, reserved
  if (!has(4)) return std::nullopt;
  const uint8_t priority = pdu[at + 1];
  const uint8_t rangeSubId = pdu[at + 2];
  at += 4;
  if (!has(4)) return std::nullopt;
  const uint8_t count = pdu[at];
  const uint8_t prefix = pdu[at + 1];
  at += 4;
  if (!has(4 * size_t{count})) return std::nullopt;
  std::vector<uint32_t> ids;
  // A non-zero prefix stands for five leading ids: prefix 4 followed by 1, 79931 is
  // 1.3.6.1.4.1.79931. They must be in `ids` before the range is applied, because rangeSubId
  // counts them too.
  if (prefix != 0) ids = {1, 3, 6, 1, prefix};
  for (uint8_t i = 0; i < count; ++i, at += 4) ids.push_back(readField(pdu, at));
  std::optional<uint32_t> upperBound;
  if (rangeSubId != 0) {
    if (!has(4)) return std::nullopt;
    upperBound = readField(pdu, at);
  }
  std::string subtree;
  // rangeSubId counts from 1: with 8 and an upper bound of 101, 1.3.6.1.4.1.79931.99 becomes
  // 1.3.6.1.4.1.79931.[99-101].
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i) subtree += '.';
    if (upperBound && i + 1 == rangeSubId)
      subtree += "[" + std::to_string(ids[i]) + "-" + std::to_string(*upperBound) + "]";
    else
      subtree += std::to_string(ids[i]);
  }
  Registration registration;
  registration.pdu = pdu;
  registration.subtree = context.empty() ? subtree : subtree + " (context " + context + ")";
  // The NULs keep the parts from running together: without them priority 12 with 1.3 and priority
  // 1 with 21.3 would both read 121.3. The timeout is left out, so a Register that differs only in
  // it has the same key.
  registration.key = context + '\0' + std::to_string(priority) + '\0' + subtree;
  return registration;
}

// The pointer leads into sessions_ and is good only until a session is added or removed.
BookedSession* SessionBook::bySubAgentId(uint32_t id) {
  for (BookedSession& session : sessions_)
    if (session.subAgentId == id) return &session;
  return nullptr;
}

BookedSession* SessionBook::byAgentId(uint32_t id) {
  // 0 marks a session without an agent id, so looking it up would find an unrelated session after
  // agentLost().
  if (id == 0) return nullptr;
  for (BookedSession& session : sessions_)
    if (session.agentId == id) return &session;
  return nullptr;
}

void SessionBook::removeSession(uint32_t subAgentId) {
  std::erase_if(sessions_, [&](const BookedSession& s) { return s.subAgentId == subAgentId; });
}

bool SessionBook::toAgent(PduBytes& pdu) {
  if (typeOf(pdu) == kResponsePdu) {
    auto found = std::find(asked_.begin(), asked_.end(), packetOf(pdu));
    if (found == asked_.end()) return false;
    // Taking the packet id out makes a second Response to the same request fail the lookup above.
    asked_.erase(found);
    ++served_;
  } else {
    // The copy is filed before the session id is rewritten below, since answered() and
    // answerInPlace() look sessions up by the sub-agent's id. A packet id used again replaces the
    // older request, so one Response matches one entry.
    const uint32_t packet = packetOf(pdu);
    std::erase_if(pending_, [&](const auto& entry) { return entry.first == packet; });
    pending_.emplace_back(packet, pdu);
  }
  if (BookedSession* session = bySubAgentId(sessionOf(pdu)); session && session->agentId != 0)
    writeField(pdu, kSessionIdOffset, session->agentId);
  return true;
}

void SessionBook::fromAgent(PduBytes& pdu) {
  const uint8_t type = typeOf(pdu);
  BookedSession* session = byAgentId(sessionOf(pdu));
  // Rewritten first, so that the steps below and the sub-agent see the sub-agent's id. The answer
  // to an Open normally carries an id not booked yet and passes unchanged.
  if (session) writeField(pdu, kSessionIdOffset, session->subAgentId);

  if (isAgentRequest(type)) {
    asked_.push_back(packetOf(pdu));
    if (asked_.size() > kMaxAsked) asked_.pop_front();
    return;
  }
  if (type == kClosePdu) {
    if (session) removeSession(session->subAgentId);
    return;
  }
  if (type != kResponsePdu) return;
  const uint32_t packet = packetOf(pdu);
  auto found = std::find_if(pending_.begin(), pending_.end(), [&](const auto& entry) { return entry.first == packet; });
  if (found == pending_.end()) return;
  const PduBytes request = std::move(found->second);
  pending_.erase(found);
  answered(request, pdu);
}

// Takes in the agent's answer to one of the sub-agent's requests (`response`
// already carries the sub-agent's session id).
void SessionBook::answered(const PduBytes& request, const PduBytes& response) {
  // A Response whose error cannot be read counts as a refusal, so nothing is booked on the
  // strength of it.
  const uint16_t error = responseErrorOf(response).value_or(kProcessingError);
  switch (typeOf(request)) {
    case kOpenPdu:
      if (error == 0) {
        const uint32_t id = sessionOf(response);
        removeSession(id);
        // The sub-agent is given the agent's own id here, so both ids start out equal; agentLost()
        // later clears only the agent's.
        sessions_.push_back({id, id, request, {}});
      } else {
        noteError("the agent refused to open a session (" + errorText(error) + ")");
      }
      break;
    case kRegisterPdu: {
      std::optional<Registration> registration = readRegistration(request);
      BookedSession* session = bySubAgentId(sessionOf(request));
      if (error != 0) {
        noteError("the agent refused the registration of " + (registration ? registration->subtree : "a subtree") +
                  " (" + errorText(error) + ")");
      } else if (registration && session) {
        session->registrations.push_back(std::move(*registration));
      }
      break;
    }
    case kUnregisterPdu:
      if (error == 0) {
        std::optional<Registration> registration = readRegistration(request);
        if (BookedSession* session = bySubAgentId(sessionOf(request)); session && registration)
          std::erase_if(session->registrations, [&](const Registration& r) { return r.key == registration->key; });
      }
      break;
    case kClosePdu:
      // The error is not looked at: the session leaves the book whatever the agent said to the
      // Close.
      removeSession(sessionOf(request));
      break;
    default:
      break;
  }
}

std::optional<PduBytes> SessionBook::answerInPlace(const PduBytes& pdu) {
  const uint8_t type = typeOf(pdu);
  switch (type) {
    case kResponsePdu:
      return std::nullopt;  // its asker is gone
    case kOpenPdu: {
      const uint32_t id = nextOwnId_++;
      // Agent id 0 marks the session as not yet opened with any agent. The id from the bridge's
      // own counter is written into the Response, as that is how the sub-agent learns it.
      sessions_.push_back({id, 0, pdu, {}});
      PduBytes response = responseTo(pdu, 0);
      writeField(response, kSessionIdOffset, id);
      return response;
    }
    case kClosePdu:
      removeSession(sessionOf(pdu));
      return std::nullopt;
    case kRegisterPdu:
    case kUnregisterPdu: {
      BookedSession* session = bySubAgentId(sessionOf(pdu));
      if (!session) return responseTo(pdu, kNotOpen);
      std::optional<Registration> registration = readRegistration(pdu);
      if (!registration) return responseTo(pdu, kProcessingError);
      // The key decides both ways: a Register must not find it and an Unregister must. Priority is
      // part of it, so one subtree can be booked twice in a session under two priorities.
      auto same = std::find_if(session->registrations.begin(), session->registrations.end(),
                               [&](const Registration& r) { return r.key == registration->key; });
      if (type == kRegisterPdu) {
        if (same != session->registrations.end()) return responseTo(pdu, kDuplicateRegistration);
        session->registrations.push_back(std::move(*registration));
      } else {
        if (same == session->registrations.end()) return responseTo(pdu, kUnknownRegistration);
        session->registrations.erase(same);
      }
      return responseTo(pdu, 0);
    }
    default:
      return responseTo(pdu, kProcessingError);
  }
}

// Requests are answered in the order they were sent, which lets a Register left waiting be booked
// in its session just as if it had arrived now. Clearing asked_ makes toAgent() refuse late
// answers to the lost agent's requests.
std::vector<PduBytes> SessionBook::agentLost() {
  std::vector<std::pair<uint32_t, PduBytes>> unanswered = std::move(pending_);
  pending_.clear();
  asked_.clear();
  for (BookedSession& session : sessions_) session.agentId = 0;
  std::vector<PduBytes> answers;
  for (const auto& [packet, request] : unanswered)
    if (std::optional<PduBytes> answer = answerInPlace(request)) answers.push_back(std::move(*answer));
  return answers;
}

// Replaces the whole book. A restored id 0x4B580003 moves the counter to 0x4B580004, while an id
// such as 4, with other upper 16 bits, leaves it alone.
void SessionBook::restore(std::vector<BookedSession> sessions) {
  sessions_ = std::move(sessions);
  for (BookedSession& session : sessions_) {
    session.agentId = 0;
    // Ids the bridge handed out itself stay unique after the restart.
    if (session.subAgentId >= nextOwnId_ && (session.subAgentId & 0xFFFF0000u) == (nextOwnId_ & 0xFFFF0000u))
      nextOwnId_ = session.subAgentId + 1;
  }
}

// `index` must be in range. Later sessions move down by one, so a loop over sessions() finds the
// next one at the same index.
void SessionBook::dropSession(size_t index, const std::string& why) {
  noteError(why);
  sessions_.erase(sessions_.begin() + static_cast<ptrdiff_t>(index));
}

void SessionBook::dropRegistration(BookedSession& session, size_t index, const std::string& why) {
  noteError(why);
  session.registrations.erase(session.registrations.begin() + static_cast<ptrdiff_t>(index));
}

// Listed in book order and not made unique: a subtree booked in two sessions appears twice.
std::vector<std::string> SessionBook::subtrees() const {
  std::vector<std::string> all;
  for (const BookedSession& session : sessions_)
    for (const Registration& registration : session.registrations) all.push_back(registration.subtree);
  return all;
}

}  // namespace kvx::agentx
