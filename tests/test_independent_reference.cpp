// The production code compared with the naive reference (naive_reference.h) on
// many random jobs.
#include <gtest/gtest.h>

#include <QImage>
#include <bit>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>

#include "base/NumberText.h"
#include "base/PictureBuffer.h"
#include "colour/Colorproc.h"
#include "naive_conversions.h"
#include "output/CalculationRun.h"
#include "output/ImgToFileOpt.h"
#include "output/ResultFile.h"
#include "sampling/NodeSampling.h"
#include "settings/ConfigFile.h"

namespace {

using naive::Colour;

// WindowSources paints its pixels with the same value, 0, so scale entries of this colour match
// that picture exactly.
constexpr zs::TColor clBlackForTest = 0;

// ---------------------------------------------------------------- random inputs

class Dice {
 public:
  // A fixed seed repeats the same draws on each run, so a failing case can be met again. The
  // distributions are left to the standard library, so another library may draw other cases from
  // the same seed.
  explicit Dice(std::uint32_t seed) : gen_(seed) {}
  // Both ends are included, and lo must not be above hi.
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen_); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(gen_); }
  double Real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen_); }
  // Red is the low byte, then green, then blue; the top byte stays 0.
  Colour AnyColour() { return static_cast<Colour>(Int(0, 0xFFFFFF)); }
  template <class T>
  const T& Pick(const std::vector<T>& v) {
    // The vector must not be empty, or the draw would run from 0 to -1. Callers fill it or check
    // it first.
    return v[static_cast<std::size_t>(Int(0, static_cast<int>(v.size()) - 1))];
  }

  // Floats of many kinds: short decimals, binary fractions (exact ties), wide
  // magnitudes, negatives and zero of either sign.
  float AnyFloat() {
    switch (Int(0, 7)) {
      case 0:
        // Eighths are exact in binary, so 0.125 is a true tie when it is cut to two digits.
        return static_cast<float>(Int(-2000, 2000)) / 8.0f;
      case 1:
        return static_cast<float>(Int(-99999, 99999) / 1000.0);
      case 2:
        // At most 12 significant bits times a power of two, so the conversion to float loses
        // nothing.
        return static_cast<float>(std::ldexp(static_cast<double>(Int(1, 4095)), Int(-30, 20)) *
                                  (Chance(0.5) ? 1 : -1));
      case 3:
        return static_cast<float>(Real(-1, 1) * std::pow(10.0, Int(-12, 12)));
      case 4:
        return Chance(0.5) ? 0.0f : -0.0f;
      case 5:
        // Any bit pattern up to the largest finite float, tiny subnormal numbers included.
        // Infinity and NaN begin just above 0x7F7FFFFF and never occur; the sign bit is added
        // separately.
        return std::bit_cast<float>(static_cast<std::uint32_t>(Int(0, 0x7F7FFFFF)) |
                                    (Chance(0.5) ? 0x80000000u : 0u));
      case 6:
        // For instance 0.1 + 3 * 0.005 = 0.115, a tie in decimal, while the stored float lies
        // slightly to one side and has to be rounded that way.
        return static_cast<float>(Int(-50, 50) * 0.1 + Int(0, 9) * 0.005);  // near two-digit ties
      default:
        return static_cast<float>(Real(-400, 400));
    }
  }

  std::mt19937& Engine() { return gen_; }

 private:
  std::mt19937 gen_;
};

// A small picture of colour bands with some noise.
naive::Picture RandomPicture(Dice& d, std::vector<Colour>& palette) {
  naive::Picture p;
  // The palette is left untouched here. Callers pass a fresh vector, so an empty picture comes
  // with an empty palette, and RandomScale has to allow for that.
  if (d.Chance(0.05)) return p;  // nothing loaded
  p.width = d.Int(1, 32);
  p.height = d.Int(1, 32);
  p.bgr.assign(static_cast<std::size_t>(p.width) * p.height * 3, 0);
  palette.clear();
  int colours = d.Int(1, 6);
  for (int i = 0; i < colours; ++i)
    palette.push_back(d.Chance(0.15) ? (d.Chance(0.5) ? 0u : 0xFFFFFFu) : d.AnyColour());
  int kind = d.Int(0, 2);
  int band = d.Int(1, 8);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      // Bands run down, across or diagonally, depending on the kind.
      int at = kind == 0 ? x : kind == 1 ? y : x + y;
      // With a band of 3 and two colours, positions 0 to 2 take the first colour, 3 to 5 the
      // second, and 6 starts again with the first.
      Colour c = palette[static_cast<std::size_t>((at / band) % colours)];
      if (d.Chance(0.1)) {
        // The clamp keeps a shifted channel within its byte; without it, a negative or too large
        // value would spill into the neighbouring channels when they are packed together.
        int r = std::clamp(static_cast<int>(c & 0xFF) + d.Int(-20, 20), 0, 255);
        int g = std::clamp(static_cast<int>((c >> 8) & 0xFF) + d.Int(-20, 20), 0, 255);
        int b = std::clamp(static_cast<int>((c >> 16) & 0xFF) + d.Int(-20, 20), 0, 255);
        c = static_cast<Colour>(r | g << 8 | b << 16);
      } else if (d.Chance(0.03)) {
        c = d.AnyColour();
      }
      p.set(x, y, c);
    }
  return p;
}

naive::Scale RandomScale(Dice& d, const std::vector<Colour>& palette) {
  naive::Scale s;
  for (int i = 0; i < 16; ++i) {
    // Four draws in ten copy a colour of the picture, so exact matches are common. Draw 4 repeats
    // an earlier entry, which makes two entries equally near and tests which value wins. With an
    // empty palette, or at entry 0, these draws fall through to a random colour.
    int how = d.Int(0, 9);
    if (how <= 3 && !palette.empty())
      s.colours[i] = d.Pick(palette);
    else if (how == 4 && i > 0)
      s.colours[i] = s.colours[d.Int(0, i - 1)];  // duplicate colour
    else if (how == 5)
      s.colours[i] = 0xFFFFFF;
    else
      s.colours[i] = d.AnyColour();
    if (d.Chance(0.1)) s.colours[i] |= static_cast<Colour>(d.Int(1, 255)) << 24;  // top byte plays no part
    // Two of the five kinds pass through the conversion of a stored depth, the others are set
    // directly as floats.
    switch (d.Int(0, 4)) {
      case 0:
        s.values[i] = naive::ThicknessFromStored(d.Int(-500, 3000) / 100.0);
        break;
      case 1:
        s.values[i] = naive::ThicknessFromStored(d.Real(-5, 20));
        break;
      case 2:
        s.values[i] = static_cast<float>(d.Int(-40, 40)) / 4.0f;
        break;
      case 3:
        // Negative zero equals 0 in a comparison but has other bits, so the bitwise checks can
        // tell which entry's value came back.
        s.values[i] = d.Chance(0.2) ? -0.0f : static_cast<float>(i) * 0.1f;
        break;
      default:
        s.values[i] = static_cast<float>(d.Real(-1000, 1000));
        break;
    }
  }
  return s;
}

