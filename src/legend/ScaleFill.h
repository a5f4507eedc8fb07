#pragma once
// The linear fill of the scale's thickness texts between a minimum and a maximum.
#include <string>
#include <vector>

#include "legend/LegendPick.h"
#include "sampling/NodeSampling.h"

namespace zs {

// The texts of `count` entries (2 or more) linear from a to b: entry i gets
// i * step + a in extended precision, step = (b - a) / (count - 1) held in single
// precision, written with 3 significant digits.
std::vector<std::string> LinearFillTexts(float a, float b, int count = kDefaultScaleSize);

// The first and last entries' values of a scale of `count` entries whose bar reads
// `ends.first` at its first end and `ends.last` at its other: a stepped bar's
// first and last bands' centres (each band a count-th of the bar), or a smooth
// bar's ends themselves. What a user reads off the bar is its ends; the fill
// wants the entries.
FillValues EntriesOfBarEnds(const FillValues& ends, int count, bool smooth);

// The other way: the values at the bar's two ends that a scale of `count` entries
// whose first and last entries hold `entries` implies (each band half a step
// beyond its centre; a smooth bar's ends are its entries; an end within a
// millionth of the span of 0 is 0).
FillValues BarEndsOfEntries(const FillValues& entries, int count, bool smooth);

// The texts of `count` entries (2 or more) linear from `entries.first` to
// `entries.last` at full precision: each the shortest text that reads back as the
// single-precision value a pick's fill gives that entry (ScaleOfPick).
std::vector<std::string> FullPrecisionFillTexts(const FillValues& entries, int count);

// The text of a range value as the range dialog shows it (3 significant digits).
std::string RangeValueText(float value);

}  // namespace zs
