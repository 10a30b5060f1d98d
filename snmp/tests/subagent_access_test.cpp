// Access objects on their own: the lookups of CSubAgentAccess, the table
// builders, the handler helpers, the refusals of the base class and the
// reader-engine rows read from the registry.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kvx/platform/registry.h"
#include "kvx/platform/status_exception.h"
#include "kvx/snmp/reader_engine_access.h"
#include "kvx/snmp/subagent_access.h"
#include "recorded_events.h"
#include "snmp_test_util.h"

namespace {

using kvx::test::adopt;
using kvx::test::raisedCode;

// The number itself becomes the pointer value, so these pointers must never be dereferenced;
// HandleLookup undoes the cast. Going through intptr_t widens the integer to pointer size first.
void* cellValue(int value) { return reinterpret_cast<void*>(static_cast<intptr_t>(value)); }

// Cells hold an integer value in their data pointer; the handler binds it.
class TableAccess : public CSubAgentAccess {
public:
  explicit TableAccess(const char16_t* oid) : CSubAgentAccess(kvx_SnmpOID(oid)) {}
  void Setup(const char16_t*) override {}

  // Records the instance first, so handled also lists lookups that then raise or are refused.
  // After that it raises for raiseIn, answers kvx_SnmpNoAccess for skipped, and otherwise marks
  // the binding valid and reports success.
  kvx_SnmpStatus HandleLookup(kvx_SnmpMibTree::Result& cell, SnmpOpType op, kvx_SnmpMsg&, kvx_SnmpVarBind& binding,
                              kvx_SnmpOID& instance, int, kvx_SnmpCleanupType) override {
    handled.push_back(adopt(instance.toString()));
    if (raiseIn == handled.back()) kvx::raiseFatal(0xE0001234);
    if (skipped == handled.back()) return kvx_SnmpNoAccess;
    // Only SnmpOpGet binds a value. The getNext cases expect values too, so getNext has to call
    // the handler with SnmpOpGet once it has found a cell.
    if (op == SnmpOpGet) binding.bindInt32(static_cast<int32_t>(reinterpret_cast<intptr_t>(cell.data)));
    binding.setValid();
    return kvx_SnmpNoError;
  }

  // Instances are relative to the base OID: with kBase, 1.0 stands for 1.3.6.1.4.1.79931.5.1.0.
  void add(const char16_t* instance, int value) { instanceTree().add(kvx_SnmpOID(instance), cellValue(value)); }

  using CSubAgentAccess::GetIntegerIndex;
  using CSubAgentAccess::GetNonIntegerIndex;
  using CSubAgentAccess::GetVarbindsFromMsg;
  using CSubAgentAccess::GetVarbindsProcessedCount;
  using CSubAgentAccess::TemporaryOidHandler;

