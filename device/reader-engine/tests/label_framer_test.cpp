// Serial lines cut into labels, whatever the reads' boundaries.
#include <gtest/gtest.h>

#include <vector>

#include "label_framer.h"

namespace kvx::reader {
namespace {

// Feeds all reads to one framer, so an unfinished label carries over from one read to the next,
// and returns the labels in order. Each call starts a new framer, so the overlong count covers
// that call alone.
std::vector<std::string> frame(Terminator terminator, const std::vector<std::string>& reads, size_t max = 64,
                               size_t* overlong = nullptr) {
  LabelFramer framer(terminator, max);
  std::vector<std::string> labels;
  for (const std::string& bytes : reads) framer.feed(bytes, [&](std::string_view label) { labels.emplace_back(label); });
  if (overlong) *overlong = framer.overlong();
  return labels;
}

using Labels = std::vector<std::string>;

// The terminator setting need not match the scanner exactly. With Cr, the LF left over from a CR
// LF pair is not put in front of the next label; with Lf, the CR before the LF is cut off. With
// CrLf, only the pair ends a label.
TEST(LabelFramer, CutsAtTheTerminatorAcrossReads) {
  const struct {
    const char* what;
    Terminator terminator;
    std::vector<std::string> reads;
    Labels labels;
  } cases[] = {
      {"CR", Terminator::Cr, {"ABC\rDEF\r"}, {"ABC", "DEF"}},
      {"CR, split label", Terminator::Cr, {"AB", "C\rD", "EF\r"}, {"ABC", "DEF"}},
      {"CR, unfinished", Terminator::Cr, {"ABC\rDE"}, {"ABC"}},
      {"CR from a CR LF scanner", Terminator::Cr, {"ABC\r\nDEF\r\n"}, {"ABC", "DEF"}},
      {"LF", Terminator::Lf, {"ABC\nDEF\n"}, {"ABC", "DEF"}},
      {"LF from a CR LF scanner", Terminator::Lf, {"ABC\r\nDEF\r", "\n"}, {"ABC", "DEF"}},
      {"CRLF", Terminator::CrLf, {"ABC\r\nDEF\r\n"}, {"ABC", "DEF"}},
      {"CRLF split between CR and LF", Terminator::CrLf, {"ABC\r", "\nDEF\r", "\n"}, {"ABC", "DEF"}},
      {"CRLF keeps a lone CR", Terminator::CrLf, {"A\rB\r\n"}, {"A\rB"}},
      {"CRLF, lone LF is data", Terminator::CrLf, {"A\nB\r\n"}, {"A\nB"}},
      {"byte by byte", Terminator::CrLf, {"1", "2", "\r", "\n", "3", "\r", "\n"}, {"12", "3"}},
      {"empty labels skipped", Terminator::Lf, {"\n\nA\n\n"}, {"A"}},
  };
  for (const auto& c : cases) EXPECT_EQ(frame(c.terminator, c.reads), c.labels) << c.what;
}

TEST(LabelFramer, DropsOverlongLabelsWholeAndGoesOn) {
  size_t overlong = 0;
  // With a limit of 5, 12345 just fits. 123456789 arrives in two reads, is dropped whole and
  // counts once, and the framer picks up again at OK.
  EXPECT_EQ(frame(Terminator::Cr, {"12345\r", "1234567", "89\rOK\r"}, 5, &overlong), (Labels{"12345", "OK"}));
  EXPECT_EQ(overlong, 1u);
  // The overlong label's CR and LF come in different reads, and the pair must still be recognised
  // for OK to survive.
  EXPECT_EQ(frame(Terminator::CrLf, {"123456\r", "\nOK\r\n"}, 5, &overlong), (Labels{"OK"}));
  EXPECT_EQ(overlong, 1u);
}

TEST(LabelFramer, ResetForgetsAnUnfinishedLabel) {
  LabelFramer framer(Terminator::Cr, 64);
  Labels labels;
  auto sink = [&](std::string_view label) { labels.emplace_back(label); };
  framer.feed("HALF", sink);
  EXPECT_EQ(framer.pending(), 4u);
  // Without the reset the next label would come out as HALFWHOLE.
  framer.reset();
  framer.feed("WHOLE\r", sink);
  EXPECT_EQ(labels, (Labels{"WHOLE"}));
}

}  // namespace
}  // namespace kvx::reader
