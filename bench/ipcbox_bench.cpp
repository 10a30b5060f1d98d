// The mailbox beside POSIX message queues, between two processes.
//
// Both sides get the same message size (64 and 1400 bytes) and the same
// depth (10 messages, the usual system limit for message queues), and one
// writer process and one reader process each:
//   - Throughput: the writer sends as fast as it can, the reader takes one
//     message at a time. The mailbox never waits for room, so its writer
//     yields and tries again on Full; the queue's writer sleeps in mq_send.
//   - PingPong: one message there and one back through a second mailbox
//     (queue): the round trip of a request and its answer.
// Every benchmark forks its reader (echo) process, which opens its objects
// by name as another program would. The run uses a throw-away device
// instance.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <mqueue.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kvx/ipc/local_mailbox.h"
#include "bench_instance.h"
#include "kvx/platform/text.h"
#include "kvx/platform/wait_result.h"

namespace {

constexpr int kDepth = 10;
constexpr char kStop = 0x7F;  // first byte of the message that ends a reader

// The benchmark's own device instance, with the code page loaded before the
// first fork so that no child ever touches the registry connection of its
// parent.
void useInstance() {
  kvx::bench::useBenchInstance();
  static const bool codePageLoaded = (kvx::platform::CodePage::oem(), true);
  (void)codePageLoaded;
}

// A one-way "I got here" between the two processes.
class Signal {
public:
  Signal() {
    if (pipe2(fds_, O_CLOEXEC) != 0) abort();
  }
  ~Signal() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  void raise() const {
    char byte = 1;
    if (::write(fds_[1], &byte, 1) != 1) abort();
  }
  bool await() const {
    char byte;
    return ::read(fds_[0], &byte, 1) == 1;
  }

private:
  int fds_[2];
};

// ---- The two peers, behind one shape ----------------------------------------

struct Mailbox {
  class Reader {
  public:
    Reader(const std::string& name, int size) : box_(name.c_str(), size, kDepth) {
      ok_ = box_.create() == kvx_IPC::Success;
    }
    bool ok() const { return ok_; }
    bool receive(char* buffer, int size) {
      int32_t bytesRead = 0;
      return box_.read(buffer, size, &bytesRead, kvx::platform::kInfinite) == kvx_IPC::Success;
    }

  private:
    kvx_LocalMailbox box_;
    bool ok_;
  };

  class Writer {
  public:
    Writer(const std::string& name, int size) : box_(name.c_str(), size, kDepth) {
      ok_ = box_.open() == kvx_IPC::Success;
    }
    bool ok() const { return ok_; }
    bool send(const char* data, int size) {
      for (;;) {
        kvx_IPC::Status status = box_.write(data, size);
        if (status == kvx_IPC::Success) return true;
        if (status != kvx_IPC::Full) return false;
        sched_yield();
      }
    }

  private:
    kvx_LocalMailbox box_;
    bool ok_;
  };

  static std::string name(const char* role) { return role; }
  static void remove(const std::string&) {}  // gone with its last holder
};

struct MessageQueue {
  class Reader {
  public:
    Reader(const std::string& name, int size) {
      mq_attr attributes{};
      attributes.mq_maxmsg = kDepth;
      attributes.mq_msgsize = size;
      queue_ = mq_open(name.c_str(), O_CREAT | O_RDONLY | O_CLOEXEC, 0600, &attributes);
    }
    ~Reader() {
      if (queue_ != -1) mq_close(queue_);
    }
    bool ok() const { return queue_ != -1; }
    bool receive(char* buffer, int size) { return mq_receive(queue_, buffer, size, nullptr) >= 0; }

  private:
    mqd_t queue_;
  };

  class Writer {
  public:
    Writer(const std::string& name, int) { queue_ = mq_open(name.c_str(), O_WRONLY | O_CLOEXEC); }
    ~Writer() {
      if (queue_ != -1) mq_close(queue_);
    }
    bool ok() const { return queue_ != -1; }
    bool send(const char* data, int size) { return mq_send(queue_, data, size, 0) == 0; }

  private:
    mqd_t queue_;
  };

  static std::string name(const char* role) { return "/kvx-bench-" + std::to_string(getpid()) + "-" + role; }
  static void remove(const std::string& name) { mq_unlink(name.c_str()); }
};

void finishChild(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) kill(pid, SIGKILL);
}

// ---- One-way throughput -------------------------------------------------------

template <class Peer>
void BM_Throughput(benchmark::State& state) {
  useInstance();
  const int size = static_cast<int>(state.range(0));
  const std::string name = Peer::name("Stream");
  Signal ready, done;
  pid_t reader = fork();
  if (reader == 0) {
    typename Peer::Reader in(name, size);
    if (!in.ok()) _exit(1);
    ready.raise();
    std::vector<char> buffer(static_cast<size_t>(size));
    while (in.receive(buffer.data(), size) && buffer[0] != kStop) {
    }
    done.raise();
    _exit(0);
  }
  ready.await();
  {
    typename Peer::Writer out(name, size);
    std::vector<char> message(static_cast<size_t>(size), 'm');
    if (!out.ok()) state.SkipWithError("cannot open the reader's side");
    for (auto _ : state)
      if (!out.send(message.data(), size)) state.SkipWithError("send failed");
    message[0] = kStop;
    if (out.ok()) out.send(message.data(), size);
  }
  done.await();
  finishChild(reader);
  Peer::remove(name);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * size);
}

// ---- Ping-pong latency ----------------------------------------------------------

template <class Peer>
void BM_PingPong(benchmark::State& state) {
  useInstance();
  const int size = static_cast<int>(state.range(0));
  const std::string pingName = Peer::name("Ping"), pongName = Peer::name("Pong");
  Signal ready;
  typename Peer::Reader pongIn(pongName, size);
  if (!pongIn.ok()) {
    state.SkipWithError("cannot create the answer side");
    return;
  }
  pid_t echo = fork();
  if (echo == 0) {
    typename Peer::Reader pingIn(pingName, size);
    typename Peer::Writer pongOut(pongName, size);
    if (!pingIn.ok() || !pongOut.ok()) _exit(1);
    ready.raise();
    std::vector<char> buffer(static_cast<size_t>(size));
    while (pingIn.receive(buffer.data(), size) && buffer[0] != kStop)
      if (!pongOut.send(buffer.data(), size)) _exit(2);
    _exit(0);
  }
  ready.await();
  {
    typename Peer::Writer pingOut(pingName, size);
    std::vector<char> message(static_cast<size_t>(size), 'p'), answer(static_cast<size_t>(size));
    if (!pingOut.ok()) state.SkipWithError("cannot open the echo's side");
    for (auto _ : state) {
      if (!pingOut.send(message.data(), size) || !pongIn.receive(answer.data(), size)) {
        state.SkipWithError("round trip failed");
        break;
      }
    }
    message[0] = kStop;
    if (pingOut.ok()) pingOut.send(message.data(), size);
  }
  finishChild(echo);
  Peer::remove(pingName);
  Peer::remove(pongName);
}

BENCHMARK_TEMPLATE(BM_Throughput, Mailbox)->Arg(64)->Arg(1400)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Throughput, MessageQueue)->Arg(64)->Arg(1400)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PingPong, Mailbox)->Arg(64)->Arg(1400)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PingPong, MessageQueue)->Arg(64)->Arg(1400)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
