#pragma once
// The manifest of maps with number labels beside their bar
// (tests/data/legend-values/make_value_fixtures.py), for the tests and the bench.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "legend/LegendValues.h"
#include "ocr/LegendOcr.h"

namespace zs_test {

struct ValueMap {
  std::string file, renderer, kind, scale, orientation, expect;
  zs::PicturePoint from, to;   // along the bar's middle, low end first
  int decimals = 0;            // the labels' finest printed precision
  std::vector<double> values;  // stepped: the band edges; smooth: the values at the two ends
};

inline std::vector<ValueMap> ReadValueMaps(const std::string& manifest) {
  std::ifstream in(manifest);
  std::vector<ValueMap> maps;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    ValueMap m;
    s >> m.file >> m.renderer >> m.kind >> m.scale >> m.orientation >> m.from.x >> m.from.y >> m.to.x >>
        m.to.y >> m.expect >> m.decimals;
    for (double v; s >> v;) m.values.push_back(v);
    maps.push_back(m);
  }
  return maps;
}

// The bar's entries as the pick gives them: equal bands between the bar's ends,
// or `smoothEntries` entries from end to end of a smooth bar.
inline zs::LegendBarLayout ValueMapLayout(const ValueMap& m, int smoothEntries = 16) {
  const double length = std::hypot(m.to.x - m.from.x, m.to.y - m.from.y);
  zs::LegendBarLayout bar;
  bar.smooth = m.kind == "smooth";
  const int n = bar.smooth ? smoothEntries : static_cast<int>(m.values.size()) - 1;
  for (int k = 0; k <= n; ++k) {
    if (bar.smooth && k < n) bar.positions.push_back(length * k / (n - 1));
    if (!bar.smooth) bar.edges.push_back(length * k / n);
  }
  return bar;
}

// The true value at fraction f of the bar's length from its low end.
inline double ValueMapTruthAt(const ValueMap& m, double f) {
  const bool log = m.scale == "log";
  auto g = [&](double v) { return log ? std::log10(v) : v; };
  auto ug = [&](double v) { return log ? std::pow(10.0, v) : v; };
  if (m.kind == "smooth") return ug(g(m.values[0]) + (g(m.values[1]) - g(m.values[0])) * f);
  const int n = static_cast<int>(m.values.size()) - 1;
  const int k = std::clamp(static_cast<int>(f * n), 0, n - 1);
  return ug(0.5 * (g(m.values[k]) + g(m.values[k + 1])));  // the band's value, for a place inside it
}

// The true value of entry k of n.
inline double ValueMapTruth(const ValueMap& m, int k, int n) {
  const bool log = m.scale == "log";
  auto g = [&](double v) { return log ? std::log10(v) : v; };
  auto ug = [&](double v) { return log ? std::pow(10.0, v) : v; };
  if (m.kind == "smooth") return ug(g(m.values[0]) + (g(m.values[1]) - g(m.values[0])) * k / (n - 1));
  return ug(0.5 * (g(m.values[k]) + g(m.values[k + 1])));
}

// How far a read value may be from the truth: half the labels' last printed digit
// (2 % on a logarithmic bar); on a smooth bar a pixel's worth more, since its
// values carry the labels' and the bar ends' places.
inline double ValueMapTolerance(const ValueMap& m, const zs::LegendBarLayout& bar, double truth) {
  const bool log = m.scale == "log";
  double tolerance = log ? 0.02 * std::abs(truth) : 0.5 * std::pow(10.0, -m.decimals);
  if (m.kind == "smooth") {
    const double length = bar.positions.back();
    tolerance += log ? std::abs(truth) * (std::pow(m.values[1] / m.values[0], 1.0 / length) - 1)
                     : std::abs(m.values[1] - m.values[0]) / length;
  }
  return tolerance;
}

}  // namespace zs_test
