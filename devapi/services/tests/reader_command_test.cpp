// KVXCommand and KVXGetConfigInfo through the real reader-command server,
// acting on the reader engine's devices.
#include <cstring>
#include <thread>

#include "kvx/barcode/reader_engine.h"
#include "kvx/com/com_ptr.h"
#include "kvx/devapi_services.h"
#include "kvx/platform/power_status.h"
#include "kvx/platform/system_info.h"
#include "kvx/reader/device_channel.h"
#include "kvx/reader/device_settings.h"
#include "kvx/reader/engine_codes.h"
#include "services_test_support.h"

namespace kvx::devapi::test {
namespace {

namespace c = kvx::devapi::codes;
namespace r = kvx::reader;
using kvx::com::ComPtr;

constexpr uint32_t kUnknownCommand = 0xC1050001;
constexpr uint32_t kBadArgument = 0xC1050002;
constexpr uint32_t kUnknownItem = 0xC1050003;
constexpr char16_t kDevicesKey[] = u"Software\\Velmora\\ADCDevices";

class ReaderCommandTest : public ServicesTest {
protected:
  void SetUp() override {
    ServicesTest::SetUp();
    setDword(std::u16string(kDevicesKey) + u"\\SCANNER1", u"ID", 1);
    setDword(std::u16string(kDevicesKey) + u"\\SCANNER2", u"ID", 2);
    setString(kDevicesKey, nullptr, u"SCANNER1");
  }
  void TearDown() override {
    engine_.reset();
    if (comEntered_) kvx::com::CoUninitialize();
  }

  // An engine of this process with `device` open, as an application has it.
  void openDevice(const char16_t* device) {
    ASSERT_EQ(kvx::com::CoInitializeEx(nullptr, kvx::com::COINIT_MULTITHREADED), kvx::com::S_OK);
    comEntered_ = true;
    kvx::com::CLSID clsid{};
    ASSERT_EQ(kvx::com::CLSIDFromProgID(kvx::barcode::kReaderEngineProgId, &clsid), kvx::com::S_OK);
    ASSERT_EQ(kvx::com::CoCreateInstance(clsid, nullptr, kvx::com::CLSCTX_INPROC_SERVER,
                                         kvx::barcode::IReaderEngine::iid, engine_.putVoid()),
              kvx::com::S_OK);
    ASSERT_EQ(engine_->Open(device, kvx::barcode::kModeReadAhead), kvx::com::S_OK);
  }

  static r::channel::DeviceStatus status(const char16_t* device) {
    r::DeviceChannel::ConnectError error{};
    r::DeviceChannel channel = r::DeviceChannel::connect(device, &error);
    EXPECT_EQ(error, r::DeviceChannel::ConnectError::None);
    const r::StatusResult result = channel.status(10000);
    EXPECT_EQ(result.delivery, r::Delivery::Answered);
    return result.status;
  }

