/*
 * Checks the calculation engine by comparing the text it writes, byte for byte, with ReferenceRun,
 * which rebuilds the same output from the naive helpers. A RunCase holds a run's whole input;
 * SequentialRun feeds it to the engine through RunSources, ParallelRunText passes the parts
 * directly with a thread count, and both turn a CalculationError into nullopt so that failing runs
 * can be compared too. Random cases cover the breadth, while small hand-worked ones fix the
 * squares, layouts, failures, stopping, source reads and sink errors. The last test compares
 * ComputeNodeResults with the text of a run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "naive_conversions.h"
#include "output/CalculationRun.h"
#include "output/NodeResults.h"

namespace zs {
namespace {

// ---------------------------------------------------------------------------
// The whole run written straight from the algorithm with the naive reference's
// node order, squares, labels and sampling (naive_reference.h): slow, plain,
// sharing nothing with the engine's code paths.

struct RunCase {
  PictureBuffer picture;
  ScaleSnapshot scale;
  TImgToFileOpt options;
  // Written below as nx, ny, s and then the field's left, top, right, bottom. Both field edges
  // belong to the field, so 0 to 19 is 20 pixels wide.
  RunParameters params;
};

// The file's text, or nullopt when the run fails.
std::optional<std::string> ReferenceRun(const RunCase& c) {
  const RunParameters& p = c.params;
  const TImgToFileOpt& o = c.options;
  const naive::Picture picture = naive::FromOurs(c.picture);
  const naive::Scale scale = naive::FromOurs(c.scale);
  const naive::Options options = naive::FromOurs(o);
  // Right may lie left of left: 10 to 5 gives -4, and 5 to 4 gives exactly 0, the width that
  // labels cannot divide by.
  const int W = p.field.right - p.field.left + 1;
  const int H = p.field.bottom - p.field.top + 1;
  // The division is done wide and then stored as a float. That rounding carries into each square
  // and label position, so keeping a double here could move a truncated coordinate by a pixel.
  const float cw = static_cast<float>(static_cast<long double>(W) / p.nx);
  const float ch = static_cast<float>(static_cast<long double>(H) / p.ny);
  const float s = static_cast<float>(p.s);
  // Quarter turns swap the extents. Other values, including 2 and out-of-range ones such as 4 or
  // -1, keep nx columns and ny rows.
  const int C = (o.Rotation == 1 || o.Rotation == 3) ? p.ny : p.nx;
  const int R = (o.Rotation == 1 || o.Rotation == 3) ? p.nx : p.ny;
  std::string file;
  for (int j = 0; j < R; ++j) {
    for (int i = 0; i < C; ++i) {
      // The loops walk the output's rows and columns; this gives the grid node whose value belongs
      // at that place after turning and flipping.
      const naive::Node n = naive::MapNodeIndex(options, i, j, p.nx, p.ny);
      // The cell's centre less half of s. With field 0 to 19, nx = 2 and s = 3 the cells are 10
      // wide, so node 0 starts at 5 - 1.5 = 3.5, cut to 3, and node 1 at 13.5, cut to 13.
      const double l = p.field.left + static_cast<double>(cw) * 0.5 + n.x * static_cast<double>(cw) - s * 0.5;
      const double t = p.field.top + static_cast<double>(ch) * 0.5 + n.y * static_cast<double>(ch) - s * 0.5;
      const int left = static_cast<int>(std::trunc(l));
      const int top = static_cast<int>(std::trunc(t));
      // The last column and row are included, so a square covers (s + 1) x (s + 1) pixels: 16 for
      // s = 3.
      const float value =
          static_cast<float>(naive::NodeThickness(picture, scale, left, top, left + p.s, top + p.s));
      // An infinite or NaN value fails the whole run, and the text gathered so far is dropped.
      if (!std::isfinite(value)) return std::nullopt;
      std::string label;
      if (o.InOneCol && o.LabelsEnable) {
        // Measured from the field's own corner, so field.left is not added. A width of 100 with
        // two columns gives 25 and 75.
        const int px =
            static_cast<int>(std::trunc(n.x * static_cast<double>(cw) + static_cast<double>(cw) * 0.5));
        const int py =
            static_cast<int>(std::trunc(n.y * static_cast<double>(ch) + static_cast<double>(ch) * 0.5));
        // Reached only with labels on. Without them a field of zero width is a valid run whose
        // cells all share one place.
        if (W == 0 || H == 0) return std::nullopt;
        const std::optional<std::string> text = naive::NodeLabelText(options, px, py, W, H);
        if (!text) return std::nullopt;
        label = *text;
      }
      // The tab goes before each value but the row's first, so no row ends in a tab.
      if (!o.InOneCol && i > 0) file += '\t';
      char text[512];
      std::snprintf(text, sizeof text, "%s%0.4f", label.c_str(), static_cast<double>(value));
      file += text;
      if (o.InOneCol) file += "\r\n";
    }
    if (!o.InOneCol) file += "\r\n";
  }
  return file;
}

// ---------------------------------------------------------------------------

class FixedSources : public RunSources {
 public:
  // Keeps a reference, so the case must outlive the sources and a temporary must not be passed.
  explicit FixedSources(const RunCase& c) : c_(c) {}
  const PictureBuffer& Picture() override { return c_.picture; }
  ScaleSnapshot Scale() override { return c_.scale; }
  const TImgToFileOpt& Options() override { return c_.options; }

 private:
  const RunCase& c_;
};

class RecordingObserver : public RunObserver {
 public:
  // The default of -1 lets the run go to its end; 0 asks it to stop after the first value.
  explicit RecordingObserver(std::int64_t stopAfter = -1) : stopAfter_(stopAfter) {}
  bool ValueWritten(std::int64_t index, std::int64_t total) override {
    indices.push_back(index);
    totals.push_back(total);
    // True asks the run to stop. The value is recorded before that, so the one that triggers the
    // stop is in the lists.
    return stopAfter_ >= 0 && index >= stopAfter_;
  }
  std::vector<std::int64_t> indices;
  std::vector<std::int64_t> totals;

 private:
  std::int64_t stopAfter_;
};

// Gives the text of a completed run, or nullopt when the engine throws CalculationError; whatever
// had reached the sink by then is discarded with it.
std::optional<std::string> SequentialRun(const RunCase& c) {
  FixedSources sources(c);
  StringSink sink;
  RecordingObserver observer;
  try {
    EXPECT_EQ(RunCalculation(c.params, sources, sink, observer), RunOutcome::Completed);
  } catch (const CalculationError&) {
    return std::nullopt;
  }
  // Every value is reported once, in order.
  EXPECT_EQ(static_cast<std::int64_t>(observer.indices.size()),
            MakeRunGeometry(c.params, c.options).nodeCount);
  // Stricter than the parallel check below: here no index may be skipped.
  for (std::size_t k = 0; k < observer.indices.size(); ++k)
    EXPECT_EQ(observer.indices[k], static_cast<std::int64_t>(k));
  return sink.Text();
}

std::optional<std::string> ParallelRunText(const RunCase& c, int threads) {
  StringSink sink;
  RecordingObserver observer;
  try {
    EXPECT_EQ(RunCalculationParallel(c.params, c.picture, c.scale, c.options, threads, sink, observer),
              RunOutcome::Completed);
  } catch (const CalculationError&) {
    return std::nullopt;
  }
  EXPECT_FALSE(observer.indices.empty());
  // A parallel run may report in steps, so gaps are allowed, but the indices must rise and finish
  // on the last node.
  for (std::size_t k = 1; k < observer.indices.size(); ++k)
    EXPECT_LT(observer.indices[k - 1], observer.indices[k]);
  // The check for emptiness above does not end the function, and back() on an empty vector is
  // undefined.
  if (!observer.indices.empty()) {
    EXPECT_EQ(observer.indices.back(), MakeRunGeometry(c.params, c.options).nodeCount - 1);
  }
  return sink.Text();
}

// A picture of few colours in patches, with noise: uniform areas and ties.
PictureBuffer RandomPicture(std::mt19937& rng, int w, int h, const std::vector<TColor>& palette) {
  PictureBuffer pic(w, h);
  // The palette must hold at least one colour, or the upper bound becomes -1.
  std::uniform_int_distribution<int> pick(0, static_cast<int>(palette.size()) - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> percent(0, 99);
  for (int y = 0; y < h; ++y) {
    TColor run = palette[pick(rng)];
    for (int x = 0; x < w; ++x) {
      // One roll decides both questions: 0 to 9 starts a new run colour, 10 to 94 continues the
      // current one, and 95 to 99 puts a single noise pixel without changing the run.
      const int roll = percent(rng);
      if (roll < 10) run = palette[pick(rng)];
      pic.SetPixel(x, y, roll < 95 ? run : MakeColor(byte(rng), byte(rng), byte(rng)));
    }
  }
  return pic;
}

// The draws come from one shared generator, so adding, removing or moving one changes everything
// drawn after it, in this case and in later ones.
RunCase RandomCase(std::mt19937& rng) {
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto real = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  RunCase c;
  std::vector<TColor> palette;
  for (int n = 0; n < 16; ++n) {
    TColor colour = MakeColor(uni(0, 255), uni(0, 255), uni(0, 255));
    // Equal colours are equally far from any pixel, which tests the tie rule: the lower index
    // wins, because the reference replaces its best only on a strictly smaller distance.
    if (n > 0 && uni(0, 5) == 0) colour = c.scale.colours[uni(0, n - 1)];  // duplicates
    if (uni(0, 9) == 0) colour |= static_cast<TColor>(0x01000000);         // top byte set
    c.scale.colours[n] = colour;
    // Pictures get the colour without its top byte, so a scale entry that has the byte set must
    // still match its pixels.
    palette.push_back(colour & 0xFFFFFF);
    switch (uni(0, 3)) {
      case 0:
        // Halves from -1.5 to 10 add up exactly in a float, whereas the steps of 0.1 in the
        // default branch round and so expose a different order of summing.
        c.scale.values[n] = static_cast<float>(uni(-3, 20)) * 0.5f;
        break;
      case 1:
        c.scale.values[n] = real(-100, 100);
        break;
      case 2:
        c.scale.values[n] = real(0, 1e-3f);
        break;
      default:
        c.scale.values[n] = 1 + 0.1f * static_cast<float>(n);
        break;
    }
  }
  // White is also what a read outside the picture yields, so both sources of white occur together.
  palette.push_back(0xFFFFFF);
  palette.push_back(0x000000);
  // About one case in sixteen has an empty picture, where each sampled pixel lies outside.
  c.picture = uni(0, 15) == 0 ? PictureBuffer() : RandomPicture(rng, uni(1, 40), uni(1, 30), palette);

  RunParameters& p = c.params;
  p.nx = uni(0, 4) == 0 ? uni(20, 60) : uni(1, 9);
  p.ny = uni(0, 4) == 0 ? uni(20, 60) : uni(1, 9);
  // From s = 2 a square has nine or more pixels and its largest and smallest values are trimmed; s
  // = 1 gives four, too few for that.
  p.s = uni(0, 3) == 0 ? uni(9, 20) : uni(1, 8);
  p.field.left = uni(0, 45);
  p.field.top = uni(0, 35);
  // A third of the cases put right at or before left, giving widths of 1, 0 or less. The floor of
  // 1 keeps within the limits MakeRunGeometry enforces.
  p.field.right = uni(0, 2) == 0 ? std::max(1, p.field.left + uni(-20, 0)) : uni(1, 50);
  p.field.bottom = uni(0, 2) == 0 ? std::max(1, p.field.top + uni(-20, 0)) : uni(1, 40);

  TImgToFileOpt& o = c.options;
  // Quarter turns are listed twice to come up more often; -1, 4 and 5 must behave like no
  // rotation.
  const int rotations[] = {0, 1, 2, 3, 4, -1, 5, 1, 3};
  o.Rotation = static_cast<std::int8_t>(rotations[uni(0, 8)]);
  o.FlipH = uni(0, 1) != 0;
  o.FlipV = uni(0, 1) != 0;
  o.InOneCol = uni(0, 2) != 0;
  o.LabelsEnable = uni(0, 3) != 0;
  // Half the cases use style 0, the plate; any other number takes the cylinder's labels.
  o.LabelsStyle = static_cast<std::int8_t>(uni(0, 1) != 0 ? 0 : uni(1, 7));
  o.Xmin = real(-50, 50);
  // Maximum and minimum are drawn separately, so a range may run backwards and its labels fall.
  o.Xmax = real(-50, 500);
  o.Ymin = real(-1, 1);
  o.Ymax = real(0, 1e4f);
  o.R = real(0.1f, 300);
  o.FImin = real(-360, 360);
  o.FImax = real(-360, 720);
  o.Zmin = real(-5, 5);
  o.Zmax = real(-5, 5000);
  return c;
}

// Compares results and names the first difference, not the whole texts.
testing::AssertionResult SameResult(const std::optional<std::string>& actual,
                                    const std::optional<std::string>& expected) {
  if (actual.has_value() != expected.has_value())
    return testing::AssertionFailure()
           << (actual ? "run succeeded, reference failed" : "run failed, reference succeeded");
  // Two failed runs count as equal. Past this line both texts exist and differ.
  if (!actual || *actual == *expected) return testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < actual->size() && at < expected->size() && (*actual)[at] == (*expected)[at]) ++at;
  // Shows up to 40 bytes before the difference. The start cannot pass the end of either text, as
  // the scan stops at the shorter one, so substr does not throw.
  const std::size_t from = at < 40 ? 0 : at - 40;
  return testing::AssertionFailure() << "sizes " << actual->size() << " and " << expected->size()
                                     << ", first difference at byte " << at << ":\n  actual   \""
                                     << actual->substr(from, 80) << "\"\n  expected \""
                                     << expected->substr(from, 80) << "\"";
}

TEST(CalculationRunTest, MatchesReferenceOnRandomRuns) {
  // A fixed seed repeats the same cases on each run with one standard library. The distributions'
  // results are not fixed by the standard, so another library may draw others.
  std::mt19937 rng(20240611);
  int failures = 0;
  for (int n = 0; n < 400; ++n) {
    const RunCase c = RandomCase(rng);
    SCOPED_TRACE(testing::Message() << "case " << n << " grid " << c.params.nx << "x" << c.params.ny << " s "
                                    << c.params.s << " field " << c.params.field.left << ","
                                    << c.params.field.top << "," << c.params.field.right << ","
                                    << c.params.field.bottom << " rotation " << int{c.options.Rotation});
    const auto expected = ReferenceRun(c);
    if (!expected) ++failures;
    ASSERT_TRUE(SameResult(SequentialRun(c), expected));
    for (int threads : {1, 2, 5})
      ASSERT_TRUE(SameResult(ParallelRunText(c, threads), expected)) << threads << " threads";
  }
  // The random cases include failing runs (fields of zero width or height with labels).
  EXPECT_GT(failures, 0);
}

TEST(CalculationRunTest, ManyBlocksOnManyThreadsMatchReference) {
  std::mt19937 rng(7);
  RunCase c = RandomCase(rng);
  c.picture = RandomPicture(rng, 300, 200, {0x0000FF, 0x00FF00, 0xFF0000, 0x808080, 0xFFFFFF});
  // 39100 nodes inside a 300 x 200 picture, enough to be shared among many threads. The cells are
  // about 1.25 by 1.13 pixels, so neighbouring squares overlap.
  c.params = RunParameters{230, 170, 2, {3, 5, 290, 196}};
  for (bool oneCol : {false, true}) {
    c.options.InOneCol = oneCol;
    c.options.LabelsEnable = oneCol;
    c.options.Rotation = oneCol ? 3 : 0;
    const auto expected = ReferenceRun(c);
    ASSERT_TRUE(expected);
    for (int threads : {1, 3, 8, 17}) {
      EXPECT_TRUE(SameResult(ParallelRunText(c, threads), expected)) << threads << " threads";
    }
    EXPECT_TRUE(SameResult(SequentialRun(c), expected));
  }
}

TEST(CalculationRunTest, SamplingSquares) {
  struct Case {
    RunParameters p;
    int X, Y;
    FieldRect square;
  };
  // In the last case the width is 5 - 10 + 1 = -4, so a cell is -2 wide and node 1 starts at 10 -
  // 1 - 2 - 1 = 6, left of the field's left edge but still sampled rightwards, up to 8.
  const Case cases[] = {
      // cw = 1, s = 4: trunc(-1.5) is -1, so the square's first column lies outside.
      {{10, 10, 4, {0, 0, 9, 9}}, 0, 0, {-1, -1, 3, 3}},
      {{10, 10, 4, {0, 0, 9, 9}}, 9, 9, {7, 7, 11, 11}},
      // Truncation toward zero: trunc(-2.5) is -2, not -3.
      {{3, 1, 6, {0, 0, 2, 1}}, 0, 0, {-2, -2, 4, 4}},
      // s = 1: 2 x 2 pixels.
      {{4, 2, 1, {0, 0, 39, 19}}, 1, 1, {14, 14, 15, 15}},
      // Field with Right < Left: negative cell width.
      {{2, 1, 2, {10, 0, 5, 3}}, 1, 0, {6, 1, 8, 3}},
  };
  for (const Case& c : cases) {
    const RunGeometry g = MakeRunGeometry(c.p, TImgToFileOpt{});
    const FieldRect r = SamplingSquare(g, c.X, c.Y);
    EXPECT_EQ(r.left, c.square.left);
    EXPECT_EQ(r.top, c.square.top);
    EXPECT_EQ(r.right, c.square.right);
    EXPECT_EQ(r.bottom, c.square.bottom);
  }
  // Label positions: field 100 x 50, grid 2 x 1.
  const RunGeometry g = MakeRunGeometry({2, 1, 5, {0, 0, 99, 49}}, TImgToFileOpt{});
  EXPECT_EQ(LabelPosition(g, 0, 0), (TPoint{25, 25}));
  EXPECT_EQ(LabelPosition(g, 1, 0), (TPoint{75, 25}));
}

TEST(CalculationRunTest, GeometrySwapsExtentsForQuarterTurns) {
  for (int rotation : {-1, 0, 1, 2, 3, 4}) {
    TImgToFileOpt o;
    o.Rotation = static_cast<std::int8_t>(rotation);
    const RunGeometry g = MakeRunGeometry({3, 2, 5, {0, 0, 100, 100}}, o);
    const bool turned = rotation == 1 || rotation == 3;
    EXPECT_EQ(g.columns, turned ? 2 : 3);
    EXPECT_EQ(g.rows, turned ? 3 : 2);
    EXPECT_EQ(g.nodeCount, 6);
  }
  // The largest grid accepted: 10000 on each side, where 10001 is refused in the next test.
  const RunGeometry big = MakeRunGeometry({10000, 10000, 1, {0, 0, 10000, 10000}}, TImgToFileOpt{});
  EXPECT_EQ(big.nodeCount, 100000000);
}

TEST(CalculationRunTest, RejectsParametersOutsideTheControls) {
  // Each row breaks a single limit and keeps the rest valid. A top beyond bottom is allowed in
  // itself, so in the row with top 10001 it is the size that must be refused.
  const RunParameters bad[] = {{0, 1, 1, {0, 0, 1, 1}},     {1, 10001, 1, {0, 0, 1, 1}},
                               {1, 1, 0, {0, 0, 1, 1}},     {1, 1, 101, {0, 0, 1, 1}},
                               {1, 1, 1, {-1, 0, 1, 1}},    {1, 1, 1, {0, 0, 0, 1}},
                               {1, 1, 1, {0, 10001, 1, 1}}, {1, 1, 1, {0, 0, 1, 10001}}};
  for (const RunParameters& p : bad) EXPECT_THROW(MakeRunGeometry(p, TImgToFileOpt{}), CalculationError);
}

// Two scale colours on a picture half red, half blue.
RunCase TwoColourCase() {
  RunCase c;
  c.picture = PictureBuffer(20, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) c.picture.SetPixel(x, y, x < 10 ? clRed : clBlue);
  // White is far from both picture colours, so the fourteen other entries are never the nearest
  // for a red or blue pixel.
  std::ranges::fill(c.scale.colours, clWhite);
  c.scale.colours[0] = clRed;
  c.scale.values[0] = 1.25f;
  c.scale.colours[1] = clBlue;
  c.scale.values[1] = 0.75f;
  // Cells of 10 pixels with squares at columns 3 to 6 and 13 to 16 keep each node within one
  // colour, so the values are exactly 1.25 and 0.75.
  c.params = RunParameters{2, 1, 3, {0, 0, 19, 9}};
  return c;
}

TEST(CalculationRunTest, Layouts) {
  struct Case {
    bool oneCol;
    bool labels;
    std::int8_t rotation;
    const char* text;
  };
  // Rotation 1 turns the 2 x 1 grid into one column whose first place maps to node 1, hence 0.75
  // first. The labels come from the node, not the place: node 0 sits at 5 of 20 and 5 of 10,
  // giving 0.25 and 0.5, and keeps them when rotation 2 moves it last.
  const Case cases[] = {
      {false, false, 0, "1.2500\t0.7500\r\n"},
      {false, true, 0, "1.2500\t0.7500\r\n"},  // labels only in one column
      {true, false, 0, "1.2500\r\n0.7500\r\n"},
      {true, true, 0, "0.25\t0.5\t1.2500\r\n0.75\t0.5\t0.7500\r\n"},
      {false, false, 1, "0.7500\r\n1.2500\r\n"},
      {true, true, 2, "0.75\t0.5\t0.7500\r\n0.25\t0.5\t1.2500\r\n"},
  };
  for (const Case& k : cases) {
    RunCase c = TwoColourCase();
    c.options.InOneCol = k.oneCol;
    c.options.LabelsEnable = k.labels;
    c.options.Rotation = k.rotation;
    EXPECT_EQ(SequentialRun(c), std::optional<std::string>(k.text));
    EXPECT_EQ(ParallelRunText(c, 2), std::optional<std::string>(k.text));
  }
  // A single cell of 20 puts the square at columns 8 to 11, across the colour border. The fourteen
  // values left sum to 7 x 1.25 + 7 x 0.75 = 14, and 14 / 14 is 1.
  RunCase one = TwoColourCase();
  one.params.nx = 1;
  // Eight red and eight blue pixels; one of each is trimmed.
  EXPECT_EQ(SequentialRun(one), std::optional<std::string>("1.0000\r\n"));
}

TEST(CalculationRunTest, TableRowsHoldEveryColumn) {
  RunCase c = TwoColourCase();
  // Turned, the 7 x 4 grid becomes seven rows of four, which is where the three tabs and seven
  // lines come from.
  c.params = RunParameters{7, 4, 1, {0, 0, 19, 9}};
  c.options.Rotation = 1;
  const auto text = SequentialRun(c);
  ASSERT_TRUE(text);
  std::size_t lines = 0;
  std::size_t start = 0;
  for (std::size_t end; (end = text->find("\r\n", start)) != std::string::npos; start = end + 2, ++lines) {
    const std::string line = text->substr(start, end - start);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3) << line;
  }
  // Holds only if the text ends with a line end and nothing follows it.
  EXPECT_EQ(start, text->size());
  EXPECT_EQ(lines, 7u);
}

TEST(CalculationRunTest, FailuresOfTheComputation) {
  static constexpr float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    void (*change)(RunCase&);
  };
  const Case cases[] = {
      {"zero width with labels",
       [](RunCase& c) {
         c.params.field.left = 5;
         c.params.field.right = 4;
         c.options.InOneCol = c.options.LabelsEnable = true;
       }},
      {"zero height with cylinder labels",
       [](RunCase& c) {
         c.params.field.top = 20;
         c.params.field.bottom = 19;
         c.options.InOneCol = c.options.LabelsEnable = true;
         c.options.LabelsStyle = 1;
       }},
      {"infinite thickness", [](RunCase& c) { c.scale.values[1] = inf; }},
      {"thickness not a number",
       [](RunCase& c) {
         // The field from 8 to 11 puts one square over both colours. Trimming removes one value of
         // each sign, and the rest still add infinity to minus infinity, which is NaN.
         c.scale.values[0] = inf;
         c.scale.values[1] = -inf;
         c.params.field.left = 8;
         c.params.field.right = 11;
         c.params.nx = 1;
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RunCase c = TwoColourCase();
    k.change(c);
    FixedSources sources(c);
    StringSink sink;
    RecordingObserver observer;
    EXPECT_THROW(RunCalculation(c.params, sources, sink, observer), CalculationError);
    EXPECT_THROW(RunCalculationParallel(c.params, c.picture, c.scale, c.options, 3, sink, observer),
                 CalculationError);
  }
  // Zero width without labels, or a negative one with them, is no failure.
  RunCase c = TwoColourCase();
  c.params.field.left = 5;
  c.params.field.right = 4;
  EXPECT_TRUE(SequentialRun(c));
  // The width is now -4: dividing by it is valid, so the labelled run must complete and agree with
  // the reference.
  c.params.field.left = 10;
  c.params.field.right = 5;
  c.options.InOneCol = c.options.LabelsEnable = true;
  EXPECT_EQ(SequentialRun(c), ReferenceRun(c));
}

// Finite values whose float sum overflows give their mean, on both runs; what
// does not overflow keeps the float sum's result.
TEST(CalculationRunTest, ValuesWhoseSumOverflowsSinglePrecisionGiveTheirMean) {
  RunCase c = TwoColourCase();
  // Two such values already exceed the float range of about 3.4e38. All sixteen in a square are
  // equal, so none is trimmed, and the sum taken in double divided by 16 gives 3e38f back exactly.
  c.scale.values[0] = 3e38f;
  c.scale.values[1] = -3e38f;
  const std::string value = "300000000549775575777803994281145270272.0000";  // 3e38f in full
  const std::string expected = value + "\t-" + value + "\r\n";
  EXPECT_EQ(SequentialRun(c), expected);
  EXPECT_EQ(ParallelRunText(c, 3), expected);
}

TEST(CalculationRunTest, FailureInALateBlockOfAParallelRun) {
  RunCase c;
  c.picture = PictureBuffer(400, 300);
  c.picture.SetPixel(390, 290, clRed);  // one red pixel near the end
  std::ranges::fill(c.scale.colours, clWhite);
  c.scale.colours[0] = clRed;
  c.scale.values[0] = std::numeric_limits<float>::infinity();
  c.scale.colours[1] = clWhite;
  c.scale.values[1] = 2;
  // Each square is 2 x 2, so the red pixel belongs to node (195, 145) alone, index 29195 of 30000.
  // A larger s would bring trimming, which could drop the single infinite value and let the run
  // succeed.
  c.params = RunParameters{200, 150, 1, {0, 0, 399, 299}};
  StringSink sink;
  RecordingObserver observer;
  EXPECT_THROW(RunCalculationParallel(c.params, c.picture, c.scale, c.options, 4, sink, observer),
               CalculationError);
}

TEST(CalculationRunTest, StopAfterTheFirstValue) {
  RunCase c = TwoColourCase();
  c.params.ny = 3;
  FixedSources sources(c);
  StringSink sink;
  RecordingObserver observer(0);
  EXPECT_EQ(RunCalculation(c.params, sources, sink, observer), RunOutcome::Stopped);
  EXPECT_EQ(sink.Text(), "1.2500");  // neither the tab nor the row's line end follow
  EXPECT_EQ(observer.indices, std::vector<std::int64_t>{0});
  EXPECT_EQ(observer.totals, std::vector<std::int64_t>{6});

  RunCase big = TwoColourCase();
  big.params = RunParameters{300, 200, 1, {0, 0, 19, 9}};
  StringSink parallelSink;
  RecordingObserver parallelObserver(0);
  // How much reaches the sink before a parallel run stops is left open. The checks ask for one
  // report and a text that is shorter than the full one and a prefix of it.
  EXPECT_EQ(RunCalculationParallel(big.params, big.picture, big.scale, big.options, 4, parallelSink,
                                   parallelObserver),
            RunOutcome::Stopped);
  ASSERT_EQ(parallelObserver.indices.size(), 1u);
  const auto full = ReferenceRun(big);
  ASSERT_TRUE(full);
  EXPECT_LT(parallelSink.Text().size(), full->size());
  EXPECT_EQ(full->compare(0, parallelSink.Text().size(), parallelSink.Text()), 0);
}

// Sources that count their calls and change the scale after the second node.
class ChangingSources : public RunSources {
 public:
  explicit ChangingSources(RunCase& c) : c_(c) {}
  const PictureBuffer& Picture() override {
    ++pictureCalls;
    return c_.picture;
  }
  ScaleSnapshot Scale() override {
    // Changes the case itself through the reference, so the new value holds for this call and
    // later ones.
    if (++scaleCalls == 3) c_.scale.values[0] = 9.5f;
    return c_.scale;
  }
  const TImgToFileOpt& Options() override {
    ++optionsCalls;
    return c_.options;
  }
  int pictureCalls = 0;
  int scaleCalls = 0;
  int optionsCalls = 0;

 private:
  RunCase& c_;
};

TEST(CalculationRunTest, SequentialRunReadsSourcesAtEachNode) {
  RunCase c = TwoColourCase();
  // Nodes are read row by row, so the third Scale call serves the first node of the second row. It
  // gives 9.5, while the values already written stay as they were.
  c.params = RunParameters{2, 2, 3, {0, 0, 19, 9}};
  ChangingSources sources(c);
  StringSink sink;
  RecordingObserver observer;
  EXPECT_EQ(RunCalculation(c.params, sources, sink, observer), RunOutcome::Completed);
  EXPECT_EQ(sink.Text(), "1.2500\t0.7500\r\n9.5000\t0.7500\r\n");
  EXPECT_EQ(sources.pictureCalls, 4);
  EXPECT_EQ(sources.scaleCalls, 4);
  // A lower bound only, since options may be asked for outside the nodes as well; picture and
  // scale are read exactly once per node.
  EXPECT_GE(sources.optionsCalls, 4);
}

class FailingSink : public ResultSink {
 public:
  explicit FailingSink(int okWrites) : left_(okWrites) {}
  void Write(std::string_view) override {
    // The count is tested before it is lowered, so FailingSink(2) accepts two writes and throws on
    // the third.
    if (left_-- <= 0) throw ResultFileError("disk full");
  }

 private:
  int left_;
};

TEST(CalculationRunTest, WriteErrorsEndTheRun) {
  RunCase c = TwoColourCase();
  // 60000 values, so that even one thread has to write more often than the two times the sink
  // allows.
  c.params = RunParameters{300, 200, 1, {0, 0, 19, 9}};
  for (int threads : {1, 6}) {
    FailingSink sink(2);
    RecordingObserver observer;
    EXPECT_THROW(RunCalculationParallel(c.params, c.picture, c.scale, c.options, threads, sink, observer),
                 ResultFileError);
  }
  FixedSources sources(c);
  FailingSink sink(5);
  RecordingObserver observer;
  EXPECT_THROW(RunCalculation(c.params, sources, sink, observer), ResultFileError);
  // Five accepted writes must mean five reported values: a tab travels in the same write as its
  // value, and the sixth value is not reported because its write failed.
  EXPECT_EQ(observer.indices.size(), 5u);
}

}  // namespace
}  // namespace zs

namespace {

// The node values shown over the picture are the values a run writes.
TEST(NodeResultsTest, AreTheValuesOfTheRun) {
  zs::PictureBuffer picture(37, 23);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x)
      picture.SetPixel(x, y, zs::MakeColor((x * 7) % 256, (y * 11) % 256, (x * y) % 256));
  zs::ScaleSnapshot scale;
  for (int i = 0; i < zs::kDefaultScaleSize; ++i) {
    scale.colours[i] = zs::MakeColor(i * 16, 255 - i * 16, (i * 37) % 256);
    scale.values[i] = 0.5f * static_cast<float>(i);
  }
  // A field of 35 x 19 gives cells 7 wide and 4.75 high, so rows start at fractional positions and
  // truncation matters.
  const zs::RunParameters params{.nx = 5, .ny = 4, .s = 3, .field = {1, 2, 35, 20}};
  zs::StringSink sink;
  // Returning false each time lets the run finish, so the sink holds the complete table.
  class Never : public zs::RunObserver {
    bool ValueWritten(std::int64_t, std::int64_t) override { return false; }
  } never;
  zs::RunCalculationParallel(params, picture, scale, zs::TImgToFileOpt{}, 1, sink, never);
  for (int threads : {1, 3}) {
    const zs::NodeResults r = zs::ComputeNodeResults(params, picture, scale, threads);
    std::string text;
    // Going through Y and then X matches the file's order because the default options leave the
    // grid unturned; the row's line end is added by hand, as AppendValueText is called per value.
    for (int Y = 0; Y < 4; ++Y) {
      for (int X = 0; X < 5; ++X) zs::AppendValueText(zs::TImgToFileOpt{}, X, {}, r.Value(X, Y), text);
      text += "\r\n";
    }
    EXPECT_EQ(text, sink.Text()) << threads;
  }
}

}  // namespace