naive::Options RandomOptions(Dice& d) {
  naive::Options o;
  // The valid turns are listed twice, so 8 draws in 14 give 0 to 3 and the other 6 a number that
  // is no rotation. All of them fit a signed byte.
  static const std::vector<int> rotations = {0, 1, 2, 3, 0, 1, 2, 3, 4, -1, 5, 100, -128, 127};
  o.rotation = static_cast<std::int8_t>(d.Pick(rotations));
  o.flipH = d.Chance(0.5);
  o.flipV = d.Chance(0.5);
  o.inOneCol = d.Chance(0.6);
  o.labelsEnable = d.Chance(0.7);
  // Zero is the plate and any other number the cylinder, so 2 and -1 must act like 1.
  static const std::vector<int> styles = {0, 0, 1, 1, 2, -1};
  o.labelsStyle = static_cast<std::int8_t>(d.Pick(styles));
  // The two ends of a range are drawn independently, so a minimum above its maximum is as common
  // as the usual order, and both ends can be equal.
  auto range = [&d]() {
    return d.Chance(0.5) ? static_cast<float>(d.Int(-100, 100)) : static_cast<float>(d.Real(-50, 50));
  };
  o.xmin = range();
  o.xmax = range();
  o.ymin = range();
  o.ymax = range();
  o.r = d.Chance(0.3) ? 1.0f : range();
  // Reaches from -400 to 400 degrees, which includes negative angles and more than a full turn.
  o.fimin = d.Chance(0.3) ? 0.0f : range() * 4;
  o.fimax = d.Chance(0.3) ? 360.0f : range() * 4;
  o.zmin = range();
  o.zmax = range();
  return o;
}

naive::Job RandomJob(Dice& d) {
  naive::Job j;
  std::vector<Colour> palette;
  // The picture comes first because it fills the palette from which the scale then borrows
  // colours.
  j.picture = RandomPicture(d, palette);
  j.scale = RandomScale(d, palette);
  bool small = d.Chance(0.7);
  j.nx = d.Int(1, small ? 12 : 40);
  j.ny = d.Int(1, small ? 12 : 40);
  j.nodeSize = d.Int(1, 12);
  // Pictures have at most 32 pixels a side, so a field can lie partly or wholly outside. The right
  // edge is drawn without regard to the left one, so fields running backwards occur too.
  j.left = d.Int(0, 36);
  j.top = d.Int(0, 36);
  j.right = d.Int(1, 40);
  j.bottom = d.Int(1, 40);
  // Both edge pixels count, so the width is right - left + 1: left 5 and right 4 give 0. For a
  // left edge of 0 or 1 the lower limit of 1 prevails and the width stays positive.
  if (d.Chance(0.03)) j.right = std::max(1, j.left - 1);  // possibly zero width
  if (d.Chance(0.03)) j.bottom = std::max(1, j.top - 1);
  j.options = RandomOptions(d);
  return j;
}

std::string Describe(const naive::Job& j) {
  // The bools and the small signed bytes are promoted to int when passed, so %d fits them all. The
  // scale and the label ranges are not in the text; the job number and the fixed seed bring them
  // back.
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "picture %dx%d grid %dx%d s %d field L%d T%d R%d B%d rot %d flipH %d flipV %d onecol %d "
                "labels %d style %d",
                j.picture.width, j.picture.height, j.nx, j.ny, j.nodeSize, j.left, j.top, j.right, j.bottom,
                j.options.rotation, j.options.flipH, j.options.flipV, j.options.inOneCol,
                j.options.labelsEnable, j.options.labelsStyle);
  return buf;
}

std::size_t FirstDifference(const std::string& a, const std::string& b) {
  // If one text is the beginning of the other, the result is the length of the shorter one. Equal
  // texts give their full length, so the result alone does not prove a difference.
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return i;
  return n;
}

std::string Around(const std::string& s, std::size_t at) {
  // Starts up to 40 bytes before the place. FirstDifference never returns more than the length of
  // either text, so the start is within the string and substr cannot throw.
  std::size_t from = at > 40 ? at - 40 : 0;
  return s.substr(from, 80);
}

// Comparing bits is stricter than comparing floats: 0 and -0 differ, and a NaN can equal itself.
std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// ---------------------------------------------------------------- colour conversion

TEST(IndependentColour, EveryGreyAndSingleChannelMatchesBitForBit) {
  std::vector<Colour> colours;
  for (Colour v = 0; v < 256; ++v) {
    // Each step adds a grey, a pure red, green and blue, and a red with its top byte set, which
    // makes 1280 colours.
    colours.push_back(v | v << 8 | v << 16);
    colours.push_back(v);
    colours.push_back(v << 8);
    colours.push_back(v << 16);
    colours.push_back(v | 0xFF000000u);  // the top byte is ignored
  }
  for (Colour c : colours) {
    // Here and below, "mine" is the naive reference and "ours" the production code.
    naive::Xyz mine = naive::SrgbToXyz(c);
    zs::XyzColor ours;
    zs::SrgbToXyz(static_cast<zs::TColor>(c), ours);
    ASSERT_EQ(Bits(mine.X), Bits(ours.X)) << std::hex << c;
    ASSERT_EQ(Bits(mine.Y), Bits(ours.Y)) << std::hex << c;
    ASSERT_EQ(Bits(mine.Z), Bits(ours.Z)) << std::hex << c;
    // Each side converts its own triple back. The three checks above have already shown the
    // triples to be equal, so a failure here belongs to the way back alone.
    ASSERT_EQ(naive::XyzToSrgb(mine.X, mine.Y, mine.Z),
              static_cast<Colour>(zs::XyzToSrgb(ours.X, ours.Y, ours.Z)))
        << std::hex << c;
  }
  // Every grey comes back as itself.
  for (Colour v = 0; v < 256; ++v) {
    Colour g = v | v << 8 | v << 16;
    naive::Xyz x = naive::SrgbToXyz(g);
    EXPECT_EQ(naive::XyzToSrgb(x.X, x.Y, x.Z), g);
  }
  // The round trip is not exact for every colour: full red 0xFF comes back as 0xFE. The loop above
  // holds the production code to the same result.
  naive::Xyz red = naive::SrgbToXyz(0x0000FF);
  EXPECT_EQ(naive::XyzToSrgb(red.X, red.Y, red.Z), 0x0000FEu);
}

