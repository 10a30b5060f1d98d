// Picture formatting beside ICU's DecimalFormat, the library a user would
// otherwise reach for: '$ZZ,ZZ9.99' through FormatDouble/UnformatDouble
// against the pattern "$#,##0.00" through format/parse, on the same values.
//
// The values have three decimals that never end in 5, so both round them to
// the same cents; before timing, each side's text is checked against the
// other's (ours without its alignment blanks).
#include <benchmark/benchmark.h>
#include <unicode/decimfmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/fmtable.h>
#include <unicode/parsepos.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kvx/fmtengine/formatter.h"
#include "kvx/fmtengine/pic_fmt_engine.h"

namespace {

using kvx::fmtengine::PicFmtEngine;

// Times two jobs, turning doubles into text and parsing that text back, once per library. The
// benchmarks cycle through the same cached values, and building the formatter and any input texts
// happens before the timed loop. Each ICU benchmark first compares both sides' texts and reports
// an error instead of a figure on a mismatch; the engine's own benchmarks run without that check.
constexpr char16_t kMask[] = u"$ZZ,ZZ9.99";
constexpr char16_t kPattern[] = u"$#,##0.00";

// 0.001 to 99999.999, spread over the orders of magnitude.
const std::vector<double>& values() {
  static const std::vector<double> all = [] {
    std::mt19937 random(2024);
    std::vector<double> v;
    for (int i = 0; i < 1024; ++i) {
      // Digits runs from 1 to 8, so each magnitude gets 128 of the 1024 values; 8 digits reach
      // 99999999 thousandths, or 99999.999.
      const int digits = 1 + i % 8;
      int64_t thousandths = random() % int64_t(std::pow(10, digits));
      // ICU rounds ties to even by default, so a tie could split the two sides: 1235 becomes 1236,
      // and 1.236 is 1.24 under either rule.
      if (thousandths % 10 == 5) ++thousandths;
      v.push_back(double(thousandths) / 1000);
    }
    return v;
  }();
  return all;
}

std::unique_ptr<PicFmtEngine> makeEngine() {
  auto engine = std::make_unique<PicFmtEngine>();
  engine->SetFormatInfo(kMask, 0);
  return engine;
}

std::unique_ptr<icu::DecimalFormat> makeDecimalFormat() {
  UErrorCode status = U_ZERO_ERROR;
  auto symbols = new icu::DecimalFormatSymbols(icu::Locale::getUS(), status);
  // The format adopts the symbols and deletes them, so they need no owner here.
  auto format = std::make_unique<icu::DecimalFormat>(icu::UnicodeString(kPattern), symbols, status);
  // ICU calls do nothing once the status has failed, so one check covers both steps; callers must
  // test for null.
  if (U_FAILURE(status)) return nullptr;
  return format;
}

// Copies by length because ICU's buffer need not be null-terminated.
std::u16string icuText(const icu::UnicodeString& text) {
  return std::u16string(text.getBuffer(), size_t(text.length()));
}

// Both sides must produce the same texts, or the comparison means nothing.
bool sidesAgree(PicFmtEngine& engine, icu::DecimalFormat& format) {
  for (double v : values()) {
    std::u16string ours;
    engine.FormatDouble(v, ours);
    icu::UnicodeString theirs;
    format.format(v, theirs);
    if (kvx::fmtengine::trimBlanks(ours) != icuText(theirs)) return false;
  }
  return true;
}

void BM_FormatDouble_PicFmtEngine(benchmark::State& state) {
  auto engine = makeEngine();
  const auto& v = values();
  std::u16string out;
  size_t i = 0;
  for (auto _ : state) {
    engine->FormatDouble(v[i++ % v.size()], out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FormatDouble_IcuDecimalFormat(benchmark::State& state) {
  auto format = makeDecimalFormat();
  auto engine = makeEngine();
  if (!format || !sidesAgree(*engine, *format)) return state.SkipWithError("ICU and the engine disagree");
  const auto& v = values();
  icu::UnicodeString out;
  size_t i = 0;
  for (auto _ : state) {
    // ICU's format appends, so without this the text would grow with every iteration.
    out.remove();
    format->format(v[i++ % v.size()], out);
    benchmark::DoNotOptimize(out.getBuffer());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_UnformatDouble_PicFmtEngine(benchmark::State& state) {
  auto engine = makeEngine();
  std::vector<std::u16string> texts;
  // The engine parses its own output, alignment blanks included.
  for (double v : values()) engine->FormatDouble(v, texts.emplace_back());
  size_t i = 0;
  double value = 0;
  for (auto _ : state) {
    engine->UnformatDouble(texts[i++ % texts.size()], value);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_UnformatDouble_IcuDecimalFormat(benchmark::State& state) {
  auto format = makeDecimalFormat();
  auto engine = makeEngine();
  if (!format || !sidesAgree(*engine, *format)) return state.SkipWithError("ICU and the engine disagree");
  std::vector<icu::UnicodeString> texts;
  for (double v : values()) format->format(v, texts.emplace_back());
  size_t i = 0;
  icu::Formattable result;
  for (auto _ : state) {
    // Parse starts at this position and advances it, so each text needs a fresh one.
    icu::ParsePosition position(0);
    format->parse(texts[i++ % texts.size()], result, position);
    UErrorCode status = U_ZERO_ERROR;
    // ICU may parse a whole amount such as $5.00 to an integer; getDouble converts it.
    benchmark::DoNotOptimize(result.getDouble(status));
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_FormatDouble_PicFmtEngine);
BENCHMARK(BM_FormatDouble_IcuDecimalFormat);
BENCHMARK(BM_UnformatDouble_PicFmtEngine);
BENCHMARK(BM_UnformatDouble_IcuDecimalFormat);

}  // namespace

BENCHMARK_MAIN();
