// A 64 MiB file fetched over HTTP on the loopback: KVXReceiveFile (the
// device API, the file-transfer server on libcurl, the device path, the
// temporary name and the rename) beside the curl program fetching the same
// file from the same server, in one run. The server is Python's
// http.server, started once for the run.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench_instance.h"
#include "kvx/devapi.h"

namespace {

namespace fs = std::filesystem;
constexpr size_t kFileSize = 64u << 20;
constexpr uint32_t kTransferred = 0x01910002;

int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(fd);
    return -1;
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

bool accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// The instance with the file-transfer server registered, the host folder
// with the file, and the HTTP server for the whole run.
class Host {
public:
  static Host& get() {
    static Host host;
    return host;
  }
  bool ready() const { return ready_; }
  std::u16string base() const { return u"http://127.0.0.1:" + std::u16string(portText_.begin(), portText_.end()); }
  std::string url() const { return "http://127.0.0.1:" + portText_ + "/big.bin"; }
  const fs::path& curlOutput() const { return curlOutput_; }

  ~Host() {
    if (!pidFile_.empty()) (void)std::system(("kill $(cat '" + pidFile_.string() + "') 2>/dev/null").c_str());
  }

private:
  Host() {
    const fs::path& home = kvx::bench::useBenchInstance();
    const fs::path served = home / "host";
    fs::create_directories(served);
    {
      std::ofstream out(served / "big.bin", std::ios::binary);
      std::string block(1 << 20, '\0');
      for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7);
      for (size_t written = 0; written < kFileSize; written += block.size()) out << block;
    }
    curlOutput_ = home / "curl-copy.bin";
    if (std::system((std::string("'") + KVX_REGSVR + "' '" + FILE_TRANSFER_SERVER_PATH + "' >/dev/null").c_str()) != 0)
      return;
    const int port = freeLoopbackPort();
    if (port < 0) return;
    portText_ = std::to_string(port);
    pidFile_ = home / "http.pid";
    const std::string start = "cd '" + served.string() + "' && { " + KVX_PYTHON +
                              " -m http.server --bind 127.0.0.1 " + portText_ + " >/dev/null 2>&1 & echo $! > '" +
                              pidFile_.string() + "'; }";
    if (std::system(start.c_str()) != 0) return;
    for (int i = 0; i < 100 && !accepts(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ready_ = accepts(port);
  }

  bool ready_ = false;
  std::string portText_;
  fs::path pidFile_;
  fs::path curlOutput_;
};

void BM_KVXReceiveFile(benchmark::State& state) {
  Host& host = Host::get();
  if (!host.ready()) return state.SkipWithError("the HTTP host could not be set up");
  const std::u16string base = host.base();
  for (auto _ : state) {
    const uint32_t result = KVXReceiveFile(base.c_str(), u"\\Storage Card\\big.bin", u"big.bin");
    if (result != kTransferred) return state.SkipWithError("KVXReceiveFile failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_CurlProgram(benchmark::State& state) {
  Host& host = Host::get();
  if (!host.ready()) return state.SkipWithError("the HTTP host could not be set up");
  const std::string command = "curl -sf -o '" + host.curlOutput().string() + "' '" + host.url() + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) return state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// Wall time: the work is in the server's threads and in another process.
BENCHMARK(BM_KVXReceiveFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CurlProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