  std::vector<std::u16string> handled;
  std::u16string skipped;
  std::u16string raiseIn;
};

// Bindings are numbered from 1 in list order, which is how the tests fetch them through
// getVarBind. Each starts with a null value, so a number found later was bound by the lookup.
std::unique_ptr<kvx_SnmpMsg> message(std::initializer_list<const char16_t*> oids) {
  auto msg = std::make_unique<kvx_SnmpMsg>();
  for (const char16_t* oid : oids) {
    auto* binding = new kvx_SnmpVarBind(new kvx_SnmpOID(oid));
    binding->bindNull();
    msg->addVarBind(binding);
  }
  return msg;
}

std::u16string oidOf(const kvx_SnmpVarBind& binding) { return adopt(binding.getOID()->toString()); }
// The cast is unchecked, so call this only where an integer is expected to have been bound; other
// bindings may still hold the null from message.
int32_t intOf(const kvx_SnmpVarBind& binding) { return static_cast<kvx_SnmpInt32*>(binding.getVar())->getValue(); }

constexpr const char16_t* kBase = u"1.3.6.1.4.1.79931.5";

std::unique_ptr<TableAccess> scalars() {
  auto access = std::make_unique<TableAccess>(kBase);
  access->add(u"1.0", 10);
  access->add(u"2.0", 20);
  access->add(u"3.0", 30);
  return access;
}

struct GetCase {
  const char16_t* oid;
  int32_t status;
  int32_t value;  // when status is 0
};

TEST(SubAgentAccess, GetAnswersCellsAndTellsMissingObjectsFromMissingInstances) {
  const GetCase cases[] = {
      {u"1.3.6.1.4.1.79931.5.2.0", kvx_SnmpNoError, 20},
      {u"1.3.6.1.4.1.79931.5.4.0", kvx_SnmpNoSuchObject, 0},    // ends in 0
      {u"1.3.6.1.4.1.79931.5.2.1", kvx_SnmpNoSuchInstance, 0},  // does not
      {u"1.3.6.1.4.1.79931.6.1.0", kvx_SnmpNoSuchObject, 0},    // outside the subtree
  };
  for (const GetCase& c : cases) {
    auto access = scalars();
    auto msg = message({c.oid});
    kvx_SnmpVarBind& binding = *msg->getPDU()->getVarBind(1);
    kvx_SnmpOID instance;
    EXPECT_EQ(access->get(*msg, binding, instance, 1), c.status);
    EXPECT_EQ(binding.getErrorStat(), c.status);
    if (c.status == 0) {
      EXPECT_TRUE(binding.isValid());
      EXPECT_EQ(intOf(binding), c.value);
    }
  }
}

TEST(SubAgentAccess, OneGetServesEveryOpenBindingOfItsSubtree) {
  auto access = scalars();
  auto msg = message({u"1.3.6.1.4.1.79931.5.1.0", u"1.3.6.1.4.1.79931.9.1.0", u"1.3.6.1.4.1.79931.5.3.0"});
  kvx_SnmpOID instance;
  // The call names only the first binding, yet get goes through the whole message: the third is
  // answered as well, while the second, under 79931.9, stays open because it lies outside this
  // subtree.
  EXPECT_EQ(access->get(*msg, *msg->getPDU()->getVarBind(1), instance, 1), kvx_SnmpNoError);
  EXPECT_EQ(access->handled, (std::vector<std::u16string>{u"1.0", u"3.0"}));
  EXPECT_EQ(intOf(*msg->getPDU()->getVarBind(3)), 30);
  EXPECT_FALSE(msg->getPDU()->getVarBind(2)->isValid());
}

struct NextCase {
  const char16_t* from;
  const char16_t* skipped;  // the instance the handler answers with 6
  int32_t status;
  // Null leaves the binding's OID unchecked.
  const char16_t* oid;
  int32_t value;
};

TEST(SubAgentAccess, GetNextWalksTheCellsInOrder) {
  // On success the binding's OID moves to the cell found: from 5.1.0 it becomes 5.2.0 with value
  // 20. The start need not be a cell, so 5.2 leads to 5.2.0. A refused cell is stepped over, which
  // takes 5.1.0 to 5.3.0 when 2.0 is skipped. With no cell left the answer is
  // kvx_SnmpEndOfMibView, and the rows that check the OID then expect it unchanged.
  const NextCase cases[] = {
      {u"1.3.6.1.4.1.79931.4.7", u"", kvx_SnmpNoError, u"1.3.6.1.4.1.79931.5.1.0", 10},  // before the subtree
      {u"1.3.6.1.4.1.79931.5", u"", kvx_SnmpNoError, u"1.3.6.1.4.1.79931.5.1.0", 10},    // the subtree itself
      {u"1.3.6.1.4.1.79931.5.1.0", u"", kvx_SnmpNoError, u"1.3.6.1.4.1.79931.5.2.0", 20},
      {u"1.3.6.1.4.1.79931.5.1.0", u"2.0", kvx_SnmpNoError, u"1.3.6.1.4.1.79931.5.3.0", 30},
      {u"1.3.6.1.4.1.79931.5.2", u"", kvx_SnmpNoError, u"1.3.6.1.4.1.79931.5.2.0", 20},
      {u"1.3.6.1.4.1.79931.5.3.0", u"", kvx_SnmpEndOfMibView, u"1.3.6.1.4.1.79931.5.3.0", 0},  // the last cell
      {u"1.3.6.1.4.1.79931.5.2.0", u"3.0", kvx_SnmpEndOfMibView, nullptr, 0},
      {u"1.3.6.1.4.1.79931.6", u"", kvx_SnmpEndOfMibView, u"1.3.6.1.4.1.79931.6", 0},  // past it
  };
  for (const NextCase& c : cases) {
    auto access = scalars();
    access->skipped = c.skipped;
    auto msg = message({c.from});
    kvx_SnmpVarBind& binding = *msg->getPDU()->getVarBind(1);
    kvx_SnmpOID instance;
    EXPECT_EQ(access->getNext(*msg, binding, instance, 1), c.status);
    EXPECT_EQ(binding.getErrorStat(), c.status);
    if (c.oid) {
      EXPECT_EQ(oidOf(binding), c.oid);
    }
    if (c.status == 0) {
      EXPECT_EQ(intOf(binding), c.value);
    }
  }
}

TEST(SubAgentAccess, AFailureInTheHandlerIsLoggedAndBecomesGenErr) {
  auto access = scalars();
  // Makes HandleLookup raise for this instance. get must turn the exception into a status; if it
  // escaped, the test would fail.
  access->raiseIn = u"2.0";
  // Drops events left by earlier tests, which could otherwise satisfy the search below.
  kvx::test::clearLoggedEvents();
  auto msg = message({u"1.3.6.1.4.1.79931.5.2.0"});
  kvx_SnmpOID instance;
  EXPECT_EQ(access->get(*msg, *msg->getPDU()->getVarBind(1), instance, 1), kvx_SnmpGenErr);
  EXPECT_EQ(msg->getPDU()->getVarBind(1)->getErrorStat(), kvx_SnmpGenErr);
  bool logged = false;
  for (const kvx::test::LoggedEvent& event : kvx::test::takeLoggedEvents()) logged |= event.code == 0xE0001234;
  EXPECT_TRUE(logged);
}

std::vector<std::u16string> keys(const kvx_SnmpMibTree& tree) {
  std::vector<std::u16string> all;
  for (int i = 0; i < tree.count(); ++i) all.push_back(adopt(tree.keyAt(i).toString()));
  return all;
}

TEST(SubAgentAccess, IntegerTableBuilderSetsRowAndColumnSubIdentifiers) {
  TableAccess access(kBase);
  const uint32_t rows[] = {1, 2};
  void* columns[] = {cellValue(1), cellValue(2), cellValue(3)};
  // The template's last two sub-identifiers are placeholders for column and row, so two rows and
  // three columns give six cells, 1.1 to 3.2. A null id list numbers the columns from 1; the
  // second table below passes 4 and 9 instead.
  access.BuildMibTreeTable(2, 3, rows, columns, u"1.3.6.1.4.1.79931.2.1.0.0", nullptr, 2);
  EXPECT_EQ(keys(access.instanceTree()),
            (std::vector<std::u16string>{u"1.3.6.1.4.1.79931.2.1.1.1", u"1.3.6.1.4.1.79931.2.1.1.2",
                                         u"1.3.6.1.4.1.79931.2.1.2.1", u"1.3.6.1.4.1.79931.2.1.2.2",
                                         u"1.3.6.1.4.1.79931.2.1.3.1", u"1.3.6.1.4.1.79931.2.1.3.2"}));
  EXPECT_EQ(access.instanceTree().find(kvx_SnmpOID(u"1.3.6.1.4.1.79931.2.1.3.2")).data, cellValue(3));

  TableAccess named(kBase);
  const uint32_t ids[] = {4, 9};
  named.BuildMibTreeTable(2, 2, rows, columns, u"1.0.0", ids, 2);
  EXPECT_EQ(keys(named.instanceTree()), (std::vector<std::u16string>{u"1.4.1", u"1.4.2", u"1.9.1", u"1.9.2"}));
}

TEST(SubAgentAccess, TableBuildersRefuseBadArguments) {
  TableAccess access(kBase);
  const uint32_t rows[] = {1};
  void* columns[] = {cellValue(1)};
  const char16_t* texts[] = {u"7"};
  // Each call has one bad argument. A zero row count and a null row array share a code, and each
  // code of the text-indexed builder is one above its integer counterpart, as with 0xC1480003 and
  // 0xC1480004.
  struct Case {
    std::function<void()> call;
    uint32_t code;
  } cases[] = {
      {[&] { access.BuildMibTreeTable(0, 1, rows, columns, u"1.0", nullptr, 1); }, 0xC1480003},
      {[&] { access.BuildMibTreeTable(1, 1, nullptr, columns, u"1.0", nullptr, 1); }, 0xC1480003},
      {[&] { access.BuildMibTreeTable(1, 0, rows, columns, u"1.0", nullptr, 1); }, 0xC1480006},
      {[&] { access.BuildMibTreeTable(1, 1, rows, nullptr, u"1.0", nullptr, 1); }, 0xC1480009},
      {[&] { access.BuildMibTreeTable(1, 1, rows, columns, nullptr, nullptr, 1); }, 0xC148000B},
      {[&] { access.BuildMibTreeTableNonInteger(0, 1, texts, columns, u"1.0", nullptr, nullptr); }, 0xC1480004},
      {[&] { access.BuildMibTreeTableNonInteger(1, 1, nullptr, columns, u"1.0", nullptr, nullptr); }, 0xC1480004},
      {[&] { access.BuildMibTreeTableNonInteger(1, 0, texts, columns, u"1.0", nullptr, nullptr); }, 0xC1480007},
      {[&] { access.BuildMibTreeTableNonInteger(1, 1, texts, nullptr, u"1.0", nullptr, nullptr); }, 0xC148000A},
      {[&] { access.BuildMibTreeTableNonInteger(1, 1, texts, columns, nullptr, nullptr, nullptr); }, 0xC148000C},
  };
  for (const Case& c : cases) {
    bool continuable = true;
    EXPECT_EQ(raisedCode(c.call, &continuable), c.code);
    EXPECT_FALSE(continuable);
  }
  EXPECT_EQ(access.instanceTree().count(), 0);
}

TEST(SubAgentAccess, TextIndexedTableIsBuiltAndRemovedExactly) {
  TableAccess access(kBase);  // 8 sub-identifiers
  // Shares the prefix 2.1 with the table, so a removal that cut off the whole branch would be
  // caught.
  access.add(u"2.1.9.9", 99);  // not part of the table
  const char16_t* texts[] = {u"65.66", u"7"};
  void* columns[] = {cellValue(1), cellValue(2)};
  uint32_t position = 0;
  access.BuildMibTreeTableNonInteger(2, 2, texts, columns, u"2.1.0", nullptr, &position);
  // The position counts the sub-identifiers ahead of the row text: 8 in the base plus the 3 of
  // 2.1.0 make 11. The column replaces the template's last 0 and the row text is appended, so
  // 65.66 in column 2 becomes 2.1.2.65.66.
  EXPECT_EQ(position, 11u);
  EXPECT_EQ(keys(access.instanceTree()),
            (std::vector<std::u16string>{u"2.1.1.7", u"2.1.1.65.66", u"2.1.2.7", u"2.1.2.65.66", u"2.1.9.9"}));
  EXPECT_EQ(access.instanceTree().find(kvx_SnmpOID(u"2.1.2.65.66")).data, cellValue(2));

  access.RemoveMibTreeTableNonInteger(2, 2, texts, u"2.1.0", nullptr);
  EXPECT_EQ(keys(access.instanceTree()), (std::vector<std::u16string>{u"2.1.9.9"}));
}

TEST(SubAgentAccess, RemoveRefusesContinuablyAndThenTouchesNothing) {
  TableAccess access(kBase);
  const char16_t* texts[] = {u"7"};
  void* columns[] = {cellValue(1)};
  access.BuildMibTreeTableNonInteger(1, 1, texts, columns, u"2.1.0", nullptr, nullptr);
  struct Case {
    std::function<void()> call;
    uint32_t code;
  } cases[] = {
      {[&] { access.RemoveMibTreeTableNonInteger(0, 1, texts, u"2.1.0", nullptr); }, 0xC1480005},
      {[&] { access.RemoveMibTreeTableNonInteger(1, 0, texts, u"2.1.0", nullptr); }, 0xC1480008},
      {[&] { access.RemoveMibTreeTableNonInteger(1, 1, texts, nullptr, nullptr); }, 0xC148000D},
  };
  for (const Case& c : cases) {
    bool continuable = false;
    EXPECT_EQ(raisedCode(c.call, &continuable), c.code);
    EXPECT_TRUE(continuable);
    // Without a handler the raise above arrives as an exception. This one answers Continue, so the
    // second call runs on past the raise and the method itself must return before touching the
    // tree. Install it only after raisedCode has run; it goes out of scope before the next case
    // needs an exception again.
    kvx::ContinuationHandler resume([](const kvx::StatusException&) { return kvx::Continuation::Continue; });
    c.call();
    EXPECT_EQ(access.instanceTree().count(), 1);
  }
}

TEST(SubAgentAccess, HandlerHelpers) {
  TableAccess access(kBase);
  auto msg = message({u"1.3.6.1.4.1.79931.5.1.1.42", u"1.3.6.1.4.1.79931.5.1.2.65.66"});
  kvx_SnmpVarBind& index = *msg->getPDU()->getVarBind(1);
  kvx_SnmpVarBind& text = *msg->getPDU()->getVarBind(2);
  kvx_SnmpOID instance;

  // Both helpers serve SnmpOpGet and answer SnmpOpGetNext with 5. For query, set and cleanup,
  // GetIntegerIndex returns 17 while TemporaryOidHandler still succeeds.
  struct Case {
    SnmpOpType op;
    int32_t integerIndex;
    int32_t temporary;
  } cases[] = {
      {SnmpOpGet, 0, 0}, {SnmpOpQuery, 17, 0}, {SnmpOpSet, 17, 0}, {SnmpOpCleanup, 17, 0}, {SnmpOpGetNext, 5, 5},
  };
  for (const Case& c : cases) {
    // The bindings are reused, so the flags of the previous case must be cleared; otherwise text
    // would still be valid when SnmpOpGetNext is expected to leave it invalid.
    index.setInvalid();
    text.setInvalid();
    EXPECT_EQ(access.GetIntegerIndex(c.op, *msg, index, instance, 1, kvx_SnmpCleanup), c.integerIndex);
    EXPECT_EQ(index.getErrorStat(), c.integerIndex);
    EXPECT_EQ(access.TemporaryOidHandler(c.op, text, "fixed"), c.temporary);
    EXPECT_EQ(text.isValid(), c.temporary == 0);
  }
  EXPECT_EQ(intOf(index), 42);
  auto* octets = static_cast<kvx_SnmpOctStr*>(text.getVar());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(octets->data()), octets->getLength()), "fixed");
  // Skips the first 10 of 12 sub-identifiers, through column 2, and returns the rest as text.
  EXPECT_EQ(adopt(access.GetNonIntegerIndex(10, text)), u"65.66");

  kvx_SnmpOID wanted1(u"1.3.6.1.4.1.79931.5.1.2.65.66"), wanted2(u"9.9"), wanted3(u"1.3.6.1.4.1.79931.5.1.1.42");
  kvx_SnmpOID* oids[] = {&wanted1, &wanted2, &wanted3};
  kvx_SnmpVarBind** found = nullptr;
  // The result runs parallel to oids, not to the message: slot 0 holds binding 2, slot 2 holds
  // binding 1, and the OID without a match gets null. The return value counts the matches, 2 of 3.
  EXPECT_EQ(access.GetVarbindsFromMsg(3, oids, *msg, &found), 2);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found[0], &text);
  EXPECT_EQ(found[1], nullptr);
  EXPECT_EQ(found[2], &index);
  // Only the array is freed here; the bindings it points to are still part of the message and are
  // used below.
  delete[] found;

  // Both bindings match a wanted OID but only one is valid, which separates the two counters:
  // matched is 2, matchedValid 1.
  index.setValid();
  text.setInvalid();
  kvx::test::clearLoggedEvents();
  int matched = 0, matchedValid = 0;
  EXPECT_EQ(access.GetVarbindsProcessedCount(3, oids, *msg, nullptr, &matched, &matchedValid), 1);
  EXPECT_EQ(matched, 2);
  EXPECT_EQ(matchedValid, 1);
  std::vector<kvx::test::LoggedEvent> events = kvx::test::takeLoggedEvents();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.back(), (kvx::test::LoggedEvent{0x01480003, 1, 1}));
}

