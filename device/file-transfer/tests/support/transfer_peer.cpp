/*
 * Starts the Python server script as a child process and learns from the first line it prints
 * whether and where it listens. The constructor blocks until that line or the end of the output
 * arrives. If anything fails, port_ stays 0.
 */
#include "transfer_peer.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#ifndef TRANSFER_SERVERS_SCRIPT
#error "TRANSFER_SERVERS_SCRIPT names transfer_servers.py"
#endif

namespace kvx::test {

TransferPeer::TransferPeer(const std::string& kind, const std::filesystem::path& root,
                           std::vector<std::string> arguments) {
  int out[2];
  if (::pipe(out) != 0) return;
  std::vector<std::string> words = {"/usr/bin/python3", TRANSFER_SERVERS_SCRIPT, kind, root.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    // argv points into words, which has to stay unchanged until execv has replaced the process.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // pid_ is -1 here, so the destructor has nothing to kill.
  if (pid_ < 0) {
    ::close(out[0]);
    return;
  }
  // The script prints its port once it listens.
  FILE* in = ::fdopen(out[0], "r");
  char line[256] = {};
  if (in && std::fgets(line, sizeof line, in)) {
    // From "PORT 2121 HOSTKEY type key", atoi stops at the space and gives 2121; the host key is
    // what follows " HOSTKEY " up to the line's end.
    if (std::strncmp(line, "PORT ", 5) == 0) port_ = std::atoi(line + 5);
    if (const char* key = std::strstr(line, " HOSTKEY ")) hostKey_ = std::string(key + 9, std::strcspn(key + 9, "\n"));
    if (std::strncmp(line, "UNAVAILABLE ", 12) == 0) unavailable_ = std::string(line + 12, std::strcspn(line + 12, "\n"));
  }
  // fclose also closes the descriptor; it is closed directly only when fdopen failed.
  if (in) std::fclose(in);
  else ::close(out[0]);
}

void TransferPeer::kill() {
  // Makes a second call, such as the destructor's, do nothing. It also keeps -1 from the system
  // call, which would signal every process it may reach.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  // Waiting reaps the child, so it does not stay behind as a zombie.
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

TransferPeer::~TransferPeer() { kill(); }

std::filesystem::path TransferPeer::certificateAuthority() {
  return std::filesystem::path(TRANSFER_SERVERS_SCRIPT).parent_path() / "tls" / "test-ca.pem";
}

}  // namespace kvx::test
