// Many writers at once, in real processes and in threads: nothing may be lost
// and nobody may fail.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kvx/platform/platform_error.h"
#include "kvx/platform/registry.h"
#include "kvx/platform/text.h"
#include "test_instance.h"

namespace kvx::platform {
namespace {

constexpr int kValuesPerWriter = 1000;

std::u16string valueName(int writer, int index) {
  return utf8ToUtf16("w" + std::to_string(writer) + "_" + std::to_string(index));
}

// Creates the shared key (each writer may be the first) and writes its values,
// each in its own call. Returns the number of failed calls.
int writeValues(int writer, int count) {
  int failures = 0;
  for (int i = 0; i < count; ++i) {
    HKEY key = nullptr;
    if (regCreateKey(HKEY_LOCAL_MACHINE, u"Software\\Race", &key) != 0) {
      ++failures;
      continue;
    }
    uint32_t value = static_cast<uint32_t>(writer * 100000 + i);
    std::u16string name = valueName(writer, i);
    if (regSetValue(key, name.c_str(), REG_DWORD, &value, sizeof value) != 0) ++failures;
    regCloseKey(key);
  }
  return failures;
}

// Every value of every writer is there with its own data.
void expectAllValues(int writers, int count) {
  HKEY key = nullptr;
  ASSERT_EQ(regOpenKey(HKEY_LOCAL_MACHINE, u"Software\\Race", &key), 0u);
  RegKeyInfo info;
  ASSERT_EQ(regQueryInfoKey(key, &info), 0u);
  EXPECT_EQ(info.valueCount, static_cast<uint32_t>(writers * count));
  int wrong = 0;
  for (int w = 0; w < writers; ++w) {
    for (int i = 0; i < count; ++i) {
      uint32_t value = 0, size = sizeof value;
      std::u16string name = valueName(w, i);
      if (regQueryValue(key, name.c_str(), nullptr, &value, &size) != 0 ||
          value != static_cast<uint32_t>(w * 100000 + i))
        ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  regCloseKey(key);
}

TEST(RegistryConcurrency, TwoProcessesWritingAtOnceLoseNothing) {
  test::TestInstance instance;
  // The parent opens nothing before forking: each child makes its own
  // connection, and the two race to create the database itself.
  pid_t first = test::spawnChild([] { return writeValues(0, kValuesPerWriter) == 0 ? 0 : 1; });
  pid_t second = test::spawnChild([] { return writeValues(1, kValuesPerWriter) == 0 ? 0 : 1; });
  EXPECT_EQ(test::waitChild(first), 0);
  EXPECT_EQ(test::waitChild(second), 0);
  expectAllValues(2, kValuesPerWriter);
}

TEST(RegistryConcurrency, ManyThreadsWritingAndReadingAtOnceLoseNothing) {
  test::TestInstance instance;
  constexpr int kWriters = 6;
  constexpr int kPerThread = 200;
  std::atomic<int> failures{0};
  std::atomic<bool> writing{true};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) threads.emplace_back([w, &failures] { failures += writeValues(w, kPerThread); });
  // Readers enumerate while the writers work: every enumeration sees whole
  // values and never fails.
  std::atomic<int> readFailures{0};
  std::thread reader([&] {
    while (writing) {
      HKEY key = nullptr;
      if (regOpenKey(HKEY_LOCAL_MACHINE, u"Software\\Race", &key) != 0) continue;
      char16_t name[32];
      for (uint32_t i = 0;; ++i) {
        uint32_t length = std::size(name), value = 0, size = sizeof value, type = 0;
        uint32_t error = regEnumValue(key, i, name, &length, &type, &value, &size);
        if (error == error::kNoMoreItems) break;
        if (error != 0 || type != REG_DWORD || size != 4) {
          ++readFailures;
          break;
        }
      }
      regCloseKey(key);
    }
  });
  for (auto& t : threads) t.join();
  writing = false;
  reader.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(readFailures.load(), 0);
  expectAllValues(kWriters, kPerThread);
}

TEST(RegistryConcurrency, HandlesAreSharedBetweenThreads) {
  test::TestInstance instance;
  HKEY key = nullptr;
  ASSERT_EQ(regCreateKey(HKEY_LOCAL_MACHINE, u"Software\\Shared", &key), 0u);
  uint32_t result = 99;
  std::thread other([&] {
    uint32_t value = 5;
    result = regSetValue(key, u"FromOtherThread", REG_DWORD, &value, sizeof value);
    if (result == 0) result = regCloseKey(key);
  });
  other.join();
  EXPECT_EQ(result, 0u);
  HKEY check = nullptr;
  ASSERT_EQ(regOpenKey(HKEY_LOCAL_MACHINE, u"Software\\Shared", &check), 0u);
  uint32_t value = 0, size = sizeof value;
  EXPECT_EQ(regQueryValue(check, u"FromOtherThread", nullptr, &value, &size), 0u);
  EXPECT_EQ(value, 5u);
  EXPECT_EQ(regQueryValue(key, u"FromOtherThread", nullptr, &value, &size), error::kInvalidHandle);
  regCloseKey(check);
}

TEST(RegistryConcurrency, AWriterWaitsForAnotherProcesssTransaction) {
  test::TestInstance instance;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // The child holds a transaction for a while; the parent's write must wait
  // for it rather than fail, and land after it.
  pid_t child = test::spawnChild([&] {
    RegistryTransaction transaction;
    HKEY key = nullptr;
    if (transaction.status() || regCreateKey(HKEY_LOCAL_MACHINE, u"Software\\Order", &key)) return 1;
    uint32_t value = 1;
    if (regSetValue(key, u"first", REG_DWORD, &value, sizeof value)) return 2;
    char signal = 'x';
    if (write(ready[1], &signal, 1) != 1) return 3;
    usleep(300000);
    return transaction.commit() == 0 ? 0 : 4;
  });
  char signal = 0;
  ASSERT_EQ(read(ready[0], &signal, 1), 1);
  HKEY key = nullptr;
  ASSERT_EQ(regCreateKey(HKEY_LOCAL_MACHINE, u"Software\\Order", &key), 0u);
  uint32_t value = 2;
  EXPECT_EQ(regSetValue(key, u"second", REG_DWORD, &value, sizeof value), 0u);
  EXPECT_EQ(test::waitChild(child), 0);
  char16_t name[16];
  uint32_t length = std::size(name);
  ASSERT_EQ(regEnumValue(key, 0, name, &length, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(std::u16string(name), u"first");
  regCloseKey(key);
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
}  // namespace kvx::platform
