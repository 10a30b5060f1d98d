// Running out of memory inside PicFmt, the one failure it reports with an
// error object. The program replaces the global allocation functions so
// that, while a test asks for it, every large allocation fails: the
// object's work on a large mask fails, while the small
// allocations of the dispatch path and of publishing the error go through.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "kvx/com/error_info.h"
#include "kvx/com/ole_control_interfaces.h"
#include "kvx/com/stream.h"
#include "kvx/fmtengine/method_tags.h"
#include "picfmt_fixture.h"

namespace {
// Per thread, so that only the thread running the test sees failures, whatever other threads
// allocate meanwhile.
thread_local bool failLargeAllocations = false;
constexpr std::size_t kLarge = 64 * 1024;
}  // namespace

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Asks malloc for at least one byte, because malloc(0) may return null while operator new must
// return a usable pointer or throw.
void* operator new(std::size_t size) {
  if (failLargeAllocations && size >= kLarge) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
// The nothrow form reports the same forced failure as null, since an exception may not leave it.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (failLargeAllocations && size >= kLarge) return nullptr;
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// The replaced forms of new take their memory from malloc, so the matching forms of delete must
// hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace kvx::fmtengine::test {
namespace {

// Keep its scope down to the call under test, so that the checks and their messages can allocate
// again. Scopes must not nest: the destructor clears the flag instead of restoring its earlier
// value.
class LargeAllocationsFail {
public:
  LargeAllocationsFail() { failLargeAllocations = true; }
  ~LargeAllocationsFail() { failLargeAllocations = false; }
};

// The text is just the eight characters X(60000), so copying it stays far below kLarge. Expanded,
// it is 60000 characters of two bytes, or 120000 bytes, which is above the limit of 65536.
const std::u16string kHugeMask = u"X(" + std::u16string(u"60000") + u")";

struct PublishedError {
  std::u16string description, source;
  GUID guid{};
};

// GetErrorInfo also clears the thread's error object, so a second call would return empty fields.
// Call it once per failure and keep the result.
PublishedError takeErrorInfo() {
  PublishedError published;
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.put()) != S_OK || !info) return published;
  Bstr description, source;
  info->GetDescription(description.put());
  info->GetSource(source.put());
  info->GetGUID(&published.guid);
  published.description = description.view();
  published.source = source.view();
  return published;
}

TEST_F(PicFmtTest, OutOfMemoryAtHighLevelFailsTheCallWithAnErrorObject) {
  // Drops an error object left by earlier work on this thread, so the one found below must come
  // from this call.
  SetErrorInfo(0, nullptr);
  HRESULT hr;
  {
    LargeAllocationsFail failing;
    hr = object_->SetFormatInfo(Bstr(kHugeMask).get(), 0x11);
  }
  EXPECT_EQ(hr, E_OUTOFMEMORY);
  const PublishedError published = takeErrorInfo();
  EXPECT_EQ(published.description, u"Out of Memory");
  EXPECT_EQ(published.source, u"Velmora.PicFormat.1");
  EXPECT_EQ(published.guid, IPicFmt::iid);
  EXPECT_EQ(lastError(), LONG(E_OUTOFMEMORY));
  EXPECT_EQ(lastErrorId(), FM_SETFORMATINFO);
}

TEST_F(PicFmtTest, OutOfMemoryByNameReachesTheScriptAsAnException) {
  // The formatted text is as long as the mask.
  ASSERT_TRUE(client_.call(u"SetFormatInfo", {Variant(kHugeMask), Variant(LONG{0x11})}));
  // The mask is parsed while memory is still available. Only the 60000-character result of the
  // next call is too large, not its two-character input.
  DispatchResult r;
  {
    LargeAllocationsFail failing;
    r = client_.call(u"FormatValue", {Variant(u"ab")});
  }
  EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(r.scode, E_OUTOFMEMORY);
  EXPECT_EQ(r.description, "Out of Memory");
  EXPECT_EQ(r.source, "Velmora.PicFormat.1");
  EXPECT_EQ(lastError(), LONG(E_OUTOFMEMORY));
  EXPECT_EQ(lastErrorId(), FM_FORMATVALUE);
}

TEST_F(PicFmtTest, OutOfMemoryAtLowLevelSucceedsAndOnlyTheRecordTells) {
  ASSERT_TRUE(client_.put(u"ErrorLevel", Variant(LONG{0})));
  ASSERT_TRUE(client_.call(u"SetFormatInfo", {Variant(kHugeMask), Variant(LONG{0x11})}));
  // Allocated by the test before failures start. The failed call leaves it in place, so the test
  // still owns it and frees it below.
  BSTR out = SysAllocString(u"previous");
  HRESULT hr;
  {
    LargeAllocationsFail failing;
    hr = object_->FormatString(Bstr(u"ab").get(), &out);
  }
  EXPECT_EQ(hr, S_OK);
  // The error object is published at every level.
  EXPECT_EQ(takeErrorInfo().description, u"Out of Memory");
  // A failed member leaves a text output as it was.
  EXPECT_EQ(bstrView(out), u"previous");
  SysFreeString(out);
  EXPECT_EQ(lastError(), LONG(E_OUTOFMEMORY));
  EXPECT_EQ(lastErrorId(), FM_FORMATSTRING);
}

TEST_F(PicFmtTest, OutOfMemoryInTheClosingParseOfALoadFailsTheLoad) {
  // Builds a saved state by hand: four leading bytes, six text records, then four bytes of flags.
  std::vector<uint8_t> bytes = {0x00, 0x03, 0x00, 0x00};
  auto record = [&](std::u16string_view text) {
    // The count is in bytes and includes the two-byte terminator, low byte first. For a
    // one-character symbol it is 2 * 1 + 2 = 4.
    const uint32_t n = uint32_t(2 * text.size() + 2);
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(n >> (8 * i)));
    for (char16_t c : text) {
      bytes.push_back(uint8_t(c));
      bytes.push_back(uint8_t(c >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
  };
  // Order matters, as the records carry no names: the mask comes first, then the symbols.
  for (std::u16string_view text : {std::u16string_view(kHugeMask), std::u16string_view(u"$"), std::u16string_view(u"."),
                                   std::u16string_view(u","), std::u16string_view(u"?"), std::u16string_view(u"^")})
    record(text);
  for (uint8_t b : {0x11, 0x00, 0x00, 0x00}) bytes.push_back(b);
  ComPtr<IStream> stream;
  ASSERT_EQ(createMemoryStream(bytes, stream.put()), S_OK);
  auto persist = as<IPersistStreamInit>(object_.get());
  HRESULT hr;
  {
    LargeAllocationsFail failing;
    // The stored texts are short and can be read back; it is expanding the mask afterwards that
    // runs out of memory. That is why the record names FM_SETFORMATINFO although the caller used
    // Load.
    hr = persist->Load(stream.get());
  }
  EXPECT_EQ(hr, E_OUTOFMEMORY);
  EXPECT_EQ(lastErrorId(), FM_SETFORMATINFO);
}

}  // namespace
}  // namespace kvx::fmtengine::test
