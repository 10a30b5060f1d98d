/*
 * Runs CRegistry's calls against the registry of a test instance and checks what each one returns,
 * raises, logs and writes as debug text. Calls mostly go through run, which turns a raise and the
 * captured debug text into an Outcome for expectRaise or expectQuiet to compare. Logged events
 * travel separately, in a shared record that takeLoggedEvents returns and empties, so a test must
 * take them right after the call they belong to. Tests that install a ContinuationHandler cover
 * the other course, where a raise returns and the code after it runs.
 */
#include "kvx/cregistry.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kvx/platform/debug_output.h"
#include "kvx/platform/platform_error.h"
#include "kvx/platform/status_exception.h"
#include "kvx/platform/text.h"
#include "kvx/registry_names.h"
#include "kvx/status_codes.h"
#include "recorded_events.h"
#include "test_instance.h"

namespace {

using namespace kvx::platform;
namespace codes = kvx::status::registry;
using kvx::test::LoggedEvent;

// What one call did: the raise it ended with (if any) and the debug text it
// wrote.
struct Outcome {
  // Stays false when the body returns normally; code, continuable and parameter then keep their
  // defaults and say nothing about the call.
  bool raised = false;
  uint32_t code = 0;
  bool continuable = false;
  // Empty means that the raise carried no parameter, which is not the same as a parameter of 0.
  std::optional<uint32_t> parameter;
  // Filled whether or not the call raised, since a quiet failure may still write a debug line.
  std::string debug;
};

// Catches only StatusException. Any other exception leaves run and fails the test through gtest
// rather than passing for a raise.
Outcome run(const std::function<void()>& body) {
  Outcome outcome;
  DebugOutputCapture capture;
  try {
    body();
  } catch (const kvx::StatusException& e) {
    outcome.raised = true;
    outcome.code = e.code();
    outcome.continuable = e.continuable();
    outcome.parameter = e.parameter();
  }
  // Read after the catch, so that the text written before a raise is kept too.
  outcome.debug = capture.text();
  return outcome;
}

// The debug text must match exactly, so an empty string asserts that the call wrote nothing. The
// raise must also be continuable, as a resuming handler relies on that.
void expectRaise(const Outcome& outcome, uint32_t code, std::optional<uint32_t> parameter,
                 const std::string& debug) {
  EXPECT_TRUE(outcome.raised);
  EXPECT_EQ(outcome.code, code) << std::hex << outcome.code;
  EXPECT_TRUE(outcome.continuable);
  EXPECT_EQ(outcome.parameter, parameter);
  EXPECT_EQ(outcome.debug, debug);
}

// Demands silence in the debug text as well as no raise. It doesn't look at logged events; a test
// that cares about those must take them itself.
void expectQuiet(const Outcome& outcome) {
  EXPECT_FALSE(outcome.raised) << std::hex << outcome.code;
  EXPECT_EQ(outcome.debug, "");
}

// gtest builds a new fixture object for each test, so instance_ is constructed before SetUp and
// destroyed after the test body has ended.
class CRegistryTest : public ::testing::Test {
protected:
  // The returned list is dropped on purpose: taking the events empties the record, so a test sees
  // only events logged after this point.
  void SetUp() override { kvx::test::takeLoggedEvents(); }

  // A fresh key HKLM\Software\Test, kept by the returned object.
  void createTestKey(CRegistry& registry) { registry.Create(HKEY_LOCAL_MACHINE, u"Software\\Test"); }

  // Any error of the open counts as "not there", not just a missing key. The handle is closed
  // before returning, so the check leaves no key open behind it.
  static bool keyExists(HKEY root, const std::u16string& path) {
    HKEY key = nullptr;
    uint32_t error = regOpenKey(root, path.c_str(), &key);
    regCloseKey(key);
    return error == 0;
  }

