// Saving a PicFmt and loading it into a fresh object, through streams,
// storages and property bags; the exact stream bytes; and what loads
// refuse.
#include "kvx/com/ole_control_interfaces.h"
#include "kvx/com/property_bag.h"
#include "kvx/com/property_map.h"
#include "kvx/com/storage.h"
#include "kvx/com/stream.h"
#include "kvx/fmtengine/method_tags.h"
#include "picfmt_fixture.h"

namespace kvx::fmtengine::test {
namespace {

// Everything a script can read of an object's settings and model.
struct Snapshot {
  // These fields are filled by position in snapshot(), so their order here and the order of the
  // reads there have to change together. Two swapped texts would still compile.
  std::u16string raw, mask, decimal, separator, currency, overflow, escape;
  LONG flags, truncate, trim, isSigned, noPlus;
  SHORT type, mode, total, max, min, decimals;
  // Compares member by member, so one differing setting is enough to fail a round trip.
  bool operator==(const Snapshot&) const = default;
};

// Reads through the dispatch interface by name, so two snapshots are equal when a script could not
// tell the objects apart by these values. The three character counts are methods and go through
// call(); the rest are properties read with get().
Snapshot snapshot(IPicFmt* object) {
  DispatchClient c(object);
  // The text is copied into a string of its own while the temporary result still exists; a view
  // kept past this expression would outlive it.
  auto text = [&](const char16_t* name) { return std::u16string(bstrView(c.get(name).value.bstrVal)); };
  // LONG values are read from lVal and SHORT ones from iVal. The variant's type is not checked
  // here, so a property whose type changes needs the other reader.
  auto number = [&](const char16_t* name) { return c.get(name).value.lVal; };
  // Takes a finished result instead of a name because SHORT values come from both get() and
  // call().
  auto shortOf = [&](DispatchResult r) { return r.value.iVal; };
  return Snapshot{text(u"RawPicMask"),
                  text(u"PicMask"),
                  text(u"DecimalCharacter"),
                  text(u"SeparatorCharacter"),
                  text(u"CurrencyString"),
                  text(u"OverflowCharacter"),
                  text(u"MaskEscapeCharacter"),
                  number(u"PicFlags"),
                  number(u"Truncate"),
                  number(u"Trim"),
                  number(u"Signed"),
                  number(u"NoPlusSign"),
                  shortOf(c.get(u"FormatType")),
                  shortOf(c.get(u"FormatMode")),
                  shortOf(c.call(u"GetTotalChars")),
                  shortOf(c.call(u"GetMaxChars")),
                  shortOf(c.call(u"GetMinChars")),
                  shortOf(c.get(u"DecimalChars"))};
}

class PicFmtPersistenceTest : public PicFmtTest {
protected:
  // Gives the object settings that a default-constructed one would not match by accident: a fresh
  // object has '.', ',' and '?' as decimal, separator and overflow characters, as later tests
  // show, and here they become ',', '.' and '*'.
  void configure() {
    // Has to come before SetFormatInfo, because the mask is parsed with the escape character in
    // force at that moment. With '~' set, the closing "~-" is a literal minus and not a sign
    // position.
    ASSERT_TRUE(client_.put(u"MaskEscapeCharacter", Variant(u"~")));
    ASSERT_TRUE(client_.put(u"CurrencyString", Variant(u"EUR")));
    ASSERT_TRUE(client_.put(u"DecimalCharacter", Variant(u",")));
    ASSERT_TRUE(client_.put(u"SeparatorCharacter", Variant(u".")));
    ASSERT_TRUE(client_.put(u"OverflowCharacter", Variant(u"*")));
    ASSERT_TRUE(client_.call(u"SetFormatInfo", {Variant(u"$ZZ,ZZ9.99~-"), Variant(LONG{0x1000120})}));
  }
  // Saves the current state of object_ into an empty memory stream and returns its bytes. The
  // checks are EXPECT because gtest's ASSERT macros need a function that returns void.
  std::vector<uint8_t> savedStream() {
    ComPtr<IStream> stream;
    EXPECT_EQ(createMemoryStream({}, stream.put()), S_OK);
    EXPECT_EQ(as<IPersistStreamInit>(object_.get())->Save(stream.get(), TRUE), S_OK);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(readStreamBytes(stream.get(), &bytes), S_OK);
    return bytes;
  }
  // Hands the HRESULT back unchecked, since callers use it for loads that must succeed and for
  // loads that must fail.
  static HRESULT loadStream(IPicFmt* object, const std::vector<uint8_t>& bytes) {
    ComPtr<IStream> stream;
    EXPECT_EQ(createMemoryStream(bytes, stream.put()), S_OK);
    return as<IPersistStreamInit>(object)->Load(stream.get());
  }
};

// Builds by hand the form a text has in the stream: a four-byte count, the UTF-16 characters and a
// two-byte terminator. u"EUR" gives the count 8, six bytes of text and two zero bytes, 12 bytes in
// all.
std::vector<uint8_t> record(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  // The count is in bytes and includes the terminator, so an empty text has the count 2. A count
  // of 0 is a different thing, the null string, and is written with number(0).
  const uint32_t n = uint32_t(2 * text.size() + 2);
  // Shifting out the low byte first fixes the order as little-endian whatever the host's own order
  // is.
  for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(n >> (8 * i)));
  for (char16_t c : text) {
    bytes.push_back(uint8_t(c));
    bytes.push_back(uint8_t(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

// Same byte order as the counts in record(): 0x300 becomes 00 03 00 00.
std::vector<uint8_t> number(uint32_t value) {
  return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST_F(PicFmtPersistenceTest, StreamHoldsTheSevenItemsInOrder) {
  configure();
  // Written out independently of the saving code, so a change of order, width or byte order shows
  // up here. The sizes are 4 for the version, 30 for the 12-character mask, 12 for "EUR", 8 for
  // each of the four single characters and 4 for the flags: 82 bytes.
  const std::vector<uint8_t> expected =
      concat({number(0x300), record(u"$ZZ,ZZ9.99~-"), record(u"EUR"), record(u","), record(u"."), record(u"*"),
              record(u"~"), number(0x1000120)});
  EXPECT_EQ(savedStream(), expected);
  ULARGE_INTEGER size{};
  ASSERT_EQ(as<IPersistStreamInit>(object_.get())->GetSizeMax(&size), S_OK);
  // The reported size must be exact, not merely an upper bound.
  EXPECT_EQ(size.QuadPart, expected.size());
}

TEST_F(PicFmtPersistenceTest, StreamRoundTripIntoAFreshObject) {
  configure();
  const Snapshot saved = snapshot(object_.get());
  ComPtr<IPicFmt> fresh = create();
  ASSERT_EQ(loadStream(fresh.get(), savedStream()), S_OK);
  // The load ends with SetFormatInfo, which the record shows.
  DispatchClient client(fresh.get());
  // Read before snapshot() makes calls of its own on the object, so the id is the one the load
  // left behind.
  EXPECT_EQ(client.get(u"LastErrorID").value.lVal, FM_SETFORMATINFO);
  EXPECT_EQ(snapshot(fresh.get()), saved);
}

TEST_F(PicFmtPersistenceTest, StorageRoundTripThroughContents) {
  configure();
  const Snapshot saved = snapshot(object_.get());
  ComPtr<IStorage> storage;
  ASSERT_EQ(createMemoryStorage(storage.put()), S_OK);
  // FALSE says that this storage is not the one the object was loaded from.
  ASSERT_EQ(as<IPersistStorage>(object_.get())->Save(storage.get(), FALSE), S_OK);
  ComPtr<IStream> contents;
  ASSERT_EQ(storage->OpenStream(kContentsStreamName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, contents.put()),
            S_OK);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(readStreamBytes(contents.get(), &bytes), S_OK);
  // The storage form is the stream form under a fixed stream name, with nothing added around it.
  EXPECT_EQ(bytes, savedStream());
  // The stream was opened for exclusive use, so it has to be released before Load can open it
  // again from the same storage.
  contents.reset();
  ComPtr<IPicFmt> fresh = create();
  ASSERT_EQ(as<IPersistStorage>(fresh.get())->Load(storage.get()), S_OK);
  EXPECT_EQ(snapshot(fresh.get()), saved);
}

TEST_F(PicFmtPersistenceTest, PropertyBagRoundTripUnderItsSevenKeys) {
  configure();
  const Snapshot saved = snapshot(object_.get());
  ComPtr<IPropertyBag> bag;
  ASSERT_EQ(createMemoryPropertyBag({}, bag.put()), S_OK);
  // The last TRUE asks for all properties, including those that still have their default value.
  ASSERT_EQ(as<IPersistPropertyBag>(object_.get())->Save(bag.get(), TRUE, TRUE), S_OK);
  PropertyBagEntries entries;
  ASSERT_EQ(memoryPropertyBagEntries(bag.get(), &entries), S_OK);
  // Compared with the entries by index below, so the order in which Save writes the keys is
  // checked as well as their contents.
  const std::pair<const char16_t*, const char16_t*> texts[] = {{u"RawMask", u"$ZZ,ZZ9.99~-"}, {u"CurrStr", u"EUR"},
                                                               {u"DecChar", u","},          {u"SepChar", u"."},
                                                               {u"OFlowChar", u"*"},        {u"MaskEscChar", u"~"}};
  // Fatal on a mismatch, because the loop and the checks after it index up to entry 6.
  ASSERT_EQ(entries.size(), 7u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(entries[i].first, texts[i].first);
    EXPECT_EQ(entries[i].second.vt, VT_BSTR);
    EXPECT_EQ(bstrView(entries[i].second.bstrVal), std::u16string_view(texts[i].second));
  }
  EXPECT_EQ(entries[6].first, u"PicFlags");
  // The flags are stored as a number, unlike the six texts before them.
  EXPECT_EQ(entries[6].second.vt, VT_I4);
  EXPECT_EQ(entries[6].second.lVal, 0x1000120);

  ComPtr<IPicFmt> fresh = create();
  ASSERT_EQ(as<IPersistPropertyBag>(fresh.get())->Load(bag.get(), nullptr), S_OK);
  EXPECT_EQ(snapshot(fresh.get()), saved);
}

TEST_F(PicFmtPersistenceTest, EveryTruncatedStreamIsRefused) {
  configure();
  const std::vector<uint8_t> full = savedStream();
  // Runs from an empty stream up to one that lacks just its last byte. The full length is left out
  // because that load succeeds.
  for (size_t length = 0; length < full.size(); ++length) {
    SCOPED_TRACE(length);
    // A new object for each length, since a failed load can leave some symbols changed and would
    // spoil the next comparison.
    ComPtr<IPicFmt> fresh = create();
    const Snapshot before = snapshot(fresh.get());
    const std::vector<uint8_t> cut(full.begin(), full.begin() + long(length));
    EXPECT_EQ(loadStream(fresh.get(), cut), STG_E_READFAULT);
    // The mask and flags change only with a complete load.
    const Snapshot after = snapshot(fresh.get());
    // Just the mask and flags are compared, not the whole snapshot: symbols read before the cut
    // are kept, as SymbolsReadBeforeAFailureStay shows.
    EXPECT_EQ(after.raw, before.raw);
    EXPECT_EQ(after.mask, before.mask);
    EXPECT_EQ(after.flags, before.flags);
  }
}

// A byte count far beyond the data is found out by reading, not by
// allocating what the count claims (which would abort under the sanitizer).
TEST_F(PicFmtPersistenceTest, AForgedStringLengthIsRefusedWithoutAllocatingIt) {
  // Counts of almost 4 GiB, of 2 GiB and of one byte over 1 MiB. The last is also odd, which no
  // whole number of UTF-16 characters can give.
  for (uint32_t forged : {0xFFFFFFFEu, 0x80000000u, 0x00100001u}) {
    SCOPED_TRACE(forged);
    // Four bytes follow the count, one character and a terminator, so each claim exceeds what is
    // there.
    const auto bytes = concat({number(0x300), number(forged), {u'9', 0, 0, 0}});
    EXPECT_EQ(loadStream(object_.get(), bytes), STG_E_READFAULT);
  }
}

TEST_F(PicFmtPersistenceTest, SymbolsReadBeforeAFailureStay) {
  // Version, mask, currency, decimal character, then the data ends.
  const std::vector<uint8_t> cut = concat({number(0x300), record(u"999"), record(u"DM"), record(u";")});
  EXPECT_EQ(loadStream(object_.get(), cut), STG_E_READFAULT);
  EXPECT_EQ(text(u"CurrencyString"), u"DM");
  EXPECT_EQ(text(u"DecimalCharacter"), u";");
  // Its record was not reached, so the separator keeps the value of a fresh object.
  EXPECT_EQ(text(u"SeparatorCharacter"), u",");
  // The mask "999" was read first of all the texts, yet it is not applied, because mask and flags
  // take effect together at the end of a load.
  EXPECT_EQ(text(u"RawPicMask"), u"");
}

TEST_F(PicFmtPersistenceTest, ANewerVersionIsRefusedAndOlderOnesLoad) {
  // One body serves both versions, so the version number alone decides between the two results.
  const auto body = concat({record(u"999"), record(u"$"), record(u"."), record(u","), record(u"?"), record(u"^"),
                            number(0x12)});
  // The data is complete, hence E_FAIL and not the read fault that a short stream gives.
  EXPECT_EQ(loadStream(object_.get(), concat({number(0x301), body})), E_FAIL);
  EXPECT_EQ(text(u"RawPicMask"), u"");
  EXPECT_EQ(loadStream(object_.get(), concat({number(0x200), body})), S_OK);
  EXPECT_EQ(text(u"RawPicMask"), u"999");
  EXPECT_EQ(client_.get(u"PicFlags").value.lVal, 0x12);
}

TEST_F(PicFmtPersistenceTest, EmptyTextsInStreamsAndBags) {
  // In a stream an empty currency empties it, an empty character is skipped
  // and a null string (count 0) reads as empty.
  const auto stream = concat({number(0x300), record(u"XXX"), number(0), record(u""), record(u"."), record(u""),
                              record(u"^"), number(0x11)});
  ASSERT_EQ(loadStream(object_.get(), stream), S_OK);
  EXPECT_EQ(text(u"CurrencyString"), u"");
  // This is the value the object started with; the empty record did not replace it.
  EXPECT_EQ(text(u"DecimalCharacter"), u".");
  EXPECT_EQ(text(u"OverflowCharacter"), u"?");

  // In a bag an empty character text clears the character.
  ComPtr<IPropertyBag> bag;
  ASSERT_EQ(createMemoryPropertyBag({{u"RawMask", Variant(u"XXX")},
                                     {u"CurrStr", Variant(u"")},
                                     {u"DecChar", Variant(u"")},
                                     {u"SepChar", Variant(u",")},
                                     {u"OFlowChar", Variant(u"#")},
                                     {u"MaskEscChar", Variant(u"^")},
                                     {u"PicFlags", Variant(LONG{0x11})}},
                                    bag.put()),
            S_OK);
  // A fresh object keeps the values loaded from the stream above out of the bag's result.
  ComPtr<IPicFmt> fresh = create();
  ASSERT_EQ(as<IPersistPropertyBag>(fresh.get())->Load(bag.get(), nullptr), S_OK);
  DispatchClient c(fresh.get());
  // A cleared character reads back as a text of one NUL, not as an empty text. The explicit length
  // is needed because a view made from the bare literal would stop at that NUL and be empty.
  EXPECT_EQ(bstrView(c.get(u"DecimalCharacter").value.bstrVal), std::u16string_view(u"\0", 1));
  EXPECT_EQ(bstrView(c.get(u"CurrencyString").value.bstrVal), u"");
  EXPECT_EQ(bstrView(c.get(u"OverflowCharacter").value.bstrVal), u"#");
}

TEST_F(PicFmtPersistenceTest, ABagWithoutAKeyIsRefused) {
  const PropertyBagEntries complete = {{u"RawMask", Variant(u"999")},  {u"CurrStr", Variant(u"DM")},
                                       {u"DecChar", Variant(u",")},    {u"SepChar", Variant(u".")},
                                       {u"OFlowChar", Variant(u"#")},  {u"MaskEscChar", Variant(u"~")},
                                       {u"PicFlags", Variant(LONG{0x12})}};
  // Leaves out each of the seven keys in turn, so a load may not fall back on a default for any of
  // them.
  for (size_t missing = 0; missing < complete.size(); ++missing) {
    SCOPED_TRACE(missing);
    PropertyBagEntries entries = complete;
    entries.erase(entries.begin() + long(missing));
    ComPtr<IPropertyBag> bag;
    ASSERT_EQ(createMemoryPropertyBag(entries, bag.put()), S_OK);
    ComPtr<IPicFmt> fresh = create();
    EXPECT_TRUE(FAILED(as<IPersistPropertyBag>(fresh.get())->Load(bag.get(), nullptr)));
    // No closing SetFormatInfo: nothing recorded, the mask untouched.
    DispatchClient c(fresh.get());
    // A complete load would leave FM_SETFORMATINFO here, as the stream round trip shows.
    EXPECT_EQ(c.get(u"LastErrorID").value.lVal, FM_NO_METHOD_ERROR);
    EXPECT_EQ(bstrView(c.get(u"RawPicMask").value.bstrVal), u"");
  }
}

// Goes beyond comparing settings: the loaded object must have a working parsed model, so both
// objects format the same number and the texts are compared.
TEST_F(PicFmtPersistenceTest, ALoadedObjectFormatsAsTheSavedOne) {
  configure();
  const std::u16string formatted(bstrView(client_.call(u"FormatDouble", {Variant(DOUBLE{1234.5})}).value.bstrVal));
  ComPtr<IPicFmt> fresh = create();
  ASSERT_EQ(loadStream(fresh.get(), savedStream()), S_OK);
  DispatchClient c(fresh.get());
  EXPECT_EQ(bstrView(c.call(u"FormatDouble", {Variant(DOUBLE{1234.5})}).value.bstrVal), formatted);
}

}  // namespace
}  // namespace kvx::fmtengine::test