  ComPtr<kvx::barcode::IReaderEngine> engine_;
  bool comEntered_ = false;
};

TEST_F(ReaderCommandTest, CommandsActOnTheOpenDevice) {
  openDevice(u"SCANNER1");
  EXPECT_EQ(KVXCommand(u"beep 3100 250 40"), 0u);
  r::channel::DeviceStatus s = status(u"SCANNER1");
  EXPECT_EQ(s.beeps, 1u);
  EXPECT_EQ(s.lastBeep.pitch, 3100);
  EXPECT_EQ(s.lastBeep.onTime, 250);
  EXPECT_EQ(s.lastBeep.offTime, 40);

  EXPECT_EQ(KVXCommand(u"BEEP"), 0u);  // any case; the defaults
  s = status(u"SCANNER1");
  EXPECT_EQ(s.beeps, 2u);
  EXPECT_EQ(s.lastBeep.pitch, 2500);
  EXPECT_EQ(s.lastBeep.onTime, 100);

  struct Case {
    const char16_t* command;
    int16_t r::channel::DeviceStatus::*field;
    int16_t expected;
  };
  using S = r::channel::DeviceStatus;
  const Case cases[] = {
      {u"led good-read on", &S::goodReadLed, -1},     {u"led good-read off", &S::goodReadLed, 0},
      {u"led data-valid on", &S::dataValidLed, -1},   {u"led data-valid off", &S::dataValidLed, 0},
      {u"scanner off", &S::scannerOn, 0},             {u"scanner on", &S::scannerOn, -1},
      {u"trigger off", &S::triggerEnable, 0},         {u"trigger on", &S::triggerEnable, -1},
      {u"laser off", &S::laserPower, 0},              {u"laser on", &S::laserPower, -1},
      {u"auto-beep off", &S::autoBeep, 0},            {u"auto-beep on", &S::autoBeep, -1},
      {u"auto-led good-read off", &S::autoGoodReadLed, 0},
      {u"auto-led good-read on", &S::autoGoodReadLed, -1},
      {u"auto-led data-valid off", &S::autoDataValidLed, 0},
      {u"auto-led data-valid on", &S::autoDataValidLed, -1},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(kvx::platform::utf16ToUtf8(each.command));
    EXPECT_EQ(KVXCommand(each.command), 0u);
    EXPECT_EQ(status(u"SCANNER1").*each.field, each.expected);
  }
}

TEST_F(ReaderCommandTest, ResetPutsEveryAttributeBack) {
  openDevice(u"SCANNER1");
  ASSERT_EQ(KVXCommand(u"trigger off; auto-beep off; auto-led data-valid off; laser off"), 0u);
  kvx::barcode::GridRecord grid = r::defaultGrid();
  grid.symbologyMask = 0x40;
  ASSERT_EQ(engine_->SetAttribute(kvx::barcode::kAttributeGrid, reinterpret_cast<const kvx::com::BYTE*>(&grid),
                                  sizeof grid),
            kvx::com::S_OK);
  ASSERT_EQ(KVXCommand(u"reset"), 0u);
  const r::channel::DeviceStatus s = status(u"SCANNER1");
  EXPECT_EQ(s.triggerEnable, -1);
  EXPECT_EQ(s.autoBeep, -1);
  EXPECT_EQ(s.autoDataValidLed, -1);
  EXPECT_EQ(s.laserPower, -1);
  EXPECT_EQ(s.grid.symbologyMask, r::defaultGrid().symbologyMask);
  // Kept for the next engine too.
  EXPECT_EQ(r::loadAttributes(u"SCANNER1").triggerEnable, -1);
}

TEST_F(ReaderCommandTest, DeviceCommandChoosesTheDevice) {
  openDevice(u"SCANNER2");
  EXPECT_EQ(KVXCommand(u"device scanner2; led good-read on; beep 1000"), 0u);
  const r::channel::DeviceStatus s = status(u"SCANNER2");
  EXPECT_EQ(s.goodReadLed, -1);
  EXPECT_EQ(s.beeps, 1u);
  EXPECT_EQ(KVXCommand(u"device NOSUCH; beep"), r::codes::kUnknownDevice);
}

// No engine has the device: attributes wait in the registry for the next
// one; actions need an open device.
TEST_F(ReaderCommandTest, ClosedDeviceKeepsAttributesAndRefusesActions) {
  EXPECT_EQ(KVXCommand(u"trigger off; auto-beep off"), 0u);
  const r::DeviceAttributes stored = r::loadAttributes(u"SCANNER1");
  EXPECT_EQ(stored.triggerEnable, 0);
  EXPECT_EQ(stored.autoBeep, 0);
  for (const char16_t* action : {u"beep", u"led good-read on", u"scanner off"})
    EXPECT_EQ(KVXCommand(action), r::codes::kNotOpen) << kvx::platform::utf16ToUtf8(action);
  EXPECT_EQ(KVXCommand(u"reset"), 0u);
  EXPECT_EQ(r::loadAttributes(u"SCANNER1").triggerEnable, -1);
  // The next engine opens with what was stored.
  ASSERT_EQ(KVXCommand(u"trigger off"), 0u);
  openDevice(u"SCANNER1");
  EXPECT_EQ(status(u"SCANNER1").triggerEnable, 0);
}

TEST_F(ReaderCommandTest, MalformedCommandsDoNothing) {
  openDevice(u"SCANNER1");
  struct Case {
    const char16_t* command;
    uint32_t expected;
  };
  const Case cases[] = {
      {u"", kUnknownCommand},
      {u"  ;  ", kUnknownCommand},
      {u"explode", kUnknownCommand},
      {u"beep 0", kBadArgument},
      {u"beep 20001", kBadArgument},
      {u"beep 100 10001", kBadArgument},
      {u"beep 1 2 3 4", kBadArgument},
      {u"beep loud", kBadArgument},
      {u"led red on", kBadArgument},
      {u"led good-read", kBadArgument},
      {u"scanner maybe", kBadArgument},
      {u"reset now", kBadArgument},
      {u"device", kBadArgument},
      {u"beep; explode", kUnknownCommand},  // checked whole: the beep is not carried out
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(kvx::platform::utf16ToUtf8(each.command));
    EXPECT_EQ(KVXCommand(each.command), each.expected);
  }
  EXPECT_EQ(status(u"SCANNER1").beeps, 0u);
}

// Commands are cut at 99 bytes: what follows is never carried out.
TEST_F(ReaderCommandTest, LongCommandsAreCut) {
  openDevice(u"SCANNER1");
  std::u16string text;
  while (text.size() < 95) text += u"beep;";
  text += u"led good-read on";
  EXPECT_EQ(KVXCommand(text.c_str()), kBadArgument);  // "led go" is what is left of the last one
  EXPECT_EQ(status(u"SCANNER1").goodReadLed, 0);
}

TEST_F(ReaderCommandTest, SingleThreadedCallerGetsChangedModeWithoutTheServer) {
  std::thread caller([] {
    ASSERT_EQ(kvx::com::CoInitializeEx(nullptr, kvx::com::COINIT_APARTMENTTHREADED), kvx::com::S_OK);
    EXPECT_EQ(KVXCommand(u"beep"), static_cast<uint32_t>(kvx::com::RPC_E_CHANGED_MODE));
    char16_t buffer[32] = u"Model";
    uint32_t size = sizeof buffer;
    EXPECT_EQ(KVXGetConfigInfo(buffer, &size), static_cast<uint32_t>(kvx::com::RPC_E_CHANGED_MODE));
    kvx::com::CoUninitialize();
  });
  caller.join();
}

TEST_F(ReaderCommandTest, ServerNotRegisteredIsTheCreationResult) {
  ASSERT_EQ(kvx::test::runProgram(KVX_REGSVR_PROGRAM, std::string("-u '") + READER_COMMAND_SERVER_PATH + "'").exitCode, 0);
  EXPECT_EQ(KVXCommand(u"beep"), static_cast<uint32_t>(kvx::com::REGDB_E_CLASSNOTREG));
}

// ---- Configuration info ----

struct ConfigReply {
  uint32_t result;
  std::u16string value;
  uint32_t size;
};

ConfigReply config(const std::u16string& item, uint32_t capacityBytes = 256) {
  std::u16string buffer(capacityBytes / 2 + 1, u'#');
  std::memcpy(buffer.data(), item.c_str(), (item.size() + 1) * sizeof(char16_t));
  ConfigReply reply{};
  reply.size = capacityBytes;
  reply.result = KVXGetConfigInfo(buffer.data(), &reply.size);
  reply.value = buffer.c_str();
  return reply;
}

std::string text(const ConfigReply& reply) { return kvx::platform::utf16ToUtf8(reply.value); }

bool decimal(const std::string& value) {
  return !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
}

TEST_F(ReaderCommandTest, EveryConfigurationItem) {
  setString(u"Software\\Velmora\\Device", u"SerialNumber", u"HH0042");
  setString(u"Software\\Velmora\\Device", u"Model", u"Dock scanner 7");
  kvx::platform::PowerOverride power;
  power.acOnline = false;
  power.battery = 57;
  power.backup = -1;
  ASSERT_EQ(kvx::platform::writePowerOverride(power), 0u);

  const auto address = kvx::platform::primaryNetworkAddress();
  struct Case {
    const char16_t* item;
    std::function<bool(const std::string&)> check;
  };
  const Case cases[] = {
      {u"SerialNumber", [](const std::string& v) { return v == "HH0042"; }},
      {u"serialnumber", [](const std::string& v) { return v == "HH0042"; }},
      {u"Model", [](const std::string& v) { return v == "Dock scanner 7"; }},
      {u"Name", [](const std::string& v) { return v == kvx::platform::hostName(); }},
      {u"OSVersion", [](const std::string& v) { return v == kvx::platform::operatingSystemVersion() && v.rfind("Linux ", 0) == 0; }},
      {u"RuntimeVersion", [](const std::string& v) { return v == "1.0"; }},
      {u"HostName", [](const std::string& v) { return v == kvx::platform::hostName(); }},
      {u"FreeStorage", decimal},
      {u"TotalStorage", decimal},
      {u"FreeMemory", decimal},
      {u"TotalMemory", decimal},
      {u"ACPower", [](const std::string& v) { return v == "offline"; }},
      {u"Battery", [](const std::string& v) { return v == "57"; }},
      {u"BackupBattery", [](const std::string& v) { return v == "none"; }},
      {u"ReaderDevices", [](const std::string& v) { return v == "SCANNER1,SCANNER2"; }},
      {u"DefaultReader", [](const std::string& v) { return v == "SCANNER1"; }},
      {u"CodePage", [](const std::string& v) { return v == "1252"; }},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(kvx::platform::utf16ToUtf8(each.item));
    const ConfigReply reply = config(each.item);
    EXPECT_EQ(reply.result, 0u);
    EXPECT_TRUE(each.check(text(reply))) << text(reply);
    EXPECT_EQ(reply.size, reply.value.size());
  }
  EXPECT_LE(std::stoull(text(config(u"FreeStorage"))), std::stoull(text(config(u"TotalStorage"))));
  EXPECT_LE(std::stoull(text(config(u"FreeMemory"))), std::stoull(text(config(u"TotalMemory"))));
  if (address) {
    EXPECT_EQ(text(config(u"IPAddress")), address->ipv4);
    if (!address->mac.empty()) {
      EXPECT_EQ(text(config(u"MACAddress")), address->mac);
    }
  }
}

TEST_F(ReaderCommandTest, SerialNumberFallsBackToTheMachine) {
  const std::string id = kvx::platform::machineId();
  if (id.empty()) GTEST_SKIP() << "this machine has no machine id";
  std::string expected = id.substr(0, 12);
  for (char& ch : expected) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(text(config(u"SerialNumber")), expected);
}

TEST_F(ReaderCommandTest, UnknownItemGivesTheServersResultAndAnEmptyReply) {
  const ConfigReply reply = config(u"FluxCapacitor");
  EXPECT_EQ(reply.result, kUnknownItem);
  EXPECT_EQ(reply.value, u"");
  EXPECT_EQ(reply.size, 0u);
}

// A 7-character reply needs 16 bytes with its terminator: 10 bytes are too
// few, and the caller's buffer and size stay as they were.
TEST_F(ReaderCommandTest, ReplyLongerThanTheBufferLeavesItAlone) {
  setString(u"Software\\Velmora\\Device", u"Name", u"DOCK-07");
  char16_t buffer[8] = {u'N', u'a', u'm', u'e', u'\0', u'#', u'#', u'#'};
  const std::u16string before(buffer, 8);
  uint32_t size = 10;
  EXPECT_EQ(KVXGetConfigInfo(buffer, &size), c::kBufferTooSmall);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(std::u16string(buffer, 8), before);
  size = 16;
  EXPECT_EQ(KVXGetConfigInfo(buffer, &size), 0u);
  EXPECT_EQ(std::u16string(buffer), u"DOCK-07");
  EXPECT_EQ(size, 7u);
}

// The name is read from the caller's buffer only as far as the size the
// caller gave: a name without its terminator within it is refused, never
// read past.
TEST_F(ReaderCommandTest, NameMustEndWithinTheGivenSize) {
  char16_t buffer[16] = u"SerialNumber";
  uint32_t size = 10;
  EXPECT_EQ(KVXGetConfigInfo(buffer, &size), c::kConfigBadArgument);
  EXPECT_EQ(std::u16string(buffer), u"SerialNumber");
  EXPECT_EQ(size, 10u);
}

TEST_F(ReaderCommandTest, MissingBufferOrSizeIsRefused) {
  char16_t buffer[8] = u"Model";
  uint32_t size = sizeof buffer;
  EXPECT_EQ(KVXGetConfigInfo(nullptr, &size), c::kConfigBadArgument);
  EXPECT_EQ(KVXGetConfigInfo(buffer, nullptr), c::kConfigBadArgument);
}

}  // namespace
}  // namespace kvx::devapi::test
