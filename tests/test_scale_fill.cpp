#include <gtest/gtest.h>

#include <map>

#include "legend/ScaleFill.h"

namespace {

struct FillCase {
  float a;
  float b;
  std::map<int, std::string> expected;  // 1-based entry -> text
  int count = zs::kDefaultScaleSize;
};

class LinearFill : public ::testing::TestWithParam<FillCase> {};

TEST_P(LinearFill, GivesTheTextsOfTheSingleStep) {
  const FillCase& c = GetParam();
  const auto texts = zs::LinearFillTexts(c.a, c.b, c.count);
  ASSERT_EQ(texts.size(), static_cast<std::size_t>(c.count));
  for (const auto& [entry, text] : c.expected) EXPECT_EQ(texts[entry - 1], text) << "entry " << entry;
}

std::map<int, std::string> AllEntries(std::initializer_list<const char*> texts) {
  std::map<int, std::string> m;
  int i = 1;
  for (const char* t : texts) m[i++] = t;
  return m;
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, LinearFill,
    ::testing::Values(
        FillCase{0, 10,
                 AllEntries({"0", "0.667", "1.33", "2", "2.67", "3.33", "4", "4.67", "5.33", "6", "6.67",
                             "7.33", "8", "8.67", "9.33", "10"})},
        // The step held in single precision leaves the last entry just below 0.
        FillCase{10, 0, {{1, "10"}, {2, "9.33"}, {3, "8.67"}, {14, "1.33"}, {15, "0.667"}, {16, "-2.98E-7"}}},
        FillCase{0, 1500, {{1, "0"}, {2, "100"}, {10, "900"}, {11, "1E3"}, {16, "1.5E3"}}},
        FillCase{0, 1, {{1, "0"}, {2, "0.0667"}, {3, "0.133"}, {4, "0.2"}, {15, "0.933"}, {16, "1"}}},
        FillCase{0, 8, AllEntries({"0", "1", "2", "3", "4", "5", "6", "7", "8"}), 9},
        FillCase{-1, 1, AllEntries({"-1", "1"}), 2},
        FillCase{0, 255, {{1, "0"}, {2, "1"}, {128, "127"}, {256, "255"}}, 256},
        FillCase{
            5, 5,
            AllEntries({"5", "5", "5", "5", "5", "5", "5", "5", "5", "5", "5", "5", "5", "5", "5", "5"})}));

TEST(RangeValueText, ShowsThreeSignificantDigits) {
  EXPECT_EQ(zs::RangeValueText(0.0f), "0");
  EXPECT_EQ(zs::RangeValueText(10.0f), "10");
  EXPECT_EQ(zs::RangeValueText(2.345f), "2.35");
  EXPECT_EQ(zs::RangeValueText(1500.0f), "1.5E3");
}

}  // namespace
