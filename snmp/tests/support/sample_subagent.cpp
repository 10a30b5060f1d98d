// kvx-sample-subagent: a small sub-agent on the runtime, for tests and for
// trying a master agent out. Under its subtree (an enterprise subtree by
// default) it serves:
//   .1.0         a read-only scalar, OCTET STRING "kvx sample sub-agent NAME"
//   .2.0         a read-write scalar, INTEGER (42 at start)
//   .3.1.C.R     a table indexed by integers R = 1..N (--rows, 3 by
//                default), columns 1 (the
//                index), 2 (OCTET STRING "row R") and 3 (Counter32 R * 100)
//   .4.1.C.TEXT  a table indexed by text (each byte one sub-identifier:
//                "alpha", "beta"), columns 1 (the name) and 2 (INTEGER, its
//                length)
// A set of the read-write scalar to -1 passes TestSet and fails CommitSet
// (commitFailed), so a master's undo of the other bindings can be seen.
// It prints "ready" once registered and runs until SIGTERM or SIGINT, then
// unregisters and closes its session.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kvx/platform/status_exception.h"
#include "kvx/platform/termination_request.h"
#include "kvx/snmp/subagent.h"

namespace {

std::u16string widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

enum class Cell { Description, Setting, RowIndex, RowName, RowCount, TextName, TextLength };

// Stable addresses for the cells' data pointers.
Cell kCells[] = {Cell::Description, Cell::Setting, Cell::RowIndex, Cell::RowName,
                 Cell::RowCount,    Cell::TextName, Cell::TextLength};
void* cellData(Cell cell) { return &kCells[static_cast<int>(cell)]; }

const char16_t* const kTextRows[] = {u"97.108.112.104.97", u"98.101.116.97"};  // "alpha", "beta"

class SampleAccess : public CSubAgentAccess {
public:
  SampleAccess(const std::u16string& subtree, int priority, std::string description, uint32_t rows)
      : CSubAgentAccess(kvx_SnmpOID(subtree.c_str()), priority), description_(std::move(description)),
        rows_(rows) {}

  void Setup(const char16_t*) override {
    instanceTree().add(kvx_SnmpOID(u"1.0"), cellData(Cell::Description));
    instanceTree().add(kvx_SnmpOID(u"2.0"), cellData(Cell::Setting));
    std::vector<uint32_t> rows(rows_);
    for (uint32_t row = 0; row < rows_; ++row) rows[row] = row + 1;
    void* integerColumns[] = {cellData(Cell::RowIndex), cellData(Cell::RowName), cellData(Cell::RowCount)};
    BuildMibTreeTable(static_cast<int>(rows_), 3, rows.data(), integerColumns, u"3.1.0.0", nullptr, 2);
    void* textColumns[] = {cellData(Cell::TextName), cellData(Cell::TextLength)};
    BuildMibTreeTableNonInteger(2, 2, kTextRows, textColumns, u"4.1.0", nullptr, &textColumn_);
  }

  kvx_SnmpStatus HandleLookup(kvx_SnmpMibTree::Result& cell, SnmpOpType op, kvx_SnmpMsg& msg,
                              kvx_SnmpVarBind& binding, kvx_SnmpOID& instance, int transactionId,
                              kvx_SnmpCleanupType cleanupType) override {
    const Cell which = *static_cast<Cell*>(cell.data);
    if (which == Cell::Setting) return setting(op, binding, cleanupType);
    if (op != SnmpOpGet) return settle(binding, kvx_SnmpNotWritable);
    const uint32_t row = instance.countSubIDs() ? instance.subIDs()[instance.countSubIDs() - 1] : 0;
    switch (which) {
      case Cell::Description:
        return TemporaryOidHandler(op, binding, description_.c_str());
      case Cell::RowIndex:
        return GetIntegerIndex(op, msg, binding, instance, transactionId, cleanupType);
      case Cell::RowName:
        return TemporaryOidHandler(op, binding, ("row " + std::to_string(row)).c_str());
      case Cell::RowCount:
        binding.bindCounter(row * 100);
        break;
      case Cell::TextName:
      case Cell::TextLength: {
        std::unique_ptr<char16_t[]> index(GetNonIntegerIndex(static_cast<int>(textColumn_), binding));
        std::string name = textOf(kvx_SnmpOID(index.get()));
        if (which == Cell::TextName) return TemporaryOidHandler(op, binding, name.c_str());
        binding.bindInt32(static_cast<int32_t>(name.size()));
        break;
      }
      default:
        return settle(binding, kvx_SnmpGenErr);
    }
    binding.setValid();
    return settle(binding, kvx_SnmpNoError);
  }

private:
  static kvx_SnmpStatus settle(kvx_SnmpVarBind& binding, kvx_SnmpStatus status) {
    binding.setErrorStat(status);
    return status;
  }

