/*
 * Turns a picture, a colour scale and a grid into result text, with an optional quality text of
 * per-node figures. The parameters are checked and reduced to a RunGeometry; each output position
 * is then mapped to a source node, sampled over a square, narrowed to float and appended as a cell
 * by the ResultFormat. One path takes a node at a time and asks its sources again at each; the
 * other cuts the positions into blocks for worker threads and writes them in order. The block
 * formatters share one chunked loop, and each worker keeps a sampler of its own. The scale must
 * pass CheckScale before it is sampled, and a stopped run gets no file end.
 */
#include "output/CalculationRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "base/NumberText.h"
#include "output/ParallelBlocks.h"
#include "output/ResultFormat.h"

namespace zs {

namespace {

// Both ends of the range are allowed. The message names the parameter, its value and the range.
void CheckRange(int value, IntRange range, const char* what) {
  if (value < range.min || value > range.max)
    throw CalculationError(std::string(what) + " " + std::to_string(value) + " is out of range " +
                           std::to_string(range.min) + ".." + std::to_string(range.max));
}

// trunc() of a sum that fits an int by construction of the parameter ranges.
int TruncToInt(double v) { return static_cast<int>(v); }

// Gives an empty label unless the output is in one column and labels are enabled, so callers can
// pass the result on without testing the options themselves.
NodeCoordinates NodeLabel(const RunGeometry& g, const TImgToFileOpt& options, TPoint node) {
  if (!options.InOneCol || !options.LabelsEnable) return {};
  const TPoint p = LabelPosition(g, node.X, node.Y);
  try {
    return NodeLabelCoordinates(options, p.X, p.Y, g.width, g.height);
  } catch (const ArithmeticError& e) {
    // Rethrown with the same text, so that a label that cannot be computed fails the run as a
    // CalculationError like any other bad value.
    throw CalculationError(e.what());
  }
}

// What the header of a result or quality file names.
FileContents ContentsOf(const RunGeometry& g, const TImgToFileOpt& options, FileKind kind) {
  // The coordinate count is set only when labels are really written, under the same two conditions
  // as NodeLabel, so that the header agrees with the cells. Label style 0 has two coordinates, any
  // other style three.
  FileContents contents;
  contents.kind = kind;
  contents.columns = g.columns;
  if (options.InOneCol && options.LabelsEnable) contents.coordinates = options.LabelsStyle == 0 ? 2 : 3;
  return contents;
}

}  // namespace

// Each edge is checked by itself, not against the opposite one, so a field with Right below Left
// passes and gives a width of zero or less.
RunGeometry MakeRunGeometry(const RunParameters& p, const TImgToFileOpt& options) {
  CheckRange(p.nx, kGridRange, "Grid width");
  CheckRange(p.ny, kGridRange, "Grid height");
  CheckRange(p.s, kNodeSizeRange, "Node size");
  CheckRange(p.Left, kLeftTopRange, "Field left edge");
  CheckRange(p.Top, kLeftTopRange, "Field top edge");
  CheckRange(p.Right, kRightBottomRange, "Field right edge");
  CheckRange(p.Bottom, kRightBottomRange, "Field bottom edge");

  RunGeometry g;
  g.nx = p.nx;
  g.ny = p.ny;
  g.left = p.Left;
  g.top = p.Top;
  g.width = p.Right - p.Left + 1;
  g.height = p.Bottom - p.Top + 1;
  // Divided in double, then stored as float. Squares and labels start from this rounded value, so
  // computing it in another precision could move a truncated pixel position. A field from 0 to 100
  // with 100 nodes is 101 pixels wide and has cells of about 1.01.
  g.cellWidth = static_cast<float>(static_cast<double>(g.width) / g.nx);
  g.cellHeight = static_cast<float>(static_cast<double>(g.height) / g.ny);
  g.nodeSize = static_cast<float>(p.s);
  // Only the output layout turns; the cell sizes above stay those of the source grid. A 30 x 20
  // grid with Rotation 1 is written as 20 columns and 30 rows, still 600 nodes.
  const bool turned = options.Rotation == 1 || options.Rotation == 3;
  g.columns = turned ? g.ny : g.nx;
  g.rows = turned ? g.nx : g.ny;
  g.nodeCount = static_cast<std::int64_t>(g.columns) * g.rows;
  return g;
}

// Centres the square on the middle of the node's cell, then cuts its left and top to whole pixels.
// With left 0, cells of 1.01 and node size 5, node 0 gives 0.505 - 2.5 = -1.995, cut towards zero
// to -1, and a right edge of 4. Squares may thus reach outside the field and the picture.
NodeRect SamplingSquare(const RunGeometry& g, int X, int Y) {
  const double cw = g.cellWidth;
  const double ch = g.cellHeight;
  const double s = g.nodeSize;
  NodeRect r;
  r.left = TruncToInt(g.left + cw * 0.5 + X * cw - s * 0.5);
  r.top = TruncToInt(g.top + ch * 0.5 + Y * ch - s * 0.5);
  // Right and bottom are inclusive, so adding the node size gives one pixel more than it: size 5
  // covers -1..4, six columns.
  const int side = static_cast<int>(g.nodeSize);
  r.right = r.left + side;
  r.bottom = r.top + side;
  return r;
}

// Looks at no more than nx + ny squares instead of all nx * ny, and each loop ends at its first
// hit.
bool AnyNodeInPicture(const RunGeometry& g, int width, int height) {
  // A square's columns follow from X alone and its rows from Y alone.
  bool column = false;
  for (int X = 0; X < g.nx && !column; ++X) {
    const NodeRect r = SamplingSquare(g, X, 0);
    // The right edge is inclusive, so a square ending at column 0 still touches the picture, while
    // one starting at `width` does not.
    column = r.right >= 0 && r.left < width;
  }
  bool row = false;
  for (int Y = 0; Y < g.ny && !row; ++Y) {
    const NodeRect r = SamplingSquare(g, 0, Y);
    row = r.bottom >= 0 && r.top < height;
  }
  return column && row;
}

// Uses the same cell middle as SamplingSquare, but without the field's own offset and the half
// node size. With cells of 1.01, node 10 lies at 10.1 + 0.505 = 10.605 and is labelled 10.
TPoint LabelPosition(const RunGeometry& g, int X, int Y) {
  const double cw = g.cellWidth;
  const double ch = g.cellHeight;
  return TPoint{TruncToInt(X * cw + cw * 0.5), TruncToInt(Y * ch + ch * 0.5)};
}

// The test comes after the narrowing, so a finite long double too large for single precision, such
// as 1e39, is refused as an overflow as well.
float CheckedNodeValue(long double thickness) {
  const float value = static_cast<float>(thickness);
  if (!std::isfinite(value)) {
    throw CalculationError(std::isnan(value)
                               ? "Invalid floating point operation: a node's thickness is not a number"
                               : "Floating point overflow: a node's thickness is infinite");
  }
  return value;
}

// Besides the entry count, this makes sure that colours and values pair up, so that an index valid
// for one is valid for the other. The first value that is not finite ends the check, and the
// message counts entries from 1.
void CheckScale(const ScaleSnapshot& scale) {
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
  // The format is looked up at each call because the node-by-node run may bring different options
  // for every value.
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
  // Bounds the stack arrays below and the batch handed to sample(), which never gets more than 256
  // squares at once.
  constexpr int kChunk = 256;
  TPoint nodes[kChunk];
  NodeRect squares[kChunk];
  Outcome outcomes[kChunk];
  // A block may begin in the middle of a row: with 100 columns, position 256 is column 56 of row
  // 2.
  int i = static_cast<int>(first % g.columns);
  int j = static_cast<int>(first / g.columns);
  for (std::int64_t k = first; k < last;) {
    const int n = static_cast<int>(std::min<std::int64_t>(kChunk, last - k));
    // ci and cj run ahead over the whole chunk to prepare the squares, while i and j stay at its
    // start for the writing loop below.
    for (int m = 0, ci = i, cj = j; m < n; ++m) {
      nodes[m] = MapNodeIndex(options, TPoint{ci, cj}, g.nx, g.ny);
      squares[m] = SamplingSquare(g, nodes[m].X, nodes[m].Y);
      if (++ci == g.columns) {
        ci = 0;
        ++cj;
      }
    }
    // Must fill all n outcomes, since the loop below reads each of them.
    sample(squares, n, outcomes);
    for (int m = 0; m < n; ++m, ++k) {
      write(outcomes[m], i, nodes[m]);
      // A row end is written only after the row's last column. A block that stops mid-row leaves
      // it to the block that holds that column, so blocks joined in order give the same text as
      // one long pass.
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
  // Kept in long double until the cell is written, where CheckedNodeValue narrows and checks it.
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
  // Turned on before the first batch, because the far share of each node is written from these
  // counts. It is not turned off again at the end of the block.
  sampler.CountFarPixels(true);
  // Filled anew for each node when labels are on and otherwise left empty; the result and quality
  // cells of a node take the same label.
  NodeCoordinates label;
  ForOutputPositions<NodeFar>(
      g, options, first, last,
      [&](const NodeRect* squares, int n, NodeFar* nodes) {
        long double thickness[256];
        FarPixelCount far[256];
        float spread[256];
        // The three buffers hold 256 entries, so the squares go to the sampler in pieces of at
        // most that many. With the chunks of ForOutputPositions this is a single pass; the loop
        // keeps the buffers from overrunning if those chunks grow.
        for (int start = 0; start < n; start += 256) {
          const int count = std::min(256, n - start);
          sampler.NodeThicknessBatch(picture, scale, squares + start, count, thickness, far, spread);
          for (int m = 0; m < count; ++m) nodes[start + m] = {thickness[m], far[m], spread[m]};
        }
      },
      [&](const NodeFar& node, int i, TPoint position) {
        if (labels) label = NodeLabel(g, options, position);
        // Checked before anything is appended for the node, so a bad value throws without leaving
        // half of the node's cells behind.
        const CellFigure value = CellFigure::Number(CheckedNodeValue(node.thickness));
        format.AppendCell(i, label, {&value, 1}, out);
        const CellFigure figures[] = {CellFigure::Number(static_cast<float>(node.far.Percent())),
                                      CellFigure::Number(node.spread)};
        format.AppendCell(i, label, figures, quality);
      },
      [&] {
        // Both texts end their rows at the same positions, which keeps the quality text in the
        // result's layout.
        format.AppendRowEnd(out);
        format.AppendRowEnd(quality);
      });
}

}  // namespace

void FormatOutputBlock(const RunGeometry& g, const PictureBuffer& picture, const ScaleSnapshot& scale,
                       const TImgToFileOpt& options, std::int64_t first, std::int64_t last,
                       NodeSampler& sampler, std::string& out, std::string* quality) {
  // Without quality text the sampler's far counting stays as the caller set it.
  if (quality) {
    FormatOutputBlockWithFar(g, picture, scale, options, first, last, sampler, out, *quality);
    return;
  }
  const ResultFormat& format = ResultFormatOf(options);
  const bool labels = options.InOneCol && options.LabelsEnable;
  ForOutputPositions<long double>(
      g, options, first, last,
      [&](const NodeRect* squares, int n, long double* thickness) {
        sampler.NodeThicknessBatch(picture, scale, squares, n, thickness);
      },
      [&](long double thickness, int i, TPoint node) {
        const CellFigure value = CellFigure::Number(CheckedNodeValue(thickness));
        format.AppendCell(i, labels ? NodeLabel(g, options, node) : NodeCoordinates{}, {&value, 1}, out);
      },
      [&] { format.AppendRowEnd(out); });
}

void FormatMatchedBlock(const RunGeometry& g, const PictureBuffer& picture, const TImgToFileOpt& options,
                        const MatchingOptions& matching, std::int64_t first, std::int64_t last,
                        MatchingSampler& sampler, std::string& out, std::string* quality) {
  const ResultFormat& format = ResultFormatOf(options);
  const bool labels = options.InOneCol && options.LabelsEnable;
  const CellFigure noData = CellFigure::Text(matching.noDataText);
  sampler.ComputeSpread(quality != nullptr);  // only the quality text shows it
  NodeCoordinates label;
  ForOutputPositions<NodeMatch>(
      g, options, first, last,
      [&](const NodeRect* squares, int n, NodeMatch* matches) {
        sampler.SampleBatch(picture, squares, n, matches);
      },
      [&](const NodeMatch& m, int i, TPoint node) {
        if (labels) label = NodeLabel(g, options, node);
        // The no-data test comes first, so the thickness of a node without data is never checked
        // and cannot fail the run.
        const CellFigure value = m.NoData() ? noData : CellFigure::Number(CheckedNodeValue(m.thickness));
        format.AppendCell(i, label, {&value, 1}, out);
        if (!quality) return;
        // The masked share is a number even for a node without data; only its spread gives way to
        // the no-data text.
        const CellFigure figures[] = {CellFigure::Number(m.MaskedPercent()),
                                      m.NoData() ? noData : CellFigure::Number(m.spread)};
        format.AppendCell(i, label, figures, *quality);
      },
      [&] {
        format.AppendRowEnd(out);
        if (quality) format.AppendRowEnd(*quality);
      });
}

RunOutcome RunCalculation(const RunParameters& params, RunSources& sources, ResultSink& out,
                          RunObserver& observer, FarPixelCount* far) {
  // The grid and its output size are fixed here from the options at the start, whereas the options
  // used for mapping, labels and format are fetched again at each node.
  const RunGeometry g = MakeRunGeometry(params, sources.Options());
  NodeSampler sampler;
  sampler.CountFarPixels(far != nullptr);
  std::string text;
  ResultFormatOf(sources.Options()).AppendFileStart(ContentsOf(g, sources.Options(), FileKind::Result), text);
  if (!text.empty()) out.Write(text);
  for (int j = 0; j < g.rows; ++j) {
    for (int i = 0; i < g.columns; ++i) {
      // The window may change its options, picture and scale between two nodes.
      const TImgToFileOpt options = sources.Options();
      const TPoint node = MapNodeIndex(options, TPoint{i, j}, g.nx, g.ny);
      const NodeRect square = SamplingSquare(g, node.X, node.Y);
      const PictureBuffer& picture = sources.Picture();
      const ScaleSnapshot scale = sources.Scale();
      // Repeated at each node because the snapshot just taken may be of a scale that was changed
      // since the last one.
      CheckScale(scale);
      const float value = CheckedNodeValue(sampler.NodeThickness(picture, scale, square));
      text.clear();
      AppendValueText(options, i, NodeLabel(g, options, node), value, text);
      out.Write(text);
      // Position in output order, as the parallel run counts it: column 56 of row 2 in 100 columns
      // is 256.
      const std::int64_t k = static_cast<std::int64_t>(j) * g.columns + i;
      // The value is already written when the observer is asked. A stop leaves the row and the
      // file without their ends, and `far` untouched.
      if (observer.ValueWritten(k, g.nodeCount)) return RunOutcome::Stopped;
    }
    text.clear();
    ResultFormatOf(sources.Options()).AppendRowEnd(text);
    // A format may have nothing to put at a row's end, and then the sink is not called.
    if (!text.empty()) out.Write(text);
  }
  text.clear();
  ResultFormatOf(sources.Options()).AppendFileEnd(text);
  if (!text.empty()) out.Write(text);
  if (far) *far = sampler.FarPixels();
  return RunOutcome::Completed;
}

// The share is compared before rounding: exactly 2 % gives a note, and from 50 % the doubt is
// returned alone, without the share or the remedy.
std::string FarPixelsNote(const FarPixelCount& far, std::string_view remedy) {
  const double percent = far.Percent();
  // A run that sampled no pixel at all has no share to speak of and gets no note.
  if (far.sampled == 0 || percent < 2.0) return std::string();
  if (percent >= 50.0)
    return "most of the field is far from the scale: are the legend's colours and the field right?";
  char share[32];
  std::snprintf(share, sizeof share, "%.1f", percent);
  return std::string(share) +
         " % of the sampled pixels are far from every scale colour (isolines, labels, JPEG noise, or colours "
         "missing from the scale); their nearest colours are in the values. " +
         std::string(remedy);
}

std::int64_t RunBlockSize(const RunGeometry& g, int threads) {
  // Enough work to pay for the hand-over, few enough values that several blocks go
  // to every thread and a stop is seen soon.
  threads = std::max(threads, 1);
  // The square's edges are inclusive, so node size 5 means 6 x 6 = 36 pixels for each node.
  const std::int64_t side = static_cast<std::int64_t>(g.nodeSize) + 1;
  // Aims at about 4 million sampled pixels a block, within 64 to 8192 nodes. Node size 100 gives
  // 4194304 / 10201 = 411 nodes; node size 5 would give 116508 and is held to 8192.
  const std::int64_t size = std::clamp<std::int64_t>((std::int64_t{1} << 22) / (side * side), 64, 8192);
  // Rounded up to share the nodes out as eight blocks a thread: 10000 nodes on 8 threads give
  // 10063 / 64 = 157, which wins over the 8192 above.
  const std::int64_t balanced = (g.nodeCount + threads * 8 - 1) / (threads * 8);
  // Never below 1, since the callers divide by the result.
  return std::max<std::int64_t>(1, std::min(size, balanced));
}

namespace {

// The run's text (and the quality text when `quality` is given) in blocks of output
// positions on `threads` threads, written in order, the observer told after each
// block. format(worker, first, last, out) makes the text of positions first..last-1.
template <class FormatBlock>
RunOutcome RunBlocks(const RunGeometry& g, const TImgToFileOpt& options, int threads, ResultSink& out,
                     ResultSink* quality, FileKind qualityKind, RunObserver& observer,
                     FormatBlock formatBlock) {
  const ResultFormat& format = ResultFormatOf(options);
  // Start and end are made the same way for both sinks; a format that has no such text causes no
  // write.
  auto start = [&](ResultSink& sink, FileKind kind) {
    std::string text;
    format.AppendFileStart(ContentsOf(g, options, kind), text);
    if (!text.empty()) sink.Write(text);
  };
  auto end = [&](ResultSink& sink) {
    std::string text;
    format.AppendFileEnd(text);
    if (!text.empty()) sink.Write(text);
  };
  const std::int64_t blockSize = RunBlockSize(g, threads);
  // Rounded up, so the last block may be short: 10000 nodes in blocks of 157 make 64 blocks, the
  // last with 109 nodes.
  const std::int64_t blocks = (g.nodeCount + blockSize - 1) / blockSize;
  // Written before any block is handed out, so that the headers stand ahead of the first values.
  start(out, FileKind::Result);
  if (quality) start(*quality, qualityKind);
  const bool stopped = RunOrderedBlocks(
      blocks, threads,
      [&](int worker, std::int64_t b, BlockOutput& block) {
        const std::int64_t first = b * blockSize;
        formatBlock(worker, first, std::min(g.nodeCount, first + blockSize), block);
      },
      [&](std::int64_t b, BlockOutput& block) {
        // The result goes first, then its quality text, and only then is the observer asked, so a
        // stop leaves both files ending at the same position.
        out.Write(block.text);
        if (quality) quality->Write(block.quality);
        // Reports the block's last position, not its number: 156 after the first block of 157, and
        // 9999 after the last of 10000 nodes.
        return observer.ValueWritten(std::min(g.nodeCount, (b + 1) * blockSize) - 1, g.nodeCount);
      });
  // The blocks written so far stay in the sinks, and no file end follows them.
  if (stopped) return RunOutcome::Stopped;
  end(out);
  if (quality) end(*quality);
  return RunOutcome::Completed;
}

}  // namespace

namespace {

// The program's own matching on `threads` threads; the far-percent quality text to
// `quality` when it is not null.
RunOutcome RunDefaultParallel(const RunParameters& params, const PictureBuffer& picture,
                              const ScaleSnapshot& scale, const TImgToFileOpt& options, int threads,
                              ResultSink& out, ResultSink* quality, RunObserver& observer,
                              FarPixelCount* far) {
  // Parameters and scale are checked before RunBlocks writes a header, so bad input throws with
  // nothing written.
  const RunGeometry g = MakeRunGeometry(params, options);
  CheckScale(scale);
  threads = std::clamp(threads, 1, 256);
  // One sampler per worker, made on its thread.
  std::vector<std::optional<NodeSampler>> samplers(static_cast<std::size_t>(threads));
  const RunOutcome outcome =
      RunBlocks(g, options, threads, out, quality, FileKind::FarQuality, observer,
                [&](int worker, std::int64_t first, std::int64_t last, BlockOutput& block) {
                  // The worker number picks the slot without a lock, which needs each number to
                  // belong to one thread at a time and to stay below `threads`.
                  auto& sampler = samplers[static_cast<std::size_t>(worker)];
                  if (!sampler) {
                    sampler.emplace();
                    // The quality text needs the counts as well, even when the caller asks for no
                    // total.
                    sampler->CountFarPixels(far != nullptr || quality != nullptr);
                  }
                  FormatOutputBlock(g, picture, scale, options, first, last, *sampler, block.text,
                                    quality ? &block.quality : nullptr);
                });
  // Added up once RunBlocks has returned, on a stopped run too. Slots of workers that got no block
  // are empty and skipped. When the run throws, `far` keeps its old value.
  if (far) {
    *far = FarPixelCount{};
    for (const auto& sampler : samplers)
      if (sampler) *far += sampler->FarPixels();
  }
  return outcome;
}

}  // namespace

RunOutcome RunCalculationParallel(const RunParameters& params, const PictureBuffer& picture,
                                  const ScaleSnapshot& scale, const TImgToFileOpt& options, int threads,
                                  ResultSink& out, RunObserver& observer, FarPixelCount* far) {
  return RunDefaultParallel(params, picture, scale, options, threads, out, nullptr, observer, far);
}

RunOutcome RunCalculationParallel(const RunParameters& params, const PictureBuffer& picture,
                                  const ScaleSnapshot& scale, const TImgToFileOpt& options,
                                  const MatchingOptions& matching, int threads, ResultSink& out,
                                  ResultSink* quality, RunObserver& observer, FarPixelCount* far) {
  // `matching` is not used beyond this test on the default path.
  if (!matching.Accurate())
    return RunDefaultParallel(params, picture, scale, options, threads, out, quality, observer, far);
  const RunGeometry g = MakeRunGeometry(params, options);
  // Done before the matcher is built, so that it is only made from a scale that passed the check.
  CheckScale(scale);
  threads = std::clamp(threads, 1, 256);
  // One matcher for the run, whose colour cache the workers' samplers share.
  const ColourMatcher matcher(scale, matching);
  // Declared after the matcher and so destroyed before it, which matters because the samplers are
  // made from it.
  std::vector<std::optional<MatchingSampler>> samplers(static_cast<std::size_t>(threads));
  return RunBlocks(g, options, threads, out, quality, FileKind::MatchedQuality, observer,
                   [&](int worker, std::int64_t first, std::int64_t last, BlockOutput& block) {
                     auto& sampler = samplers[static_cast<std::size_t>(worker)];
                     // Made on the worker's first block and kept for its later ones; workers that
                     // get no block make none.
                     if (!sampler) sampler.emplace(matcher, scale);
                     FormatMatchedBlock(g, picture, options, matching, first, last, *sampler, block.text,
                                        quality ? &block.quality : nullptr);
                   });
}

}  // namespace zs
