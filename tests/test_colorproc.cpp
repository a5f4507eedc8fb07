/*
 * Checks the conversion from colours to XYZ bit for bit against the same arithmetic done without
 * the program's tables, then checks the way back. LinearChannelByFormula fills a LinearTable, from
 * which XyzByFormula computes the expected value, while ToXyz and RoundTrip call the code under
 * test. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "colour/Colorproc.h"

namespace zs {
namespace {

using LD = long double;

// The conversion written out step by step, without tables.
float LinearChannelByFormula(int v) {
  // Each step is computed in long double and then rounded to float. The results are compared by
  // bits, so dropping or moving one of these roundings can make the tests fail.
  float n = static_cast<float>(static_cast<LD>(v) * static_cast<LD>(1.0 / 255));
  // The branch changes between 10 and 11: 10/255 is about 0.0392 and takes the linear part, 11/255
  // is about 0.0431 and takes the power.
  if (static_cast<double>(n) > 0.04045) {
    // volatile forces the value to be stored as a double, so that pow does not receive extra
    // precision held in a register.
    volatile double base = static_cast<double>((static_cast<LD>(n) + static_cast<LD>(0.055)) *
                                               static_cast<LD>(0.9478672985781991));
    n = static_cast<float>(static_cast<LD>(std::pow(base, 2.4)));
  } else {
    n = static_cast<float>(static_cast<LD>(n) * static_cast<LD>(0.07739938080495357));
  }
  return static_cast<float>(static_cast<LD>(n) * static_cast<LD>(100.0f));
}

// Holds the 256 channel values, so that the run over all colours needs no pow call per colour.
struct LinearTable {
  float v[256];
  LinearTable() {
    for (int i = 0; i < 256; ++i) v[i] = LinearChannelByFormula(i);
  }
};

XyzColor XyzByFormula(const LinearTable& lin, TColor c) {
  // Red is in the lowest byte, so 0x0000FF is pure red; the masks drop the top byte.
  const LD R = lin.v[c & 0xFF], G = lin.v[(c >> 8) & 0xFF], B = lin.v[(c >> 16) & 0xFF];
  XyzColor xyz;
  // Red and green are added first, then blue, with one rounding to float at the end; another
  // grouping could change the last bit.
  xyz.X = static_cast<float>((R * static_cast<LD>(0.4124) + G * static_cast<LD>(0.3576)) +
                             B * static_cast<LD>(0.1805));
  xyz.Y = static_cast<float>((R * static_cast<LD>(0.2126) + G * static_cast<LD>(0.7152)) +
                             B * static_cast<LD>(0.0722));
  xyz.Z = static_cast<float>((R * static_cast<LD>(0.0193) + G * static_cast<LD>(0.1192)) +
                             B * static_cast<LD>(0.9505));
  return xyz;
}

// Comparing bits is stricter than ==, which takes 0.0f and -0.0f as equal.
std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

XyzColor ToXyz(TColor c) {
  XyzColor xyz;
  SrgbToXyz(c, xyz);
  return xyz;
}

TColor RoundTrip(TColor c) {
  const XyzColor xyz = ToXyz(c);
  return XyzToSrgb(xyz.X, xyz.Y, xyz.Z);
}

TEST(Colorproc, LinearTableIsTheFormula) {
  const LinearTable lin;
  const SrgbToXyzTables& t = GetSrgbToXyzTables();
  for (int v = 0; v < 256; ++v) {
    ASSERT_EQ(Bits(t.linear[v]), Bits(lin.v[v])) << v;
    EXPECT_GE(t.linear[v], 0.0f);
    EXPECT_LE(t.linear[v], 100.0f);
  }
  EXPECT_EQ(t.linear[0], 0.0f);
  EXPECT_EQ(t.linear[255], 100.0f);
}

TEST(Colorproc, TableConversionIsTheFormulaForEveryColour) {
  const LinearTable lin;
  // Runs through all 16,777,216 values of the three colour bytes.
  for (std::uint32_t c = 0; c < (1u << 24); ++c) {
    const TColor colour = static_cast<TColor>(c);
    const XyzColor want = XyzByFormula(lin, colour);
    const XyzColor got = ToXyz(colour);
    // A plain test keeps the loop cheap, and FAIL leaves at the first mismatch instead of
    // reporting millions.
    if (Bits(got.X) != Bits(want.X) || Bits(got.Y) != Bits(want.Y) || Bits(got.Z) != Bits(want.Z))
      FAIL() << std::hex << "colour 0x" << c;
  }
}

TEST(Colorproc, BlackAndWhite) {
  const XyzColor black = ToXyz(clBlack);
  EXPECT_EQ(Bits(black.X), Bits(0.0f));
  EXPECT_EQ(Bits(black.Y), Bits(0.0f));
  EXPECT_EQ(Bits(black.Z), Bits(0.0f));
  EXPECT_EQ(XyzToSrgb(0, 0, 0), clBlack);

  const XyzColor white = ToXyz(clWhite);
  // White is the sum of each row's weights times 100: for X, 41.24 + 35.76 + 18.05 = 95.05,
  // written here as the nearest float.
  EXPECT_EQ(Bits(white.X), Bits(95.05000305f));
  EXPECT_EQ(Bits(white.Y), Bits(100.0f));
  EXPECT_EQ(Bits(white.Z), Bits(108.90000153f));
  EXPECT_EQ(XyzToSrgb(white.X, white.Y, white.Z), clWhite);
}

TEST(Colorproc, EveryGreyRoundTrips) {
  // Greys must come back exactly, though the back conversion truncates and pure red loses a step.
  for (int v = 0; v < 256; ++v) {
    const TColor grey = MakeColor(v, v, v);
    EXPECT_EQ(RoundTrip(grey), grey) << v;
  }
}

TEST(Colorproc, PrimariesAndTruncation) {
  const XyzColor red = ToXyz(0x0000FF);
  // With only red at 100, each result is the red weight alone: 100 x 0.4124 = 41.24.
  EXPECT_EQ(red.X, 41.24f);
  EXPECT_EQ(red.Y, 21.26f);
  EXPECT_EQ(red.Z, 1.93f);

  struct Case {
    TColor in, back;
  };
  const Case cases[] = {
      {0x0000FF, 0x0000FE},  // red product 254.9991 truncates to 254
      {0x00FFFF, 0x00FFFE},  // yellow
      {0x00FF00, 0x00FF00},  // green: red product slightly negative, truncated to 0, not 255
      {0xFF0000, 0xFF0000},  // blue
  };
  for (const Case& c : cases) EXPECT_EQ(RoundTrip(c.in), c.back) << std::hex << c.in;
}

TEST(Colorproc, TopByteIsIgnored) {
  const TColor colours[] = {0x123456, 0x0000FF, 0xFFFFFF, 0};
  // The lowest bit of the top byte, its highest bit, which is the sign bit of a 32-bit integer,
  // and all eight together.
  const std::uint32_t tops[] = {0x01000000u, 0x80000000u, 0xFF000000u};
  for (TColor c : colours) {
    const XyzColor plain = ToXyz(c);
    for (std::uint32_t top : tops) {
      const XyzColor marked = ToXyz(static_cast<TColor>(static_cast<std::uint32_t>(c) | top));
      EXPECT_EQ(Bits(marked.X), Bits(plain.X));
      EXPECT_EQ(Bits(marked.Y), Bits(plain.Y));
      EXPECT_EQ(Bits(marked.Z), Bits(plain.Z));
    }
  }
}

TEST(Colorproc, BackConversionNeverLeavesTheLowThreeBytes) {
  // Averages of real colours stay within 0..255 per channel; far-off values do not
  // wrap into the top byte either.
  const float values[] = {-1000.0f, -1.0f, 0.0f, 50.0f, 120.0f, 1e6f, 1e30f};
  // Every combination is tried, so huge and negative inputs also meet within one colour.
  for (float x : values)
    for (float y : values)
      for (float z : values) EXPECT_EQ(static_cast<std::uint32_t>(XyzToSrgb(x, y, z)) >> 24, 0u);
}

}  // namespace
}  // namespace zs
