/*
 * Runs one set of expectations over the in-memory and the on-disk kinds of stream and storage,
 * then checks the in-memory property bag. The tests create an empty object and hand it to
 * checkStreamBehaviour or checkStorage, whose steps build on the data and position left by the
 * steps before, so their order matters. The file-backed tests work below the home folder of a
 * TestInstance and also look at what is left on disk. A fatal assertion inside a shared helper
 * ends only that helper; the calling test carries on.
 */
#include <gtest/gtest.h>

#include "kvx/com/com_ptr.h"
#include "kvx/com/property_bag.h"
#include "kvx/com/runtime.h"
#include "kvx/com/storage.h"
#include "test_instance.h"

namespace kvx::com {
namespace {

// Copies by length and not up to a terminator, so text with zeros inside keeps them.
std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The position is handed out on failure too; it starts at zero in case Seek writes nothing.
HRESULT seek(IStream* stream, int64_t offset, DWORD origin, uint64_t* position = nullptr) {
  ULARGE_INTEGER at{};
  const HRESULT hr = stream->Seek(LARGE_INTEGER{offset}, origin, &at);
  if (position) *position = at.QuadPart;
  return hr;
}

// The same checks for every stream: reads stop at the end, writes past the
// end grow it, seeking before the start is refused, clones share data.
void checkStreamBehaviour(IStream* stream) {
  ULONG n = 0;
  ASSERT_EQ(stream->Write("hello world", 11, &n), S_OK);
  EXPECT_EQ(n, 11u);
  uint64_t position = 0;
  // Five back from the end of 11 bytes is 6, where "world" begins.
  EXPECT_EQ(seek(stream, -5, STREAM_SEEK_END, &position), S_OK);
  EXPECT_EQ(position, 6u);
  char buffer[16] = {};
  // Sixteen bytes are asked for and five are left. A short read still succeeds, and so does the
  // next one at the very end, which gives 0 bytes; callers have to look at the count and not at
  // the result code.
  ASSERT_EQ(stream->Read(buffer, sizeof buffer, &n), S_OK);
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(std::string(buffer, n), "world");
  ASSERT_EQ(stream->Read(buffer, sizeof buffer, &n), S_OK);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(seek(stream, -1, STREAM_SEEK_SET), STG_E_INVALIDFUNCTION);
  // The valid origins are 0, 1 and 2, so 7 names none of them.
  EXPECT_EQ(seek(stream, 0, 7), STG_E_INVALIDFUNCTION);
  // Moving to 13, two past the end, is allowed. The write there makes the size 11 + 2 + 1 = 14.
  EXPECT_EQ(seek(stream, 13, STREAM_SEEK_SET), S_OK);
  ASSERT_EQ(stream->Write("!", 1, &n), S_OK);  // leaves a gap of zeros
  STATSTG stat{};
  // With STATFLAG_NONAME no name is allocated, so there is nothing to free afterwards.
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.type, static_cast<DWORD>(STGTY_STREAM));
  EXPECT_EQ(stat.cbSize.QuadPart, 14u);
  EXPECT_EQ(stat.pwcsName, nullptr);
  ComPtr<IStream> clone;
  ASSERT_EQ(stream->Clone(clone.put()), S_OK);
  std::vector<uint8_t> all;
  // The clone begins at the original's position, 14, yet the whole content is expected, so
  // readStreamBytes must not depend on where the stream stands. The literal needs its explicit
  // length, or it would end at the first zero.
  ASSERT_EQ(readStreamBytes(clone.get(), &all), S_OK);
  EXPECT_EQ(all, bytes(std::string_view("hello world\0\0!", 14)));
  // Cuts the content to "hello", which the file test later expects to find on disk.
  ASSERT_EQ(stream->SetSize(ULARGE_INTEGER{5}), S_OK);
  ASSERT_EQ(readStreamBytes(stream, &all), S_OK);
  EXPECT_EQ(all, bytes("hello"));
  ComPtr<ISequentialStream> sequential;
  EXPECT_EQ(stream->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(sequential.put())), S_OK);
}

TEST(Stream, MemoryStreamBehaves) {
  ComPtr<IStream> stream;
  ASSERT_EQ(createMemoryStream({}, stream.put()), S_OK);
  checkStreamBehaviour(stream.get());
}

// googletest builds the fixture anew for each test, so no two tests share a TestInstance.
class FileBacked : public ::testing::Test {
protected:
  kvx::test::TestInstance instance_;
};

TEST_F(FileBacked, FileStreamBehavesAndKeepsItsData) {
  const auto path = instance_.home() / "data.bin";
  {
    // The inner scope releases the writing stream before the file is opened again for reading.
    ComPtr<IStream> stream;
    ASSERT_EQ(createFileStream(path, STGM_CREATE | STGM_READWRITE, stream.put()), S_OK);
    checkStreamBehaviour(stream.get());
    EXPECT_EQ(stream->Commit(STGC_DEFAULT), S_OK);
  }
  ComPtr<IStream> reader;
  ASSERT_EQ(createFileStream(path, STGM_READ, reader.put()), S_OK);
  std::vector<uint8_t> all;
  ASSERT_EQ(readStreamBytes(reader.get(), &all), S_OK);
  EXPECT_EQ(all, bytes("hello"));
  ULONG n = 0;
  // A stream opened with STGM_READ refuses writes even though the file itself could be written.
  EXPECT_EQ(reader->Write("x", 1, &n), STG_E_ACCESSDENIED);
  EXPECT_EQ(createFileStream(instance_.home() / "missing", STGM_READ, reader.put()), STG_E_FILENOTFOUND);
}

