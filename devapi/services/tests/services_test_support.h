// Shared pieces of the device API service tests: a device instance of its
// own with the file-transfer, reader-command and reader-engine servers
// registered by the real kvx-regsvr, two reader devices, and short ways to
// write and read device files and registry values.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kvx/com/runtime.h"
#include "kvx/platform/instance.h"
#include "kvx/platform/registry_key.h"
#include "kvx/platform/text.h"
#include "run_program.h"
#include "test_instance.h"

namespace kvx::devapi::test {

namespace fs = std::filesystem;

inline void registerServer(const char* path) {
  const kvx::test::ProgramRun run = kvx::test::runProgram(KVX_REGSVR_PROGRAM, std::string("'") + path + "'");
  ASSERT_EQ(run.exitCode, 0) << run.output;
}

inline void setString(const std::u16string& keyPath, const char16_t* name, const std::u16string& value) {
  kvx::platform::RegistryKey key;
  ASSERT_EQ(kvx::platform::RegistryKey::open(kvx::platform::HKEY_LOCAL_MACHINE, keyPath, &key, true), 0u);
  ASSERT_EQ(kvx::platform::regSetValue(key.get(), name, kvx::platform::REG_SZ, value.c_str(),
                                       static_cast<uint32_t>((value.size() + 1) * sizeof(char16_t))),
            0u);
}

inline void setDword(const std::u16string& keyPath, const char16_t* name, uint32_t value) {
  kvx::platform::RegistryKey key;
  ASSERT_EQ(kvx::platform::RegistryKey::open(kvx::platform::HKEY_LOCAL_MACHINE, keyPath, &key, true), 0u);
  ASSERT_EQ(kvx::platform::regSetValue(key.get(), name, kvx::platform::REG_DWORD, &value, sizeof value), 0u);
}

inline std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Bytes that show a shifted or cut transfer: every position differs from
// its neighbours'.
inline std::string patternBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

class ServicesTest : public ::testing::Test {
protected:
  void SetUp() override {
    registerServer(FILE_TRANSFER_SERVER_PATH);
    registerServer(READER_COMMAND_SERVER_PATH);
    registerServer(READER_ENGINE_PATH);
    // The folder the hosts serve.
    hostRoot_ = instance_.home() / "host";
    fs::create_directories(hostRoot_);
  }

  // The host folder of the device path "\Storage Card\<name>".
  fs::path storageCard(const std::string& name) const {
    return kvx::platform::storageRoot() / "Storage Card" / name;
  }
  const fs::path& hostRoot() const { return hostRoot_; }

  kvx::test::TestInstance instance_;
  fs::path hostRoot_;
};

}  // namespace kvx::devapi::test