TEST(SubAgentAccess, TheBaseClassRefusesEverything) {
  kvx_SnmpAccess access(kvx_SnmpOID(u"1.3.6.1.4.1.79931"));
  EXPECT_EQ(access.getPriority(), 128);
  EXPECT_EQ(access.getColumnOffset(), 0);
  EXPECT_EQ(access.getContext(), nullptr);
  auto msg = message({u"1.3.6.1.4.1.79931.1.0"});
  kvx_SnmpVarBind& binding = *msg->getPDU()->getVarBind(1);
  kvx_SnmpOID instance;
  EXPECT_EQ(access.get(*msg, binding, instance, 1), kvx_SnmpNoSuchObject);
  EXPECT_EQ(access.set(*msg, binding, instance, 1), kvx_SnmpGenErr);
  EXPECT_EQ(access.query(*msg, binding, instance, 1), kvx_SnmpNotWritable);
  EXPECT_EQ(access.getNext(*msg, binding, instance, 1), kvx_SnmpEndOfMibView);
  EXPECT_EQ(access.cleanup(*msg, binding, instance, 1, kvx_SnmpCleanupUndo), kvx_SnmpUndoFailed);
  EXPECT_EQ(access.cleanup(*msg, binding, instance, 1, kvx_SnmpCleanup), kvx_SnmpNoError);
  // The base class reports through return values only, whereas CSubAgentAccess also writes the
  // status into the binding.
  EXPECT_EQ(binding.getErrorStat(), 0);

  kvx_SnmpCommunityContext context(u"ctx");
  kvx_SnmpAccess withContext(kvx_SnmpOID(u"1.2"), &context, 5);
  withContext.setColumnOffset(2);
  kvx_SnmpAccess copy(withContext);
  ASSERT_NE(copy.getContext(), nullptr);
  EXPECT_NE(copy.getContext(), withContext.getContext());
  EXPECT_EQ(copy.getContext()->getLength(), 3);
  EXPECT_EQ(copy.getPriority(), 5);
  EXPECT_EQ(copy.getColumnOffset(), 2);
  // Setting an empty OID really empties it, so setOID cannot rely on kvx_SnmpOID's assignment
  // alone, which keeps the left side when the right is empty.
  copy.setOID(kvx_SnmpOID());
  EXPECT_EQ(copy.getOID().countSubIDs(), 0);
}