  // CRegistry objects local to a test body are destroyed before this member, so they close their
  // keys while the instance still exists.
  kvx::test::TestInstance instance_;
};

// The longest path accepted is 255 characters, counting the backslash between key and subkey. 250
// + 1 + 10 gives 261. The 255-character key fails with an empty subkey, because the separator is
// still counted and makes 256; with a null subkey the same length is accepted in the next test.
TEST_F(CRegistryTest, SetKeyAndValueChecksLengthsBeforeCreatingAnything) {
  const std::u16string key250 = u"Test\\" + std::u16string(245, u'k');
  const std::u16string key256 = u"Test\\" + std::u16string(251, u'k');
  const std::u16string key255 = u"Test\\" + std::u16string(250, u'k');
  struct Case {
    const char* label;
    std::u16string key;
    const char16_t* subkey;
    std::string debug;
  } cases[] = {
      {"path of 261", key250, u"0123456789", "CRegistry::SetKeyAndValue - KeyTooLarge2\n"},
      {"key of 256", key256, nullptr, "CRegistry::SetKeyAndValue Error - KeyTooLarge1\n"},
      {"path of 256", key255, u"", "CRegistry::SetKeyAndValue - KeyTooLarge2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Outcome outcome = run([&] { CRegistry::SetKeyAndValue(HKEY_LOCAL_MACHINE, c.key.c_str(), c.subkey, u"text"); });
    expectRaise(outcome, codes::kKeyTooLarge, std::nullopt, c.debug);
    // "Test" is the first part of every key above, so its absence shows that not even the parent
    // was created before the length check.
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, u"Test"));
  }
  // Even a handler that resumes does not get the oversized key created.
  kvx::ContinuationHandler resume([](const kvx::StatusException&) { return kvx::Continuation::Continue; });
  // Called without run, because the handler makes the raise return instead of throwing.
  // SetKeyAndValue must then stop by itself.
  CRegistry::SetKeyAndValue(HKEY_LOCAL_MACHINE, key250.c_str(), u"0123456789", u"text");
  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, u"Test"));
}

// A null subkey puts the string on the key itself, and a null text creates the key without any
// value.
TEST_F(CRegistryTest, SetKeyAndValueCreatesTheKeyAndItsUnnamedString) {
  expectQuiet(run([] {
    CRegistry::SetKeyAndValue(HKEY_CLASSES_ROOT, u"Velmora.Thing", u"CLSID", u"{text}");
    CRegistry::SetKeyAndValue(HKEY_CLASSES_ROOT, u"Velmora.Thing.1", nullptr, u"Thing");
    CRegistry::SetKeyAndValue(HKEY_CLASSES_ROOT, u"Velmora.Bare", nullptr, nullptr);
    CRegistry::SetKeyAndValue(HKEY_LOCAL_MACHINE, (u"Test\\" + std::u16string(250, u'k')).c_str(), nullptr,
                              nullptr);  // exactly 255
  }));
  char16_t text[16];
  // The unnamed value is read once with a null name and once, below, with an empty one; both must
  // reach the same value.
  CRegistry::ReadString(HKEY_CLASSES_ROOT, u"Velmora.Thing\\CLSID", nullptr, text, 16);
  EXPECT_EQ(std::u16string(text), u"{text}");
  CRegistry::ReadString(HKEY_CLASSES_ROOT, u"Velmora.Thing.1", u"", text, 16);
  EXPECT_EQ(std::u16string(text), u"Thing");
  CRegistry bare;
  bare.Open(HKEY_CLASSES_ROOT, u"Velmora.Bare");
  // Starts as true so that the false expected below must have been written by the call.
  bool found = true;
  EXPECT_EQ(bare.QueryValue(nullptr, text, 16, &found), error::kFileNotFound);
  EXPECT_FALSE(found);
}

