// The wedge sub-agent's checks of proposed values and its registry store.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kvx/platform/registry_key.h"
#include "test_instance.h"
#include "wedge_access.h"
#include "wedge_store.h"

namespace {

using kvx::wedge::CellValue;
using kvx::wedge::Column;
using kvx::wedge::WedgeAccess;

// A negative number goes in as its 32-bit pattern: -1 becomes 0xFFFFFFFF.
std::unique_ptr<kvx_SnmpVar> integer(int32_t v) { return std::make_unique<kvx_SnmpInt32>(static_cast<uint32_t>(v)); }
// Passes the length explicitly, so empty texts and texts with NUL bytes can be built.
std::unique_ptr<kvx_SnmpVar> text(const std::string& t) {
  return std::make_unique<kvx_SnmpOctStr>(reinterpret_cast<const unsigned char*>(t.data()), static_cast<unsigned>(t.size()));
}

TEST(WedgeAccessCheck, RefusesWhatTheTableCannotHold) {
  // Written out as numbers because the named constants are private to wedge_access.cpp; these are
  // the values the agent receives.
  constexpr int kOk = 0, kWrongType = 7, kWrongLength = 8, kWrongValue = 10;
  const struct {
    const char* name;
    Column column;
    std::unique_ptr<kvx_SnmpVar> value;
    int result;
  } cases[] = {
      {"state 1", Column::State, integer(1), kOk},
      {"state 0", Column::State, integer(0), kOk},
      {"state 2", Column::State, integer(2), kWrongValue},
      {"state -1", Column::State, integer(-1), kWrongValue},
      {"state as text", Column::State, text("1"), kWrongType},
      {"no value", Column::State, nullptr, kWrongType},
      {"code page 1252", Column::CodePage, integer(1252), kOk},
      {"code page 437", Column::CodePage, integer(437), kOk},
      {"code page 12345", Column::CodePage, integer(12345), kWrongValue},
      {"code page 0", Column::CodePage, integer(0), kWrongValue},
      {"preamble of 127", Column::Preamble, text(std::string(127, 'p')), kOk},
      {"postamble of 128", Column::Postamble, text(std::string(128, 'p')), kWrongLength},
      {"empty grid", Column::DataGrid, text(""), kOk},
      {"grid as integer", Column::DataGrid, integer(5), kWrongType},
  };
  // checkValue is static and needs no agent or table. The cases sit on both sides of each limit:
  // 127 bytes pass and 128 do not, states 0 and 1 pass while -1 and 2 do not. The null value shows
  // that the pointer is tested before its type is asked for.
  for (const auto& c : cases) EXPECT_EQ(WedgeAccess::checkValue(c.column, c.value.get()), c.result) << c.name;
}

TEST(WedgeStore, ValuesLiveUnderEachDeviceWithDefaults) {
  kvx::test::TestInstance instance;
  // Created in the order B, A, so that a list sorted by name would differ from the expected one. B
  // is therefore row 1 and A row 2.
  for (const char16_t* name : {u"B", u"A"}) {
    kvx::platform::RegistryKey key;
    ASSERT_EQ(kvx::platform::RegistryKey::open(kvx::platform::HKEY_LOCAL_MACHINE,
                                               std::u16string(u"Software\\Velmora\\ADCDevices\\") + name, &key, true),
              0u);
  }
  EXPECT_EQ(kvx::wedge::readerDevices(), (std::vector<std::u16string>{u"B", u"A"})) << "enumeration order";
  // The keys exist but hold no values yet, so these three reads return the defaults.
  EXPECT_EQ(kvx::wedge::readCell(u"A", Column::State), (CellValue{1, {}}));
  EXPECT_EQ(kvx::wedge::readCell(u"A", Column::CodePage), (CellValue{1252, {}}));
  EXPECT_EQ(kvx::wedge::readCell(u"A", Column::Preamble), (CellValue{}));

  // Four bytes: 0x02, "[", NUL and "]". Without the length the string would end at the NUL and
  // hold only two.
  const std::string bytes("\x02[\0]", 4);
  ASSERT_TRUE(kvx::wedge::writeCell(u"A", Column::Preamble, {0, bytes}));
  ASSERT_TRUE(kvx::wedge::writeCell(u"A", Column::State, {0, {}}));
  EXPECT_EQ(kvx::wedge::readCell(u"A", Column::Preamble), (CellValue{0, bytes})) << "bytes kept as they are";
  EXPECT_EQ(kvx::wedge::readCell(u"A", Column::State), (CellValue{0, {}}));
  EXPECT_EQ(kvx::wedge::readCell(u"B", Column::Preamble), (CellValue{})) << "each device its own";
  // A write must not create the key of an unknown device.
  EXPECT_FALSE(kvx::wedge::writeCell(u"gone", Column::State, {1, {}}));
}

}  // namespace