TEST(IndependentColour, RandomColoursAndAveragesMatchBitForBit) {
  Dice d(20240611);
  // ASSERT ends the test at the first mismatch, which keeps one systematic error from printing
  // 200000 messages.
  for (int n = 0; n < 200000; ++n) {
    Colour c = d.AnyColour();
    naive::Xyz mine = naive::SrgbToXyz(c);
    zs::XyzColor ours;
    zs::SrgbToXyz(static_cast<zs::TColor>(c), ours);
    ASSERT_EQ(Bits(mine.X), Bits(ours.X)) << std::hex << c;
    ASSERT_EQ(Bits(mine.Y), Bits(ours.Y)) << std::hex << c;
    ASSERT_EQ(Bits(mine.Z), Bits(ours.Z)) << std::hex << c;
    ASSERT_EQ(naive::XyzToSrgb(mine.X, mine.Y, mine.Z),
              static_cast<Colour>(zs::XyzToSrgb(ours.X, ours.Y, ours.Z)))
        << std::hex << c;
  }
  // Arbitrary XYZ triples, also outside what averages of real colours give.
  for (int n = 0; n < 200000; ++n) {
    // Such triples can give channels outside 0 to 255, and both sides have to deal with them alike
    // before the bytes are packed.
    float X = static_cast<float>(d.Real(-5, 110)), Y = static_cast<float>(d.Real(-5, 110)),
          Z = static_cast<float>(d.Real(-5, 120));
    ASSERT_EQ(naive::XyzToSrgb(X, Y, Z), static_cast<Colour>(zs::XyzToSrgb(X, Y, Z)))
        << X << " " << Y << " " << Z;
  }
}

// ---------------------------------------------------------------- sampling

TEST(IndependentSampling, DistanceAndNearestValueAgree) {
  Dice d(77);
  for (int n = 0; n < 2000; ++n) {
    std::vector<Colour> palette;
    for (int i = 0; i < 4; ++i) palette.push_back(d.AnyColour());
    naive::Scale s = RandomScale(d, palette);
    zs::ScaleSnapshot ours = ToOurs(s);
    for (int k = 0; k < 50; ++k) {
      // Half of the colours come from the palette that the scale also copies from, so both exact
      // hits and merely nearest entries are tested.
      Colour a = d.Chance(0.5) ? d.Pick(palette) : d.AnyColour();
      // The top byte must affect neither the distance nor the choice of the entry.
      if (d.Chance(0.1)) a |= 0xAB000000u;
      Colour b = s.colours[d.Int(0, 15)];
      ASSERT_EQ(naive::ColorDistance(a, b),
                zs::ColorDistance(static_cast<zs::TColor>(a), static_cast<zs::TColor>(b)));
      // Values are compared as bits, so choosing an entry with -0 instead of one with 0 counts as
      // an error.
      ASSERT_EQ(Bits(naive::NearestScaleValue(a, s)),
                Bits(zs::NearestScaleValue(static_cast<zs::TColor>(a), ours)))
          << std::hex << a;
    }
  }
}

TEST(IndependentSampling, ThicknessAndAverageColourOfRandomRectangles) {
  Dice d(4242);
  // One sampler serves all pictures and scales in turn, so anything it carried over from an
  // earlier picture would show as a wrong value.
  zs::NodeSampler sampler;
  for (int n = 0; n < 600; ++n) {
    std::vector<Colour> palette;
    naive::Picture pic = RandomPicture(d, palette);
    zs::PictureBuffer ourPic = ToOurs(pic);
    naive::Scale s = RandomScale(d, palette);
    zs::ScaleSnapshot ourScale = ToOurs(s);
    std::vector<zs::FieldRect> rects;
    std::vector<long double> expected;
    for (int k = 0; k < 20; ++k) {
      // Rectangles start up to 8 pixels before the picture and can lie wholly beyond it. Right and
      // bottom are never before left and top, and both edges count, so the smallest is a single
      // pixel.
      int l = d.Int(-8, 34), t = d.Int(-8, 34);
      int r = l + (d.Chance(0.3) ? d.Int(0, 3) : d.Int(0, 14));
      int b = t + (d.Chance(0.3) ? d.Int(0, 3) : d.Int(0, 14));
      zs::FieldRect rect{l, t, r, b};
      long double mine = naive::NodeThickness(pic, s, l, t, r, b);
      long double ours = sampler.NodeThickness(ourPic, ourScale, rect);
      // Compares the 10 bytes that hold an 80-bit extended number. The rest of a long double's
      // storage is padding with no defined content, so comparing the whole object could fail for
      // equal values.
      ASSERT_EQ(std::memcmp(&mine, &ours, 10), 0)
          << "rect " << l << "," << t << ".." << r << "," << b << " mine " << static_cast<double>(mine)
          << " ours " << static_cast<double>(ours);
      ASSERT_EQ(naive::NodeAverageColor(pic, l, t, r, b),
                static_cast<Colour>(sampler.NodeAverageColor(ourPic, rect)))
          << "rect " << l << "," << t << ".." << r << "," << b;
      rects.push_back(rect);
      expected.push_back(mine);
    }
    // The same rectangles in a single call must give the same bits as one by one; the expected
    // values are the reference's.
    std::vector<long double> batch(rects.size());
    sampler.NodeThicknessBatch(ourPic, ourScale, rects.data(), static_cast<int>(rects.size()), batch.data());
    for (std::size_t k = 0; k < rects.size(); ++k)
      ASSERT_EQ(std::memcmp(&batch[k], &expected[k], 10), 0) << k;
  }
}

