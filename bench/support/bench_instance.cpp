/*
 * Holds one temporary directory in a function-local static, deleted at normal exit but not by a
 * forked child that leaves through _exit.
 */
#include "bench_instance.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

#include "kvx/platform/instance.h"

namespace kvx::bench {
namespace {

struct BenchInstance {
  std::filesystem::path home;
  BenchInstance() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvx-bench-XXXXXX").string();
    // mkdtemp fills in the X's in place, so pattern then holds the real path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a device instance for the benchmarks");
    home = pattern;
    setenv("KVX_HOME", home.c_str(), 1);
    kvx::platform::resetInstanceForTesting();
  }
  ~BenchInstance() {
    // Takes the failure as a code, since throwing from a destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  }
};

}  // namespace

const std::filesystem::path& useBenchInstance() {
  static BenchInstance instance;
  return instance.home;
}

}  // namespace kvx::bench