class ReaderRows : public CReaderEngineSubAgentAccess {
public:
  void Setup(const char16_t*) override {}
  kvx_SnmpStatus HandleLookup(kvx_SnmpMibTree::Result&, SnmpOpType, kvx_SnmpMsg&, kvx_SnmpVarBind&, kvx_SnmpOID&, int,
                              kvx_SnmpCleanupType) override {
    return kvx_SnmpGenErr;
  }
};

void addDevice(const char16_t* name, uint32_t type, uint32_t id) {
  using namespace kvx::platform;
  std::u16string path = std::u16string(u"Software\\Velmora\\ADCDevices\\") + name;
  HKEY key = nullptr;
  // ASSERT returns from this helper only: a failed create skips the writes to a null key, but the
  // calling test carries on.
  ASSERT_EQ(regCreateKey(HKEY_LOCAL_MACHINE, path.c_str(), &key), 0u);
  EXPECT_EQ(regSetValue(key, u"Type", REG_DWORD, &type, 4), 0u);
  EXPECT_EQ(regSetValue(key, u"ID", REG_DWORD, &id, 4), 0u);
  regCloseKey(key);
}

TEST(ReaderEngineAccess, RowsAreTheDevicesOfTheTypeInEnumerationOrder) {
  addDevice(u"ScannerA", 2, 10);
  addDevice(u"Printer", 3, 11);
  addDevice(u"ScannerB", 2, 12);
  ReaderRows rows;
  kvx::test::clearLoggedEvents();
  // Despite the method's name, the argument is a device type: 2 picks both scanners and passes
  // over the printer, which has type 3. Rows are numbered from 0 without gaps, and one event per
  // row carries the running count.
  rows.SetRowCount(2);
  ASSERT_EQ(rows.getRowCount(), 2u);
  EXPECT_EQ(rows.getRowName(0), u"ScannerA");
  EXPECT_EQ(rows.getRowId(0), 10u);
  EXPECT_EQ(rows.getRowName(1), u"ScannerB");
  EXPECT_EQ(rows.getRowId(1), 12u);
  std::vector<kvx::test::LoggedEvent> counted;
  for (const kvx::test::LoggedEvent& event : kvx::test::takeLoggedEvents())
    if (event.code == 0x41480015) counted.push_back(event);
  EXPECT_EQ(counted, (std::vector<kvx::test::LoggedEvent>{{0x41480015, 1, 0}, {0x41480015, 2, 0}}));

  // No device has type 7, so the two earlier rows are dropped and a warning is logged.
  rows.SetRowCount(7);
  EXPECT_EQ(rows.getRowCount(), 0u);
  bool warned = false;
  for (const kvx::test::LoggedEvent& event : kvx::test::takeLoggedEvents()) warned |= event.code == 0x81480000;
  EXPECT_TRUE(warned);
}

}  // namespace
