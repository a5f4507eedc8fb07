#include "legend/AxisValues.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

namespace zs {

namespace {

// FitLegendValues words its refusals for a bar; the same refusal for an axis.
std::string ForAxis(std::string text) {
  const auto replace = [&](std::string_view from, std::string_view to) {
    for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
  };
  replace("of the legend's numbers", "of the axis's numbers");
  replace("along the bar", "along the axis");
  replace("the bar's band edges", "the axis's edges");
  replace("entry 1 lies beyond the labels", "the field's first edge lies beyond the labels");
  replace("entry 2 lies beyond the labels", "the field's last edge lies beyond the labels");
  return text;
}

// How near an edge an end label's number lies on the fit (pixels) to give the
// edge that number: 4 pixels, but no more than an eighth of the labels' spacing.
constexpr double kEdgeLabel = 4;

// The fit's value at an edge, or the number of a label that the fit puts within
// reach of it: an axis's end tick most often stands on the field's edge (on the
// frame line around it), and its printed value is then the edge's, while the
// labels' ink centres, which the fit goes by, lie a pixel or several off their
// ticks (a proportional font, text placed to whole pixels). A label that the fit
// left out (misread) lies farther off and is not taken.
double AtEdge(const std::vector<LegendLabel>& labels, double edge, double fitted, double perPixel) {
  std::vector<std::string> texts;
  double first = labels.front().position, last = first;
  for (const LegendLabel& l : labels) {
    texts.push_back(l.text);
    first = std::min(first, l.position), last = std::max(last, l.position);
  }
  const double reach = std::min(kEdgeLabel, (last - first) / std::max<double>(1, labels.size() - 1) / 8);
  const std::vector<std::optional<double>> numbers = ParseLabelNumbers(texts);
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (numbers[i] && std::abs(labels[i].position - edge) <= 2 * reach &&
        std::abs(*numbers[i] - fitted) <= reach * perPixel)
      return *numbers[i];
  return fitted;
}

}  // namespace

AxisValues FitAxisValues(const std::vector<LegendLabel>& labels, double length) {
  AxisValues axis;
  axis.labels = static_cast<int>(labels.size());
  if (labels.empty()) {
    axis.message = "no numbers beside the field's edge";
    return axis;
  }
  // The axis as a smooth bar of two entries: the field's two outer edges.
  LegendBarLayout edges;
  edges.smooth = true;
  edges.positions = {0.0, length};
  const LegendValues fit = FitLegendValues(labels, edges);
  if (!fit.ok) {
    axis.message = ForAxis(fit.message);
    return axis;
  }
  if (fit.scale == LegendScale::kLogarithmic) {
    axis.message = "a logarithmic axis is not a plate's coordinate (" + std::to_string(fit.labels) +
                   " labels read, " + LegendNumberText(fit.low, fit.decimals, fit.exponent) + " to " +
                   LegendNumberText(fit.high, fit.decimals, fit.exponent) + ")";
    return axis;
  }
  if (!std::isfinite(static_cast<float>(fit.low)) || !std::isfinite(static_cast<float>(fit.high))) {
    axis.message = "an axis's value lies beyond the range of the program's numbers";
    return axis;
  }
  axis.ok = true;
  const double perPixel = std::abs(fit.high - fit.low) / length;
  axis.start = AtEdge(labels, 0.0, fit.low, perPixel);
  axis.end = AtEdge(labels, length, fit.high, perPixel);
  axis.decimals = fit.decimals;
  axis.exponent = fit.exponent;
  return axis;
}

std::string AxesSummary(const AxesValues& a) {
  if (!a.ok) return {};
  const auto text = [](const AxisValues& v, double value) {
    return LegendNumberText(value, v.decimals, v.exponent);
  };
  return "x " + text(a.x, a.x.start) + " to " + text(a.x, a.x.end) + ", y " + text(a.y, a.y.end) + " to " +
         text(a.y, a.y.start) + ", " + std::to_string(a.x.labels) + " and " + std::to_string(a.y.labels) +
         " labels read";
}

}  // namespace zs
