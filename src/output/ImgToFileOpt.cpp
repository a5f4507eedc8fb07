/*
 * Maps output positions back to source nodes and turns a node's place in the field into label
 * coordinates and their text. NodeLabelText goes through NodeLabelCoordinates, which makes
 * fractions of the field, and MapCoordinates, which places them on a plate or a cylinder. Results
 * that are NaN or infinite become an ArithmeticError on the way.
 */
#include "output/ImgToFileOpt.h"

#include <cmath>
#include <limits>

#include "base/NumberText.h"

namespace zs {

namespace {

// The text of an option's value: the single-precision value widened to double.
std::string ValueText(float value) { return FloatToStr(static_cast<double>(value)); }

template <typename T>
T Checked(T value, const char* what) {
  if (!std::isfinite(value)) throw ArithmeticError(std::string("Invalid floating point operation: ") + what);
  return value;
}

// A coordinate `t` of the way from `low` to `high`: linear, or geometric on a
// logarithmic axis. In extended precision (long double), as x87 code did.
long double Along(float low, float high, long double t, bool logarithmic) {
  using ext = long double;
  if (!logarithmic) return ext{low} + t * (ext{high} - ext{low});
  // Written as a negation so that a NaN end is caught too; the NaN returned here makes Checked
  // throw in MapCoordinates.
  if (!(low > 0 && high > 0)) return std::numeric_limits<ext>::quiet_NaN();
  // Halfway from 1 to 100 this gives 10, where the linear form gives 50.5.
  return std::exp(std::log(ext{low}) + t * (std::log(ext{high}) - std::log(ext{low})));
}

// " (log)" after a logarithmic axis's range in the summary.
const char* LogText(bool logarithmic) { return logarithmic ? " (log)" : ""; }

}  // namespace

std::string LabelCoordinateText(float value) { return FormatGeneral(value, 2); }

std::string OptionsSummaryText(const TImgToFileOpt& o) {
  if (!o.LabelsEnable || !o.InOneCol) return std::string();
  if (o.LabelsStyle == 0) {
    return " plate: x = " + ValueText(o.Xmin) + "..." + ValueText(o.Xmax) + LogText(o.XLog) +
           ", y = " + ValueText(o.Ymin) + "..." + ValueText(o.Ymax) + LogText(o.YLog);
  }
  return " cilinder: r = " + ValueText(o.R) + ", fi = " + ValueText(o.FImin) + "\u00B0..." +
         ValueText(o.FImax) + "\u00B0, z = " + ValueText(o.Zmin) + "..." + ValueText(o.Zmax) +
         LogText(o.ZLog);
}

TPoint MapNodeIndex(const TImgToFileOpt& options, TPoint position, int nx, int ny) {
  const int NX = nx - 1;
  const int NY = ny - 1;
  const int i = position.X;
  const int j = position.Y;
  TPoint p;
  // Under a quarter turn i runs over the source rows and j over the columns: with nx = 4, ny = 3
  // and Rotation 1, output (2, 1) takes source node (2, 2).
  switch (options.Rotation) {
    case 1:
      p = {NX - j, i};
      break;
    case 2:
      p = {NX - i, NY - j};
      break;
    case 3:
      p = {j, NY - i};
      break;
    default:
      p = {i, j};
      break;
  }
  // The flips act on the source indices after the turn, so under a quarter turn FlipV reverses the
  // order of the output rows.
  if (options.FlipV) p.X = NX - p.X;
  if (options.FlipH) p.Y = NY - p.Y;
  return p;
}

NodeCoordinates MapCoordinates(const TImgToFileOpt& o, long double u, long double v) {
  using ext = long double;
  if (o.LabelsStyle == 0) {
    // Checked after narrowing, so a coordinate too large for float is refused as well.
    const float x = Checked(static_cast<float>(Along(o.Xmin, o.Xmax, u, o.XLog)), "x");
    const float y = Checked(static_cast<float>(Along(o.Ymin, o.Ymax, v, o.YLog)), "y");
    return {2, {x, y, 0}};
  }
  constexpr double kPi = 3.141592653589793;
  // Degrees become radians, rounded to float before the cosine and sine: 0 to 360 with u = 0.25
  // gives 90 degrees, about 1.5708.
  const float fi = Checked(
      static_cast<float>((ext{o.FImin} + u * (ext{o.FImax} - ext{o.FImin})) * ext{kPi} / ext{180}), "fi");
  const float cx =
      Checked(static_cast<float>(ext{o.R} * ext{std::cos(static_cast<double>(fi))}), "r * cos(fi)");
  const float cy =
      Checked(static_cast<float>(ext{o.R} * ext{std::sin(static_cast<double>(fi))}), "r * sin(fi)");
  const float z = Checked(static_cast<float>(Along(o.Zmin, o.Zmax, v, o.ZLog)), "z");
  return {3, {cx, cy, z}};
}

NodeCoordinates NodeLabelCoordinates(const TImgToFileOpt& o, int px, int py, int W, int H) {
  if (!o.LabelsEnable || !o.InOneCol) return {};
  using ext = long double;
  // A zero W gives an infinity, or NaN when px is 0 too, and throws here; without labels the
  // return above comes first.
  const ext u = Checked(static_cast<ext>(px) / static_cast<ext>(W), "u = px / W");
  const ext v = Checked(static_cast<ext>(py) / static_cast<ext>(H), "v = py / H");
  return MapCoordinates(o, u, v);
}

std::string NodeLabelText(const TImgToFileOpt& o, int px, int py, int W, int H) {
  const NodeCoordinates c = NodeLabelCoordinates(o, px, py, W, H);
  std::string text;
  for (int n = 0; n < c.count; ++n) text += LabelCoordinateText(c.values[n]) + '\t';
  return text;
}

}  // namespace zs
