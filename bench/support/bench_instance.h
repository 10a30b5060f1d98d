// A throw-away device instance for a whole benchmark run, so no benchmark
// ever touches a real device's registry, mailboxes or log.
#pragma once

#include <filesystem>

namespace kvx::bench {

// Makes a fresh instance in the temporary folder on first call, points the
// process at it (KVX_HOME) and removes it when the program ends. Call it at
// the top of every benchmark that uses the instance; later calls return the
// same one.
const std::filesystem::path& useBenchInstance();

}  // namespace kvx::bench
