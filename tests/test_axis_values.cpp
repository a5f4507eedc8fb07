// The axes' numbers fitted (src/legend/AxisValues.h): the values at the field's
// outer edges, extrapolated or taken from a tick on the edge, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "legend/AxisValues.h"

namespace {

struct Tick {
  double position;
  const char* text;
};

std::vector<zs::LegendLabel> Labels(const std::vector<Tick>& ticks) {
  std::vector<zs::LegendLabel> labels;
  for (const Tick& t : ticks) labels.push_back({t.position, t.text});
  return labels;
}

TEST(AxisValues, TheEdgesValuesOrTheRefusal) {
  struct Case {
    const char* what;
    std::vector<Tick> ticks;
    double length;
    double start, end;  // expected when `refusal` is empty
    const char* refusal;
  } cases[] = {
      {"ticks on both edges: their values",
       {{0.4, "0"}, {100, "250"}, {200, "500"}, {299.6, "750"}},
       300,
       0,
       750,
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
      {"powers of ten",
       {{0, "1"}, {100, "10"}, {200, "100"}, {300, "1000"}},
       300,
       0,
       0,
       "a logarithmic axis is not a plate's coordinate (4 labels read, 1 to 1000)"},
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
    EXPECT_EQ(axis.message, c.refusal);
    ASSERT_EQ(axis.ok, std::string(c.refusal).empty());
    if (!axis.ok) continue;
    EXPECT_NEAR(axis.start, c.start, 1e-9);
    EXPECT_NEAR(axis.end, c.end, 1e-9);
  }
}

}  // namespace