TEST_F(CRegistryTest, OpenAndCreateFailuresRaiseWithTheRegistryError) {
  // Each row pairs CRegistry's own code with the registry error that has to arrive as the raise's
  // parameter.
  struct Case {
    const char* label;
    std::function<void(CRegistry&)> call;
    uint32_t code;
    uint32_t error;
    std::string debug;
  } cases[] = {
      {"open missing", [](CRegistry& r) { r.Open(HKEY_LOCAL_MACHINE, u"Software\\Missing"); }, codes::kOpenFailed,
       error::kFileNotFound, "CRegistry::Open Error\n"},
      {"create bad path", [](CRegistry& r) { r.Create(HKEY_LOCAL_MACHINE, u"Software\\\\Empty"); },
       codes::kCreateFailed, error::kInvalidParameter, "CRegistry::Create Error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CRegistry registry;
    expectRaise(run([&] { c.call(registry); }), c.code, c.error, c.debug);
    // A failed Open or Create must not leave the object holding a key.
    EXPECT_FALSE(registry.isOpen());
  }
}

TEST_F(CRegistryTest, ReplacingOrDestroyingTheObjectClosesItsKey) {
  HKEY first = nullptr;
  {
    CRegistry registry;
    createTestKey(registry);
    // A plain copy of the handle, which doesn't keep the key open. That makes it usable as a
    // probe: once CRegistry has closed the key, a query through it reports kInvalidHandle.
    first = registry.key();
    registry.Open(HKEY_LOCAL_MACHINE, u"Software");
    uint32_t size = 0;
    EXPECT_EQ(regQueryValue(first, u"x", nullptr, nullptr, &size), error::kInvalidHandle);
    // Now holds the second key's handle, which the destructor has to close at the end of this
    // block.
    first = registry.key();
  }
  uint32_t size = 0;
  EXPECT_EQ(regQueryValue(first, u"x", nullptr, nullptr, &size), error::kInvalidHandle);
}

// Sizes decide most rows. "abcd" is stored with its terminator, 5 units, so it fits a buffer of 5
// but not of 4. "Bare" is 4 units without one: in a buffer of 5 the terminator is added after
// them, while in 4 the registry read itself succeeds and the missing room for the end turns it
// into kMoreData.
TEST_F(CRegistryTest, StringReadsCheckTypeAndAlwaysEndInsideTheBuffer) {
  CRegistry registry;
  createTestKey(registry);
  registry.SetValue(u"Count", 7u);
  registry.SetValue(u"Text", u"abcd");
  const char16_t unterminated[] = {u'w', u'x', u'y', u'z'};
  registry.SetValue(u"Bare", REG_SZ, unterminated, sizeof unterminated);
  // 8 bytes are the three characters and their terminator, so this value exactly fills a buffer of
  // 4.
  registry.SetValue(u"Path", REG_EXPAND_SZ, u"%x%", 8);
  // Text-like bytes that fill the whole buffer, with no terminator.
  registry.SetValue(u"Blob", REG_BINARY, unterminated, sizeof unterminated);

  struct Case {
    const char16_t* name;
    int characters;
    uint32_t code;  // 0: no raise
    std::optional<uint32_t> parameter;
    std::u16string text;
  } cases[] = {
      {u"Count", 16, codes::kWrongValueType, REG_DWORD, u""},
      {u"Blob", 4, codes::kWrongValueType, REG_BINARY, u""},
      {u"Missing", 16, codes::kQueryValueFailed, error::kFileNotFound, u""},
      {u"Text", 4, codes::kQueryValueFailed, error::kMoreData, u""},
      {u"Text", 5, 0, std::nullopt, u"abcd"},
      {u"Bare", 5, 0, std::nullopt, u"wxyz"},
      {u"Bare", 4, codes::kQueryValueFailed, error::kMoreData, u""},  // no room for the end
      {u"Path", 4, 0, std::nullopt, u"%x%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kvx::platform::utf16ToUtf8(c.name) + " in " + std::to_string(c.characters));
    // The '#' filling makes a missing terminator or an untouched buffer visible, which zeros would
    // hide.
    std::u16string buffer(static_cast<size_t>(c.characters), u'#');
    Outcome outcome = run([&] { registry.QueryValue(c.name, buffer.data(), c.characters); });
    if (c.code) {
      expectRaise(outcome, c.code, c.parameter, "");
    } else {
      expectQuiet(outcome);
      EXPECT_EQ(std::u16string(buffer.c_str()), c.text);
    }

    // The quiet read succeeds only for a string; another type is no string
    // read and leaves nothing the caller could take for one.
    buffer.assign(static_cast<size_t>(c.characters), u'#');
    bool found = true;
    // The form with found reports every failure through its result and never raises, so it can be
    // called here without run.
    uint32_t error = registry.QueryValue(c.name, buffer.data(), c.characters, &found);
    EXPECT_EQ(found, c.code == 0);
    if (c.code == 0) {
      EXPECT_EQ(error, 0u);
      EXPECT_EQ(std::u16string(buffer.c_str()), c.text);
    } else if (c.code == codes::kWrongValueType) {
      // These rows are checked apart because their parameter is the stored type, whereas this form
      // returns a registry error.
      EXPECT_EQ(error, error::kUnsupportedType);
      EXPECT_EQ(buffer[0], u'\0');
    } else {
      // In the remaining rows the raise's parameter is the registry error itself, so the same
      // number is expected as the result.
      EXPECT_EQ(error, c.parameter);
    }
  }
}

TEST_F(CRegistryTest, DwordReadsReportMissingValuesQuietlyOnlyInTheFoundForm) {
  CRegistry registry;
  createTestKey(registry);
  registry.SetValue(u"Count", 42u);
  registry.SetValue(u"Name", u"longer than four bytes");
  // Exactly four bytes, so the value fits a uint32_t and only the type check can refuse it.
  registry.SetValue(u"Four", REG_BINARY, "\x01\x02\x03\x04", 4);

  uint32_t value = 99;
  bool found = true;
  expectQuiet(run([&] { registry.QueryValue(u"Missing", &value, &found); }));
  EXPECT_FALSE(found);
  // A missing value leaves the caller's number alone, so a default set beforehand survives the
  // read.
  EXPECT_EQ(value, 99u);
  // The value was stored as "Count"; finding it as "count" shows that value names are matched
  // without regard to case.
  expectQuiet(run([&] { registry.QueryValue(u"count", &value, &found); }));
  EXPECT_TRUE(found);
  EXPECT_EQ(value, 42u);
  expectRaise(run([&] { registry.QueryValue(u"Name", &value, &found); }), codes::kQueryValueFailed,
              error::kMoreData, "CRegistry::QueryValue with 3 parameters Error\n");
  // found is written before the raise, so it is reliable even when the call ends by throwing.
  EXPECT_FALSE(found);

  value = 5;
  expectRaise(run([&] { registry.QueryValue(u"Four", &value); }), codes::kWrongValueType, REG_BINARY, "");
  // The form without found reads into a local first and copies only after the type check; a
  // refused value therefore can't overwrite the caller's 5.
  EXPECT_EQ(value, 5u);
  expectRaise(run([&] { registry.QueryValue(u"Missing", &value); }), codes::kQueryValueFailed,
              error::kFileNotFound, "");
  expectQuiet(run([&] { registry.QueryValue(u"Count", &value); }));
  EXPECT_EQ(value, 42u);
}

// The result is 0 or CRegistry's own code, never the registry error; that one appears only as the
// parameter of the raise or the event.
TEST_F(CRegistryTest, GenericReadRaisesOrLogsAndReturnsTheCode) {
  CRegistry registry;
  createTestKey(registry);
  registry.SetValue(u"Blob", REG_BINARY, "\x01\x02\x03", 3);
  uint8_t data[8];
  uint32_t size = sizeof data, type = 0;
  EXPECT_EQ(registry.QueryValue(u"Blob", &type, data, &size), 0u);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(type, REG_BINARY);

  // size is both input and output. The read above left 3 in it, so it has to be set to the
  // buffer's size again before the next call.
  size = sizeof data;
  uint32_t result = 0;
  Outcome logged = run([&] { result = registry.QueryValue(u"Missing", &type, data, &size, false); });
  EXPECT_FALSE(logged.raised);
  EXPECT_EQ(logged.debug, "CRegistry::QueryValue (Generic type) Error\n");
  EXPECT_EQ(result, codes::kQueryValueFailed);
  EXPECT_EQ(kvx::test::takeLoggedEvents(),
            (std::vector<LoggedEvent>{{codes::kQueryValueFailed, error::kFileNotFound, 0}}));

  size = 2;
  expectRaise(run([&] { registry.QueryValue(u"Blob", &type, data, &size); }), codes::kQueryValueFailed,
              error::kMoreData, "CRegistry::QueryValue (Generic type) Error\n");
  // Even on failure size comes back as the size needed: 2 bytes were offered and the value has 3.
  EXPECT_EQ(size, 3u);
  // Raising and logging exclude each other, so the raising form must leave no event.
  EXPECT_TRUE(kvx::test::takeLoggedEvents().empty());
}

TEST_F(CRegistryTest, SettersRaiseOrInQuietModeLogAnEvent) {
  CRegistry registry;
  createTestKey(registry);
  // Deletes the key by its path while registry still holds it open. Each write through that handle
  // then fails with kKeyDeleted, which gives the three setters the same failure to report.
  ASSERT_EQ(regDeleteTree(HKEY_LOCAL_MACHINE, u"Software\\Test"), 0u);  // someone deletes the key

  struct Case {
    const char* label;
    std::function<void(bool quiet)> call;
    std::string debug;
  } cases[] = {
      {"string", [&](bool quiet) { registry.SetValue(u"S", u"text", quiet); },
       "CRegistry::SetValue (string type) Error\n"},
      {"integer", [&](bool quiet) { registry.SetValue(u"D", 1u, quiet); },
       "CRegistry::SetValue (integer type) Error\n"},
      {"generic", [&](bool quiet) { registry.SetValue(u"G", REG_BINARY, "x", 1, quiet); },
       "CRegistry::SetValue (Generic type) Error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Outcome quiet = run([&] { c.call(true); });
    EXPECT_FALSE(quiet.raised);
    EXPECT_EQ(quiet.debug, c.debug);
    // Taking the events here also empties the record; otherwise the check after the raising call
    // would find the quiet call's event.
    EXPECT_EQ(kvx::test::takeLoggedEvents(),
              (std::vector<LoggedEvent>{{codes::kSetValueFailed, error::kKeyDeleted, 0}}));
    expectRaise(run([&] { c.call(false); }), codes::kSetValueFailed, error::kKeyDeleted, c.debug);
    EXPECT_TRUE(kvx::test::takeLoggedEvents().empty());
  }
}

TEST_F(CRegistryTest, EnumerationEndsQuietlyAndRaisesOnRealFailures) {
  CRegistry registry;
  createTestKey(registry);
  CRegistry::SetKeyAndValue(HKEY_LOCAL_MACHINE, u"Software\\Test", u"First", nullptr);
  CRegistry::SetKeyAndValue(HKEY_LOCAL_MACHINE, u"Software\\Test", u"Second", nullptr);
  EXPECT_EQ(registry.GetSubKeyCount(), 2);

  char16_t name[32];
  uint32_t length = 32;
  EXPECT_TRUE(registry.EnumKey(1, name, &length));
  EXPECT_EQ(std::u16string(name), u"Second");
  length = 32;
  Outcome past = run([&] { EXPECT_FALSE(registry.EnumKey(2, name, &length)); });
  expectQuiet(past);
  // Three characters can't hold "First", so the call fails for lack of room. Unlike running past
  // the last key, that has to raise.
  length = 3;
  expectRaise(run([&] { registry.EnumKey(0, name, &length); }), codes::kEnumerationFailed, error::kMoreData, "");

  registry.SetValue(u"Value", u"some text");
  // Four bytes are too few for "some text", which takes 20 with its terminator, so EnumValue meets
  // kMoreData.
  uint8_t data[4];
  uint32_t size = sizeof data, type = 0;
  length = 32;
  expectRaise(run([&] { registry.EnumValue(0, name, &length, &type, data, &size); }), codes::kQueryValueFailed,
              error::kMoreData, "CRegistry::EnumValue Error\n");
  size = sizeof data;
  length = 32;
  uint32_t result = 0;
  // Quiet mode hands back the registry error with no raise and no debug line.
  expectQuiet(run([&] { result = registry.EnumValue(0, name, &length, &type, data, &size, true); }));
  EXPECT_EQ(result, error::kMoreData);
  // Index 1 is past the only value. The end of the list isn't a failure, so this is silent even
  // though quiet isn't set.
  expectQuiet(run([&] { result = registry.EnumValue(1, name, &length, &type, data, &size); }));
  EXPECT_EQ(result, error::kNoMoreItems);

  ASSERT_EQ(regDeleteTree(HKEY_LOCAL_MACHINE, u"Software\\Test"), 0u);
  expectRaise(run([&] { registry.GetSubKeyCount(); }), codes::kKeyInfoFailed, error::kKeyDeleted, "");
  length = 32;
  expectRaise(run([&] { registry.EnumKey(0, name, &length); }), codes::kEnumerationFailed, error::kKeyDeleted, "");
}

// The values are met in the order they were set: Big 0, A 1, Count 2, Path 3, List 4. Big's 1000
// bytes exceed the 32-byte buffer, yet it must be skipped because its type isn't wanted.
TEST_F(CRegistryTest, EnumStringValueSkipsOtherTypesEvenWhenTheyWouldNotFit) {
  CRegistry registry;
  createTestKey(registry);
  std::vector<uint8_t> big(1000, 0xAB);
  registry.SetValue(u"Big", REG_BINARY, big.data(), static_cast<uint32_t>(big.size()));
  registry.SetValue(u"A", u"alpha");
  registry.SetValue(u"Count", 3u);
  registry.SetValue(u"Path", REG_EXPAND_SZ, u"%p%", 8);
  // Ten bytes are five units: a, null, b, null and the literal's own terminator, which serves as
  // the empty string that closes the list.
  registry.SetValue(u"List", REG_MULTI_SZ, u"a\0b\0", 10);

  std::vector<std::u16string> names;
  std::vector<uint32_t> indexes;
  char16_t name[16];
  char16_t data[16];
  // EnumStringValue moves index on to the value it returns but not past it, so the loop's own
  // increment is needed. Starting at 0 it stops at 1, from 2 at 3, and from 4 at 4; from 5 it
  // finds nothing and ends the loop.
  for (uint32_t index = 0;; ++index) {
    uint32_t size = sizeof data;
    if (!registry.EnumStringValue(&index, name, 16, data, &size)) break;
    names.emplace_back(name);
    indexes.push_back(index);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"A", u"Path", u"List"}));
  EXPECT_EQ(indexes, (std::vector<uint32_t>{1, 3, 4}));

  // "alpha" needs 12 bytes. The search passes over Big at 0 and then fails at index 1: a string
  // that doesn't fit raises instead of being skipped.
  uint32_t index = 0, size = 4;  // too small for "alpha"
  expectRaise(run([&] { registry.EnumStringValue(&index, name, 16, data, &size); }), codes::kEnumerationFailed,
              error::kMoreData, "");
}

TEST_F(CRegistryTest, DeleteKeyRemovesANestedBranchAtOnce) {
  CRegistry::SetKeyAndValue(HKEY_LOCAL_MACHINE, u"Software\\Velmora\\ADCDevices\\Dev1", u"Deeper\\Deepest", u"v");
  CRegistry::SetKeyAndValue(HKEY_LOCAL_MACHINE, u"Software\\Velmora\\ADCDevices", u"Dev2", u"v");
  CRegistry::SetKeyAndValue(HKEY_LOCAL_MACHINE, u"Software\\Velmora", u"Keep", u"v");
  expectQuiet(run([] { CRegistry::DeleteKey(HKEY_LOCAL_MACHINE, u"Software\\Velmora\\ADCDevices"); }));
  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, u"Software\\Velmora\\ADCDevices"));
  // A sibling of the deleted branch must survive.
  EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, u"Software\\Velmora\\Keep"));

  // The second deletion fails at the open, so its code differs from that of the refused deletions
  // below.
  expectRaise(run([] { CRegistry::DeleteKey(HKEY_LOCAL_MACHINE, u"Software\\Velmora\\ADCDevices"); }),
              codes::kDeleteOpenFailed, error::kFileNotFound, "");
  // The fixed keys stay, whole: a refused deletion removes nothing.
  expectRaise(run([] { CRegistry::DeleteKey(HKEY_LOCAL_MACHINE, u"Software"); }), codes::kDeleteFailed,
              error::kAccessDenied, "");
  expectRaise(run([] { CRegistry::DeleteKey(HKEY_LOCAL_MACHINE, u""); }), codes::kDeleteFailed,
              error::kAccessDenied, "");
  EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, u"Software\\Velmora\\Keep"));

  // An empty path names the key itself.
  HKEY velmora = nullptr;
  ASSERT_EQ(regOpenKey(HKEY_LOCAL_MACHINE, u"Software\\Velmora", &velmora), 0u);
  expectQuiet(run([&] { CRegistry::DeleteKey(velmora, nullptr); }));
  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, u"Software\\Velmora"));
  // Deleting a key doesn't close handles to it, so this one must still be closed here.
  regCloseKey(velmora);
}

