// The axes' numbers fitted (src/legend/AxisValues.h): the values at the field's
// outer edges, extrapolated or taken from a tick on the edge, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "legend/AxisValues.h"

namespace {

// One label beside an axis, as the tables below write it. The position runs along the axis in
// pixels from the field's first edge, so 0 is that edge and a case's length is the other.
struct Tick {
  double position;
  // The reading keeps its marks: a trailing "?" makes a label doubtful, and a bare "?" stands for
  // one where nothing was read.
  const char* text;
  // Rows that give two fields leave this empty. With "0?" the guess "0" joins the others' line and
  // is used; with "5?" the guess "5" lies off that line and the axis is refused.
  const char* guess = "";  // of a doubtful reading
};

// Keeps the order of the ticks and fills position, text and guess in that order. An empty list
// gives an empty result, which the "no labels" case relies on.
std::vector<zs::LegendLabel> Labels(const std::vector<Tick>& ticks) {
  std::vector<zs::LegendLabel> labels;
  for (const Tick& t : ticks) labels.push_back({t.position, t.text, t.guess});
  return labels;
}

// Each row is fitted once and checked for its refusal text, then for its two edge values. In the
// row with 10, 20 and 30 at 50, 150 and 250 the scale rises 0.1 per pixel, so the edges at 0 and
// 300 get 10 - 5 = 5 and 30 + 5 = 35.
TEST(AxisValues, TheEdgesValuesOrTheRefusal) {
  struct Case {
    const char* what;
    // Listed by position, whichever way the values run. A text may be wrong on purpose: "04"
    // between 0.2 and 0.6 counts as 0.4 because format and line agree, but among 0, 02, 04, 06?,
    // 08, 1 just the two end labels are free of doubt, so that row must be refused.
    std::vector<Tick> ticks;
    // How near a tick lies to an edge matters. In the first row the end ticks are 0.4 px inside
    // and the edges take their values, 0 and 750, where a line through them would give about -1 at
    // the start. In the second row they are 2 px inside and the line is extended to -2 and 302.
    double length;
    // On a logarithmic axis the exponent is what runs evenly: 10^-2 at 50 and 10^-1 at 150 make
    // one decade per 100 px, so the exponents at 0 and 300 are -2.5 and 0.5.
    double start, end;  // expected when `refusal` is empty
    // Also the switch between the two kinds of row. The count in the text covers unread labels too
    // ("read 5" for 0, ?, 200, ?, 400), and the list can differ from the input, with "1" shown as
    // 1.0 and "6,0" as 6.0?.
    const char* refusal;
  } cases[] = {
      {"ticks on both edges: their values",
       {{0.4, "0"}, {100, "250"}, {200, "500"}, {299.6, "750"}},
       300,
       0,
       750,
       ""},
      {"labels on the fit (their ticks' places), the end ones 2 px inside the edges: the fit's values",
       {{2, "0"}, {102, "100"}, {202, "200"}, {302, "300"}},
       304,
       -2,
       302,
       ""},
      {"edges between ticks: extrapolated", {{50, "10"}, {150, "20"}, {250, "30"}}, 300, 5, 35, ""},
      {"decreasing down a y axis",
       {{0, "2.0"}, {100, "1.5"}, {200, "1.0"}, {300, "0.5"}, {400, "0.0"}},
       400,
       2,
       0,
       ""},
      {"a misread one of five left out",
       {{0, "0"}, {100, "100"}, {200, "280"}, {300, "300"}, {400, "400"}},
       400,
       0,
       400,
       ""},
      {"no labels", {}, 300, 0, 0, "no numbers beside the field's edge"},
      {"one label", {{10, "5"}}, 300, 0, 0, "read 1 of the axis's numbers (5): not enough to trust"},
      {"powers of ten: logarithmic", {{0, "1"}, {100, "10"}, {200, "100"}, {300, "1000"}}, 300, 1, 1000, ""},
      {"10 to a power as read, edges between the decades",
       {{50, "10^-2"}, {150, "10^-1"}, {250, "10^0"}},
       300,
       std::pow(10.0, -2.5),
       std::pow(10.0, 0.5),
       ""},
      {"1e3 forms falling down the axis",
       {{0, "1e4"}, {100, "1e3"}, {200, "1e2"}, {300, "1e1"}},
       300,
       1e4,
       10,
       ""},
      {"a misread one of five on a logarithmic axis left out",
       {{0, "1"}, {100, "10"}, {200, "700"}, {300, "1000"}, {400, "10000"}},
       400,
       1,
       10000,
       ""},
      {"reversed x: falling to the right",
       {{0, "300"}, {100, "200"}, {200, "100"}, {300, "0"}},
       300,
       300,
       0,
       ""},
      {"y running down the picture", {{20, "0"}, {120, "50"}, {220, "100"}, {320, "150"}}, 340, -10, 160, ""},
      {"as few decimals as each label needs: not mended into one format",
       {{0, "0.004"},
        {50, "0.0035"},
        {100, "0.003"},
        {150, "0.0025"},
        {200, "0.002"},
        {250, "0.0015"},
        {300, "0.001"},
        {350, "0.0005"},
        {400, "0"}},
       400,
       0.004,
       0,
       ""},
      {"a lost point (04) of four mended in the others' format",
       {{0, "0.0"}, {100, "0.2"}, {200, "04"}, {300, "0.6"}},
       300,
       0,
       0.6,
       ""},
      {"a lost point (02) of four among labels of one decimal",
       {{0, "0.0"}, {100, "02"}, {200, "0.4"}, {300, "0.6"}},
       300,
       0,
       0.6,
       ""},
      {"lost points among labels with as few decimals as each needs (0, 0.6, 1)",
       {{0, "0"}, {100, "02"}, {200, "04"}, {300, "0.6"}, {400, "08"}, {500, "1"}},
       500,
       0,
       1,
       ""},
      {"two of six with nothing read: fitted on the four read",
       {{0, "0.0"}, {100, "0.2"}, {200, "0.4"}, {300, "?"}, {400, "?"}, {500, "1.0"}},
       500,
       0,
       1,
       ""},
      {"two of six read as no number (a stray letter, a stray sign): fitted on the four read",
       {{0, "0.0"}, {100, "0.1"}, {200, "E0.2"}, {300, "0.3"}, {400, "-0.4?"}, {500, "0.5"}},
       500,
       0,
       0.5,
       ""},
      {"a doubtful one's plain guess (0) in the others' format, two with nothing read",
       {{0, "0?", "0"}, {100, "0.2"}, {200, "0.4"}, {300, "?"}, {400, "?"}, {500, "1"}},
       500,
       0,
       1,
       ""},
      {"a doubtful one's guess off the others' fit: not taken",
       {{0, "5?", "5"}, {100, "0.2"}, {200, "0.4"}, {300, "?"}, {400, "?"}, {500, "1"}},
       500,
       0,
       0,
       "read 6 of the axis's numbers (5?, 0.2, 0.4, ?, ?, 1.0): not enough to trust"},
      {"a comma for the point among labels with points, and a doubled sign: mended by the fit",
       {{0, "0.0e+00"},
        {100, "2.0e--01"},
        {200, "4.0e--01?", "4.0e--01"},
        {300, "6.0e-01"},
        {400, "8.0e-01"},
        {500, "1,0e+00"}},
       500,
       0,
       1,
       ""},
      {"a comma for the point that the others' fit puts elsewhere: not taken",
       {{0, "0.0"}, {100, "0.2"}, {200, "0.4"}, {300, "6,0"}},
       300,
       0,
       0,
       "read 4 of the axis's numbers (0.0, 0.2, 0.4, 6.0?): not enough to trust"},
      {"two of five not read: three too few to fit on",
       {{0, "0"}, {100, "?"}, {200, "200"}, {300, "?"}, {400, "400"}},
       400,
       0,
       0,
       "read 5 of the axis's numbers (0, ?, 200, ?, 400): not enough to trust"},
      {"two of six not read and a misread among the four read",
       {{0, "0"}, {100, "100"}, {200, "?"}, {300, "?"}, {400, "480"}, {500, "500"}},
       500,
       0,
       0,
       "read 6 of the axis's numbers (0, 100, ?, ?, 480, 500): not enough to trust"},
      {"lost points among integers: never read as 2, 4, 6, 8",
       {{0, "0"}, {100, "02"}, {200, "04"}, {300, "06?"}, {400, "08"}, {500, "1"}},
       500,
       0,
       0,
       "read 6 of the axis's numbers (0, 02?, 04?, 06?, 08?, 1): not enough to trust"},
      {"two misread of five",
       {{0, "0"}, {100, "170"}, {200, "280"}, {300, "300"}, {400, "400"}},
       400,
       0,
       0,
       "read 5 of the axis's numbers (0, 170, 280, 300, 400): they fit no linear or logarithmic scale along "
       "the axis"},
      {"a misread one of four",
       {{0, "0"}, {100, "100"}, {200, "280"}, {300, "300"}},
       300,
       0,
       0,
       "read 4 of the axis's numbers (0, 100, 280, 300): they fit no linear or logarithmic scale along the "
       "axis"},
      {"a doubtful label of three",
       {{0, "0"}, {100, "1?"}, {200, "200"}},
       200,
       0,
       0,
       "read 3 of the axis's numbers (0, 1?, 200): not enough to trust"},
      {"numbers out of order",
       {{0, "0"}, {100, "200"}, {200, "100"}, {300, "300"}},
       300,
       0,
       0,
       "read 4 of the axis's numbers (0, 200, 100, 300): not in order along the axis"},
      {"not on a line",
       {{0, "0"}, {100, "10"}, {200, "30"}},
       300,
       0,
       0,
       "read 3 of the axis's numbers (0, 10, 30): they fit no linear or logarithmic scale along the axis"},
      {"edges far beyond the labels",
       {{140, "1"}, {150, "2"}, {160, "3"}},
       300,
       0,
       0,
       "read 3 of the axis's numbers (1, 2, 3): the field's first edge lies beyond the labels and gets no "
       "value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const zs::AxisValues axis = zs::FitAxisValues(Labels(c.ticks), c.length);
    // Compared before the flag, so an unexpected refusal still prints its reason although the next
    // check leaves the test.
    EXPECT_EQ(axis.message, c.refusal);
    // Fatal on purpose: the edge values below mean something only when flag and table agree. A
    // mismatch also skips the remaining rows.
    ASSERT_EQ(axis.ok, std::string(c.refusal).empty());
    // The zeros that refused rows carry as start and end are fillers and must not be compared.
    if (!axis.ok) continue;
    // The relative part allows for rounding at large values, and the fixed 1e-9 keeps the check
    // usable where the expected value is 0 and the relative part vanishes.
    EXPECT_NEAR(axis.start, c.start, 1e-9 * std::abs(c.start) + 1e-9);
    EXPECT_NEAR(axis.end, c.end, 1e-9 * std::abs(c.end) + 1e-9);
  }
}

// The picture's line says what was read: x left to right, y top to bottom, the
// kind of each axis, the label left out and the labels not read.
TEST(AxisValues, TheSummarySaysWhatWasRead) {
  const auto fit = [](const std::vector<Tick>& ticks, double length) {
    return zs::FitAxisValues(Labels(ticks), length);
  };
  // The axes have different numbers of labels, here four and three below, so a summary that
  // swapped its two counts would show.
  const zs::AxisValues linearX = fit({{0, "0"}, {100, "100"}, {200, "200"}, {300, "300"}}, 300);
  const zs::AxisValues downY = fit({{0, "200"}, {100, "100"}, {200, "0"}}, 200);
  const zs::AxisValues logY = fit({{0, "1000"}, {100, "100"}, {200, "10"}, {300, "1"}}, 300);
  // "28O" ends in the letter O, so it is no number. The other four lie on value = position, which
  // still gives 0 to 400.
  const zs::AxisValues misreadX =
      fit({{0, "0"}, {100, "100"}, {200, "28O"}, {300, "300"}, {400, "400"}}, 400);
  // The four labels read give 0.1 per pixel, hence 0 to 50. Two unread of six leave enough to fit
  // on, while two of five are refused in the table above.
  const zs::AxisValues unreadY =
      fit({{0, "0"}, {100, "?"}, {200, "20"}, {300, "?"}, {400, "40"}, {500, "50"}}, 500);
  // The texts below describe fitted axes, so a refused fit ends the test here instead of failing
  // as a puzzling text difference.
  ASSERT_TRUE(linearX.ok && downY.ok && logY.ok && misreadX.ok && unreadY.ok);
  EXPECT_FALSE(linearX.logarithmic);
  EXPECT_TRUE(logY.logarithmic);
  EXPECT_EQ(misreadX.leftOut, "28O");
  const auto summary = [](const zs::AxisValues& x, const zs::AxisValues& y) {
    return zs::AxesSummary({true, x, y, ""});
  };
  // When both axes are of one kind the word appears once; the next check has mixed kinds, and each
  // axis is then named with its own.
  EXPECT_EQ(summary(linearX, downY), "x 0 to 300, y 200 to 0, linear, 4 + 3 labels read");
  EXPECT_EQ(summary(linearX, logY), "x 0 to 300, y 1000 to 1, x linear, y logarithmic, 4 + 4 labels read");
  EXPECT_EQ(summary(logY, logY), "x 1000 to 1, y 1000 to 1, logarithmic, 4 + 4 labels read");
  // The count is of labels found, not of labels used: the 5 includes the one left out, as the 6 in
  // the next check includes the two unread.
  EXPECT_EQ(summary(misreadX, downY), "x 0 to 400, y 200 to 0, linear, 5 + 3 labels read, x: left out 28O");
  EXPECT_EQ(summary(linearX, unreadY), "x 0 to 300, y 0 to 50, linear, 4 + 6 labels read, y: 2 not read");
  // A default-made argument carries no fitted axes and must give no text at all, not a line of
  // zeros.
  EXPECT_EQ(zs::AxesSummary({}), "");
}

}  // namespace
