// The legend's number texts and their fit: labels built from the input (places
// along a bar, texts from a number alphabet, a doubtful reading's guess) fitted
// to a stepped or smooth bar. Whatever the texts, a reading that is kept has a
// finite value for every entry, monotone along the bar, and lies on every label
// it kept (within the fit's tolerance and what the label's printing rounded).
//   input: [bar kind and entries] [bar length] then labels separated by '|', each
//   [place] [text bytes] with an optional '#' and the guess's bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "legend/LegendValues.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Bytes to the characters a recogniser gives for a number label: mostly digits.
std::string Text(std::string_view bytes) {
  static constexpr std::string_view kAlphabet = "0123456789012345678901234567890123456789.,-+eE? ";
  std::string text;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0xFF) {
      text += "\xE2\x88\x92";  // the typeset minus
    } else {
      text += kAlphabet[b % kAlphabet.size()];
    }
  }
  return text;
}

double ModelOf(zs::LegendScale scale, double v) {
  return scale == zs::LegendScale::kLinear ? v : std::log10(v);
}

// The kept labels lie on the fit: the entries' values are on one line in the
// model (the bar's equal bands make band indices and pixels one line), so each
// kept label's number has a place on it; that place is near the label's.
void CheckLabelsOnFit(const std::vector<zs::LegendLabel>& labels, const zs::LegendBarLayout& bar,
                      const zs::LegendValues& fit) {
  const int n = bar.Entries();
  if (fit.intervals || n < 2) return;
  auto placeOf = [&](int k) {
    return bar.smooth ? bar.positions[k] : 0.5 * (bar.edges[k] + bar.edges[k + 1]);
  };
  const double g0 = ModelOf(fit.scale, fit.values.front()), g1 = ModelOf(fit.scale, fit.values.back());
  const double x0 = placeOf(0), x1 = placeOf(n - 1);
  if (g0 == g1) return;
  const double slope = (g1 - g0) / (x1 - x0);  // model per pixel
  std::vector<double> places;
  for (const zs::LegendLabel& l : labels) places.push_back(l.position);
  std::sort(places.begin(), places.end());
  double spacing = 0;
  for (std::size_t i = 1; i < places.size(); ++i) spacing = std::max(spacing, places[i] - places[i - 1]);
  const std::vector<std::optional<double>> numbers = [&] {
    std::vector<std::string> texts;
    for (const zs::LegendLabel& l : labels) texts.push_back(l.text);
    return zs::ParseLabelNumbers(texts);
  }();
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (static_cast<int>(i) == fit.dropped || !numbers[i] || !fit.mended.empty()) continue;
    const double v = *numbers[i];
    if (fit.scale == zs::LegendScale::kLogarithmic && !(v > 0)) std::abort();
    // The label's printed precision: half its last digit, as a number of the model
    // (with an exponent, a tenth of the number is more than that).
    const std::string& t = labels[i].text;
    const std::size_t sep = t.find_first_of(".,"), exp = t.find_first_of("eE");
    const std::size_t end = exp == std::string::npos ? t.size() : exp;
    const double decimals = sep == std::string::npos || sep > end ? 0 : static_cast<double>(end - sep - 1);
    const double unit = exp != std::string::npos ? 0.1 * std::abs(v) : std::pow(10.0, -decimals);
    const double rounding =
        std::abs(ModelOf(fit.scale, v + 0.5 * unit) - ModelOf(fit.scale, v)) / std::abs(slope);
    const double place = x0 + (ModelOf(fit.scale, v) - g0) / slope;
    Check(std::abs(place - labels[i].position) <= spacing / 4 + rounding + 1e-6 * (1 + std::abs(place)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 4096) return 0;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  zs::LegendBarLayout bar;
  bar.smooth = data[0] & 1;
  const int entries = 2 + (data[0] >> 1) % 40;
  const double length = 40 + 4.0 * data[1];
  for (int k = 0; k <= entries; ++k) {
    if (bar.smooth && k < entries) bar.positions.push_back(length * k / (entries - 1));
    if (!bar.smooth) bar.edges.push_back(length * k / entries);
  }
  std::vector<zs::LegendLabel> labels;
  for (std::size_t at = 2; at < size && labels.size() < 40;) {
    std::size_t end = in.find('|', at);
    if (end == std::string_view::npos) end = size;
    const std::string_view item = in.substr(at, end - at);
    at = end + 1;
    if (item.empty()) continue;
    zs::LegendLabel label;
    label.position = -0.2 * length + 1.4 * length * static_cast<unsigned char>(item[0]) / 255.0;
    const std::string_view rest = item.substr(1);
    const std::size_t hash = rest.find('#');
    label.text = Text(rest.substr(0, hash));
    if (hash != std::string_view::npos) label.guess = Text(rest.substr(hash + 1));
    labels.push_back(label);
  }
  const zs::LegendValues fit = zs::FitLegendValues(labels, bar);
  const std::string summary = zs::LegendValuesSummary(fit, bar);
  if (!fit.ok) {
    Check(!fit.message.empty() && fit.values.empty());
    return 0;
  }
  Check(fit.message.empty());
  Check(static_cast<int>(fit.values.size()) == bar.Entries());
  int direction = 0;
  for (std::size_t k = 0; k < fit.values.size(); ++k) {
    Check(std::isfinite(fit.values[k]));
    if (k == 0) continue;
    const int step = fit.values[k] > fit.values[k - 1] ? 1 : fit.values[k] < fit.values[k - 1] ? -1 : 0;
    Check(step != 0 && (direction == 0 || step == direction));
    direction = step;
  }
  CheckLabelsOnFit(labels, bar, fit);
  return 0;
}