TEST_F(CRegistryTest, ClsidFromProgIdResolvesThroughTheClassesRoot) {
  using kvx::registry_names::kBarCodeReader;
  const char16_t* clsidText = u"{BF32EFE1-E845-11D2-BEAE-0060970791B6}";
  CRegistry::SetKeyAndValue(HKEY_CLASSES_ROOT, kBarCodeReader.independent, u"CLSID", clsidText);
  // Each of these entries lacks one thing the lookup needs: this one has a CLSID that can't be
  // parsed, the next has no CLSID subkey at all, and the third holds two ids in a row.
  CRegistry::SetKeyAndValue(HKEY_CLASSES_ROOT, u"Velmora.Broken", u"CLSID", u"{not a class id}");
  CRegistry::SetKeyAndValue(HKEY_CLASSES_ROOT, u"Velmora.NoClass", nullptr, u"description only");
  CRegistry::SetKeyAndValue(HKEY_CLASSES_ROOT, u"Velmora.Long", u"CLSID",
                            u"{BF32EFE1-E845-11D2-BEAE-0060970791B6}{BF32EFE1-E845-11D2-BEAE-0060970791B6}");
  CRegistry::SetKeyAndValue(HKEY_CLASSES_ROOT, u"Other", u"CLSID", clsidText);

  Guid clsid;
  // expectQuiet can't be used here, because CLSIDFromProgID writes its debug line on success as
  // well.
  Outcome found = run([&] { CRegistry::CLSIDFromProgID(kBarCodeReader.independent, &clsid); });
  EXPECT_FALSE(found.raised);
  EXPECT_EQ(found.debug, "CRegistry::CLSIDFromProgID\r\n");
  EXPECT_EQ(clsid.toString(), clsidText);

  // An entry without a class id gives kClassNotRegistered; a malformed id, or a program id that
  // can't name an entry, gives kInvalidClassString.
  struct Case {
    const char16_t* progId;
    uint32_t code;
  } cases[] = {
      {kBarCodeReader.versioned, kvx::hresult::kClassNotRegistered},
      {u"Velmora.NoClass", kvx::hresult::kClassNotRegistered},
      {u"Velmora.Broken", kvx::hresult::kInvalidClassString},
      {u"Velmora.Long", kvx::hresult::kInvalidClassString},
      {u"Velmora.Broken\\..\\..\\Other", kvx::hresult::kInvalidClassString},  // not a path
      {u"", kvx::hresult::kInvalidClassString},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kvx::platform::utf16ToUtf8(c.progId));
    Guid untouched;
    expectRaise(run([&] { CRegistry::CLSIDFromProgID(c.progId, &untouched); }), c.code, std::nullopt,
                "CRegistry::CLSIDFromProgID\r\n");
    // On failure the output must still equal a default Guid, so no partly converted id reaches the
    // caller.
    EXPECT_EQ(untouched, Guid{});
  }
}

