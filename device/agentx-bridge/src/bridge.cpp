/*
 * Relays AgentX PDUs between sub-agents, which send to one shared mailbox, and the agent, reached
 * over one Unix stream per sub-agent. The thread in run() reads the mailbox while a second reads
 * the streams; both work on the shared links in links_. A link's book records its sessions, so
 * that they can be replayed after a lost connection or a restart of the bridge. open() must
 * succeed before run(). Where locks nest, the order is saveMutex_, mutex_, then a link's lock;
 * saveBooks() takes all three, so call it with none of them held.
 */
#include "bridge.h"

#include <nlohmann/json.hpp>

#include "agentx_header.h"
#include "book_file.h"
#include "kvx/platform/clock.h"
#include "kvx/platform/debug_output.h"
#include "kvx/platform/replacing_file.h"
#include "kvx/platform/status_exception.h"
#include "kvx/platform/thread.h"
#include "pdu_stream.h"
#include "sub_agent_link.h"

namespace kvx::agentx {

namespace {

using platform::debugOutputf;

constexpr size_t kNameSize = 20;
// How long the loops wait before looking at their stop flag again.
constexpr uint32_t kPollMs = 200;
// How long the agent may take to answer one replayed PDU.
constexpr uint32_t kReplayPatienceMs = 3000;
// The status file is not rewritten more often than this.
constexpr uint32_t kStatusIntervalMs = 500;

// The name in the first 20 bytes: up to the first zero byte.
std::string nameOf(const uint8_t* message) {
  // A name that fills all 20 bytes has no zero byte after it, so the string is built from a length
  // and not from a terminator.
  size_t length = 0;
  while (length < kNameSize && message[length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(message), length);
}

uint32_t packetOf(const PduBytes& pdu) { return readField(pdu, kPacketIdOffset); }

}  // namespace

// The stream pair lets one thread interrupt the other's wait on the agent's sockets. Failing to
// make it is not fatal: the wait then ends by its timeout.
Bridge::Bridge(BridgeOptions options) : options_(std::move(options)), master_(kMasterMailbox) {
  if (uint32_t error = platform::UnixStream::pair(&wakeWriter_, &wakeReader_))
    debugOutputf("kvx-agentx-bridge: no wake-up channel (socket error %u); new connections wait a poll\n", error);
}

Bridge::~Bridge() {
  std::lock_guard lock(mutex_);
  for (auto& [name, link] : links_) {
    std::lock_guard hold(link->lock);
    if (link->connection) link->connection->stream.shutdown();
  }
  links_.clear();
}

// Settles who owns the mailbox in three steps: take the book's lock, try to create the mailbox,
// and if it exists already, recover the books and take it over. Without a book file there is
// neither a lock nor a recovery, so an existing mailbox means Busy.
OpenOutcome Bridge::open(std::string* why) {
  // A lock won by an earlier call is kept, so open() can be tried again after it returned Busy.
  if (!options_.bookFile.empty() && !onlyBridge_.held()) {
    std::filesystem::path lock = options_.bookFile;
    lock += ".lock";
    onlyBridge_ = platform::FileLock::tryAcquire(lock);
    if (!onlyBridge_.held()) {
      *why = "another bridge keeps its books in " + options_.bookFile.string();
      return OpenOutcome::Busy;
    }
  }
  const kvx_IPC::Status status = master_.create();
  if (status == kvx_IPC::Success) {
    // Whatever books a bridge before left went with the sub-agents that
    // held its mailbox: none of them is there any more.
    saveBooks();
    return OpenOutcome::Created;
  }
  if (status != kvx_IPC::AlreadyExists) {
    *why = "the mailbox AGENTX_MASTER cannot be created";
    return OpenOutcome::Busy;
  }
  if (options_.bookFile.empty()) {
    *why = "the mailbox AGENTX_MASTER exists already (another bridge, or sub-agents of one that ended)";
    return OpenOutcome::Busy;
  }
  // The bridge before ended, since its lock is ours; the sub-agents still
  // hold its mailbox.
  std::string lost;
  // The books are read before the mailbox is touched, so a book that cannot be read leaves the
  // mailbox as it was.
  if (!recoverBooks(&lost)) {
    *why = "the mailbox AGENTX_MASTER is held by the sub-agents of a bridge that ended, and " + lost;
    return OpenOutcome::SessionsLost;
  }
  try {
    if (master_.takeOver() == kvx_IPC::Success) {
      saveBooks();
      return OpenOutcome::TookOver;
    }
    *why = "the mailbox AGENTX_MASTER went away while it was taken over";
  } catch (const StatusException& e) {
    *why = "the mailbox AGENTX_MASTER cannot be taken over (" + std::to_string(e.code()) + ")";
  }
  // The recovered links must go again. A later open() that manages to create the mailbox saves the
  // books at once, and would otherwise write these sub-agents back as if they were still there.
  std::lock_guard lock(mutex_);
  links_.clear();
  return OpenOutcome::Busy;
}

bool Bridge::recoverBooks(std::string* why) {
  std::optional<std::vector<SavedSubAgent>> saved = readBookFile(options_.bookFile, why);
  if (!saved) return false;
  std::lock_guard lock(mutex_);
  links_.clear();
  for (SavedSubAgent& subAgent : *saved) {
    auto link = std::make_shared<SubAgentLink>(subAgent.name);
    // One that ended while no bridge ran has nobody to replay for.
    if (link->gone()) {
      debugOutputf("kvx-agentx-bridge: sub-agent %s of the bridge before is gone\n", subAgent.name.c_str());
      continue;
    }
    std::lock_guard hold(link->lock);
    // A recovered sub-agent counts as one that has spoken, so probeSubAgents() checks its mailbox
    // from the start. No connection is made here: a link with a book but no connection is what
    // relayFromAgent() looks for when it reconnects.
    link->spoke = true;
    link->book.restore(std::move(subAgent.sessions));
    link->book.noteError("the bridge was restarted; its sessions are opened again with the agent");
    debugOutputf("kvx-agentx-bridge: sub-agent %s recovered with %zu session(s)\n", subAgent.name.c_str(),
                 link->book.sessions().size());
    links_[subAgent.name] = link;
  }
  statusChanged_.store(true);
  return true;
}

void Bridge::run(const std::function<bool()>& keepGoing) {
  {
    // Must be set before the thread starts, since relayFromAgent() returns as soon as it finds
    // running_ false.
    std::lock_guard lock(mutex_);
    running_ = true;
  }
  publishStatus();
  platform::Thread agentSide = platform::Thread::start([this] { relayFromAgent(); });
  relayFromSubAgents(keepGoing);
  {
    // Clearing running_ and links_ under one lock means the agent's side sees either the running
    // bridge with its links or the end, not something in between.
    std::lock_guard lock(mutex_);
    running_ = false;
    // The agent drops each sub-agent's registrations when its stream ends.
    for (auto& [name, link] : links_) {
      std::lock_guard hold(link->lock);
      if (link->connection) link->connection->stream.shutdown();
    }
    links_.clear();
  }
  // The other thread may be in a long wait for the agent; the wake-up lets it see running_ false
  // at once, so the join is not held up. The mailbox is closed only after that thread has ended.
  wakeAgentSide();
  (void)agentSide.join(platform::kInfinite);
  (void)master_.close();
}

// ---- The sub-agents' side --------------------------------------------------

void Bridge::relayFromSubAgents(const std::function<bool()>& keepGoing) {
  // Big enough for anything the mailbox holds, so an oversized message is
  // read and refused here rather than discarded by the mailbox unseen.
  std::vector<uint8_t> buffer(kvx_LocalMailbox::kDefaultMaxMsgSize * kvx_LocalMailbox::kDefaultMaxMsgs);
  uint32_t lastProbe = platform::tickCount();
  uint32_t lastStatus = platform::tickCount();
  while (keepGoing()) {
    int32_t length = 0;
    try {
      // The read waits at most kPollMs, so the upkeep below and keepGoing() get their turn even
      // when no sub-agent sends anything.
      if (master_.read(buffer.data(), static_cast<int32_t>(buffer.size()), &length, kPollMs) == kvx_IPC::Success)
        handleMessage(buffer.data(), static_cast<size_t>(length));
    } catch (const StatusException& e) {
      debugOutputf("kvx-agentx-bridge: reading AGENTX_MASTER failed (0x%08X)\n", e.code());
    }
    const uint32_t now = platform::tickCount();
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    if (now - lastProbe >= options_.probeIntervalMs) {
      probeSubAgents();
      lastProbe = platform::tickCount();
    }
    // Each change is saved as it happens; this catches any other.
    saveBooks();
    // A change that comes too soon after the last write is not lost: the flag stays set, and a
    // later pass writes it.
    if (statusChanged_.load() && now - lastStatus >= kStatusIntervalMs) {
      publishStatus();
      lastStatus = now;
    }
  }
}

// A message is a 20-byte name field, followed by nothing (an announcement) or by exactly one PDU.
// The smallest message with a PDU is thus 40 bytes: the name and a header with payload length 0.
void Bridge::handleMessage(const uint8_t* message, size_t length) {
  if (length < kNameSize || message[0] == 0) {
    debugOutputf("kvx-agentx-bridge: a message of %zu bytes without a sub-agent name is dropped\n", length);
    return;
  }
  const std::string name = nameOf(message);
  if (length == kNameSize) {
    debugOutputf("kvx-agentx-bridge: sub-agent %s announced\n", name.c_str());
    (void)linkFor(name, true);
    saveBooks();
    return;
  }
  const std::span<const uint8_t> pdu(message + kNameSize, length - kNameSize);
  const std::optional<Header> header = readHeader(pdu);
  // The name takes its 20 bytes out of the 1500 a mailbox message may have. That leaves 1480 for
  // the PDU and 1460 for its payload.
  std::string fault = header ? headerFault(*header, kMaxPduSize - kNameSize) : "shorter than a PDU header";
  if (fault.empty() && header->pduSize() != pdu.size())
    fault = "payload length " + std::to_string(header->payloadLength) + " does not match the " +
            std::to_string(pdu.size() - kHeaderSize) + " bytes after the header";
  if (!fault.empty()) {
    debugOutputf("kvx-agentx-bridge: a PDU from %s is dropped: %s\n", name.c_str(), fault.c_str());
    return;
  }
  // The PDU is copied out because the next read reuses the buffer.
  fromSubAgent(linkFor(name, false), PduBytes(pdu.begin(), pdu.end()));
}

// Passes one PDU on to the agent, or lets the book answer it when there is no agent. Booking and
// sending happen under one hold of the link's lock, so the other thread cannot declare the
// connection lost in between. Answers are collected and delivered after the lock is released,
// because deliverAll() may call endLink(), which takes mutex_ and the link's lock itself.
void Bridge::fromSubAgent(const LinkPtr& link, PduBytes pdu) {
  std::vector<PduBytes> answers;
  {
    std::lock_guard hold(link->lock);
    link->spoke = true;
    // The agent may be back before the agent's side tries again.
    if (!link->connection) (void)connect(*link);
    // A copy of the pointer, not a reference: it keeps the connection alive for the shutdown that
    // follows link->connection.reset() below.
    if (const ConnectionPtr connection = link->connection) {
      if (!link->book.toAgent(pdu)) {
        debugOutputf("kvx-agentx-bridge: an answer of %s to a request of an earlier agent is dropped\n",
                     link->name().c_str());
        return;
      }
      if (connection->stream.sendAll(pdu.data(), pdu.size()) != 0) {
        // Lost on the way: the request is answered in the agent's place.
        link->connection.reset();
        connection->stream.shutdown();
        answers = link->book.agentLost();
        link->book.noteError("the agent closed its connection; reconnecting");
        agentConnected_.store(false);
      }
    } else if (std::optional<PduBytes> answer = link->book.answerInPlace(pdu)) {
      answers.push_back(std::move(*answer));
    }
    statusChanged_.store(true);
  }
  saveBooks();
  deliverAll(link, answers);
}

// Finds or creates the link of a name. `fresh` is set for an announcement and replaces an existing
// link, so the sub-agent starts with a new book; a plain PDU keeps the link it finds.
Bridge::LinkPtr Bridge::linkFor(const std::string& name, bool fresh) {
  LinkPtr previous;
  LinkPtr link;
  {
    std::lock_guard lock(mutex_);
    auto found = links_.find(name);
    if (found != links_.end()) {
      if (!fresh) return found->second;
      previous = found->second;
    }
    link = std::make_shared<SubAgentLink>(name);
    links_[name] = link;
  }
  statusChanged_.store(true);
  if (previous) {
    // The old link is already out of links_, so its lock can be taken without holding mutex_. Once
    // its connection is reset, whatever the agent's side still reads from that stream is ignored
    // by the check in fromAgent().
    std::lock_guard hold(previous->lock);
    if (previous->connection) previous->connection->stream.shutdown();
    previous->connection.reset();
  }
  // A sub-agent of that name starts over: it creates its mailbox anew, which
  // a hold of ours on the old one would keep from happening.
  if (previous) previous->letGo();
  return link;
}

void Bridge::endLink(const LinkPtr& link, const char* why) {
  {
    std::lock_guard lock(mutex_);
    auto found = links_.find(link->name());
    // Compares the link itself and not just its name. Both threads may report the same end, and
    // the second call does nothing; nor can a late report about a replaced link remove its
    // successor.
    if (found == links_.end() || found->second != link) return;
    links_.erase(found);
  }
  debugOutputf("kvx-agentx-bridge: session of %s ends: %s\n", link->name().c_str(), why);
  {
    std::lock_guard hold(link->lock);
    // The reader of the agent's side may be waiting on the stream: shutting
    // it down wakes it; the descriptor closes with the last reference.
    if (link->connection) link->connection->stream.shutdown();
    link->connection.reset();
  }
  link->letGo();
  statusChanged_.store(true);
  saveBooks();
}

// Works on a copy of the links because endLink() takes mutex_ and erases from links_. A link that
// has only been announced is passed over until its first PDU arrives.
void Bridge::probeSubAgents() {
  std::vector<LinkPtr> links;
  {
    std::lock_guard lock(mutex_);
    for (auto& [name, link] : links_) links.push_back(link);
  }
  for (const LinkPtr& link : links) {
    bool spoke;
    {
      std::lock_guard hold(link->lock);
      spoke = link->spoke;
    }
    if (spoke && link->gone()) endLink(link, "its mailbox is gone");
  }
}

void Bridge::deliverAll(const LinkPtr& link, const std::vector<PduBytes>& pdus) {
  for (const PduBytes& pdu : pdus) {
    // Once the mailbox is gone the remaining PDUs have no receiver, so the rest of the list is
    // given up. Other outcomes of a delivery do not stop the loop.
    if (link->deliver(pdu) == Delivery::Gone) {
      endLink(link, "its mailbox is gone");
      return;
    }
  }
}

// ---- The agent's side ------------------------------------------------------

void Bridge::wakeAgentSide() {
  // Only the arrival of a byte counts, not its value.
  if (wakeWriter_.valid()) (void)wakeWriter_.sendAll("w", 1);
}

// Each round takes a new snapshot of the links, hands on what replays left in the backlogs,
// reconnects if it is time, then waits on all the streams and reads those that are ready. Starting
// anew each round is how links and connections added by the other thread come to be watched.
void Bridge::relayFromAgent() {
  std::vector<uint8_t> chunk(4096);
  // Dated back by one interval so that the first attempt is due at once: with an interval of 1000
  // and a tick count of 5000 it starts at 4000.
  uint32_t lastAttempt = platform::tickCount() - options_.reconnectIntervalMs;
  for (;;) {
    std::vector<LinkPtr> links;
    {
      std::lock_guard lock(mutex_);
      if (!running_) return;
      for (auto& [name, link] : links_) links.push_back(link);
    }
    // The shared pointers kept here hold the streams open during the wait, even if the other
    // thread resets link->connection meanwhile. Otherwise a descriptor in `handles` could be
    // closed and its number reused.
    std::vector<std::pair<LinkPtr, ConnectionPtr>> watched;
    std::vector<std::pair<LinkPtr, std::pair<ConnectionPtr, std::vector<PduBytes>>>> backlogs;
    // The wake-up channel has index 0, so the connection in watched[i] belongs to ready[i + 1].
    std::vector<int> handles{wakeReader_.handle()};
    bool anyAway = false;
    for (const LinkPtr& link : links) {
      std::lock_guard hold(link->lock);
      if (const ConnectionPtr& connection = link->connection) {
        // Backlogged PDUs have left the socket already and would not make it readable again, so
        // they are handed on before the wait. They are taken out under the link's lock but passed
        // on after it is released, since fromAgent() locks the link too.
        if (!connection->backlog.empty())
          backlogs.push_back({link, {connection, std::exchange(connection->backlog, {})}});
        watched.emplace_back(link, connection);
        handles.push_back(connection->stream.handle());
      } else if (!link->book.empty()) {
        anyAway = true;
      }
    }
    for (auto& [link, held] : backlogs)
      for (PduBytes& pdu : held.second) fromAgent(link, held.first, std::move(pdu));

    // After an attempt the round starts over, so that new connections are in the list of handles
    // before the next wait.
    if (anyAway && platform::tickCount() - lastAttempt >= options_.reconnectIntervalMs) {
      lastAttempt = platform::tickCount();
      reconnectAway(links);
      continue;
    }
    std::vector<bool> ready;
    if (platform::waitReadable(handles, anyAway ? options_.reconnectIntervalMs : kPollMs, &ready) != 0) continue;
    // Takes up to 64 wake-ups at once, as one new round serves them all. Bytes left over only
    // cause another round.
    if (ready[0]) {
      char drain[64];
      size_t got = 0;
      (void)wakeReader_.receive(drain, sizeof drain, &got);
    }
    for (size_t i = 0; i < watched.size(); ++i) {
      if (!ready[i + 1]) continue;
      const auto& [link, connection] = watched[i];
      size_t got = 0;
      // A receive that succeeds with 0 bytes means that the agent closed the stream.
      if (connection->stream.receive(chunk.data(), chunk.size(), &got) != 0 || got == 0) {
        connectionLost(link, connection, "the agent closed its connection; reconnecting");
        continue;
      }
      // One chunk may complete no PDU, one or several. If an event ends the connection, later PDUs
      // of the same chunk do no harm: fromAgent() sees that the link no longer has this
      // connection.
      for (StreamEvent& event : connection->fromAgent.feed(std::span(chunk.data(), got))) {
        if (event.kind == StreamEvent::Kind::Dropped) {
          debugOutputf("kvx-agentx-bridge: a PDU from the agent for %s is dropped: %s\n", link->name().c_str(),
                       event.fault.c_str());
        } else if (event.kind == StreamEvent::Kind::OutOfStep) {
          // Without a header to trust, there is no telling where the next
          // PDU starts: the connection is given up and the book replayed on
          // a fresh one.
          debugOutputf("kvx-agentx-bridge: the agent's stream for %s cannot be followed: %s\n",
                       link->name().c_str(), event.fault.c_str());
          connectionLost(link, connection, "the agent's stream was out of step; reconnecting");
        } else {
          fromAgent(link, connection, std::move(event.pdu));
        }
      }
    }
  }
}

void Bridge::fromAgent(const LinkPtr& link, const ConnectionPtr& connection, PduBytes pdu) {
  {
    // Released before saveBooks(), which takes mutex_ first and the links' locks after it; holding
    // this one across the call would reverse that order and could deadlock.
    std::lock_guard hold(link->lock);
    // A connection given up meanwhile speaks for an agent no longer there.
    if (link->connection != connection) return;
    link->book.fromAgent(pdu);
  }
  statusChanged_.store(true);
  // Saved before the sub-agent hears of it: a bridge after this one must
  // know of every session and registration the sub-agent believes in.
  saveBooks();
  if (link->deliver(pdu) == Delivery::Gone) endLink(link, "its mailbox is gone");
}

void Bridge::connectionLost(const LinkPtr& link, const ConnectionPtr& connection, const std::string& why) {
  std::vector<PduBytes> answers;
  {
    std::lock_guard hold(link->lock);
    // Both threads can notice the same loss. The one that gets here first resets the pointer, so
    // the book's agentLost() runs once for each connection.
    if (link->connection != connection) return;
    link->connection.reset();
    connection->stream.shutdown();
    answers = link->book.agentLost();
    // With an empty book there is nothing to open again, so the loss is not worth noting.
    if (!link->book.empty()) link->book.noteError(why);
  }
  agentConnected_.store(false);
  statusChanged_.store(true);
  debugOutputf("kvx-agentx-bridge: the agent's connection for %s ended\n", link->name().c_str());
  saveBooks();
  deliverAll(link, answers);
}

void Bridge::reconnectAway(const std::vector<LinkPtr>& links) {
  for (const LinkPtr& link : links) {
    std::lock_guard hold(link->lock);
    // Checked again under the lock, since a PDU from the sub-agent may have connected the link
    // after the snapshot. A link with an empty book is left alone: fromSubAgent() connects it when
    // it next sends something.
    if (link->connection || link->book.empty()) continue;
    // Not there yet: the others would not get through either.
    if (!connect(*link)) break;
  }
  // The agent may have refused some of what was replayed.
  saveBooks();
}

// The caller holds link.lock throughout, including the replay. The connection is put into the link
// only after the replay has succeeded, so the agent's side cannot read the responses that
// awaitResponse() is waiting for.
bool Bridge::connect(SubAgentLink& link) {
  platform::UnixStream stream;
  if (platform::UnixStream::connect(options_.agentSocket, &stream) != 0) return false;
  auto connection = std::make_shared<AgentConnection>(std::move(stream));
  // Noted before the replay, which may drop refused sessions and leave the book empty.
  const bool replaying = !link.book.empty();
  if (!replay(link, *connection)) {
    connection->stream.shutdown();
    return false;
  }
  if (replaying)
    link.book.noteError("the agent's connection was lost; its sessions were opened again with the new agent");
  link.connection = connection;
  agentConnected_.store(true);
  statusChanged_.store(true);
  // The agent's side may be waiting on a list of handles without this stream; waking it also gets
  // the replay's backlog handed on without delay.
  wakeAgentSide();
  return true;
}

// Opens each booked session again and repeats its registrations, one request at a time, each
// awaiting its Response. A refusal by the agent only drops the session or registration concerned;
// false means that the connection failed or the answer did not come in time.
bool Bridge::replay(SubAgentLink& link, AgentConnection& connection) {
  SessionBook& book = link.book;
  std::vector<BookedSession>& sessions = book.sessions();
  if (!sessions.empty())
    debugOutputf("kvx-agentx-bridge: replaying %zu session(s) of %s\n", sessions.size(), link.name().c_str());
  // The index moves on only after a success. With sessions A, B and C, a refusal of B at index 1
  // removes it, and C is then handled at index 1.
  for (size_t s = 0; s < sessions.size();) {
    BookedSession& session = sessions[s];
    // Changes go into a copy, so the book keeps the PDU as the sub-agent sent it, ready for
    // another replay or for the book file.
    PduBytes open = session.open;
    // The bridge's own packet id is what awaitResponse() uses to pick out the answer among the
    // other PDUs on the stream.
    const uint32_t openPacket = nextOwnPacket_++;
    writeField(open, kPacketIdOffset, openPacket);
    PduBytes response;
    if (connection.stream.sendAll(open.data(), open.size()) != 0 || !awaitResponse(connection, openPacket, &response)) {
      (void)book.agentLost();
      return false;
    }
    // Error 0 is success. A Response too short to hold an error counts as kProcessingError, and so
    // as a refusal.
    if (const uint16_t error = responseErrorOf(response).value_or(kProcessingError)) {
      book.dropSession(s, "the agent refused to open a session again (error " + std::to_string(error) + ")");
      continue;
    }
    // The new agent gives out its own session ids, so the registrations below must carry this one
    // in place of the id in the saved PDU.
    session.agentId = readField(response, kSessionIdOffset);
    for (size_t r = 0; r < session.registrations.size();) {
      PduBytes again = session.registrations[r].pdu;
      const uint32_t packet = nextOwnPacket_++;
      writeField(again, kSessionIdOffset, session.agentId);
      writeField(again, kPacketIdOffset, packet);
      if (connection.stream.sendAll(again.data(), again.size()) != 0 || !awaitResponse(connection, packet, &response)) {
        (void)book.agentLost();
        return false;
      }
      if (const uint16_t error = responseErrorOf(response).value_or(kProcessingError)) {
        book.dropRegistration(session, r,
                              "the agent refused the registration of " + session.registrations[r].subtree +
                                  " again (error " + std::to_string(error) + ")");
        continue;
      }
      ++r;
    }
    ++s;
  }
  return true;
}

// Reads until the Response with `packetId` arrives, and keeps the other PDUs in the backlog in the
// order they came. If a chunk holds a Get, the Response and another Get, the Response is returned
// and both Gets are kept. The time limit covers the whole wait, not each read: after 1200 ms, the
// next wait lasts at most 1800.
bool Bridge::awaitResponse(AgentConnection& connection, uint32_t packetId, PduBytes* response) {
  std::vector<uint8_t> chunk(4096);
  const uint32_t start = platform::tickCount();
  for (;;) {
    const uint32_t waited = platform::tickCount() - start;
    if (waited >= kReplayPatienceMs) return false;
    std::vector<bool> ready;
    const int handle = connection.stream.handle();
    if (platform::waitReadable(std::span(&handle, 1), kReplayPatienceMs - waited, &ready) != 0) return false;
    if (!ready[0]) continue;
    size_t got = 0;
    if (connection.stream.receive(chunk.data(), chunk.size(), &got) != 0 || got == 0) return false;
    // The loop goes on after the match because feed() has already consumed the whole chunk;
    // leaving early would lose the PDUs behind the Response.
    bool found = false;
    for (StreamEvent& event : connection.fromAgent.feed(std::span(chunk.data(), got))) {
      if (event.kind == StreamEvent::Kind::OutOfStep) return false;
      if (event.kind != StreamEvent::Kind::Pdu) continue;
      // Requests for what is already registered again may come before the
      // answer; they wait in the backlog, as does anything after it.
      if (!found && event.pdu[1] == kResponsePdu && packetOf(event.pdu) == packetId) {
        *response = std::move(event.pdu);
        found = true;
      } else {
        connection.backlog.push_back(std::move(event.pdu));
      }
    }
    if (found) return true;
  }
}

// ---- Books -----------------------------------------------------------------

void Bridge::saveBooks() {
  if (options_.bookFile.empty()) return;
  // Held from the snapshot to the end of the write. Otherwise one thread could take a snapshot, be
  // overtaken by the other's newer one, and then write the older state over it.
  std::lock_guard saving(saveMutex_);
  std::vector<SavedSubAgent> books;
  {
    std::lock_guard lock(mutex_);
    for (auto& [name, link] : links_) {
      std::lock_guard hold(link->lock);
      // A sub-agent without anything booked needs no replay, so it is left out of the file.
      if (!link->book.empty()) books.push_back({name, link->book.sessions()});
    }
  }
  std::string text = bookText(books);
  // Called on every pass of the mailbox loop, so an unchanged book must cost no write.
  if (text == savedBook_) return;
  if (const uint32_t error = writeBookFile(options_.bookFile, text)) {
    debugOutputf("kvx-agentx-bridge: the book file cannot be written (error %u)\n", error);
    // savedBook_ keeps the old text here, so the next call sees a difference and tries again.
    return;
  }
  savedBook_ = std::move(text);
}

// ---- Status ----------------------------------------------------------------

void Bridge::publishStatus() {
  // Cleared before the links are looked at: a change made during the collection sets the flag
  // again and leads to another write, where clearing it afterwards would lose that change.
  statusChanged_.store(false);
  if (options_.statusFile.empty()) return;
  nlohmann::json subAgents = nlohmann::json::array();
  {
    std::lock_guard lock(mutex_);
    for (auto& [name, link] : links_) {
      std::lock_guard hold(link->lock);
      subAgents.push_back({{"name", name},
                           {"connected", link->connection != nullptr},
                           {"sessions", link->book.sessions().size()},
                           {"subtrees", link->book.subtrees()},
                           {"requests_served", link->book.served()},
                           {"last_error", link->book.lastError()}});
    }
  }
  const nlohmann::json status{{"agent_connected", agentConnected_.load()}, {"sub_agents", subAgents}};
  // The locks are released by now, so a slow disk does not hold up the relaying on the agent's
  // side.
  platform::ReplacingFile out(options_.statusFile);
  uint32_t error = out.status();
  if (!error) error = out.write(status.dump(1) + "\n");
  if (!error) error = out.commit();
  if (error) debugOutputf("kvx-agentx-bridge: the status file cannot be written (error %u)\n", error);
}

}  // namespace kvx::agentx
