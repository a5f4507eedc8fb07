/*
 * Checks the numbers a linear fill spreads over a colour scale and the texts that show them. The
 * parameterised cases compare three-digit texts with a table, and a second table converts between
 * a bar's ends and its outer entries. The full-precision texts are read back and compared with the
 * values a pick computes, so the two paths must agree to the float.
 */
#include <gtest/gtest.h>

#include <map>

#include "base/NumberText.h"
#include "legend/ScaleFill.h"

namespace {

struct FillCase {
  float a;
  float b;
  // Entries left out of the map go unchecked, so a case can name just the telling ones; no key may
  // exceed count.
  std::map<int, std::string> expected;  // 1-based entry -> text
  int count = zs::kDefaultScaleSize;
};

class LinearFill : public ::testing::TestWithParam<FillCase> {};

TEST_P(LinearFill, GivesTheTextsOfTheSingleStep) {
  const FillCase& c = GetParam();
  const auto texts = zs::LinearFillTexts(c.a, c.b, c.count);
  // Stops the case on a wrong size, since the lookups below index the vector unchecked.
  ASSERT_EQ(texts.size(), static_cast<std::size_t>(c.count));
  for (const auto& [entry, text] : c.expected) EXPECT_EQ(texts[entry - 1], text) << "entry " << entry;
}

// Numbers the texts from 1 in list order: {"-1", "1"} becomes 1 -> "-1", 2 -> "1".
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

// The bar's ends and the first and last entries' values, one from the other.
TEST(BarEnds, AndTheEntriesGoBothWays) {
  struct Case {
    zs::FillValues ends;
    int count;
    bool smooth;
    zs::FillValues entries;
  };
  // Without smooth an entry sits in the middle of its band: 10 to 0 over 5 bands steps by 2, so
  // the outer entries lie 1 inside, at 9 and 1. With smooth they coincide with the ends.
  const Case cases[] = {
      {{0, 1}, 10, false, {0.05f, 0.95f}}, {{0, 1}, 16, false, {0.03125f, 0.96875f}},
      {{10, 0}, 5, false, {9.0f, 1.0f}},   {{0, 1}, 10, true, {0, 1}},
      {{-1, 1}, 2, false, {-0.5f, 0.5f}},  {{3, 3}, 7, false, {3, 3}},
  };
  for (const Case& c : cases) {
    const zs::FillValues entries = zs::EntriesOfBarEnds(c.ends, c.count, c.smooth);
    EXPECT_FLOAT_EQ(entries.first, c.entries.first) << c.count;
    EXPECT_FLOAT_EQ(entries.last, c.entries.last) << c.count;
    // Starts from the table's entries, not the ones just computed, so errors in the two directions
    // cannot cancel out.
    const zs::FillValues ends = zs::BarEndsOfEntries(c.entries, c.count, c.smooth);
    EXPECT_FLOAT_EQ(ends.first, c.ends.first) << c.count;
    EXPECT_FLOAT_EQ(ends.last, c.ends.last) << c.count;
  }
}

// In full: each text reads back as the value a pick's fill gives the entry.
TEST(FullPrecisionFillTexts, AreTheShortestTextsOfThePicksValues) {
  const auto tenth = zs::FullPrecisionFillTexts({0.05f, 0.95f}, 10);
  EXPECT_EQ(tenth.front(), "0.05");
  EXPECT_EQ(tenth[1], "0.15");
  EXPECT_EQ(tenth.back(), "0.95");
  const auto texts = zs::FullPrecisionFillTexts({0, 1000}, 256);
  const auto scale =
      zs::ScaleOfPick(zs::ScaleSnapshot(256), zs::ScaleSnapshot(256).colours, zs::FillValues{0, 1000});
  // The fallback -1 lies outside 0 to 1000, so an unreadable text cannot match.
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(static_cast<float>(zs::StrToFloatDef(texts[i], -1)), scale->values[i]) << texts[i];
  EXPECT_EQ(texts[1], "3.9215686");  // 3 digits would be a tenth of a band off
}

TEST(RangeValueText, ShowsThreeSignificantDigits) {
  EXPECT_EQ(zs::RangeValueText(0.0f), "0");
  EXPECT_EQ(zs::RangeValueText(10.0f), "10");
  // The float nearest 2.345 lies slightly above it, hence the rounding up.
  EXPECT_EQ(zs::RangeValueText(2.345f), "2.35");
  EXPECT_EQ(zs::RangeValueText(1500.0f), "1.5E3");
}

}  // namespace