// Small hand-made squares whose trimmed means are easy to see.
TEST(IndependentSampling, TrimmedMeanCases) {
  // Four and five pixels give the plain mean: (1 + 2 + 3 + 10) / 4 = 4. The cases with six and
  // nine pixels leave out one lowest and one highest value, so a lone 9 among eight 1s vanishes
  // and the mean is 1. An extreme that occurs twice is left out only once: -3, 5, 5, -3, 1, 1
  // becomes (5 - 3 + 1 + 1) / 4 = 1.
  struct Case {
    int w, h;
    std::vector<float> values;  // thickness of each pixel in row order
    float expected;
  };
  const std::vector<Case> cases = {
      {2, 2, {1, 2, 3, 10}, 4.0f},
      {5, 1, {1, 2, 3, 4, 10}, 4.0f},
      {3, 2, {0, 1, 2, 3, 4, 5}, 2.5f},
      {3, 3, {1, 1, 1, 1, 9, 1, 1, 1, 1}, 1.0f},
      {3, 3, {2.5f, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f, 2.5f}, 2.5f},
      {3, 3, {9, 1, 2, 3, 9, 4, 5, 6, 7}, (1 + 0 + 2 + 3 + 9 + 4 + 5 + 6 + 7 - 1) / 7.0f},
      {3, 2, {-3, 5, 5, -3, 1, 1}, (5 - 3 + 1 + 1) / 4.0f},
  };
  for (const Case& c : cases) {
    naive::Picture pic;
    pic.width = c.w;
    pic.height = c.h;
    pic.bgr.assign(static_cast<std::size_t>(c.w) * c.h * 3, 0);
    naive::Scale s{};
    // A pixel carries a thickness only through its colour, so each distinct value needs a scale
    // entry of its own. A case can therefore use at most 16 different values.
    std::vector<float> distinct;
    for (float v : c.values)
      if (std::find(distinct.begin(), distinct.end(), v) == distinct.end()) distinct.push_back(v);
    for (int i = 0; i < 16; ++i) {
      // Greys 0, 10, 20 up to 150 are all different, so a pixel painted in an entry's colour is
      // nearest to just that entry. The unused entries hold 0 and are never chosen.
      s.colours[i] = 0x010101u * static_cast<Colour>(i * 10);
      s.values[i] = i < static_cast<int>(distinct.size()) ? distinct[static_cast<std::size_t>(i)] : 0.0f;
    }
    for (int k = 0; k < c.w * c.h; ++k) {
      // The value is always found, because the list was built from these same values.
      auto at = std::find(distinct.begin(), distinct.end(), c.values[static_cast<std::size_t>(k)]) -
                distinct.begin();
      pic.set(k % c.w, k / c.w, s.colours[at]);
    }
    // Both corners belong to the rectangle, hence the - 1 to cover the whole picture.
    long double mine = naive::NodeThickness(pic, s, 0, 0, c.w - 1, c.h - 1);
    zs::NodeSampler sampler;
    long double ours = sampler.NodeThickness(ToOurs(pic), ToOurs(s), zs::FieldRect{0, 0, c.w - 1, c.h - 1});
    // The hand-written result went through float arithmetic, so a few units in the last place are
    // allowed. The two implementations have to agree exactly.
    EXPECT_FLOAT_EQ(static_cast<float>(mine), c.expected);
    EXPECT_EQ(static_cast<double>(ours), static_cast<double>(mine)) << c.w << "x" << c.h;
  }
}

// ---------------------------------------------------------------- number texts

TEST(IndependentNumberText, GeneralFormatOfRandomFloats) {
  Dice d(9001);
  for (int n = 0; n < 300000; ++n) {
    float f = d.AnyFloat();
    // Labels are written with 2 digits, summaries with 15 and the filled scale with 3.
    for (int digits : {2, 3, 4, 15}) {
      ASSERT_EQ(zs::FormatGeneral(f, digits), naive::General(f, digits))
          << "digits " << digits << " value " << std::hexfloat << f;
    }
  }
}

TEST(IndependentNumberText, GeneralFormatOfDoublesAndExtendedValues) {
  Dice d(31337);
  for (int n = 0; n < 100000; ++n) {
    // The quotients are decimals of up to six digits, with magnitudes down to about 1E-20.
    double v = d.Chance(0.5) ? d.Real(-1e6, 1e6) : d.Int(-999999, 999999) / std::pow(10.0, d.Int(0, 20));
    ASSERT_EQ(zs::FormatGeneral(v, 15), naive::General(v, 15)) << std::hexfloat << v;
    // The scale fill's values: i * step + a in extended precision, three digits.
    float a = d.AnyFloat(), b = d.AnyFloat();
    if (!std::isfinite(a) || !std::isfinite(b) || std::fabs(a) > 1e30f || std::fabs(b) > 1e30f) continue;
    // The step is rounded to float, but the product and the sum are not, so entry 15 can miss b by
    // a little. Both sides have to format that same unrounded sum.
    float step = static_cast<float>((static_cast<long double>(b) - a) / 15);
    long double value = d.Int(0, 15) * static_cast<long double>(step) + a;
    ASSERT_EQ(zs::FormatGeneral(value, 3), naive::General(value, 3))
        << std::hexfloat << static_cast<double>(value);
  }
}

