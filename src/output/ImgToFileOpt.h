#pragma once
// Output options: node order (quarter turns and flips), layout, coordinate labels.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace zs {

// The result file's format (ResultFormatOf, src/output/ResultFormat.h).
// Text: tab-separated, CR LF, four decimals (the program's own file); Csv:
// comma-separated with a header row, LF, values with six significant digits.
enum class ResultFormatKind : std::uint8_t { Text, Csv };

struct TImgToFileOpt {
  std::int8_t Rotation = 0;  // 0 none, 1 +90 (CCW), 2 180, 3 -90 (CW); others act as 0
  bool FlipH = false;        // rows reversed
  bool FlipV = false;        // columns reversed
  bool InOneCol = false;
  bool LabelsEnable = false;    // only with InOneCol
  std::int8_t LabelsStyle = 0;  // 0 plate, any other value cylinder
  float Xmin = 0;
  float Xmax = 1;
  float Ymin = 0;
  float Ymax = 1;
  float R = 1;
  float FImin = 0;
  float FImax = 360;
  float Zmin = 0;
  float Zmax = 1;
  // A logarithmic axis: the coordinate runs geometrically between its two ends (both
  // must be above 0), as on an axis read from a map with a logarithmic scale.
  bool XLog = false;
  bool YLog = false;
  bool ZLog = false;
  ResultFormatKind Format = ResultFormatKind::Text;
  std::int8_t Decimals = -1;  // values with this many decimals; -1 the format's own

  bool operator==(const TImgToFileOpt&) const = default;
};

// One-line summary of the labels that will be written; empty without labels.
// UTF-8 (the degree sign is U+00B0).
std::string OptionsSummaryText(const TImgToFileOpt& options);

struct TPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TPoint&) const = default;
};

// The source node (X, Y) written at output position (i, j) = (position.X, position.Y).
TPoint MapNodeIndex(const TImgToFileOpt& options, TPoint position, int nx, int ny);

// Raised when a computation gives NaN or an infinity.
class ArithmeticError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The labels' coordinates at u, v of the way across the field from its left and top
// edges (0 at those edges, 1 one pixel past the right and bottom ones): x, y on a
// plate, x, y, z on a cylinder, as the floats that the labels write. Throws
// ArithmeticError when a coordinate is NaN or infinite.
struct NodeCoordinates {
  int count = 0;
  std::array<float, 3> values{};
};
NodeCoordinates MapCoordinates(const TImgToFileOpt& options, long double u, long double v);

// The coordinate label of a node whose centre lies px, py pixels from the field's
// left and top edge, in a field of W x H pixels: empty, or texts each ending with a
// tab. Throws ArithmeticError when a coordinate is NaN or infinite (a field of zero
// width or height).
std::string NodeLabelText(const TImgToFileOpt& options, int px, int py, int W, int H);

// The same label's coordinates (MapCoordinates at the node's centre), as the floats
// that NodeLabelText writes; none (count 0) unless labels and one column.
NodeCoordinates NodeLabelCoordinates(const TImgToFileOpt& options, int px, int py, int W, int H);

// The names of the labels' coordinates, as a header row gives them.
inline constexpr std::array<const char*, 3> kLabelCoordinateNames = {"x", "y", "z"};

// A coordinate as the text form's labels write it: two significant digits.
std::string LabelCoordinateText(float value);

}  // namespace zs