  static std::string textOf(const kvx_SnmpOID& oid) {
    std::string text;
    for (int i = 0; i < oid.countSubIDs(); ++i) text.push_back(static_cast<char>(oid.subIDs()[i]));
    return text;
  }

  // The read-write scalar: a TestSet checks and keeps the new value, the
  // CommitSet makes it current, an UndoSet puts the old one back.
  kvx_SnmpStatus setting(SnmpOpType op, kvx_SnmpVarBind& binding, kvx_SnmpCleanupType cleanupType) {
    switch (op) {
      case SnmpOpGet:
        binding.bindInt32(value_);
        break;
      case SnmpOpQuery:
        if (!binding.getVar() || binding.getVar()->getType() != kvx::snmp::kTypeInteger)
          return settle(binding, static_cast<kvx_SnmpStatus>(7));  // wrongType
        proposed_ = static_cast<kvx_SnmpInt32*>(binding.getVar())->getValue();
        break;
      case SnmpOpSet:
        if (proposed_ == kFailsCommit) return settle(binding, static_cast<kvx_SnmpStatus>(14));  // commitFailed
        previous_ = value_;
        value_ = proposed_;
        break;
      case SnmpOpCleanup:
        if (cleanupType == kvx_SnmpCleanupUndo) value_ = previous_;
        break;
      default:
        return settle(binding, kvx_SnmpGenErr);
    }
    binding.setValid();
    return settle(binding, kvx_SnmpNoError);
  }

  static constexpr int32_t kFailsCommit = -1;

  std::string description_;
  uint32_t rows_;
  uint32_t textColumn_ = 0;
  int32_t value_ = 42;
  int32_t proposed_ = 0;
  int32_t previous_ = 42;
};

class SampleSubAgent : public CSubAgent {
public:
  SampleSubAgent(int timeout, std::unique_ptr<SampleAccess> access) : CSubAgent(timeout) {
    addAccess(std::move(access));
  }
  void Initialize(const char16_t* setupText, const char16_t* name, const char16_t* description,
                  int connectSeconds) override {
    CSubAgent::Initialize(setupText, name, description, connectSeconds);
  }
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"A sample sub-agent of the device's master agent"};
  std::string name = "kvx-sample";
  std::string subtree = "1.3.6.1.4.1.79931.100";
  int priority = 128;
  int timeout = 5000;
  int connectSeconds = 60;
  bool networkOrder = false;
  uint32_t rows = 3;
  app.add_option("--name", name, "Sub-agent name, also its mailbox (at most 20 characters)");
  app.add_option("--subtree", subtree, "The OID of the subtree it registers");
  app.add_option("--priority", priority, "Registration priority (lower wins)")->check(CLI::Range(0, 255));
  app.add_option("--timeout", timeout, "Session timeout in milliseconds");
  app.add_option("--connect-seconds", connectSeconds, "How long to wait for the answer to Open");
  app.add_option("--rows", rows, "Rows of the integer-indexed table")->check(CLI::Range(1u, 1000000u));
  app.add_flag("--network-byte-order", networkOrder, "Send PDUs in network byte order");
  CLI11_PARSE(app, argc, argv);

  kvx::platform::holdTerminationSignals();

  try {
    SampleSubAgent agent(timeout, std::make_unique<SampleAccess>(widen(subtree), priority,
                                                                 "kvx sample sub-agent " + name, rows));
    agent.session().setByteOrder(networkOrder ? 0x10 : 0);
    agent.Initialize(u"", widen(name).c_str(), widen("kvx sample sub-agent " + name).c_str(), connectSeconds);
    std::printf("ready\n");
    std::fflush(stdout);
    kvx::platform::awaitTermination();
  } catch (const kvx::StatusException& failure) {
    std::fprintf(stderr, "kvx-sample-subagent: %s\n", failure.what());
    return 1;
  }
  return 0;
}