TEST(IndependentNumberText, GeneralFormatTable) {
  // A tie goes away from zero: 0.125 becomes 0.13 and -0.125 becomes -0.13. 9.95f gives 9.9
  // because the stored float is just below 9.95. The exponent form appears when the rounded number
  // has more whole digits than asked for, as 99.5 does when it becomes 100 with 2 digits, and for
  // numbers below 0.0001. Zero has no sign.
  struct Case {
    float value;
    int digits;
    const char* text;
  };
  const std::vector<Case> cases = {
      {0, 2, "0"},
      {-0.0f, 2, "0"},
      {0.25f, 2, "0.25"},
      {0.125f, 2, "0.13"},
      {1, 2, "1"},
      {12.5f, 2, "13"},
      {20, 2, "20"},
      {99.4f, 2, "99"},
      {99.5f, 2, "1E2"},
      {360, 2, "3.6E2"},
      {0.05f, 2, "0.05"},
      {0.00012f, 2, "0.00012"},
      {0.000012f, 2, "1.2E-5"},
      {-0.25f, 2, "-0.25"},
      {-0.125f, 2, "-0.13"},
      {9.95f, 2, "9.9"},
      {0.0001f, 15, "9.99999974737875E-5"},
      {1, 15, "1"},
      {360, 15, "360"},
      {2.5f, 15, "2.5"},
      {0.1f, 15, "0.100000001490116"},
      {1e15f, 15, "999999986991104"},
      {1e16f, 15, "1.00000002725642E16"},
      {-1.5f, 3, "-1.5"},
      {999.5f, 3, "1E3"},
      {0.0009995f, 3, "0.001"},
      {12345, 4, "1.235E4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(naive::General(c.value, c.digits), c.text) << c.value;
    EXPECT_EQ(zs::FormatGeneral(c.value, c.digits), c.text) << c.value;
  }
  // As a double, 0.0001 rounds to exactly that at 15 digits and keeps the plain form. The float of
  // the table lies just below and therefore turns to an exponent.
  EXPECT_EQ(naive::General(0.0001, 15), "0.0001");
  EXPECT_EQ(naive::General(0.00001, 15), "1E-5");
}

TEST(IndependentNumberText, FourDecimalsOfRandomFloats) {
  Dice d(555);
  for (int n = 0; n < 300000; ++n) {
    float f = d.AnyFloat();
    // The two divisions make n / 512 without rounding. n = 16 gives 0.03125, halfway between
    // 0.0312 and 0.0313.
    if (d.Chance(0.3))
      f = static_cast<float>(d.Int(-100000, 100000)) / 32.0f / 16.0f;  // exact ties at the fifth decimal
    ASSERT_EQ(zs::FormatFixed4(f), naive::FourDecimals(f)) << std::hexfloat << f;
  }
}

// A stored "Depth" goes through the edit's text before the scale reads it.
TEST(IndependentNumberText, StoredDepthsReachTheScaleAsTheEditShowsThem) {
  Dice d(2718);
  for (int n = 0; n < 2000; ++n) {
    zs::MainSettings settings;
    for (int i = 0; i < 16; ++i) {
      double depth;
      switch (d.Int(0, 3)) {
        case 0:
          depth = d.Int(-9999, 9999) / 1000.0;
          break;
        case 1:
          depth = d.Real(-30, 30);
          break;
        case 2:
          depth = d.Real(-1, 1) * std::pow(10.0, d.Int(-8, 12));
          break;
        default:
          depth = static_cast<double>(d.AnyFloat());
          break;
      }
      // Keeps each depth well inside the single-precision range, since a text beyond it has no
      // thickness to compare.
      if (!std::isfinite(depth) || std::fabs(depth) > 1e30) depth = 0.5;
      settings.depths[static_cast<std::size_t>(i)] = depth;
      settings.colours[static_cast<std::size_t>(i)] = static_cast<zs::TColor>(d.AnyColour());
    }
    zs::ScaleSnapshot ours = zs::ScaleFromSettings(settings);
    for (int i = 0; i < 16; ++i) {
      double depth = settings.depths[static_cast<std::size_t>(i)];
      // The text is checked before the value read from it, so a failure shows which of the two
      // steps went wrong.
      ASSERT_EQ(zs::DepthText(depth), naive::TextOfValue(depth)) << std::hexfloat << depth;
      ASSERT_EQ(Bits(ours.values[static_cast<std::size_t>(i)]), Bits(naive::ThicknessFromStored(depth)))
          << std::hexfloat << depth;
      ASSERT_EQ(ours.colours[static_cast<std::size_t>(i)], settings.colours[static_cast<std::size_t>(i)]);
    }
  }
}

// ---------------------------------------------------------------- order, labels, summary

TEST(IndependentOutputOrder, EveryPositionOfRandomGrids) {
  Dice d(12);
  for (int n = 0; n < 3000; ++n) {
    naive::Options o = RandomOptions(d);
    zs::TImgToFileOpt ours = ToOurs(o);
    int nx = d.Int(1, 9), ny = d.Int(1, 9);
    // Columns and rows of the output swap only for a quarter turn. A rotation such as 5 or -1
    // leaves them alone, so testing for an odd number would be wrong here.
    bool turned = o.rotation == 1 || o.rotation == 3;
    int C = turned ? ny : nx, R = turned ? nx : ny;
    for (int j = 0; j < R; ++j)
      for (int i = 0; i < C; ++i) {
        naive::Node mine = naive::MapNodeIndex(o, i, j, nx, ny);
        zs::TPoint p = zs::MapNodeIndex(ours, zs::TPoint{i, j}, nx, ny);
        ASSERT_EQ(p.X, mine.x) << "rot " << int(o.rotation) << " " << i << "," << j;
        ASSERT_EQ(p.Y, mine.y) << "rot " << int(o.rotation) << " " << i << "," << j;
      }
  }
  // The worked 3 x 2 grid: a b c / d e f.
  struct Case {
    int rotation;
    bool flipH, flipV;
    const char* text;
  };
  const std::vector<Case> cases = {
      {0, false, false, "abc/def"},  {1, false, false, "cf/be/ad"}, {2, false, false, "fed/cba"},
      {3, false, false, "da/eb/fc"}, {0, true, false, "def/abc"},   {0, false, true, "cba/fed"},
      {0, true, true, "fed/cba"},    {1, true, false, "fc/eb/da"},  {3, false, true, "fc/eb/da"},
  };
  for (const Case& c : cases) {
    zs::TImgToFileOpt o;
    o.Rotation = static_cast<std::int8_t>(c.rotation);
    o.FlipH = c.flipH;
    o.FlipV = c.flipV;
    // The remainder is enough in this place, because the table holds only rotations 0 to 3.
    int C = (c.rotation % 2) ? 2 : 3, R = (c.rotation % 2) ? 3 : 2;
    std::string text;
    for (int j = 0; j < R; ++j) {
      if (j) text += "/";
      for (int i = 0; i < C; ++i) {
        zs::TPoint p = zs::MapNodeIndex(o, zs::TPoint{i, j}, 3, 2);
        text += static_cast<char>('a' + p.Y * 3 + p.X);
      }
    }
    EXPECT_EQ(text, c.text) << c.rotation << c.flipH << c.flipV;
  }
}

TEST(IndependentOutputOrder, LabelsOfRandomNodes) {
  Dice d(808);
  for (int n = 0; n < 100000; ++n) {
    naive::Options o = RandomOptions(d);
    // Left to chance, both switches would be on in only 0.6 * 0.7 = 42 % of the draws, and the
    // other labels would be empty texts that test little.
    if (d.Chance(0.8)) o.labelsEnable = o.inOneCol = true;
    // Negative sizes are valid and turn the sign of the quotient; only 0 has no result.
    int W = d.Chance(0.02) ? 0 : d.Int(-60, 200);
    int H = d.Chance(0.02) ? 0 : d.Int(-60, 200);
    // Goes one past the size of the field, so positions on and beyond its far edge are tried as
    // well.
    int px = d.Int(0, std::abs(W) + 1), py = d.Int(0, std::abs(H) + 1);
    auto mine = naive::NodeLabelText(o, px, py, W, H);
    zs::TImgToFileOpt ours = ToOurs(o);
    // The reference reports a failure as an empty optional, the production code as an exception.
    // Both must fail for the same input.
    if (!mine) {
      EXPECT_THROW(zs::NodeLabelText(ours, px, py, W, H), zs::ArithmeticError) << W << "x" << H;
      continue;
    }
    ASSERT_EQ(zs::NodeLabelText(ours, px, py, W, H), *mine)
        << "style " << int(o.labelsStyle) << " px " << px << " py " << py << " W " << W << " H " << H;
  }
}

TEST(IndependentOutputOrder, LabelExamples) {
  naive::Options o;
  o.inOneCol = o.labelsEnable = true;
  o.labelsStyle = 1;
  const char* quarter[] = {"1\t0\t0\t", "-4.4E-8\t1\t0\t", "-1\t-8.7E-8\t0\t", "1.2E-8\t-1\t0\t"};
  for (int px = 0; px < 4; ++px) {
    // The fixed texts are held against both sides. Random comparison alone would not notice a
    // mistake that both of them share.
    EXPECT_EQ(*naive::NodeLabelText(o, px, 0, 4, 1), quarter[px]);
    EXPECT_EQ(zs::NodeLabelText(ToOurs(o), px, 0, 4, 1), quarter[px]);
  }
  o.labelsStyle = 0;
  EXPECT_EQ(*naive::NodeLabelText(o, 25, 25, 100, 50), "0.25\t0.5\t");
  EXPECT_EQ(zs::NodeLabelText(ToOurs(o), 75, 25, 100, 50), "0.75\t0.5\t");
}

std::string Utf8DegreeSign(std::string s) {
  std::string out;
  for (char c : s) {
    // Where char is signed, the byte 0xB0 is negative and would never equal the number 0xB0
    // without the cast. Other bytes pass unchanged.
    if (static_cast<unsigned char>(c) == 0xB0)
      out += "\xC2\xB0";
    else
      out += c;
  }
  return out;
}

TEST(IndependentOutputOrder, SummaryTexts) {
  Dice d(99);
  // The window shows the summary as UTF-8; the 8-bit text has the single byte 0xB0.
  for (int n = 0; n < 20000; ++n) {
    naive::Options o = RandomOptions(d);
    // Values of extreme size bring exponents and all 15 digits into the text, which the ranges of
    // RandomOptions seldom do.
    if (d.Chance(0.3)) {
      o.xmin = d.AnyFloat();
      o.fimax = d.AnyFloat();
      o.r = d.AnyFloat();
    }
    ASSERT_EQ(zs::OptionsSummaryText(ToOurs(o)), Utf8DegreeSign(naive::OptionsSummary(o)));
  }
  naive::Options o;
  o.inOneCol = o.labelsEnable = true;
  EXPECT_EQ(naive::OptionsSummary(o), " plate: x = 0...1, y = 0...1");
  o.labelsStyle = 1;
  EXPECT_EQ(naive::OptionsSummary(o), " cilinder: r = 1, fi = 0\xB0...360\xB0, z = 0...1");
  o.r = 0.1f;
  EXPECT_EQ(Utf8DegreeSign(naive::OptionsSummary(o)), zs::OptionsSummaryText(ToOurs(o)));
  // The radius appears as the float stores it, not as the 0.1 that was typed.
  EXPECT_NE(zs::OptionsSummaryText(ToOurs(o)).find("0.100000001490116"), std::string::npos);
}

// ---------------------------------------------------------------- geometry and whole runs

TEST(IndependentRun, GeometrySquaresAndLabelPositions) {
  Dice d(61);
  for (int n = 0; n < 5000; ++n) {
    naive::Job j;
    j.nx = d.Chance(0.1) ? d.Int(1, 10000) : d.Int(1, 40);
    j.ny = d.Chance(0.1) ? d.Int(1, 10000) : d.Int(1, 40);
    j.nodeSize = d.Int(1, 100);
    j.left = d.Int(0, 10000);
    j.top = d.Int(0, 10000);
    // Half of the fields are near the left edge in size, between 50 pixels backwards and 500
    // forwards, so zero and negative widths turn up among them.
    j.right = d.Chance(0.5) ? j.left + d.Int(-50, 500) : d.Int(1, 10000);
    j.bottom = d.Chance(0.5) ? j.top + d.Int(-50, 500) : d.Int(1, 10000);
    // The sum above can fall below 1 or exceed 10000, so it is brought back into the range used
    // for the other edges.
    j.right = std::clamp(j.right, 1, 10000);
    j.bottom = std::clamp(j.bottom, 1, 10000);
    j.options = RandomOptions(d);
    naive::Geometry mine = naive::GeometryOf(j);
    zs::RunGeometry ours = zs::MakeRunGeometry(ParamsOf(j), ToOurs(j.options));
    ASSERT_EQ(ours.width, mine.W);
    ASSERT_EQ(ours.height, mine.H);
    ASSERT_EQ(Bits(ours.cellWidth), Bits(mine.cw));
    ASSERT_EQ(Bits(ours.cellHeight), Bits(mine.ch));
    ASSERT_EQ(ours.columns, mine.columns);
    ASSERT_EQ(ours.rows, mine.rows);
    ASSERT_EQ(ours.nodeCount, static_cast<std::int64_t>(mine.columns) * mine.rows);
    for (int k = 0; k < 20; ++k) {
      naive::Node node{d.Int(0, j.nx - 1), d.Int(0, j.ny - 1)};
      // The last node is always tried, because there any error in the cell size has been
      // multiplied the most.
      if (k == 0) node = {j.nx - 1, j.ny - 1};
      naive::Square q = naive::SquareOf(j, mine, node);
      zs::FieldRect r = zs::SamplingSquare(ours, node.x, node.y);
      ASSERT_EQ(r.left, q.left) << node.x;
      ASSERT_EQ(r.top, q.top) << node.y;
      ASSERT_EQ(r.right, q.right);
      ASSERT_EQ(r.bottom, q.bottom);
      zs::TPoint lp = zs::LabelPosition(ours, node.x, node.y);
      // The middle of the cell, cut towards zero. Cells 10 wide put the first two labels at 5 and
      // 15. The product is taken in long double, so it is not rounded to a float before the cut.
      ASSERT_EQ(lp.X, static_cast<int>(node.x * static_cast<long double>(mine.cw) + mine.cw * 0.5L));
      ASSERT_EQ(lp.Y, static_cast<int>(node.y * static_cast<long double>(mine.ch) + mine.ch * 0.5L));
    }
  }
  // Left 0, cw 1, s 4: the first square starts at trunc(-1.5) = -1.
  naive::Job j;
  j.nx = 10;
  j.ny = 1;
  j.nodeSize = 4;
  j.left = 0;
  j.right = 9;
  j.top = 0;
  j.bottom = 1;
  zs::FieldRect r = zs::SamplingSquare(zs::MakeRunGeometry(ParamsOf(j), zs::TImgToFileOpt{}), 0, 0);
  // Rounding down would give -2 here, so this tells cutting from flooring. The right edge is left
  // + 4, and as both edges count, the square is five pixels wide.
  EXPECT_EQ(r.left, -1);
  EXPECT_EQ(r.right, 3);
}

class FixedSources : public zs::RunSources {
 public:
  // Holds its own copies and gives the same answers however often it is asked. Picture() and
  // Options() return references into the object, so it has to outlive the run.
  FixedSources(zs::PictureBuffer p, zs::ScaleSnapshot s, zs::TImgToFileOpt o)
      : picture_(std::move(p)), scale_(s), options_(o) {}
  const zs::PictureBuffer& Picture() override { return picture_; }
  zs::ScaleSnapshot Scale() override { return scale_; }
  const zs::TImgToFileOpt& Options() override { return options_; }

 private:
  zs::PictureBuffer picture_;
  zs::ScaleSnapshot scale_;
  zs::TImgToFileOpt options_;
};

class Recorder : public zs::RunObserver {
 public:
  bool ValueWritten(std::int64_t index, std::int64_t total) override {
    indices.push_back(index);
    totals.push_back(total);
    // False lets the run go on; the tests rely on it to reach Completed with one call for each
    // value.
    return false;
  }
  std::vector<std::int64_t> indices, totals;
};

TEST(IndependentRun, WholeResultOfRandomJobs) {
  Dice d(1234567);
  for (int n = 0; n < 600; ++n) {
    naive::Job j = RandomJob(d);
    SCOPED_TRACE("job " + std::to_string(n) + ": " + Describe(j));
    // The reference runs first, and its verdict decides whether the production code is expected to
    // throw or to finish.
    naive::Outcome mine = naive::Run(j);
    zs::PictureBuffer pic = ToOurs(j.picture);
    zs::ScaleSnapshot scale = ToOurs(j.scale);
    zs::TImgToFileOpt options = ToOurs(j.options);

    FixedSources sources(pic, scale, options);
    zs::StringSink sink;
    Recorder recorder;
    if (mine.failed) {
      EXPECT_THROW(zs::RunCalculation(ParamsOf(j), sources, sink, recorder), zs::CalculationError);
      // A sink and a recorder of its own, so nothing left by the failed run before can affect this
      // one.
      zs::StringSink sink2;
      Recorder recorder2;
      EXPECT_THROW(zs::RunCalculationParallel(ParamsOf(j), pic, scale, options, 3, sink2, recorder2),
                   zs::CalculationError);
      continue;
    }
    ASSERT_EQ(zs::RunCalculation(ParamsOf(j), sources, sink, recorder), zs::RunOutcome::Completed);
    // Worked out only for the message; the comparison that counts is the one of the whole texts.
    std::size_t at = FirstDifference(sink.Text(), mine.bytes);
    ASSERT_EQ(sink.Text(), mine.bytes)
        << "first difference at byte " << at << "\nours: " << Around(sink.Text(), at)
        << "\nmine: " << Around(mine.bytes, at);
    // One call per value, in order, each with the total; the bar position follows.
    ASSERT_EQ(recorder.indices.size(), mine.progress.size());
    for (std::size_t k = 0; k < recorder.indices.size(); ++k) {
      ASSERT_EQ(recorder.indices[k], static_cast<std::int64_t>(k));
      // Integer division rounds down, so the last of 4 values stands at 3 * 100 / 4 = 75 and the
      // bar does not reach 100 during the run.
      ASSERT_EQ(recorder.indices[k] * 100 / recorder.totals[k], mine.progress[k]);
    }

    zs::StringSink parallel;
    Recorder recorder3;
    // The fifth argument goes through 1 to 4 from job to job, and the bytes must not depend on it.
    ASSERT_EQ(zs::RunCalculationParallel(ParamsOf(j), pic, scale, options, 1 + n % 4, parallel, recorder3),
              zs::RunOutcome::Completed);
    ASSERT_EQ(parallel.Text(), mine.bytes);
  }
}

// Every node takes its own snapshot of the scale, and the snapshot stores each
// thickness in single precision: a thickness text beyond that range makes every
// node fail, even when no pixel is nearest to that entry's colour.
TEST(IndependentRun, ThicknessBeyondSinglePrecisionFailsTheRun) {
  std::array<zs::TColor, zs::kDefaultScaleSize> colours;
  std::array<std::string, zs::kDefaultScaleSize> texts;
  colours.fill(clBlackForTest);
  texts.fill("1");
  colours[15] = 0x123456;
  texts[15] = "1e39";
  // Makes sure of the premise: 1e39 has no single-precision value, while 3e38 still has one, so it
  // is the range that decides and not the exponent notation.
  ASSERT_FALSE(naive::StoredThickness(texts[15]).has_value());
  ASSERT_EQ(naive::StoredThickness("3e38"), 3e38f);

  class WindowSources : public zs::RunSources {
   public:
    WindowSources(const std::array<zs::TColor, zs::kDefaultScaleSize>& c,
                  const std::array<std::string, zs::kDefaultScaleSize>& t)
        : picture_(10, 10), colours_(c), texts_(t) {
      for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) picture_.SetPixel(x, y, 0);
    }
    const zs::PictureBuffer& Picture() override { return picture_; }
    // Reads the texts again at each call, so the failure arises inside the run and not while the
    // test is being set up.
    zs::ScaleSnapshot Scale() override { return zs::ReadScale(colours_, texts_); }
    const zs::TImgToFileOpt& Options() override { return options_; }

   private:
    zs::PictureBuffer picture_;
    std::array<zs::TColor, zs::kDefaultScaleSize> colours_;
    std::array<std::string, zs::kDefaultScaleSize> texts_;
    zs::TImgToFileOpt options_;
  } sources(colours, texts);

  zs::RunParameters params;
  params.nx = 2;
  params.ny = 2;
  params.s = 2;
  params.field.left = 0;
  params.field.top = 0;
  params.field.right = 9;
  params.field.bottom = 9;
  zs::StringSink sink;
  Recorder recorder;
  bool failed = false;
  // Caught by hand so that the text written so far can be shown if nothing is thrown. An exception
  // of another type is not caught here and fails the test.
  try {
    zs::RunCalculation(params, sources, sink, recorder);
  } catch (const zs::CalculationError&) {
    failed = true;
  }
  EXPECT_TRUE(failed) << sink.Text();
}

