/*
 * Pins down how printed legend labels become numbers, and how those numbers, placed along a colour
 * bar, give one value per band or entry. Small builders lay out a bar in pixels, as edges for a
 * stepped bar or positions for a smooth one, and shift the labels slightly before
 * zs::FitLegendValues sees both. The result is then checked as an accepted fit with its values,
 * scale and label repairs, or as a refusal with an exact message. The tests share no state and can
 * run in any order. Messages and summaries are compared whole, so a change of wording in the
 * library has to be made here too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "legend/LegendValues.h"

namespace {

using zs::LegendBarLayout;
using zs::LegendLabel;
using zs::LegendScale;

// An expected value of nullopt means the text must be refused outright, not read as far as it
// goes: "5.O" may not come out as 5.
struct ParseCase {
  const char* text;
  bool comma;
  std::optional<double> expected;
};

TEST(LegendValues, ParsesNumbersAsPrinted) {
  // The literals that start with byte escapes are split in two because a hex escape takes in every
  // hex digit that follows it: joined up, the 2 of "2.5" would become part of the escape. Those
  // bytes must count as a minus sign, alone refused just as "-" is.
  const ParseCase cases[] = {
      {"3.000", false, 3.0},
      {" 11.5 ", false, 11.5},
      {"-0.25", false, -0.25},
      {"\xE2\x88\x92"
       "2.5",
       false, -2.5},
      {"+4", false, 4.0},
      {"1e-3", false, 0.001},
      {"1.5E+02", false, 150.0},
      {".5", false, 0.5},
      {"2,5", true, 2.5},
      {"\xE2\x88\x92"
       "0,75",
       true, -0.75},
      {"2,5", false, std::nullopt},
      {"2.5", true, std::nullopt},
      {"5.O", false, std::nullopt},
      {"1.2.3", false, std::nullopt},
      {"1 000", false, std::nullopt},
      {"-", false, std::nullopt},
      {"\xE2\x88\x92", false, std::nullopt},
      {"--3", false, std::nullopt},
      {"1e", false, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<double> v = zs::ParseLabelNumber(c.text, c.comma);
    // Must come before the dereferences below: once both sides agree on having a value, testing v
    // alone is enough to read c.expected too.
    ASSERT_EQ(v.has_value(), c.expected.has_value());
    if (v) {
      EXPECT_DOUBLE_EQ(*v, *c.expected);
    }
  }
}

// The decimal mark is settled for the whole list, not label by label. "1" carries no mark and fits
// either choice, while the point in "1.5" makes "0,5" unreadable.
TEST(LegendValues, TakesTheDecimalCommaOnlyWhenNoLabelHasAPoint) {
  const auto comma = zs::ParseLabelNumbers({"0,5", "1", "1,5"});
  ASSERT_TRUE(comma[0] && comma[1] && comma[2]);
  EXPECT_DOUBLE_EQ(*comma[2], 1.5);
  const auto mixed = zs::ParseLabelNumbers({"0,5", "1.5"});
  EXPECT_FALSE(mixed[0]);
  EXPECT_DOUBLE_EQ(mixed[1].value(), 1.5);
}

// The length is that of the whole bar, and n bands need n + 1 edges, hence the <= in the loop.
// Stepped(4, 200, 10) gives edges at 10, 60, 110, 160 and 210.
LegendBarLayout Stepped(int bands, double length, double start = 0) {
  LegendBarLayout bar;
  for (int k = 0; k <= bands; ++k) bar.edges.push_back(start + length * k / bands);
  return bar;
}

// Entries sit on both ends of the bar, so the spacing is length / (entries - 1): Smooth(16, 300)
// puts them 20 pixels apart. It needs at least two entries, since one would divide zero by zero.
LegendBarLayout Smooth(int entries, double length) {
  LegendBarLayout bar;
  bar.smooth = true;
  for (int k = 0; k < entries; ++k) bar.positions.push_back(length * k / (entries - 1));
  return bar;
}

// The labels' positions are off by up to half a pixel, as read from a picture.
std::vector<LegendLabel> Labels(const std::vector<std::pair<double, std::string>>& at) {
  std::vector<LegendLabel> labels;
  int i = 0;
  // A sine of the index instead of a random number keeps the shifts the same on each run. The
  // first label stays put, the second moves by about -0.24 and the third by about +0.40.
  for (const auto& [x, text] : at) labels.push_back({x + 0.45 * std::sin(3.7 * i++), text});
  return labels;
}

TEST(LegendValues, GivesEachBandTheMiddleOfItsEdgesExactly) {
  // 9 bands of 30 pixels labelled at every edge with %.3f: 3.000, 3.889, ... 11.000.
  std::vector<std::pair<double, std::string>> at;
  char text[16];
  for (int k = 0; k <= 9; ++k) {
    // The buffer can be reused on each pass because the pair stores the text as its own
    // std::string.
    std::snprintf(text, sizeof text, "%.3f", 3.0 + 8.0 * k / 9);
    at.push_back({30.0 * k, text});
  }
  const LegendBarLayout bar = Stepped(9, 270);
  const zs::LegendValues fit = zs::FitLegendValues(Labels(at), bar);
  ASSERT_TRUE(fit.ok) << fit.message;
  ASSERT_EQ(fit.values.size(), 9u);
  // The tolerance is the rounding of a %.3f label. A shift of 0.45 pixels on a 30 pixel band is
  // worth about 0.013, far more than that, so the values have to come from the printed numbers at
  // the edges and not from the measured positions.
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(fit.values[k], 3.0 + 8.0 * (k + 0.5) / 9, 5e-4) << "band " << k;
  EXPECT_EQ(fit.scale, LegendScale::kLinear);
  EXPECT_EQ(zs::LegendValuesSummary(fit, bar), "9 bands, 3.000 to 11.000, linear, 10 labels read");

  // One label a digit off (3.869) is found against the equal bands and left out.
  at[1].second = "3.869";
  const zs::LegendValues misread = zs::FitLegendValues(Labels(at), bar);
  ASSERT_TRUE(misread.ok) << misread.message;
  // This is the label's index in the list, not a count. The summary below still says 10 labels
  // read, as the one left out was read too.
  EXPECT_EQ(misread.dropped, 1);
  // Taking 3.869 at its word would give (3 + 3.869) / 2 = 3.4345, about 0.01 below the 3.444
  // wanted here and well outside the tolerance.
  EXPECT_NEAR(misread.values[0], 3.0 + 8.0 * 0.5 / 9, 5e-4);
  EXPECT_EQ(zs::LegendValuesSummary(misread, bar),
            "9 bands, 3.000 to 11.000, linear, 10 labels read, left out 3.869");
}

TEST(LegendValues, FitsALogarithmicBarAndAReversedOne) {
  const LegendBarLayout bar = Smooth(16, 300);
  const zs::LegendValues log =
      zs::FitLegendValues(Labels({{0, "0.1"}, {100, "1"}, {200, "10"}, {300, "100"}}), bar);
  ASSERT_TRUE(log.ok) << log.message;
  EXPECT_EQ(log.scale, LegendScale::kLogarithmic);
  // Compared as powers of ten, so that each entry is held to the same relative error. The bar
  // spans three decades in 15 steps of 0.2: entry 5 stands at 100 pixels and must give 1. A shift
  // of 0.45 pixels is worth 0.0045 decades.
  for (int k = 0; k < 16; ++k)
    EXPECT_NEAR(std::log10(log.values[k]), -1.0 + 3.0 * k / 15, 0.01) << "entry " << k;

  // Stepped on a logarithmic scale: the geometric middle of the edges.
  const zs::LegendValues steps =
      zs::FitLegendValues(Labels({{0, "1e-3"}, {40, "1e-2"}, {80, "1e-1"}, {120, "1e0"}}), Stepped(3, 120));
  ASSERT_TRUE(steps.ok) << steps.message;
  EXPECT_EQ(steps.scale, LegendScale::kLogarithmic);
  // About 0.00316, where the arithmetic middle of the same edges would be 0.0055.
  EXPECT_NEAR(steps.values[0], std::sqrt(1e-3 * 1e-2), 1e-6);
  EXPECT_NEAR(steps.values[2], std::sqrt(1e-1), 1e-4);

  // Numbers falling along the bar (a drag from the high end) and a decimal comma.
  const zs::LegendValues down = zs::FitLegendValues(
      Labels({{10, "4,0"}, {60, "3,0"}, {110, "2,0"}, {160, "1,0"}, {210, "0,0"}}), Stepped(4, 200, 10));
  ASSERT_TRUE(down.ok) << down.message;
  // The values follow the bar's own direction: the first band runs from 4 to 3 and gives 3.5, the
  // last from 1 to 0 and gives 0.5. Falling labels are in order as long as they keep falling.
  EXPECT_NEAR(down.values[0], 3.5, 1e-6);
  EXPECT_NEAR(down.values[3], 0.5, 1e-6);
}

TEST(LegendValues, LeavesOutOneMisreadLabelOfFiveOrMore) {
  // Entries are 25 pixels apart and the labels below step by 1 every 50 pixels, so neighbouring
  // entries differ by 0.5.
  const LegendBarLayout bar = Smooth(11, 250);
  struct Case {
    const char* name;
    std::vector<std::pair<double, std::string>> at;
    int dropped;
  };
  // Each case has six labels with one bad, which leaves five to carry the fit. The bad one shows
  // itself in different ways: "8" and the "1" without its minus break the rising order, while "2?"
  // is no number at all.
  const Case cases[] = {
      {"a wrong digit", {{0, "0"}, {50, "1"}, {100, "2"}, {150, "8"}, {200, "4"}, {250, "5"}}, 3},
      {"an unreadable text", {{0, "0"}, {50, "1"}, {100, "2?"}, {150, "3"}, {200, "4"}, {250, "5"}}, 2},
      {"a lost minus", {{0, "-2"}, {50, "1"}, {100, "0"}, {150, "1"}, {200, "2"}, {250, "3"}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const zs::LegendValues fit = zs::FitLegendValues(Labels(c.at), bar);
    ASSERT_TRUE(fit.ok) << fit.message;
    EXPECT_EQ(fit.dropped, c.dropped);
    // The lost minus case starts at -2 and the others at 0, so the first label's text picks the
    // offset.
    for (int k = 0; k < 11; ++k)
      EXPECT_NEAR(fit.values[k], (c.at[0].second == "-2" ? -2.0 : 0.0) + 0.5 * k, 0.01);
  }
}

TEST(LegendValues, RefusesWhatItCannotTrust) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, std::string>> at;
    LegendBarLayout bar;
    const char* message;
  };
  // In the messages a label that gave no number is marked with a question mark, so "5.O" shows as
  // "5.O?". For 0, 1, 9, 7, 4 no single removal restores the order. 1, 3, 2, 4 could be put in
  // order by dropping one, but only three would remain. 0, 1, 2, 5 stand on each edge of their bar
  // and are still refused. Bands are counted from 1.
  const Case cases[] = {
      {"no labels", {}, Stepped(4, 200), "read 0 of the legend's numbers: not enough to trust"},
      {"one label",
       {{0, "3.0"}},
       Stepped(4, 200),
       "read 1 of the legend's numbers (3.0): not enough to trust"},
      {"an unreadable one of three",
       {{0, "3.0"}, {100, "5.O"}, {200, "11.0"}},
       Stepped(4, 200),
       "read 3 of the legend's numbers (3.0, 5.O?, 11.0): not enough to trust"},
      {"two unreadable of six",
       {{0, "0"}, {40, "l"}, {80, "2"}, {120, "3"}, {160, "A"}, {200, "5"}},
       Stepped(5, 200),
       "read 6 of the legend's numbers (0, l?, 2, 3, A?, 5): not enough to trust"},
      {"out of order, too few to drop one",
       {{0, "1"}, {50, "3"}, {100, "2"}, {150, "4"}},
       Stepped(3, 150),
       "read 4 of the legend's numbers (1, 3, 2, 4): not in order along the bar"},
      {"two misread of five",
       {{0, "0"}, {50, "1"}, {100, "9"}, {150, "7"}, {200, "4"}},
       Stepped(4, 200),
       "read 5 of the legend's numbers (0, 1, 9, 7, 4): not in order along the bar"},
      {"in order but off the scale",
       {{0, "0"}, {50, "1"}, {100, "2"}, {150, "5"}},
       Stepped(3, 150),
       "read 4 of the legend's numbers (0, 1, 2, 5): they fit no linear or logarithmic scale along the bar"},
      {"labels at one end only",
       {{0, "0"}, {10, "1"}, {20, "2"}},
       Stepped(4, 200),
       "read 3 of the legend's numbers (0, 1, 2): band 2 lies beyond the labels and gets no value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const zs::LegendValues fit = zs::FitLegendValues(Labels(c.at), c.bar);
    EXPECT_FALSE(fit.ok);
    // A refusal hands back no partial values, even where some bands could have been worked out.
    EXPECT_TRUE(fit.values.empty());
    EXPECT_EQ(fit.message, c.message);
  }
}

}  // namespace

namespace {

// Labels with the recogniser's guesses: {position, text, guess}.
std::vector<LegendLabel> Guessed(const std::vector<LegendLabel>& at) {
  std::vector<LegendLabel> labels = at;
  // The same shift as in Labels, applied to whole LegendLabel objects so that the guess in the
  // third field survives.
  for (std::size_t i = 0; i < labels.size(); ++i) labels[i].position += 0.45 * std::sin(3.7 * i);
  return labels;
}

TEST(LegendValues, MendsALostPointByTheFormatTheOthersShare) {
  struct Case {
    const char* name;
    std::vector<LegendLabel> labels;
    std::vector<std::string> mended;
  };
  // "35" was read without doubt and has no guess, yet its neighbours show one decimal and put 3.5
  // at 50 pixels, so it is mended. A doubtful text whose guess already has the right format, such
  // as "5.0?", is listed as mended as well.
  const Case cases[] = {
      {"points lost, read surely",
       {{0, "3.0"}, {50, "35"}, {100, "40"}, {150, "45"}, {200, "5.0"}, {250, "5.5"}, {300, "60"}},
       {"35 as 3.5", "40 as 4.0", "45 as 4.5", "60 as 6.0"}},
      {"doubtful, with guesses",
       {{0, "3.0"},
        {50, "?", "35"},
        {100, "40?", "40"},
        {150, "4.5"},
        {200, "5.0?", "5.0"},
        {250, "5.5"},
        {300, "6.0"}},
       {"35? as 3.5", "40? as 4.0", "5.0? as 5.0"}},
      {"a decimal comma", {{0, "3,0"}, {50, "35"}, {100, "4,0"}, {150, "4,5"}}, {"35 as 3,5"}},
  };
  const LegendBarLayout bar = Smooth(13, 300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first letter of the name picks out the decimal comma case, whose labels end at 150
    // pixels instead of 300. A new or renamed case that starts with "a" would get that shorter bar
    // and its end value of 4.5.
    const zs::LegendValues fit =
        zs::FitLegendValues(Guessed(c.labels), c.name[0] == 'a' ? Smooth(7, 150) : bar);
    ASSERT_TRUE(fit.ok) << fit.message;
    EXPECT_EQ(fit.mended, c.mended);
    // -1 stands for no label left out: a mended label stays in the fit.
    EXPECT_EQ(fit.dropped, -1);
    EXPECT_NEAR(fit.values.front(), 3.0, 0.01);
    EXPECT_NEAR(fit.values.back(), c.name[0] == 'a' ? 4.5 : 6.0, 0.01);
  }
  // Named in the summary.
  const zs::LegendValues fit = zs::FitLegendValues(Guessed(cases[2].labels), Smooth(7, 150));
  // The mended label keeps the comma it was printed with, while the range is written with a point.
  EXPECT_EQ(zs::LegendValuesSummary(fit, Smooth(7, 150)),
            "7 entries, 3.0 to 4.5, linear, 4 labels read, 35 as 3,5");
}

TEST(LegendValues, MendsAPlainLabelsGuessOnlyOnTheOthersLinearFit) {
  // Integers share no format of their own: a doubtful guess is still taken where
  // the others' linear fit puts it, but not off it, nor on a logarithmic fit.
  const zs::LegendValues fit = zs::FitLegendValues(
      Guessed({{0, "-20"}, {75, "-10?", "-10"}, {150, "0?", "0"}, {225, "10"}, {300, "20"}}), Smooth(7, 300));
  ASSERT_TRUE(fit.ok) << fit.message;
  EXPECT_EQ(fit.mended, (std::vector<std::string>{"-10? as -10", "0? as 0"}));
  // The scale rises 40 over 300 pixels, so a shift of 0.45 pixels is worth 0.06 here.
  EXPECT_NEAR(fit.values.front(), -20.0, 0.1);
  EXPECT_NEAR(fit.values.back(), 20.0, 0.1);
  // In the first list the other labels put -10 at 100 pixels, so the guess of -15 is off their
  // line. In the second the guess of 1 fits the decades perfectly and is refused all the same,
  // because the others' fit is logarithmic.
  const std::vector<LegendLabel> refused[] = {
      {{0, "-20"}, {100, "-15?", "-15"}, {200, "0"}, {300, "10"}},
      {{0, "1?", "1"}, {100, "10"}, {200, "100"}, {300, "1000"}},
  };
  for (const std::vector<LegendLabel>& labels : refused) {
    const zs::LegendValues r = zs::FitLegendValues(Guessed(labels), Smooth(7, 300));
    EXPECT_FALSE(r.ok) << labels[1].text;
    EXPECT_TRUE(r.mended.empty());
  }
}

TEST(LegendValues, MendsNothingThatTheOthersDoNotSettle) {
  struct Case {
    const char* name;
    std::vector<LegendLabel> labels;
    const char* message;
  };
  // With one decimal put in, 75 becomes 7.5, but 3.0, 4.0 and 6.0 place 5.0 at 200 pixels. With
  // four labels the doubtful one is not left out either: the whole legend is refused.
  const Case cases[] = {
      // Every point lost: the format shows nowhere, so 30..60 could be true; the
      // reader's doubt (the ink's point) is what refuses it.
      {"no label shows the format",
       {{0, "30?", "30"}, {100, "40?", "40"}, {200, "50?", "50"}, {300, "60?", "60"}},
       "read 4 of the legend's numbers (30?, 40?, 50?, 60?): not enough to trust"},
      // The point put in does not land on the others' line.
      {"a guess off the progression",
       {{0, "3.0"}, {100, "4.0"}, {200, "75?", "75"}, {300, "6.0"}},
       "read 4 of the legend's numbers (3.0, 4.0, 75?, 6.0): not enough to trust"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const zs::LegendValues fit = zs::FitLegendValues(Guessed(c.labels), Smooth(7, 300));
    EXPECT_FALSE(fit.ok);
    EXPECT_EQ(fit.message, c.message);
  }
}

TEST(LegendValues, ReadsUnevenEdgeLabelsAsTheBandsIntervals) {
  // 2 3 5 8 12 at equal spacing on a binned bar: no scale, each band the middle of its edges.
  const LegendBarLayout bar = Stepped(4, 360);
  const zs::LegendValues fit =
      zs::FitLegendValues(Labels({{0, "2"}, {90, "3"}, {180, "5"}, {270, "8"}, {360, "12"}}), bar);
  ASSERT_TRUE(fit.ok) << fit.message;
  EXPECT_TRUE(fit.intervals);
  // Compared without a tolerance: the middles are plain averages of the printed numbers, such as
  // (2 + 3) / 2, and the shifted label positions must leave no trace in them.
  EXPECT_EQ(fit.values, (std::vector<double>{2.5, 4, 6.5, 10}));
  EXPECT_EQ(zs::LegendValuesSummary(fit, bar),
            "4 bands, 2 to 12, the labelled edges' intervals, 5 labels read");
  // 1 2 5 10 20: uneven ratios, read as intervals too; decades keep their
  // geometric middles, and 0 2 5 8 10 (steps of 2.5 rounded) equal bands.
  const zs::LegendValues ratios =
      zs::FitLegendValues(Labels({{0, "1"}, {90, "2"}, {180, "5"}, {270, "10"}, {360, "20"}}), bar);
  ASSERT_TRUE(ratios.ok) << ratios.message;
  // Arithmetic middles again: the first band gives 1.5, where a geometric one would give about
  // 1.41.
  EXPECT_EQ(ratios.values, (std::vector<double>{1.5, 3.5, 7.5, 15}));
  // 0 0.5 1 2 4 8: doubling steps after a zero, which no misread power explains.
  const zs::LegendValues doubling = zs::FitLegendValues(
      Labels({{0, "0"}, {72, "0.5"}, {144, "1"}, {216, "2"}, {288, "4"}, {360, "8"}}), Stepped(5, 360));
  ASSERT_TRUE(doubling.ok) << doubling.message;
  EXPECT_EQ(doubling.values, (std::vector<double>{0.25, 0.75, 1.5, 3, 6}));
  const zs::LegendValues decades =
      zs::FitLegendValues(Labels({{0, "0.1"}, {90, "1"}, {180, "10"}, {270, "100"}, {360, "1000"}}), bar);
  ASSERT_TRUE(decades.ok) << decades.message;
  EXPECT_FALSE(decades.intervals);
  // The labels 0.1 and 1 give about 0.316 here, not the 0.55 of an interval's middle. Evenly
  // spaced decades count as a scale even though a label stands on each edge.
  EXPECT_NEAR(decades.values[0], std::sqrt(0.1), 1e-9);
  const zs::LegendValues rounded =
      zs::FitLegendValues(Labels({{0, "0"}, {90, "2"}, {180, "5"}, {270, "8"}, {360, "10"}}), bar);
  ASSERT_TRUE(rounded.ok) << rounded.message;
  // This flag is what tells the two readings apart. Equal bands of 2.5 put 1.25 in the first band
  // and intervals would put 1 there, both within the tolerance below.
  EXPECT_FALSE(rounded.intervals);
  EXPECT_NEAR(rounded.values[0], 1.25, 0.5);  // as printed, to half a unit
}

TEST(LegendValues, RefusesBandsThatTheLabelsDoNotCount) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, std::string>> at;
    LegendBarLayout bar;
    const char* message;
  };
  // The uneven labels stand at 90, 180 and 270 while the edges of three bands are at 120 and 240,
  // so they cannot be intervals. 1.8e308 is above the largest double and therefore carries the
  // mark of an unread label. In the last case the labels end at 100 pixels, and the fourth entry
  // at 150 would continue to 4e38, more than a float can hold.
  const Case cases[] = {
      // Labels at 6 edges of a bar picked with 4 bands (one lost at its end).
      {"a label past the bar's end",
       {{0, "0"}, {50, "1"}, {100, "2"}, {150, "3"}, {200, "4"}, {250, "5"}},
       Stepped(4, 200),
       "read 6 of the legend's numbers (0, 1, 2, 3, 4, 5): they stand where the edges of other bands than "
       "the bar's 4 would be (a band lost or one too many)"},
      // Two bands picked as one: a label in that band's middle.
      {"labels at edges and in a middle",
       {{0, "0"}, {50, "1"}, {100, "2"}, {150, "3"}, {200, "4"}},
       LegendBarLayout{false, {0, 100, 150, 200}, {}},
       "read 5 of the legend's numbers (0, 1, 2, 3, 4): they stand where the edges of other bands than "
       "the bar's 3 would be (a band lost or one too many)"},
      // ggplot2's binned bar: labels at the inner edges only, the end bands unlabelled.
      {"end bands beyond the labels",
       {{50, "2"}, {100, "4"}, {150, "6"}},
       Stepped(4, 200),
       "read 3 of the legend's numbers (2, 4, 6): band 1 lies beyond the labels and gets no value"},
      // Uneven labels on a bar picked with a band fewer: neither intervals nor a scale.
      {"uneven labels off the bands",
       {{0, "2"}, {90, "3"}, {180, "5"}, {270, "8"}, {360, "12"}},
       Stepped(3, 360),
       "read 5 of the legend's numbers (2, 3, 5, 8, 12): they fit no linear or logarithmic scale along the "
       "bar"},
      {"labels past single precision",
       {{0, "1e308"}, {50, "1.2e308"}, {100, "1.4e308"}, {150, "1.6e308"}, {200, "1.8e308"}},
       Stepped(4, 200),
       "read 5 of the legend's numbers (1e308, 1.2e308, 1.4e308, 1.6e308, 1.8e308?): 1e308 is beyond single "
       "precision (about 3.4e38), the largest thickness there is"},
      {"a value past single precision",
       {{0, "1e38"}, {50, "2e38"}, {100, "3e38"}},
       Smooth(4, 150),
       "read 3 of the legend's numbers (1e38, 2e38, 3e38): entry 4's value is beyond single precision (about "
       "3.4e38)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const zs::LegendValues fit = zs::FitLegendValues(Labels(c.at), c.bar);
    EXPECT_FALSE(fit.ok);
    EXPECT_TRUE(fit.values.empty());
    EXPECT_EQ(fit.message, c.message);
  }
}

}  // namespace

namespace {

TEST(LegendValues, MendsOneDigitSlipThatTheOthersSettle) {
  // A monospaced font's dotted zero read as 8, among eight labels in one format.
  std::vector<LegendLabel> at;
  char text[16];
  for (int k = 0; k <= 8; ++k) {
    // Eighths have at most three decimals, so the printed labels carry no rounding of their own.
    std::snprintf(text, sizeof text, "%.3f", k / 8.0);
    at.push_back({40.0 * k, text});
  }
  at[1].text = "8.125";
  const zs::LegendValues fit = zs::FitLegendValues(Guessed(at), Smooth(9, 320));
  ASSERT_TRUE(fit.ok) << fit.message;
  // "8.125" differs from the expected 0.125 in one digit only and comes without a guess, so the
  // correction rests on the other labels alone.
  EXPECT_EQ(fit.mended, std::vector<std::string>{"8.125 as 0.125"});
  EXPECT_EQ(fit.dropped, -1);
  EXPECT_NEAR(fit.values[1], 0.125, 1e-3);
  // Two digits off is no slip: left out as misread.
  at[1].text = "8.725";
  // Against 0.125 both the 8 and the 7 are wrong. The label goes out by its index and the other
  // eight still give a fit.
  const zs::LegendValues far = zs::FitLegendValues(Guessed(at), Smooth(9, 320));
  ASSERT_TRUE(far.ok) << far.message;
  EXPECT_TRUE(far.mended.empty());
  EXPECT_EQ(far.dropped, 1);
}

TEST(LegendValues, ReadsUnitsAndRaisedPowersOfTen) {
  const LegendBarLayout bar = Smooth(7, 300);
  const zs::LegendValues mm = zs::FitLegendValues(
      Labels({{0, "0 mm"}, {60, "2 mm"}, {120, "4 mm"}, {180, "6? mm"}, {240, "8 mm"}, {300, "10 mm"}}), bar);
  ASSERT_TRUE(mm.ok) << mm.message;
  EXPECT_EQ(mm.unit, "mm");
  // "6? mm" comes without a guess and is left out instead of being mended to 6. The unit is still
  // accepted although this label gives no number.
  EXPECT_EQ(mm.dropped, 3);
  EXPECT_NEAR(mm.values[6], 10, 0.05);
  EXPECT_EQ(zs::LegendValuesSummary(mm, bar),
            "7 entries, 0 to 10, linear, in mm, 6 labels read, left out 6? mm");
  const zs::LegendValues powers =
      zs::FitLegendValues(Labels({{0, "10^-1"}, {100, "10^0"}, {200, "10^1"}, {300, "10^2"}}), bar);
  ASSERT_TRUE(powers.ok) << powers.message;
  EXPECT_EQ(powers.scale, LegendScale::kLogarithmic);
  EXPECT_NEAR(powers.values[6], 100, 1);
  // Refused in turn: no exponent, a sign without digits, a fractional exponent, a base other than
  // 10, and two signs.
  for (const char* text : {"10^", "10^-", "10^1.5", "100^2", "10^+-1"})
    EXPECT_FALSE(zs::ParseLabelNumber(text, false)) << text;
}

}  // namespace

namespace {

TEST(LegendValues, TakesTwoLabelsAsLinearAndRefusesValuesPastSinglePrecision) {
  // Two numbers fit both models exactly; which one came out depended on rounding noise.
  const zs::LegendValues two =
      zs::FitLegendValues(Labels({{20, "4.0e-303"}, {230, "6.0e-03"}}), Smooth(16, 232));
  // Either a refusal or a linear fit passes; only an accepted logarithmic one fails. A straight
  // line through two points leaves no error to compare, be it in the values or in their
  // logarithms.
  EXPECT_FALSE(two.ok && two.scale == LegendScale::kLogarithmic);
  // A logarithmic scale whose end falls below what a float holds.
  const zs::LegendValues tiny =
      zs::FitLegendValues(Labels({{100, "1e-30"}, {200, "1e-20"}, {300, "1e-10"}}), Smooth(16, 300));
  // The labels rise ten decades every 100 pixels, so the first entry, at 0, would continue down to
  // 1e-40. The labels themselves are all within a float's range; it is the value worked out beyond
  // them that is refused.
  EXPECT_FALSE(tiny.ok);
  EXPECT_EQ(tiny.message,
            "read 3 of the legend's numbers (1e-30, 1e-20, 1e-10): entry 1's value is below single precision "
            "(about 1.2e-38)");
}

}  // namespace