// Expects a storage without a "Contents" stream and removes the one it makes. Among the bad names,
// the last has 32 characters, one more than the 31 a compound file allows.
void checkStorage(IStorage* storage) {
  ComPtr<IStream> stream;
  ASSERT_EQ(storage->CreateStream(u"Contents", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                  stream.put()),
            S_OK);
  ULONG n = 0;
  ASSERT_EQ(stream->Write("saved", 5, &n), S_OK);
  ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
  // The stream was opened for exclusive use, so it is let go before the name is used again.
  stream.reset();
  // Without STGM_CREATE an existing name is an error and is not replaced.
  EXPECT_EQ(storage->CreateStream(u"Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, stream.put()),
            STG_E_FILEALREADYEXISTS);
  ASSERT_EQ(storage->OpenStream(u"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.put()), S_OK);
  std::vector<uint8_t> all;
  ASSERT_EQ(readStreamBytes(stream.get(), &all), S_OK);
  EXPECT_EQ(all, bytes("saved"));
  stream.reset();
  EXPECT_EQ(storage->OpenStream(u"Other", nullptr, STGM_READ, 0, stream.put()), STG_E_FILENOTFOUND);
  // Names are held to the compound-file rules, so none leaves the storage.
  for (const char16_t* bad : {u"", u"..", u".", u"a/b", u"..\\x", u"a:b", u"01234567890123456789012345678901"})
    EXPECT_EQ(storage->CreateStream(bad, STGM_CREATE | STGM_READWRITE, 0, 0, stream.put()), STG_E_INVALIDNAME);
  ASSERT_EQ(storage->DestroyElement(u"Contents"), S_OK);
  EXPECT_EQ(storage->OpenStream(u"Contents", nullptr, STGM_READ, 0, stream.put()), STG_E_FILENOTFOUND);
  EXPECT_EQ(storage->DestroyElement(u"Contents"), STG_E_FILENOTFOUND);
}

TEST(Storage, MemoryStorageKeepsNamedStreams) {
  ComPtr<IStorage> storage;
  ASSERT_EQ(createMemoryStorage(storage.put()), S_OK);
  checkStorage(storage.get());
}

TEST_F(FileBacked, FolderStorageKeepsNamedStreams) {
  ComPtr<IStorage> storage;
  // Opening without STGM_CREATE must not make the folder; the next line does so on purpose.
  EXPECT_EQ(createFolderStorage(instance_.home() / "control", STGM_READWRITE, storage.put()), STG_E_FILENOTFOUND);
  ASSERT_EQ(createFolderStorage(instance_.home() / "control", STGM_CREATE | STGM_READWRITE, storage.put()), S_OK);
  checkStorage(storage.get());
  // Taken as a path, the bad name "..\x" from checkStorage would have landed here, next to the
  // storage folder.
  EXPECT_FALSE(std::filesystem::exists(instance_.home() / "x"));
}

TEST(PropertyBag, ReadsConvertToTheTypeAsked) {
  ComPtr<IPropertyBag> bag;
  ASSERT_EQ(createMemoryPropertyBag({{u"Width", Variant(u"120")}}, bag.put()), S_OK);
  Variant flag(true);
  ASSERT_EQ(bag->Write(u"Enabled", &flag), S_OK);

  // An empty variant asks for the value in the type it was stored with, here text.
  Variant asStored;
  ASSERT_EQ(bag->Read(u"width", &asStored, nullptr), S_OK);  // names ignore case
  EXPECT_EQ(asStored.vt, VT_BSTR);
  Variant asNumber;
  // The type set before the call is the request: the stored text "120" comes back as the number
  // 120.
  asNumber.vt = VT_I4;
  ASSERT_EQ(bag->Read(u"Width", &asNumber, nullptr), S_OK);
  EXPECT_EQ(asNumber.vt, VT_I4);
  EXPECT_EQ(asNumber.lVal, 120);
  Variant asText;
  asText.vt = VT_BSTR;
  // Only the type is input: the rest of the union is not a value to free.
  char16_t notOwned[] = u"xx";
  // This points into the middle of a local array, so a Read that tried to free it as a BSTR would
  // damage the heap.
  asText.bstrVal = notOwned + 1;
  ASSERT_EQ(bag->Read(u"Enabled", &asText, nullptr), S_OK);
  // True is stored as -1 in a VARIANT_BOOL, and its text follows that number.
  EXPECT_EQ(bstrView(asText.bstrVal), u"-1");
  Variant bad;
  bad.vt = VT_BOOL;
  EXPECT_EQ(bag->Read(u"Missing", &bad, nullptr), E_INVALIDARG);
  Variant replaced(LONG{5});
  // Matches "Width" without regard to case, so the bag still has two entries. The new value also
  // changes the type from text to a 32-bit number.
  ASSERT_EQ(bag->Write(u"WIDTH", &replaced), S_OK);

  PropertyBagEntries entries;
  ASSERT_EQ(memoryPropertyBagEntries(bag.get(), &entries), S_OK);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].first, u"Width");  // replaced in place, first name kept
  EXPECT_EQ(entries[0].second.lVal, 5);
  EXPECT_EQ(entries[1].first, u"Enabled");
}

}  // namespace
}  // namespace kvx::com