// Hand-made runs whose result is known from the layout rules alone.
TEST(IndependentRun, LayoutExamples) {
  naive::Job j;
  j.picture.width = 20;
  j.picture.height = 10;
  j.picture.bgr.assign(20 * 10 * 3, 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) j.picture.set(x, y, x < 10 ? 0x0000FFu : 0x00FF00u);
  // Sets all entries first, because the two that matter are overwritten below. White with 0 is far
  // from both colours of the picture, so the other 14 entries take no part.
  for (int i = 0; i < 16; ++i) {
    j.scale.colours[i] = 0xFFFFFF;
    j.scale.values[i] = 0;
  }
  j.scale.colours[0] = 0x0000FF;
  j.scale.values[0] = 1.25f;
  j.scale.colours[1] = 0x00FF00;
  j.scale.values[1] = 0.75f;
  j.nx = 2;
  j.ny = 1;
  // Cells are 10 wide with centres at 5 and 15, so the squares cover columns 4 to 6 and 14 to 16.
  // Neither touches the border between red and green at column 10, so each node has one pure
  // thickness.
  j.nodeSize = 2;
  j.left = 0;
  j.top = 0;
  j.right = 19;
  j.bottom = 9;
  struct Case {
    bool inOneCol, labels;
    int rotation;
    const char* text;
  };
  // A tab separates values, and each line ends with a carriage return and a line feed. The second
  // case shows that labels have no effect while several values share a line. A quarter turn by 1
  // makes a column that starts with the right-hand node.
  const std::vector<Case> cases = {
      {false, false, 0, "1.2500\t0.7500\r\n"},
      {false, true, 0, "1.2500\t0.7500\r\n"},
      {true, false, 0, "1.2500\r\n0.7500\r\n"},
      {true, true, 0, "0.25\t0.5\t1.2500\r\n0.75\t0.5\t0.7500\r\n"},
      {false, false, 1, "0.7500\r\n1.2500\r\n"},
      {false, false, 2, "0.7500\t1.2500\r\n"},
      {true, true, 3, "0.25\t0.5\t1.2500\r\n0.75\t0.5\t0.7500\r\n"},
  };
  for (const Case& c : cases) {
    // Starts from the defaults each time, so no option of one case reaches the next; picture and
    // scale stay the same.
    j.options = naive::Options{};
    j.options.inOneCol = c.inOneCol;
    j.options.labelsEnable = c.labels;
    j.options.rotation = static_cast<std::int8_t>(c.rotation);
    naive::Outcome mine = naive::Run(j);
    EXPECT_EQ(mine.bytes, c.text);
    FixedSources sources(ToOurs(j.picture), ToOurs(j.scale), ToOurs(j.options));
    zs::StringSink sink;
    Recorder recorder;
    zs::RunCalculation(ParamsOf(j), sources, sink, recorder);
    EXPECT_EQ(sink.Text(), c.text);
  }
}

}  // namespace

