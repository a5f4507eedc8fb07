/*
 * Makes the text of a stretch of output positions, for the default sampler and the matching one,
 * with a quality text beside it on request. One shared loop maps each position to its source node
 * and square, has the sampler work through a chunk of squares, then hands the outcomes back one by
 * one to be checked and appended through the ResultFormat. A stretch may begin or end inside a
 * table row, so texts of adjoining stretches can be joined in order. A value that is not finite
 * ends the stretch with a CalculationError.
 */
#include "output/RunText.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "output/CalculationRun.h"
#include "output/ResultFormat.h"

namespace zs {

NodeCoordinates NodeLabel(const RunGeometry& g, const TImgToFileOpt& options, TPoint node) {
  if (!options.InOneCol || !options.LabelsEnable) return {};
  const TPoint p = LabelPosition(g, node.X, node.Y);
  // An arithmetic failure in the label is rethrown as CalculationError, the type the other checks
  // here throw.
  try {
    return NodeLabelCoordinates(options, p.X, p.Y, g.width, g.height);
  } catch (const ArithmeticError& e) {
    throw CalculationError(e.what());
  }
}

FileContents ContentsOf(const RunGeometry& g, const TImgToFileOpt& options, FileKind kind) {
  FileContents contents;
  contents.kind = kind;
  contents.columns = g.columns;
  // The same condition as in NodeLabel, so that the header names coordinates exactly when the
  // cells carry them.
  if (options.InOneCol && options.LabelsEnable) contents.coordinates = options.LabelsStyle == 0 ? 2 : 3;
  return contents;
}

float CheckedNodeValue(long double thickness) {
  // Narrowed before the test, since the file holds single precision: a thickness of 1e39 is finite
  // as a long double but infinite as a float, and is refused.
  const float value = static_cast<float>(thickness);
  if (!std::isfinite(value)) {
    throw CalculationError(std::isnan(value)
                               ? "Invalid floating point operation: a node's thickness is not a number"
                               : "Floating point overflow: a node's thickness is infinite");
  }
  return value;
}

void CheckScale(const ScaleSnapshot& scale) {
  // The sizes come first because the loop below indexes values by the scale's size.
  if (scale.Size() < kMinScaleSize || scale.Size() > kMaxScaleSize ||
      scale.values.size() != scale.colours.size())
    throw CalculationError("The colour scale has " + std::to_string(scale.Size()) + " entries, not " +
                           std::to_string(kMinScaleSize) + ".." + std::to_string(kMaxScaleSize) +
                           " each with a value");
  for (int n = 0; n < scale.Size(); ++n) {
    if (!std::isfinite(scale.values[n]))
      throw CalculationError("Floating point overflow: the thickness of scale entry " +
                             std::to_string(n + 1) + " is beyond single precision");
  }
}

void AppendValueText(const TImgToFileOpt& options, int i, const NodeCoordinates& label, float value,
                     std::string& out) {
  // The value is taken as it is; a caller that needs the finite check runs CheckedNodeValue first.
  const CellFigure figure = CellFigure::Number(value);
  ResultFormatOf(options).AppendCell(i, label, {&figure, 1}, out);
}

namespace {

// Output positions first..last-1 in chunks: their source nodes and squares go to
// sample(squares, n, outcomes) all at once, then each outcome to
// write(outcome, column, node), and format.AppendRowEnd follows a table row's last
// cell through rowEnd(). What the default and the matched text share.
template <class Outcome, class Sample, class Write, class RowEnd>
void ForOutputPositions(const RunGeometry& g, const TImgToFileOpt& options, std::int64_t first,
                        std::int64_t last, Sample sample, Write write, RowEnd rowEnd) {
  constexpr int kChunk = 256;
  TPoint nodes[kChunk];
  FieldRect squares[kChunk];
  Outcome outcomes[kChunk];
  // With 100 columns, first = 250 starts at column 50 of row 2. The column has to be the true one,
  // as the table formats put a separator before each cell but that of column 0, even at the start
  // of a block.
  int i = static_cast<int>(first % g.columns);
  int j = static_cast<int>(first / g.columns);
  // k moves on in the writing loop, one per cell; 600 positions go in chunks of 256, 256 and 88,
  // and an empty range writes nothing.
  for (std::int64_t k = first; k < last;) {
    const int n = static_cast<int>(std::min<std::int64_t>(kChunk, last - k));
    // ci and cj run ahead over the chunk while i and j stay at its first cell, where the writing
    // loop below takes up the same walk.
    for (int m = 0, ci = i, cj = j; m < n; ++m) {
      nodes[m] = MapNodeIndex(options, TPoint{ci, cj}, g.nx, g.ny);
      squares[m] = SamplingSquare(g, nodes[m].X, nodes[m].Y);
      if (++ci == g.columns) {
        ci = 0;
        ++cj;
      }
    }
    sample(squares, n, outcomes);
    for (int m = 0; m < n; ++m, ++k) {
      write(outcomes[m], i, nodes[m]);
      // The row's end goes out right after its last cell, from the block that holds that cell, so
      // a row split between two blocks gets one end. In one column the count runs on too, but the
      // text and CSV formats add nothing there.
      if (++i == g.columns) {
        rowEnd();
        i = 0;
        ++j;
      }
    }
  }
}

}  // namespace

namespace {

// A node's value, its count of far pixels and its spread, for the quality text.
struct NodeFar {
  // Kept in long double until CheckedNodeValue narrows it, when the node's turn to be written
  // comes.
  long double thickness = 0;
  FarPixelCount far;
  float spread = 0;
};

// FormatOutputBlock with the quality text: a separate loop, so that the result
// alone keeps its own.
void FormatOutputBlockWithFar(const RunGeometry& g, const PictureBuffer& picture, const ScaleSnapshot& scale,
                              const TImgToFileOpt& options, std::int64_t first, std::int64_t last,
                              NodeSampler& sampler, std::string& out, std::string& quality) {
  const ResultFormat& format = ResultFormatOf(options);
  const bool labels = options.InOneCol && options.LabelsEnable;
  // Switched on ahead of the loop, so that it holds from the first batch.
  sampler.CountFarPixels(true);
  NodeCoordinates label;
  ForOutputPositions<NodeFar>(
      g, options, first, last,
      [&](const FieldRect* squares, int n, NodeFar* nodes) {
        long double thickness[256];
        FarPixelCount far[256];
        float spread[256];
        // The sampler fills three parallel arrays of 256, joined into nodes afterwards. A chunk is
        // 256 at most, so this runs once; the steps keep the arrays within bounds should kChunk
        // grow.
        for (int start = 0; start < n; start += 256) {
          const int count = std::min(256, n - start);
          sampler.NodeThicknessBatch(picture, scale, squares + start, count, thickness, far, spread);
          for (int m = 0; m < count; ++m) nodes[start + m] = {thickness[m], far[m], spread[m]};
        }
      },
      [&](const NodeFar& node, int i, TPoint position) {
        if (labels) label = NodeLabel(g, options, position);
        // Checked before either text gets this node's cell, so a refused value is written to
        // neither.
        const CellFigure value = CellFigure::Number(CheckedNodeValue(node.thickness));
        format.AppendCell(i, label, {&value, 1}, out);
        const CellFigure figures[] = {CellFigure::Number(static_cast<float>(node.far.Percent())),
                                      CellFigure::Number(node.spread)};
        // The same column and label as in the result, so that the two files match cell for cell.
        format.AppendCell(i, label, figures, quality);
      },
      [&] {
        format.AppendRowEnd(out);
        format.AppendRowEnd(quality);
      });
}

}  // namespace

void FormatOutputBlock(const RunGeometry& g, const PictureBuffer& picture, const ScaleSnapshot& scale,
                       const TImgToFileOpt& options, std::int64_t first, std::int64_t last,
                       NodeSampler& sampler, std::string& out, std::string* quality) {
  if (quality) {
    FormatOutputBlockWithFar(g, picture, scale, options, first, last, sampler, out, *quality);
    return;
  }
  const ResultFormat& format = ResultFormatOf(options);
  const bool labels = options.InOneCol && options.LabelsEnable;
  ForOutputPositions<long double>(
      g, options, first, last,
      [&](const FieldRect* squares, int n, long double* thickness) {
        sampler.NodeThicknessBatch(picture, scale, squares, n, thickness);
      },
      [&](long double thickness, int i, TPoint node) {
        const CellFigure value = CellFigure::Number(CheckedNodeValue(thickness));
        // The label is worked out per cell and only when shown; otherwise empty coordinates leave
        // the value alone in its cell.
        format.AppendCell(i, labels ? NodeLabel(g, options, node) : NodeCoordinates{}, {&value, 1}, out);
      },
      [&] { format.AppendRowEnd(out); });
}

void FormatMatchedBlock(const RunGeometry& g, const PictureBuffer& picture, const TImgToFileOpt& options,
                        const MatchingOptions& matching, std::int64_t first, std::int64_t last,
                        MatchingSampler& sampler, std::string& out, std::string* quality) {
  const ResultFormat& format = ResultFormatOf(options);
  const bool labels = options.InOneCol && options.LabelsEnable;
  // Holds a view of the caller's text, not a copy; matching has to outlive the loop below.
  const CellFigure noData = CellFigure::Text(matching.noDataText);
  sampler.ComputeSpread(quality != nullptr);  // only the quality text shows it
  NodeCoordinates label;
  ForOutputPositions<NodeMatch>(
      g, options, first, last,
      [&](const FieldRect* squares, int n, NodeMatch* matches) {
        sampler.SampleBatch(picture, squares, n, matches);
      },
      [&](const NodeMatch& m, int i, TPoint node) {
        if (labels) label = NodeLabel(g, options, node);
        // NoData is asked first, so the thickness of a node without data is never checked and
        // cannot end the run.
        const CellFigure value = m.NoData() ? noData : CellFigure::Number(CheckedNodeValue(m.thickness));
        format.AppendCell(i, label, {&value, 1}, out);
        if (!quality) return;
        // The masked share stays a number for a node without data; only its spread gives way to
        // the no-data text, so the count of figures per cell is the same throughout.
        const CellFigure figures[] = {CellFigure::Number(m.MaskedPercent()),
                                      m.NoData() ? noData : CellFigure::Number(m.spread)};
        format.AppendCell(i, label, figures, *quality);
      },
      [&] {
        format.AppendRowEnd(out);
        if (quality) format.AppendRowEnd(*quality);
      });
}

}  // namespace zs
