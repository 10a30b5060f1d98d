// Shared pieces of the reader engine tests: a device instance with two
// reader devices, the engine registered by the real kvx-regsvr and created
// by ProgID, and short ways to read a label and to send one through a
// device's inbox the way another process would.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "kvx/barcode/reader_engine.h"
#include "kvx/com/com_ptr.h"
#include "kvx/com/runtime.h"
#include "kvx/platform/registry.h"
#include "kvx/platform/text.h"
#include "kvx/reader/device_channel.h"
#include "kvx/reader/engine_codes.h"
#include "kvx/reader/reader_devices.h"
#include "kvx/reader/symbologies.h"
#include "run_program.h"
#include "test_instance.h"

namespace kvx::reader::test {

using kvx::barcode::IReaderEngine;
using kvx::barcode::IReaderEngineQueue;
using kvx::barcode::ReadInfo;
using kvx::com::ComPtr;
using kvx::com::HRESULT;
using kvx::com::LONG;
using kvx::com::SHORT;
using kvx::com::VARIANT_FALSE;
using kvx::com::VARIANT_TRUE;
using channel::Outcome;

inline HRESULT engineCode(uint32_t code) { return static_cast<HRESULT>(code); }

// HKLM\Software\Velmora\ADCDevices\<device>: `name` = `value`.
inline void setDeviceDword(const std::u16string& device, const char16_t* name, uint32_t value) {
  kvx::platform::HKEY key = nullptr;
  ASSERT_EQ(kvx::platform::regCreateKey(kvx::platform::HKEY_LOCAL_MACHINE, deviceKeyPath(device).c_str(), &key), 0u);
  ASSERT_EQ(kvx::platform::regSetValue(key, name, kvx::platform::REG_DWORD, &value, sizeof value), 0u);
  kvx::platform::regCloseKey(key);
}

inline void setDeviceString(const std::u16string& device, const char16_t* name, const std::u16string& value) {
  kvx::platform::HKEY key = nullptr;
  ASSERT_EQ(kvx::platform::regCreateKey(kvx::platform::HKEY_LOCAL_MACHINE, deviceKeyPath(device).c_str(), &key), 0u);
  ASSERT_EQ(kvx::platform::regSetValue(key, name, kvx::platform::REG_SZ, value.c_str(),
                                       static_cast<uint32_t>((value.size() + 1) * sizeof(char16_t))),
            0u);
  kvx::platform::regCloseKey(key);
}

inline void addDevices() {
  setDeviceDword(u"SCANNER1", u"ID", 1);
  setDeviceDword(u"SCANNER2", u"ID", 2);
  kvx::platform::HKEY key = nullptr;
  ASSERT_EQ(kvx::platform::regOpenKey(kvx::platform::HKEY_LOCAL_MACHINE, kDevicesKey, &key), 0u);
  const std::u16string name = u"SCANNER1";
  ASSERT_EQ(kvx::platform::regSetValue(key, nullptr, kvx::platform::REG_SZ, name.c_str(),
                                       static_cast<uint32_t>((name.size() + 1) * sizeof(char16_t))),
            0u);
  kvx::platform::regCloseKey(key);
}

// What a Read gave; the record's fields copied out of the packed record.
struct Read {
  HRESULT hr = 0;
  std::string bytes;
  struct {
    uint16_t size = 0;
    uint32_t symbology = 0;
    uint32_t dataType = 0;
    struct {
      uint16_t year = 0;
      uint16_t month = 0;
    } time;
  } info;
};

inline Read readLabel(IReaderEngine* engine, LONG timeoutMs, LONG bufferSize = 512) {
  Read read;
  std::string buffer(static_cast<size_t>(bufferSize), '\0');
  LONG count = -1;
  ReadInfo info{};
  info.size = sizeof(ReadInfo);
  read.hr = engine->Read(reinterpret_cast<kvx::com::BYTE*>(buffer.data()), bufferSize, &count, &info, timeoutMs);
  if (read.hr == 0) read.bytes.assign(buffer.data(), static_cast<size_t>(count));
  read.info.size = info.size;
  read.info.symbology = info.symbology;
  read.info.dataType = info.dataType;
  read.info.time.year = info.time.year;
  read.info.time.month = info.time.month;
  return read;
}

// A label from "another process": through the device's inbox, answered by
// the engine.
inline Outcome sendLabel(const std::u16string& device, const std::string& bytes,
                         uint32_t symbology = symbology::kCode128) {
  DeviceChannel::ConnectError error{};
  DeviceChannel channel = DeviceChannel::connect(device, &error);
  if (error != DeviceChannel::ConnectError::None) return Outcome::Malformed;
  const SendResult sent = channel.send({symbology, guessDataType(bytes), channel::Source::Text, bytes}, 10000);
  return sent.delivery == Delivery::Answered ? sent.outcome : Outcome::Malformed;
}

inline channel::DeviceStatus deviceStatus(const std::u16string& device) {
  DeviceChannel::ConnectError error{};
  DeviceChannel channel = DeviceChannel::connect(device, &error);
  EXPECT_EQ(error, DeviceChannel::ConnectError::None);
  const StatusResult status = channel.status(10000);
  EXPECT_EQ(status.delivery, Delivery::Answered);
  return status.status;
}

// Waits until a Read of `device` is waiting (the engine says so), for the
// tests that act on a blocked Read. Gives up after a generous while so a
// broken engine fails the test instead of hanging it.
inline bool waitForPendingRead(const std::u16string& device) {
  for (int attempt = 0; attempt < 2000; ++attempt) {
    if (deviceStatus(device).readPending) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

class ReaderEngineTest : public ::testing::Test {
protected:
  void SetUp() override {
    addDevices();
    const kvx::test::ProgramRun registered = kvx::test::runProgram(KVX_REGSVR_PROGRAM, "'" READER_ENGINE_PATH "'");
    ASSERT_EQ(registered.exitCode, 0) << registered.output;
    ASSERT_EQ(kvx::com::CoInitializeEx(nullptr, kvx::com::COINIT_MULTITHREADED), kvx::com::S_OK);
  }
  void TearDown() override {
    kvx::com::CoUninitialize();
    kvx::com::CoFreeUnusedLibraries();
  }

  static ComPtr<IReaderEngine> createEngine() {
    kvx::com::CLSID clsid{};
    EXPECT_EQ(kvx::com::CLSIDFromProgID(kvx::barcode::kReaderEngineProgId, &clsid), kvx::com::S_OK);
    ComPtr<IReaderEngine> engine;
    EXPECT_EQ(kvx::com::CoCreateInstance(clsid, nullptr, kvx::com::CLSCTX_INPROC_SERVER, IReaderEngine::iid,
                                         engine.putVoid()),
              kvx::com::S_OK);
    return engine;
  }
  static ComPtr<IReaderEngine> openEngine(const char16_t* device, LONG mode = kvx::barcode::kModeReadAhead) {
    ComPtr<IReaderEngine> engine = createEngine();
    if (engine) {
      EXPECT_EQ(engine->Open(device, mode), kvx::com::S_OK);
    }
    return engine;
  }

  kvx::test::TestInstance instance_;
};

}  // namespace kvx::reader::test