// ---------------------------------------------------------------- the golden files

namespace {

// The keys of a configuration file, "Section/Key" to its text, read naively.
std::map<std::string, std::string> NaiveIni(const std::string& path) {
  // Binary mode keeps the line ends as they are on every platform, and the loop removes the
  // carriage returns itself. A file that cannot be opened gives an empty map, which means the
  // fallback for every key.
  std::ifstream in(path, std::ios::binary);
  std::map<std::string, std::string> keys;
  std::string line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
    } else if (const std::size_t eq = line.find('='); eq != std::string::npos) {
      // Splits at the first equals sign, so later ones belong to the value. If a key occurs twice
      // in a section, emplace keeps the first.
      keys.emplace(section + "/" + line.substr(0, eq), line.substr(eq + 1));
    }
  }
  return keys;
}

// The job of a configuration file (the 16-entry scale, the grid, the field and the
// output options) on a picture decoded by Qt's own reader.
naive::Job NaiveJobOf(const std::string& configPath, const std::string& picturePath) {
  const std::map<std::string, std::string> ini = NaiveIni(configPath);
  auto number = [&](const std::string& key, double fallback) {
    const auto it = ini.find(key);
    // The fallback is for absent keys only. A key whose text is not a number gives 0, because
    // strtod then converts nothing.
    return it == ini.end() ? fallback : std::strtod(it->second.c_str(), nullptr);
  };
  naive::Job j;
  for (int i = 0; i < 16; ++i) {
    // A colour passes through a double here, which holds whole numbers of 32 bits exactly.
    j.scale.colours[i] = static_cast<Colour>(number("Scale/Color" + std::to_string(i), 0xFFFFFF));
    j.scale.values[i] = naive::ThicknessFromStored(number("Scale/Depth" + std::to_string(i), 0));
  }
  // Keys are matched letter for letter, and a name that differs gives the fallback without any
  // message.
  j.nx = static_cast<int>(number("Grig/Width", 1));
  j.ny = static_cast<int>(number("Grig/Height", 1));
  j.nodeSize = static_cast<int>(number("Grig/NodeSize", 1));
  // Taken as they are: a field given right to left runs right to left.
  j.left = static_cast<int>(number("Field/Left", 0));
  j.right = static_cast<int>(number("Field/Right", 1));
  j.top = static_cast<int>(number("Field/Top", 0));
  j.bottom = static_cast<int>(number("Field/Bottom", 1));
  naive::Options& o = j.options;
  o.rotation = static_cast<std::int8_t>(number("Transformations/Rotation", 0));
  o.flipH = number("Transformations/FlipH", 0) != 0;
  o.flipV = number("Transformations/FlipV", 0) != 0;
  o.inOneCol = number("Transformations/InOneCol", 0) != 0;
  o.labelsEnable = number("Labels/Enable", 0) != 0;
  o.labelsStyle = static_cast<std::int8_t>(number("Labels/Style", 0));
  o.xmin = static_cast<float>(number("Plate/Xmin", 0));
  o.xmax = static_cast<float>(number("Plate/Xmax", 1));
  o.ymin = static_cast<float>(number("Plate/Ymin", 0));
  o.ymax = static_cast<float>(number("Plate/Ymax", 1));
  o.r = static_cast<float>(number("Cilinder/R", 1));
  o.fimin = static_cast<float>(number("Cilinder/FImin", 0));
  o.fimax = static_cast<float>(number("Cilinder/FImax", 360));
  o.zmin = static_cast<float>(number("Cilinder/Zmin", 0));
  o.zmax = static_cast<float>(number("Cilinder/Zmax", 1));
  // Brings any picture format to plain 8-bit channels. If the file cannot be read, the image is
  // null and its width 0, which the caller checks.
  const QImage image = QImage(QString::fromStdString(picturePath)).convertToFormat(QImage::Format_RGB888);
  j.picture.width = image.width();
  j.picture.height = image.height();
  j.picture.bgr.resize(static_cast<std::size_t>(image.width()) * image.height() * 3);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      // Qt's pixel has red above green and blue, while a Colour has red in the low byte, so the
      // channels are put together anew.
      j.picture.set(x, y,
                    static_cast<Colour>(qRed(c)) | static_cast<Colour>(qGreen(c)) << 8 |
                        static_cast<Colour>(qBlue(c)) << 16);
    }
  return j;
}

}  // namespace