// The full text is 38 characters, braces included, so 39 is the smallest count that holds it with
// the terminator. A count of 10 leaves nine characters and a count of 1 leaves just the
// terminator. Counts from 1 to 40 are accepted, hence 41 and 0 below.
TEST_F(CRegistryTest, ClsidToStringCopiesAtMostTheGivenCharacters) {
  Guid clsid = *Guid::parse(u"{4b54c74e-d727-11d2-80c7-0020afe6bca2}");
  struct Case {
    int characters;
    std::u16string expected;
  } cases[] = {
      {40, u"{4B54C74E-D727-11D2-80C7-0020AFE6BCA2}"},
      {39, u"{4B54C74E-D727-11D2-80C7-0020AFE6BCA2}"},
      {10, u"{4B54C74E"},
      {1, u""},
  };
  for (const Case& c : cases) {
    char16_t text[48];
    // Without this filling a missing terminator could go unnoticed, as leftover zeros might end
    // the text.
    std::fill(std::begin(text), std::end(text), u'#');
    expectQuiet(run([&] { CRegistry::CLSIDToString(clsid, text, c.characters); }));
    EXPECT_EQ(std::u16string(text), c.expected) << c.characters;
  }
  char16_t text[48];
  for (int characters : {41, 0})
    expectRaise(run([&] { CRegistry::CLSIDToString(clsid, text, characters); }), codes::kTextLengthOutOfRange,
                std::nullopt, "");
}

