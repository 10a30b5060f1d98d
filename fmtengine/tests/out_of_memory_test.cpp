// Running out of memory, the one failure the object reports. The program
// replaces the global allocation functions so a test can make the next
// allocations fail; it runs apart from the other engine tests for that.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "kvx/fmtengine/pic_fmt_engine.h"

namespace {
// Allocations to let through before failing; negative: never fail.
thread_local long allowedAllocations = -1;
}  // namespace

// g++ pairs the operator names, not what they do, and takes the free below
// for a mismatch with new; the two are this file's own pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  if (allowedAllocations == 0) throw std::bad_alloc();
  if (allowedAllocations > 0) --allowedAllocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace kvx::fmtengine {
namespace {

// Fails every allocation while it lives.
class NoMemory {
public:
  NoMemory() { allowedAllocations = 0; }
  ~NoMemory() { allowedAllocations = -1; }
};

class OutOfMemory : public ::testing::Test {
protected:
  void SetUp() override {
    // The description is the engine's static text, so keeping the view
    // needs no memory.
    engine.setErrorPublisher([this](std::u16string_view description) { published = description; });
    engine.SetFormatInfo(u"X(20)", 0);
  }

  void expectRecorded(FM_METHOD_TAG tag) {
    int32_t error = 0, id = 0;
    engine.get_LastError(error);
    engine.get_LastErrorID(id);
    EXPECT_EQ(error, kResultOutOfMemory);
    EXPECT_EQ(id, tag);
    EXPECT_EQ(published, u"Out of Memory");
  }

  PicFmtEngine engine;
  std::u16string_view published;
};

TEST_F(OutOfMemory, FormatLeavesTheOutputAndReportsAtHighLevel) {
  std::u16string out = u"untouched";
  int32_t result;
  {
    NoMemory noMemory;
    result = engine.FormatString(u"abcdefghijklmnopqrstuvwxyz", out);
  }
  EXPECT_EQ(result, kResultOutOfMemory);
  EXPECT_EQ(out, u"untouched");
  expectRecorded(FM_FORMATSTRING);
}

TEST_F(OutOfMemory, FormatValueHasItsOwnTag) {
  std::u16string out;
  {
    NoMemory noMemory;
    engine.FormatValue(u"abcdefghijklmnopqrstuvwxyz", out);
  }
  expectRecorded(FM_FORMATVALUE);
}

TEST_F(OutOfMemory, LowLevelReturnsSuccessButRecords) {
  engine.put_ErrorLevel(FM_ERROR_LOW);
  std::u16string out;
  int32_t result;
  {
    NoMemory noMemory;
    result = engine.FormatDouble(1.5, out);
  }
  EXPECT_EQ(result, kResultOk);
  expectRecorded(FM_FORMATDOUBLE);
}

TEST_F(OutOfMemory, UnformatLeavesTheNumberAtZero) {
  engine.SetFormatInfo(u"ZZZ,ZZZ,ZZZ,ZZZ,ZZ9.99", 0);
  double value = 42;
  {
    NoMemory noMemory;
    EXPECT_EQ(engine.UnformatDouble(u"   1,234,567,890,123.45", value), kResultOutOfMemory);
  }
  EXPECT_EQ(value, 0);
  expectRecorded(FM_UNFORMATDOUBLE);
}

TEST_F(OutOfMemory, TextGetterLeavesItsOutput) {
  engine.SetFormatInfo(u"a rather long mask text XXXXXXXX", 0);
  std::u16string out = u"untouched";
  {
    NoMemory noMemory;
    EXPECT_EQ(engine.get_RawPicMask(out), kResultOutOfMemory);
  }
  EXPECT_EQ(out, u"untouched");
  expectRecorded(FM_GETRAWPICMASK);
}

TEST_F(OutOfMemory, FailedParseKeepsWhatItReached) {
  int32_t result;
  {
    NoMemory noMemory;
    result = engine.SetFormatInfo(u"a rather long mask text X(20)", 0x123);
  }
  EXPECT_EQ(result, kResultOutOfMemory);
  expectRecorded(FM_SETFORMATINFO);
  // The model is left consistent enough to use and to parse again.
  std::u16string out;
  EXPECT_EQ(engine.FormatString(u"ab", out), kResultOk);
  EXPECT_EQ(engine.SetFormatInfo(u"X(3)", 0), kResultOk);
  EXPECT_EQ(engine.model().PicMask, u"XXX");
}

}  // namespace
}  // namespace kvx::fmtengine
