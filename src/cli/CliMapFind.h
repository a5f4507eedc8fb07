#pragma once
// Each picture's set-up on the command line: the options turned into the set-up
// pipeline's request (src/setup/SetUpPipeline.h), its report worded for the
// command line, and the printing runs --print-field and --print-legend.
// --field auto and --pick-legend auto let a batch of maps laid out differently
// run in one call.
#include <string>
#include <vector>

#include "base/PictureBuffer.h"
#include "cli/CliOptions.h"
#include "output/ImgToFileOpt.h"
#include "setup/SetUpPipeline.h"

namespace zs::cli {

// A picture's set-up for the run: the field given (the job's, or --field) or
// found (--field auto), the legend picked along --pick-legend's line or the bar
// found, the values of the job's scale, --fill-values or the legend's numbers.
SetUpReport FindSetUp(const PictureBuffer& picture, const CliOptions& options, const CliJob& job);

// The axes read (--axes auto) as the result's labels in the one-column layout
// (TakeAxesInto): a plate's Xmin and Xmax at the field's left and right edges,
// Ymin and Ymax at its top and bottom; a cylinder's angle and z. Returns the progress line's "axes: ..."
// text; without axes read, leaves the options and returns nothing.
std::string TakeAxes(const SetUp& setUp, TImgToFileOpt& output);

// The names of a CSV result's coordinates from the axes' titles read: a plate's
// x and y titles, a cylinder's z from the y axis's (its x and y are the angle's
// cosine and sine); empty ones keep the format's names. Empty without a title,
// or for another format.
std::vector<std::string> AxesColumnNames(const SetUp& setUp, const TImgToFileOpt& output);

// The refusal of a set-up for the command line: the option whose step refused and
// what it tried, e.g. "--pick-legend auto: no colour bar along 672,502,672,58",
// with the option that would settle it where there is one.
std::string RefusalText(const SetUpReport& report, const CliOptions& options);

// --print-field: each picture's field (L,T,R,B) on a line and, with --pick-legend,
// the bar's line (X1,Y1,X2,Y2, from its first colour to its last) on the next.
// With several pictures each block is headed by "PICTURE:". Returns the exit
// status: 2 when a picture is unreadable or its set-up refused.
int PrintFields(const CliOptions& options);

// --print-axes: each picture's axes as --axes auto reads them, XMIN,XMAX,YMIN,YMAX
// (a cylinder's FIMIN,FIMAX,ZMIN,ZMAX, the same four edges: left, right, top,
// bottom) on a line, headed by "PICTURE:" with several pictures, and what was
// read on the message stream; 2 when a picture is unreadable or refused.
int PrintAxes(const CliOptions& options);

// --print-legend: the colours picked from each picture (a "picture:" line before
// each when there are several); 2 when a picture is refused or unreadable.
int PrintLegends(const CliOptions& options);

}  // namespace zs::cli