TEST_F(CRegistryTest, AResumingHandlerContinuesAfterTheFailedStep) {
  std::vector<uint32_t> seen;
  // With Continue, kvx::raise returns to its caller, so every method must itself stop after a
  // raise when the next step depends on the failed one.
  kvx::ContinuationHandler resume([&](const kvx::StatusException& e) {
    seen.push_back(e.code());
    return kvx::Continuation::Continue;
  });
  char16_t text[8] = u"before";
  Outcome outcome = run([&] {
    CRegistry::ReadString(HKEY_LOCAL_MACHINE, u"Software\\Missing", u"Name", text, 8);
    CRegistry registry;
    registry.Create(HKEY_LOCAL_MACHINE, u"Software\\Resumed");
    registry.SetValue(u"Count", 1u);
    uint32_t value = 0;
    // Raises for the missing value and resumes; the SetValue after it has to run, which the check
    // of "After" at the end confirms. This form of QueryValue writes no debug text, so only the
    // Open line is expected.
    registry.QueryValue(u"Absent", &value);
    registry.SetValue(u"After", 2u);
  });
  EXPECT_FALSE(outcome.raised);
  EXPECT_EQ(outcome.debug, "CRegistry::Open Error\n");
  // The open failed once; the read that needed it was not attempted.
  EXPECT_EQ(seen, (std::vector<uint32_t>{codes::kOpenFailed, codes::kQueryValueFailed}));
  EXPECT_EQ(std::u16string(text), u"before");
  // A second object reads the value back through its own handle, so the check doesn't depend on
  // the object that wrote it.
  CRegistry check;
  check.Open(HKEY_LOCAL_MACHINE, u"Software\\Resumed");
  uint32_t after = 0;
  check.QueryValue(u"After", &after);
  EXPECT_EQ(after, 2u);
}

}  // namespace
