/*
 * Turns the output options into a summary line, the source node behind an output position, and a
 * node's coordinate label. The functions keep no state and depend only on their arguments.
 * NodeLabelText formats exactly the floats that NodeLabelCoordinates returns, so the numeric and
 * text forms of a label cannot disagree.
 */
#include "output/ImgToFileOpt.h"

#include <cmath>

#include "base/NumberText.h"

namespace zs {

namespace {

// The text of an option's value: the single-precision value widened to double.
std::string ValueText(float value) { return FloatToStr(static_cast<double>(value)); }

template <typename T>
T Checked(T value, const char* what) {
  // Floating-point division by zero yields an infinity or NaN without stopping, so each result is
  // tested here; `what` names the failing step.
  if (!std::isfinite(value)) throw ArithmeticError(std::string("Invalid floating point operation: ") + what);
  return value;
}

}  // namespace

std::string LabelCoordinateText(float value) { return FormatGeneral(value, 2); }

std::string OptionsSummaryText(const TImgToFileOpt& o) {
  if (!o.LabelsEnable || !o.InOneCol) return std::string();
  if (o.LabelsStyle == 0) {
    return " plate: x = " + ValueText(o.Xmin) + "..." + ValueText(o.Xmax) + ", y = " + ValueText(o.Ymin) +
           "..." + ValueText(o.Ymax);
  }
  return " cilinder: r = " + ValueText(o.R) + ", fi = " + ValueText(o.FImin) + "\u00B0..." +
         ValueText(o.FImax) + "\u00B0, z = " + ValueText(o.Zmin) + "..." + ValueText(o.Zmax);
}

TPoint MapNodeIndex(const TImgToFileOpt& options, TPoint position, int nx, int ny) {
  const int NX = nx - 1;
  const int NY = ny - 1;
  const int i = position.X;
  const int j = position.Y;
  TPoint p;
  // In a quarter turn i runs along the source's rows and j along its columns. With nx = 3, ny = 2
  // and Rotation 1, position (1, 2) gives X = 2 - 2 = 0, Y = 1.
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
  // The flips act on source indices after the turn, so FlipV mirrors X whatever the rotation.
  if (options.FlipV) p.X = NX - p.X;
  if (options.FlipH) p.Y = NY - p.Y;
  return p;
}

NodeCoordinates NodeLabelCoordinates(const TImgToFileOpt& o, int px, int py, int W, int H) {
  if (!o.LabelsEnable || !o.InOneCol) return {};
  // Interpolations are evaluated in extended precision (long double), as x87 code did, then stored as float.
  using ext = long double;
  // For px = 50 and W = 200, u is 0.25; W = 0 gives NaN or an infinity and throws.
  const ext u = Checked(static_cast<ext>(px) / static_cast<ext>(W), "u = px / W");
  const ext v = Checked(static_cast<ext>(py) / static_cast<ext>(H), "v = py / H");
  if (o.LabelsStyle == 0) {
    const float x = Checked(static_cast<float>(ext{o.Xmin} + u * (ext{o.Xmax} - ext{o.Xmin})), "x");
    const float y = Checked(static_cast<float>(ext{o.Ymin} + v * (ext{o.Ymax} - ext{o.Ymin})), "y");
    return {2, {x, y, 0}};
  }
  constexpr double kPi = 3.141592653589793;
  // Degrees become radians: 0 to 360 with u = 0.25 gives 90 degrees, about 1.5708. The angle is
  // rounded to float before the cosine and sine, which affects their last digits.
  const float fi = Checked(
      static_cast<float>((ext{o.FImin} + u * (ext{o.FImax} - ext{o.FImin})) * ext{kPi} / ext{180}), "fi");
  const float cx =
      Checked(static_cast<float>(ext{o.R} * ext{std::cos(static_cast<double>(fi))}), "r * cos(fi)");
  const float cy =
      Checked(static_cast<float>(ext{o.R} * ext{std::sin(static_cast<double>(fi))}), "r * sin(fi)");
  const float z = Checked(static_cast<float>(ext{o.Zmin} + v * (ext{o.Zmax} - ext{o.Zmin})), "z");
  return {3, {cx, cy, z}};
}

std::string NodeLabelText(const TImgToFileOpt& o, int px, int py, int W, int H) {
  const NodeCoordinates c = NodeLabelCoordinates(o, px, py, W, H);
  std::string text;
  for (int n = 0; n < c.count; ++n) text += LabelCoordinateText(c.values[n]) + '\t';
  return text;
}

}  // namespace zs
