/*
 * Exercises messages, their PDUs and their variable bindings in memory, with no encoding or
 * network. Bindings go into a message or PDU as raw pointers and are read back by one-based
 * position. Much of the checking concerns ownership: contexts and trap parts are copied deeply by
 * clone, while a cloned PDU shares its binding list with its source. A clone therefore has to give
 * up the list before it is destroyed. The last test builds messages on one thread and deletes them
 * on another.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "kvx/snmp/message.h"
#include "kvx/snmp/status.h"
#include "snmp_test_util.h"

namespace {

using kvx::test::adopt;
using kvx::test::raisedCode;

// Neither allocation is freed by the tests: the binding takes over the OID, and the message or PDU
// that receives the binding takes over both.
kvx_SnmpVarBind* binding(const char16_t* oid) { return new kvx_SnmpVarBind(new kvx_SnmpOID(oid)); }

// getValue returns a new array that the caller must free, hence the unique_ptr. The length starts
// at -1, so a getValue that left it unset would make the string construction fail instead of
// passing as an empty community.
std::string community(const kvx_SnmpContext& context) {
  int length = -1;
  std::unique_ptr<unsigned char[]> bytes(context.getValue(&length));
  return std::string(reinterpret_cast<char*>(bytes.get()), static_cast<size_t>(length));
}

TEST(Message, FreshMessage) {
  kvx_SnmpMsg msg;
  ASSERT_TRUE(msg.hasContext());
  // A new message already has an empty context, so getContext() can be dereferenced at once. The
  // PDU, in contrast, stays null until one is set or a binding is added.
  EXPECT_EQ(msg.getContext()->getLength(), 0);
  EXPECT_EQ(msg.getPDU(), nullptr);
  EXPECT_EQ(msg.getVersion(), 0);
  EXPECT_FALSE(msg.isEncryptionRequired());
}

TEST(Message, AddVarBindCreatesAGetNextRequestOnce) {
  kvx_SnmpMsg msg;
  msg.addVarBind(binding(u"1.3.6.1"));
  kvx_SnmpPDU* pdu = msg.getPDU();
  ASSERT_NE(pdu, nullptr);
  // 0xA1 is the GetNextRequest tag, the type a message picks when it must create a PDU for its
  // first binding.
  EXPECT_EQ(pdu->getType(), 0xA1);
  EXPECT_EQ(pdu->getVarBindCount(), 1);
  msg.addVarBind(binding(u"1.3.6.2"));
  // The same pointer shows that the second add extended the existing PDU; a replacement would have
  // lost the first binding.
  EXPECT_EQ(msg.getPDU(), pdu);
  EXPECT_EQ(pdu->getVarBindCount(), 2);
  EXPECT_EQ(adopt(pdu->getVarBind(1)->getOID()->toString()), u"1.3.6.1");
  EXPECT_EQ(adopt(pdu->getVarBind(2)->getOID()->toString()), u"1.3.6.2");
  // Positions count from 1. With two bindings, 1 and 2 are valid, so 0 and 3 are the nearest
  // positions outside the range, and each must raise instead of returning null.
  for (int bad : {0, 3, -1}) EXPECT_EQ(raisedCode([&] { pdu->getVarBind(bad); }), 0xC1980001u) << bad;
}

TEST(Message, SetContextNullInstallsAnEmptyCommunity) {
  kvx_SnmpMsg msg;
  msg.setContext(new kvx_SnmpCommunityContext(u"secret"));
  EXPECT_EQ(community(*msg.getContext()), "secret");
  // Null does not remove the context. It is replaced by an empty one, so the old community is gone
  // and code that reads getContext() still has an object.
  msg.setContext(nullptr);
  ASSERT_TRUE(msg.hasContext());
  EXPECT_EQ(msg.getContext()->getLength(), 0);
}

TEST(Message, CommunityIsAnsiBytes) {
  kvx_SnmpCommunityContext abc(u"abc");
  int length = 0;
  std::unique_ptr<unsigned char[]> bytes(abc.getValue(&length));
  EXPECT_EQ(length, 3);
  EXPECT_EQ(std::memcmp(bytes.get(), "abc", 3), 0);
  EXPECT_EQ(abc.getLength(), 3);
  // Five UTF-16 units become five bytes: U+00E9 turns into E9 and the euro sign U+20AC into the
  // single byte 80, as in Windows code page 1252. Latin-1 has no euro sign and UTF-8 would give
  // more bytes.
  EXPECT_EQ(community(kvx_SnmpCommunityContext(u"caf\u00e9\u20ac")), "caf\xE9\x80");
  // The cast selects the text constructor; a null text counts as an empty community.
  EXPECT_EQ(kvx_SnmpCommunityContext(static_cast<const char16_t*>(nullptr)).getLength(), 0);

  std::unique_ptr<kvx_SnmpContext> clone(abc.clone());
  // The original is changed only after cloning, so a clone that shared its buffer would show "xy"
  // here.
  abc.setValue(reinterpret_cast<const unsigned char*>("xy"), 2);
  EXPECT_EQ(community(*clone), "abc") << "clones are deep";
  EXPECT_EQ(community(abc), "xy");
}

TEST(Message, BindingValues) {
  kvx_SnmpVarBind b(new kvx_SnmpOID(u"1.3"));
  // A binding is complete once it has both an OID and a value. Validity is a separate mark that
  // starts off and is set by hand.
  EXPECT_FALSE(b.isComplete());
  EXPECT_FALSE(b.isValid());
  EXPECT_EQ(b.getErrorStat(), 0);

  // Pairs a bind call with the type tag and the text that the stored value must then report.
  struct Case {
    std::function<void(kvx_SnmpVarBind&)> bind;
    unsigned char type;
    const char16_t* text;
  };
  const unsigned char bytes[] = {'h', 'i'};
  // Time ticks are hundredths of a second, so 100 prints as one second in
  // days:hours:minutes:seconds.hundredths. The byte array has no terminator, so its length must be
  // passed; a length of -1 yields an empty octet string.
  Case cases[] = {
      {[](kvx_SnmpVarBind& v) { v.bindInt32(-7); }, 0x02, u"-7"},
      {[](kvx_SnmpVarBind& v) { v.bindTimeTicks(100); }, 0x43, u"0:0:0:1.0"},
      {[](kvx_SnmpVarBind& v) { v.bindCounter(5); }, 0x41, u"5"},
      {[](kvx_SnmpVarBind& v) { v.bindGauge(6); }, 0x42, u"6"},
      {[](kvx_SnmpVarBind& v) { v.bindNull(); }, 0x05, u"NULL"},
      {[](kvx_SnmpVarBind& v) { v.bindIP(u"10.0.0.1"); }, 0x40, u"10.0.0.1"},
      {[](kvx_SnmpVarBind& v) { v.bindOID(u"1.3.6.1.4"); }, 0x06, u"1.3.6.1.4"},
      {[&](kvx_SnmpVarBind& v) { v.bindOctStr(bytes, 2); }, 0x04, u"hi"},
      {[&](kvx_SnmpVarBind& v) { v.bindOctStr(bytes, -1); }, 0x04, u""},
  };
  for (Case& c : cases) {
    c.bind(b);  // each replaces the value before
    ASSERT_NE(b.getVar(), nullptr);
    EXPECT_EQ(b.getVar()->getType(), c.type);
    EXPECT_EQ(adopt(b.getVar()->toString()), c.text);
    EXPECT_TRUE(b.isComplete());
  }

  kvx_SnmpVarBind noOid;
  noOid.bindNull();
  EXPECT_FALSE(noOid.isComplete()) << "a value without an OID is not complete";
  // setOID takes a reference, yet the binding becomes the owner of the object, so it must come
  // from new.
  noOid.setOID(*new kvx_SnmpOID(u"1.1"));
  EXPECT_TRUE(noOid.isComplete());
  // A setter that freed its old OID before comparing would be left pointing at freed memory here.
  noOid.setOID(*noOid.getOID());  // the same object again changes nothing
  EXPECT_EQ(adopt(noOid.getOID()->toString()), u"1.1");
}

TEST(Message, BindingMarksAndReleases) {
  kvx_SnmpVarBind b(new kvx_SnmpOID(u"1.3"));
  b.bindInt32(1);
  b.setValid();
  b.setErrorStat(0x82);
  EXPECT_TRUE(b.isValid());
  EXPECT_EQ(b.getErrorStat(), 0x82);
  b.setInvalid();
  EXPECT_FALSE(b.isValid());

  // The release calls hand ownership to the caller and leave null behind, so the binding will not
  // free these objects again. It can be filled anew afterwards, as the gauge below shows.
  std::unique_ptr<kvx_SnmpVar> value(b.releaseVar());
  std::unique_ptr<kvx_SnmpOID> oid(b.releaseOID());
  EXPECT_EQ(b.getVar(), nullptr);
  EXPECT_EQ(b.getOID(), nullptr);
  EXPECT_FALSE(b.isComplete());
  EXPECT_EQ(value->getType(), 0x02);
  b.setVar(new kvx_SnmpGauge(3));
  EXPECT_EQ(b.getVar()->getType(), 0x42);
}

TEST(Message, RequestCloneSharesTheBindings) {
  kvx_SnmpRRPDU source;
  source.setType(0xA0);
  source.setRRID(77);
  source.setErrStat(2);
  source.setErrIdx(1);
  source.addVarBind(binding(u"1.3.1"));
  source.addVarBind(binding(u"1.3.2"));
  source.setValid();

  std::unique_ptr<kvx_SnmpRRPDU> clone(source.clone());
  EXPECT_EQ(clone->getType(), 0xA0);
  EXPECT_EQ(clone->getRRID(), 77u);
  EXPECT_EQ(clone->getErrStat(), 2u);
  EXPECT_EQ(clone->getErrIdx(), 1u);
  EXPECT_TRUE(clone->isValid());
  EXPECT_EQ(clone->getVarBindCount(), 2);
  // Equal pointers: the clone copies the header fields but refers to the very same bindings as its
  // source.
  EXPECT_EQ(clone->getVarBind(1), source.getVarBind(1));

  // This must come before the clone is destroyed, or the clone would free the list that the source
  // still uses. The returned pointer is not kept, because the source remains the owner.
  EXPECT_EQ(clone->releaseList(), source.getList());
  EXPECT_EQ(clone->getVarBindCount(), 0);
  clone.reset();
  ASSERT_EQ(source.getVarBindCount(), 2);
  EXPECT_EQ(adopt(source.getVarBind(2)->getOID()->toString()), u"1.3.2");
}

TEST(Message, TrapPduOwnsItsParts) {
  kvx_SnmpTrapPDU trap;
  // In memory a trap reports 0xA7, although the version 1 trap tag on the wire is 0xA4.
  EXPECT_EQ(trap.getType(), 0xA7);
  trap.setEnterprise(new kvx_SnmpOID(u"1.3.6.1.4.1.79931"));
  trap.setIpAddress(new kvx_SnmpIP(u"10.1.2.3"));
  trap.setTimeTicks(new kvx_SnmpTimeTicks(500));
  trap.setGenericTrap(6);
  trap.setSpecificTrap(17);
  trap.setIpAddress(new kvx_SnmpIP(u"10.9.9.9"));  // replaces and frees the first

  // getIpAddress and getTimeTicks return new objects that the caller frees, whereas ipAddress()
  // gives the trap's own object.
  std::unique_ptr<kvx_SnmpIP> address(trap.getIpAddress());
  EXPECT_EQ(adopt(address->toString()), u"10.9.9.9");
  EXPECT_NE(address.get(), trap.ipAddress()) << "a copy for the caller";
  std::unique_ptr<kvx_SnmpTimeTicks> ticks(trap.getTimeTicks());
  EXPECT_EQ(ticks->getValue(), 500u);

  std::unique_ptr<kvx_SnmpTrapPDU> clone(trap.clone());
  EXPECT_EQ(clone->getGenericTrap(), 6);
  EXPECT_EQ(clone->getSpecificTrap(), 17);
  EXPECT_EQ(adopt(clone->getEnterprise()->toString()), u"1.3.6.1.4.1.79931");
  // The enterprise OID is copied deeply, unlike the binding list, which has to be released from
  // the clone before the reset below.
  EXPECT_NE(clone->getEnterprise(), trap.getEnterprise());
  clone->releaseList();
  clone.reset();  // frees its own copies only
  EXPECT_EQ(adopt(trap.getEnterprise()->toString()), u"1.3.6.1.4.1.79931");
  EXPECT_EQ(kvx_SnmpTrapPDU().getIpAddress(), nullptr);
}

TEST(Message, CloneResetsVersionAndEncryption) {
  kvx_SnmpMsg msg;
  msg.setContext(new kvx_SnmpCommunityContext(u"abc"));
  msg.addVarBind(binding(u"1.3.6"));
  // The cast holds because addVarBind created the PDU as a kvx_SnmpRRPDU.
  static_cast<kvx_SnmpRRPDU*>(msg.getPDU())->setRRID(9);
  msg.setVersion(3);
  msg.setEncryptionRequired(true);

  // Context and PDU header carry over as copies, but version and encryption return to their
  // defaults of 0 and false. A caller that needs them must set them again on the clone.
  std::unique_ptr<kvx_SnmpMsg> clone(msg.clone());
  EXPECT_EQ(clone->getVersion(), 0);
  EXPECT_FALSE(clone->isEncryptionRequired());
  EXPECT_EQ(community(*clone->getContext()), "abc");
  EXPECT_NE(clone->getContext(), msg.getContext());
  EXPECT_EQ(static_cast<kvx_SnmpRRPDU*>(clone->getPDU())->getRRID(), 9u);
  EXPECT_EQ(clone->getPDU()->getVarBindCount(), 1);
  // The cloned message shares the binding list too, so it is detached here before the clone is
  // deleted.
  clone->getPDU()->releaseList();
  clone.reset();
  EXPECT_EQ(msg.getPDU()->getVarBindCount(), 1);
}

TEST(Message, AddVarBindAfterReleaseStartsANewList) {
  kvx_SnmpRRPDU pdu;
  // Once the list is released the PDU counts 0 bindings and every position is out of range, until
  // the next add creates another list.
  std::unique_ptr<kvx_VarBindList> list(pdu.releaseList());
  EXPECT_EQ(pdu.getVarBindCount(), 0);
  EXPECT_EQ(raisedCode([&] { pdu.getVarBind(1); }), 0xC1980001u);
  pdu.addVarBind(binding(u"1.1"));
  EXPECT_EQ(pdu.getVarBindCount(), 1);
}

}  // namespace

namespace {

// Messages made on one thread and destroyed on another, as a target's
// answers may be: the memory of their small objects goes back through the
// destroying thread.
TEST(Message, MadeOnOneThreadDestroyedOnAnother) {
  constexpr int kMessages = 2000;
  std::vector<kvx_SnmpMsg*> made(kMessages);
  std::thread maker([&] {
    for (int i = 0; i < kMessages; ++i) {
      auto* msg = new kvx_SnmpMsg();
      msg->setContext(new kvx_SnmpCommunityContext(u"public"));
      for (int b = 0; b < 3; ++b) {
        auto* binding = new kvx_SnmpVarBind(new kvx_SnmpOID(u"1.3.6.1.2.1.1.1.0"));
        // Gives each binding its own value: message 5 holds 15, 16 and 17. A mixed-up or
        // overwritten object would show as a wrong number.
        binding->bindInt32(i * 3 + b);
        msg->addVarBind(binding);
      }
      made[static_cast<size_t>(i)] = msg;
    }
  });
  // Joining before the second thread starts makes all writes to the vector visible to it, so no
  // lock is needed.
  maker.join();
  int wrong = 0;
  std::thread destroyer([&] {
    for (int i = 0; i < kMessages; ++i) {
      kvx_SnmpMsg* msg = made[static_cast<size_t>(i)];
      // Position 3 is the binding made with b = 2, hence i * 3 + 2. The counter is touched by this
      // thread alone and read after its join.
      if (static_cast<kvx_SnmpInt32*>(msg->getPDU()->getVarBind(3)->getVar())->getValue() != i * 3 + 2) ++wrong;
      delete msg;
    }
  });
  destroyer.join();
  EXPECT_EQ(wrong, 0);
  // This thread now makes and checks more of the same size.
  for (int i = 0; i < 100; ++i) {
    kvx_SnmpOID oid(u"1.3.6.1.4.1.79931.15.3.2.1.1.2.2");
    EXPECT_EQ(oid.countSubIDs(), 14);
  }
}

}  // namespace
