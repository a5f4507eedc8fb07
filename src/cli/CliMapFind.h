#pragma once
// Each picture's field and legend line found in the picture itself, for
// --field auto and --pick-legend auto, so that a batch of maps laid out
// differently runs in one call.
#include <array>
#include <optional>
#include <string>

#include "base/PictureBuffer.h"
#include "cli/CliOptions.h"
#include "geometry/MapFinder.h"

namespace zs::cli {

struct PictureSetUp {
  std::optional<FieldRect> field;  // found (--field auto)
  std::optional<FoundBar> bar;     // found (--pick-legend auto)
  std::string error;               // why the picture is refused; empty when found
};

// Finds what the options leave to the picture; nothing when neither is auto. The
// bar is looked for beside the found field, or beside `given` when the field is
// not found (--field L,T,R,B or the configuration's).
PictureSetUp FindSetUp(const PictureBuffer& picture, const CliOptions& options, const FieldRect& given);

// For the printing runs, which read no configuration: the field is found unless
// --field gives it (and then printed as given).
PictureSetUp FindWithoutConfiguration(const PictureBuffer& picture, const CliOptions& options);

// What was found, for the progress line: "field 60,50,509,349; bar 540,50,557,349"
// (inclusive edges, the bar's as its rectangle); empty when nothing was looked for.
std::string SetUpSummary(const PictureSetUp& setUp);

// The picture's field and legend line, as the run takes them: found, or given.
std::optional<std::array<int, 4>> LegendLine(const PictureSetUp& setUp, const CliOptions& options);
RunParameters PictureParameters(const PictureSetUp& setUp, RunParameters params);

// --print-field: each picture's field (L,T,R,B) on a line and, with --pick-legend,
// the bar's line (X1,Y1,X2,Y2, from its first colour to its last) on the next.
// With several pictures each block is headed by "PICTURE:". Returns the exit
// status: 2 when a picture is unreadable or its map not found.
int PrintFields(const CliOptions& options);

}  // namespace zs::cli
