#include "kvx/platform/instance.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

namespace kvx::platform {

namespace fs = std::filesystem;

namespace {

struct Resolved {
  fs::path home;
  std::string tag;
};

std::mutex resolveMutex;
Resolved* resolved = nullptr;
std::atomic<uint64_t> generation{1};

fs::path chooseHome() {
  if (const char* home = std::getenv("KVX_HOME"); home && *home) return home;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state) return fs::path(state) / "kvx";
  const char* user = std::getenv("HOME");
  return fs::path(user && *user ? user : "/tmp") / ".local" / "state" / "kvx";
}

// FNV-1a over the path: stable across processes and runs, which is all the
// scoping of kernel-object names needs.
std::string hashTag(const std::string& text) {
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char out[13];
  std::snprintf(out, sizeof out, "%012llx", static_cast<unsigned long long>(hash & 0xFFFFFFFFFFFFull));
  return out;
}

void createPrivateDirectory(const fs::path& path) {
  std::error_code ignored;
  fs::create_directories(path, ignored);
  if (!fs::is_directory(path))
    throw std::runtime_error("cannot create the device instance directory " + path.string());
}

const Resolved& resolve() {
  std::lock_guard lock(resolveMutex);
  if (!resolved) {
    fs::path home = chooseHome();
    bool existed = fs::exists(home);
    createPrivateDirectory(home);
    if (!existed) ::chmod(home.c_str(), 0700);
    home = fs::canonical(home);
    resolved = new Resolved{home, hashTag(home.string())};
  }
  return *resolved;
}

}  // namespace

const fs::path& instanceHome() { return resolve().home; }

const std::string& instanceTag() { return resolve().tag; }

fs::path registryDatabasePath() { return instanceHome() / "registry.db"; }

fs::path storageRoot() {
  fs::path root = instanceHome() / "storage";
  createPrivateDirectory(root);
  return root;
}

void resetInstanceForTesting() {
  std::lock_guard lock(resolveMutex);
  // Kept, never freed: references handed out before the reset stay valid.
  // Holding them in a list that is itself never freed keeps them reachable,
  // so leak checkers do not report them.
  static auto* retired = new std::vector<Resolved*>;
  if (resolved) retired->push_back(resolved);
  resolved = nullptr;
  generation.fetch_add(1, std::memory_order_release);
}

uint64_t instanceGeneration() { return generation.load(std::memory_order_acquire); }

}  // namespace kvx::platform