// The command line's golden files are the reference's own results of their jobs:
// made again here from the configuration and the picture alone, byte for byte.
TEST(IndependentRun, GoldenFilesOfTheCommandLineAreTheReferencesResults) {
  // The directory is a string literal supplied by the build.
  const std::string data = ZS_TEST_DATA_DIR;
  // Three configurations share one picture, so their results differ only through the settings.
  for (const char* name : {"cli-map", "cli-map-plate", "cli-map-cylinder"}) {
    SCOPED_TRACE(name);
    const naive::Job job = NaiveJobOf(data + "/" + name + ".cfg", data + "/cli-map.png");
    ASSERT_GT(job.picture.width, 0);
    const naive::Outcome made = naive::Run(job);
    ASSERT_FALSE(made.failed);
    std::ifstream golden(data + "/" + name + ".txt", std::ios::binary);
    // The extra parentheses round the first argument keep this from being read as the declaration
    // of a function.
    const std::string bytes((std::istreambuf_iterator<char>(golden)), std::istreambuf_iterator<char>());
    // An unreadable golden file would also arrive as an empty text; this check reports it before
    // any comparison.
    ASSERT_FALSE(bytes.empty());
    const std::size_t at = FirstDifference(made.bytes, bytes);
    // Both checks are needed: if the result merely continued after the golden text, the first
    // difference would still equal the golden length.
    EXPECT_EQ(made.bytes.size(), bytes.size());
    EXPECT_EQ(at, bytes.size()) << "reference: " << Around(made.bytes, at)
                                << "\ngolden: " << Around(bytes, at);
  }
}
