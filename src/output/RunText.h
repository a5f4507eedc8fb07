#pragma once
// What the run's text is made of, shared by its loops (src/output only): a node's
// label coordinates and what a file's header names.
#include "output/ResultFormat.h"
#include "output/RunGeometry.h"

namespace zs {

// The label coordinates of source node `node` when the options write labels, else
// none. Throws CalculationError where their arithmetic faults.
NodeCoordinates NodeLabel(const RunGeometry& g, const TImgToFileOpt& options, TPoint node);

// What the header of a result or quality file names.
FileContents ContentsOf(const RunGeometry& g, const TImgToFileOpt& options, FileKind kind);

}  // namespace zs
