#pragma once
// The batch of zendrasolt-cli: every picture decoded, calculated and written, up to
// as many at once as there are jobs, reported in the order given.
#include "cli/CliOptions.h"

namespace zs::cli {

// --print-legend: the colours picked from each picture (a "picture:" line before
// each when there are several); 2 when a picture is refused or unreadable.
int PrintLegends(const CliOptions& options);

// Runs the job on every picture and returns the exit status.
int RunBatch(const CliOptions& options, const CliJob& job);

}  // namespace zs::cli
