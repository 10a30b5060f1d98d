// UTF-16 -> UTF-8 -> UTF-16 round trips on ASCII, Latin and CJK text: the
// library's two conversions beside glibc's iconv doing the same work with
// converters opened once.
#include <benchmark/benchmark.h>

#include <iconv.h>
#include <string>
#include <vector>

#include "kvx/snmp/utf8_conversion.h"

namespace {

// About 1000 units of each kind of text.
std::u16string sample(int kind) {
  static const char16_t* ascii = u"The quick brown fox jumps over the lazy dog 0123456789. ";
  static const char16_t* latin = u"Größe, Straße, déjà vu, Ærøskøbing, naïve café, señor Muñoz! ";
  static const char16_t* cjk = u"東京都渋谷区神南一丁目、日本語の文章と中文字符，한국어 문장입니다。";
  // Any kind other than 0 or 1 falls through to CJK; kindName must keep the same mapping or labels
  // will mismatch the text.
  const char16_t* piece = kind == 0 ? ascii : kind == 1 ? latin : cjk;
  std::u16string text;
  while (text.size() < 1000) text += piece;
  // Whole pieces are appended, so the text can pass 1000: the 56-unit ASCII piece is added 18
  // times, giving 1008.
  return text;
}

const char* kindName(int kind) { return kind == 0 ? "ascii" : kind == 1 ? "latin" : "cjk"; }

void BM_Kvx_Utf16RoundTrip(benchmark::State& state) {
  std::u16string text = sample(static_cast<int>(state.range(0)));
  std::vector<unsigned short> units(text.begin(), text.end());
  // One UTF-16 unit needs at most 3 UTF-8 bytes; a surrogate pair takes 4 for its two units.
  std::vector<unsigned char> utf8(units.size() * 3);
  std::vector<unsigned short> back(units.size());
  for (auto _ : state) {
    // The cursors are set again on each pass because the conversion moves them; where `to` stops
    // marks the end of the UTF-8 to read back.
    unsigned short* from = units.data();
    unsigned char* to = utf8.data();
    ConvertUCS2toUTF8(&from, units.data() + units.size(), &to, utf8.data() + utf8.size());
    unsigned char* bytes = utf8.data();
    unsigned char* bytesEnd = to;
    unsigned short* out = back.data();
    ConvertUTF8toUCS2(&bytes, bytesEnd, &out, back.data() + back.size());
    benchmark::DoNotOptimize(out);
  }
  state.SetLabel(kindName(static_cast<int>(state.range(0))));
  // Counts the UTF-16 input once per round trip, as the iconv benchmark does, so the two rates
  // compare: 1008 units count as 2016 bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(units.size()) * 2);
}

void BM_Iconv_Utf16RoundTrip(benchmark::State& state) {
  std::u16string text = sample(static_cast<int>(state.range(0)));
  // iconv_open takes the target encoding first. Naming the byte order keeps a byte order mark out
  // of the output.
  iconv_t toUtf8 = iconv_open("UTF-8", "UTF-16LE");
  iconv_t toUtf16 = iconv_open("UTF-16LE", "UTF-8");
  std::vector<char> utf8(text.size() * 3);
  std::vector<char> back(text.size() * 2);
  for (auto _ : state) {
    char* in = reinterpret_cast<char*>(text.data());
    size_t inLeft = text.size() * 2;
    char* out = utf8.data();
    size_t outLeft = utf8.size();
    iconv(toUtf8, &in, &inLeft, &out, &outLeft);
    char* bytes = utf8.data();
    // iconv lowers outLeft as it writes, so capacity minus the remainder is the UTF-8 length.
    size_t bytesLeft = utf8.size() - outLeft;
    char* wide = back.data();
    size_t wideLeft = back.size();
    iconv(toUtf16, &bytes, &bytesLeft, &wide, &wideLeft);
    benchmark::DoNotOptimize(wide);
  }
  iconv_close(toUtf8);
  iconv_close(toUtf16);
  state.SetLabel(kindName(static_cast<int>(state.range(0))));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()) * 2);
}

// Runs kinds 0, 1 and 2, read back through state.range(0).
BENCHMARK(BM_Kvx_Utf16RoundTrip)->DenseRange(0, 2);
BENCHMARK(BM_Iconv_Utf16RoundTrip)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
