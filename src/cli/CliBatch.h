#pragma once
// The batch of zendrasolt-cli: its files planned and checked as one set, then every
// picture run (CliPictureRun.h) up to as many at once as there are jobs, and
// reported in the order given (CliReport.h).
#include "cli/CliOptions.h"

namespace zs::cli {

// --print-legend: the colours picked from each picture (a "picture:" line before
// each when there are several); 2 when a picture is refused or unreadable. In
// CliPictureRun.cpp, beside the set-up it shares with a picture's run.
int PrintLegends(const CliOptions& options);

// Runs the job on every picture and returns the exit status.
int RunBatch(const CliOptions& options, const CliJob& job);

}  // namespace zs::cli
