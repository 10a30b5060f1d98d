// A transfer peer for tests and benchmarks: transfer_servers.py started as
// a real process on a free port of 127.0.0.1, serving a folder, and killed
// when the TransferPeer goes. A peer that needs what this machine lacks
// does not start and says why (unavailable()), so that its tests can skip.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kvx::test {

class TransferPeer {
public:
  // "ftp", "ftps", "http", "https", "tftp" or "sftp", the folder served, and
  // the script's further arguments. port() is 0 when the peer did not start.
  TransferPeer(const std::string& kind, const std::filesystem::path& root, std::vector<std::string> arguments = {});
  ~TransferPeer();
  TransferPeer(const TransferPeer&) = delete;
  TransferPeer& operator=(const TransferPeer&) = delete;

  int port() const { return port_; }
  // Why the peer cannot run here (a module missing); empty otherwise.
  const std::string& unavailable() const { return unavailable_; }
  // The certificate authority that issued the TLS peers' certificate.
  static std::filesystem::path certificateAuthority();
  // An SSH peer's host key as "TYPE BASE64"; empty for the others.
  const std::string& hostKey() const { return hostKey_; }
  // "127.0.0.1:<port>"
  std::string authority() const { return "127.0.0.1:" + std::to_string(port_); }
  // Kills the peer now (as a host that goes away in the middle).
  void kill();

private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string unavailable_;
  std::string hostKey_;
};

}  // namespace kvx::test
