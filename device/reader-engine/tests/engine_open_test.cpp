// Opening devices: which names, which modes, one engine per device, and
// the slot order callers compiled against.
#include "reader_test_support.h"

namespace kvx::reader::test {
namespace {

using namespace kvx::barcode;
using EngineOpenTest = ReaderEngineTest;

TEST_F(EngineOpenTest, OpenChecksTheDeviceAndTheMode) {
  const struct {
    const char16_t* device;
    LONG mode;
    HRESULT expected;
  } cases[] = {
      {u"SCANNER1", kModeReadAhead, 0},
      {u"scanner2", kModeNone, 0},  // names are case-insensitive
      {u"default", kModeReadAhead, 0},
      {u"SCANNER9", kModeReadAhead, engineCode(codes::kUnknownDevice)},
      {u"", kModeReadAhead, engineCode(codes::kUnknownDevice)},
      {u"SCANNER1", 0, engineCode(codes::kBadMode)},
      {u"SCANNER1", 3, engineCode(codes::kBadMode)},
  };
  for (const auto& c : cases) {
    // Each case takes a new engine, because one that is already open would answer kAlreadyOpen.
    // Its release at the end of the pass also frees SCANNER1 for the later cases.
    auto engine = createEngine();
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->Open(c.device, c.mode), c.expected) << kvx::platform::utf16ToUtf8(c.device) << " " << c.mode;
  }
  auto engine = createEngine();
  // The null name stands outside the table because the table's failure message converts the name
  // to UTF-8.
  EXPECT_EQ(engine->Open(nullptr, kModeReadAhead), engineCode(codes::kBadArgument));
}

TEST_F(EngineOpenTest, DefaultStandsForTheDeviceTheRegistryNames) {
  auto engine = openEngine(u"default");
  ASSERT_TRUE(engine);
  // The engine was opened as "default" but the label is sent to SCANNER1, so it can only arrive if
  // both names lead to the same device.
  EXPECT_EQ(sendLabel(u"SCANNER1", "via default"), Outcome::Accepted);
  EXPECT_EQ(readLabel(engine.get(), 0).bytes, "via default");
}

TEST_F(EngineOpenTest, ADeviceIsOpenInOneEngineAtATime) {
  auto first = openEngine(u"SCANNER1");
  ASSERT_TRUE(first);
  auto second = createEngine();
  // A refused Open leaves the engine closed but usable: the next line opens SCANNER2 with the same
  // object.
  EXPECT_EQ(second->Open(u"SCANNER1", kModeReadAhead), engineCode(codes::kDeviceBusy));
  EXPECT_EQ(second->Open(u"SCANNER2", kModeReadAhead), 0);
  // An engine that already has a device gets kAlreadyOpen, not kDeviceBusy, even when it is itself
  // the holder.
  EXPECT_EQ(second->Open(u"SCANNER2", kModeReadAhead), engineCode(codes::kAlreadyOpen));
  // Dropping the reference to the first engine is what frees SCANNER1; there is no separate close
  // call.
  first.reset();
  auto third = createEngine();
  EXPECT_EQ(third->Open(u"SCANNER1", kModeReadAhead), 0);
}

TEST_F(EngineOpenTest, EverythingButOpenNeedsAnOpenDevice) {
  auto engine = createEngine();
  ASSERT_TRUE(engine);
  const HRESULT notOpen = engineCode(codes::kNotOpen);
  EXPECT_EQ(readLabel(engine.get(), 0).hr, notOpen);
  EXPECT_EQ(engine->CancelRead(VARIANT_TRUE, nullptr, nullptr), notOpen);
  // Four bytes is the right size for attribute 129, so the size cannot be what causes the refusal.
  // The calls below use a valid LED and a beep count of 1 for the same reason.
  int32_t value = 0;
  EXPECT_EQ(engine->GetAttribute(129, reinterpret_cast<kvx::com::BYTE*>(&value), 4), notOpen);
  EXPECT_EQ(engine->SetAttribute(129, reinterpret_cast<kvx::com::BYTE*>(&value), 4), notOpen);
  EXPECT_EQ(engine->ControlScanner(VARIANT_TRUE), notOpen);
  const BeepRecord beep{};
  EXPECT_EQ(engine->IssueBeeps(&beep, 1), notOpen);
  EXPECT_EQ(engine->ControlLed(kLedGoodRead, VARIANT_TRUE), notOpen);
  ComPtr<IReaderEngineQueue> queue;
  // The second interface can be fetched before Open; only its operations depend on the device.
  ASSERT_EQ(engine->QueryInterface(IReaderEngineQueue::iid, queue.putVoid()), kvx::com::S_OK);
  LONG next = 0, total = 0;
  SHORT count = 0;
  EXPECT_EQ(queue->QueryData(&next, &count, &total), notOpen);
}

// Calls through the raw table of slots, as a caller compiled elsewhere
// does: each slot must be the operation the contract puts there.
template <class Function>
Function slot(void* object, int index) {
  // The first word of a COM object points to its table of functions, so this reads that pointer
  // and takes one entry. The caller passes the object itself as the first argument, and the type
  // it names must match the real signature, since nothing checks it.
  return reinterpret_cast<Function>((*reinterpret_cast<void***>(object))[index]);
}

// Slots 0 to 2 are QueryInterface, AddRef and Release from IUnknown, so the engine's own
// operations start at 3. Each call is chosen so that its result or effect would differ if another
// operation sat in that slot.
TEST_F(EngineOpenTest, SlotsAreInTheContractsOrder) {
  auto engine = createEngine();
  ASSERT_TRUE(engine);
  void* face = engine.get();
  using OpenSlot = HRESULT (*)(void*, const char16_t*, LONG);
  using ControlScannerSlot = HRESULT (*)(void*, kvx::com::VARIANT_BOOL);
  using CancelSlot = HRESULT (*)(void*, kvx::com::VARIANT_BOOL, LONG*, LONG*);
  using AttributeSlot = HRESULT (*)(void*, LONG, kvx::com::BYTE*, LONG);
  using BeepSlot = HRESULT (*)(void*, const BeepRecord*, LONG);
  using NoArgumentSlot = HRESULT (*)(void*);
  using LedSlot = HRESULT (*)(void*, LONG, kvx::com::VARIANT_BOOL);
  using ReadSlot = HRESULT (*)(void*, kvx::com::BYTE*, LONG, LONG*, ReadInfo*, LONG);

  ASSERT_EQ(slot<OpenSlot>(face, 3)(face, u"SCANNER1", kModeReadAhead), 0);
  ASSERT_EQ(sendLabel(u"SCANNER1", "slot"), Outcome::Accepted);
  kvx::com::BYTE buffer[16];
  LONG count = 0;
  ReadInfo info{};
  // Read checks this field on entry, so it has to be set before the call.
  info.size = sizeof info;
  EXPECT_EQ(slot<ReadSlot>(face, 4)(face, buffer, sizeof buffer, &count, &info, 0), 0);
  EXPECT_EQ(count, 4);
  LONG released = -1;
  // No Read is waiting, so the count must be overwritten from -1 to 0. The null pointer shows that
  // an output the caller does not want may be left out.
  EXPECT_EQ(slot<CancelSlot>(face, 5)(face, VARIANT_FALSE, nullptr, &released), 0);
  EXPECT_EQ(released, 0);
  int32_t trigger = 0;
  EXPECT_EQ(slot<AttributeSlot>(face, 6)(face, 129, reinterpret_cast<kvx::com::BYTE*>(&trigger), 4), 0);
  // The variable started at 0 and the trigger is on by default, so -1 proves that slot 6 reads; a
  // set in its place would have left the 0.
  EXPECT_EQ(trigger, -1);
  trigger = 0;
  EXPECT_EQ(slot<AttributeSlot>(face, 7)(face, 129, reinterpret_cast<kvx::com::BYTE*>(&trigger), 4), 0);
  // The refusal proves that slot 7 stored the 0 and so switched the trigger off.
  EXPECT_EQ(sendLabel(u"SCANNER1", "x"), Outcome::TriggerOff);
  EXPECT_EQ(slot<ControlScannerSlot>(face, 8)(face, VARIANT_FALSE), 0);
  EXPECT_EQ(deviceStatus(u"SCANNER1").scannerOn, 0);
  // Beep and LED are called with bad arguments, because their distinct error codes identify the
  // slots.
  EXPECT_EQ(slot<BeepSlot>(face, 9)(face, nullptr, 1), engineCode(codes::kBadBeep));
  EXPECT_EQ(slot<NoArgumentSlot>(face, 10)(face), kvx::com::E_NOTIMPL);
  EXPECT_EQ(slot<LedSlot>(face, 11)(face, 0, VARIANT_TRUE), engineCode(codes::kBadLed));

  ComPtr<IReaderEngineQueue> queue;
  ASSERT_EQ(engine->QueryInterface(IReaderEngineQueue::iid, queue.putVoid()), kvx::com::S_OK);
  void* queueFace = queue.get();
  // Slots 3 to 8 of the queue interface answer E_NOTIMPL and take nothing but the object here;
  // QueryData follows them at 9.
  for (int index = 3; index <= 8; ++index)
    EXPECT_EQ(slot<NoArgumentSlot>(queueFace, index)(queueFace), kvx::com::E_NOTIMPL) << index;
  using QuerySlot = HRESULT (*)(void*, LONG*, SHORT*, LONG*);
  LONG next = -1, total = -1;
  SHORT messages = -1;
  EXPECT_EQ(slot<QuerySlot>(queueFace, 9)(queueFace, &next, &messages, &total), 0);
  // "slot" was read above and "x" was refused, so the queue is empty; the -1 start values show
  // that the call wrote the count.
  EXPECT_EQ(messages, 0);
}

TEST_F(EngineOpenTest, BothInterfacesAreOneObject) {
  auto engine = createEngine();
  ASSERT_TRUE(engine);
  ComPtr<IReaderEngineQueue> queue;
  ASSERT_EQ(engine->QueryInterface(IReaderEngineQueue::iid, queue.putVoid()), kvx::com::S_OK);
  ComPtr<kvx::com::IUnknown> fromEngine, fromQueue;
  ASSERT_EQ(engine->QueryInterface(kvx::com::IUnknown::iid, fromEngine.putVoid()), kvx::com::S_OK);
  ASSERT_EQ(queue->QueryInterface(kvx::com::IUnknown::iid, fromQueue.putVoid()), kvx::com::S_OK);
  // COM requires every interface of an object to give the same IUnknown pointer. The interface
  // pointers themselves may differ, so identity is checked through IUnknown.
  EXPECT_EQ(fromEngine.get(), fromQueue.get());
  ComPtr<IReaderEngine> back;
  ASSERT_EQ(queue->QueryInterface(IReaderEngine::iid, back.putVoid()), kvx::com::S_OK);
  // Going from the engine to the queue and back must end at the same pointer.
  EXPECT_EQ(back.get(), engine.get());
}

}  // namespace
}  // namespace kvx::reader::test
