#pragma once
// The linear fill of the scale's thickness texts between a minimum and a maximum.
#include <array>
#include <string>

#include "colour/NodeSampling.h"

namespace zs {

// Entry i gets i * step + a in extended precision, step = (b - a) / 15 held in
// single precision, written with 3 significant digits.
std::array<std::string, kScaleSize> LinearFillTexts(float a, float b);

// The text of a range value as the range dialog shows it (3 significant digits).
std::string RangeValueText(float value);

}  // namespace zs
