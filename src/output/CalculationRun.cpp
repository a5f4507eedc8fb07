/*
 * Turns a picture, a scale and output options into the result text. RunCalculation works node by
 * node on the calling thread and asks its sources again at each node. The parallel overloads take
 * fixed inputs, cut the output positions into blocks and write their texts in order through
 * RunBlocks, with the program's own matching or the accurate one. Each worker keeps one sampler
 * between its blocks, and the file end is written only when the run was not stopped.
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
#include "output/RunText.h"
#include "sampling/LineMask.h"

namespace zs {

RunOutcome RunCalculation(const RunParameters& params, RunSources& sources, ResultSink& out,
                          RunObserver& observer, FarPixelCount* far) {
  // The grid is fixed from the options at the start, so the loop bounds and the observer's total
  // stay the same even if the sources' options change later.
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
      const FieldRect square = SamplingSquare(g, node.X, node.Y);
      const PictureBuffer& picture = sources.Picture();
      const ScaleSnapshot scale = sources.Scale();
      // Checked at each node because the snapshot is taken anew; an infinite scale value that
      // appears midway throws after the earlier values have been written.
      CheckScale(scale);
      const float value = CheckedNodeValue(sampler.NodeThickness(picture, scale, square));
      text.clear();
      AppendValueText(options, i, NodeLabel(g, options, node), value, text);
      out.Write(text);
      const std::int64_t k = static_cast<std::int64_t>(j) * g.columns + i;
      // A stop returns at once, so the row end and file end are not written and `far` keeps its
      // old contents.
      if (observer.ValueWritten(k, g.nodeCount)) return RunOutcome::Stopped;
    }
    text.clear();
    ResultFormatOf(sources.Options()).AppendRowEnd(text);
    if (!text.empty()) out.Write(text);
  }
  text.clear();
  ResultFormatOf(sources.Options()).AppendFileEnd(text);
  if (!text.empty()) out.Write(text);
  if (far) *far = sampler.FarPixels();
  return RunOutcome::Completed;
}

std::string FarPixelsNote(const FarPixelCount& far, std::string_view remedy) {
  const double percent = far.Percent();
  // The unrounded share decides: 1.96 % gives no note although it would print as 2.0, and 49.96 %
  // prints as 50.0 but still gets the note with the remedy.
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

// Takes the smaller of two sizes, one from the work per node and one from an even split over the
// threads. With nodeSize 31, 10000 nodes and 4 threads, the first is 4194304 / 1024 = 4096 and the
// second 10000 / 32 rounded up, 313, so a block has 313 positions and the run 32 blocks.
std::int64_t RunBlockSize(const RunGeometry& g, int threads) {
  // Enough work to pay for the hand-over, few enough values that several blocks go
  // to every thread and a stop is seen soon.
  threads = std::max(threads, 1);
  const std::int64_t side = static_cast<std::int64_t>(g.nodeSize) + 1;
  const std::int64_t size = std::clamp<std::int64_t>((std::int64_t{1} << 22) / (side * side), 64, 8192);
  const std::int64_t balanced = (g.nodeCount + threads * 8 - 1) / (threads * 8);
  // With no nodes the balanced size is 0; the minimum of 1 keeps the division by the block size in
  // RunBlocks defined.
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
  const std::int64_t blocks = (g.nodeCount + blockSize - 1) / blockSize;
  start(out, FileKind::Result);
  if (quality) start(*quality, qualityKind);
  // The first function may run on several workers at once; the second gets the blocks one by one
  // in rising order on the calling thread, so the sinks and the observer need no lock.
  const bool stopped = RunOrderedBlocks(
      blocks, threads,
      [&](int worker, std::int64_t b, BlockOutput& block) {
        const std::int64_t first = b * blockSize;
        formatBlock(worker, first, std::min(g.nodeCount, first + blockSize), block);
      },
      [&](std::int64_t b, BlockOutput& block) {
        out.Write(block.text);
        if (quality) quality->Write(block.quality);
        // Reports the last position of the block: with 10000 nodes in blocks of 313, block 0
        // reports 312 and block 31, cut short, reports 9999.
        return observer.ValueWritten(std::min(g.nodeCount, (b + 1) * blockSize) - 1, g.nodeCount);
      });
  // A stop asked for at the very last block counts too: the outcome is Stopped and neither file
  // gets its end text.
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
  const RunGeometry g = MakeRunGeometry(params, options);
  CheckScale(scale);
  // RunOrderedBlocks may lower this thread count but does not raise it, so each worker number
  // stays below the size of `samplers`.
  threads = std::clamp(threads, 1, 256);
  // One sampler per worker, made on its thread.
  std::vector<std::optional<NodeSampler>> samplers(static_cast<std::size_t>(threads));
  const RunOutcome outcome =
      RunBlocks(g, options, threads, out, quality, FileKind::FarQuality, observer,
                [&](int worker, std::int64_t first, std::int64_t last, BlockOutput& block) {
                  auto& sampler = samplers[static_cast<std::size_t>(worker)];
                  if (!sampler) {
                    sampler.emplace();
                    sampler->CountFarPixels(far != nullptr || quality != nullptr);
                  }
                  FormatOutputBlock(g, picture, scale, options, first, last, *sampler, block.text,
                                    quality ? &block.quality : nullptr);
                });
  // The workers have finished by now, so their counts can be added up. After a stop the sum may
  // include blocks computed ahead but not written; slots of workers that got no block are empty.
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
  if (!matching.Accurate())
    return RunDefaultParallel(params, picture, scale, options, threads, out, quality, observer, far);
  const RunGeometry g = MakeRunGeometry(params, options);
  CheckScale(scale);
  threads = std::clamp(threads, 1, 256);
  // One matcher for the run, whose colour cache the workers' samplers share.
  const ColourMatcher matcher(scale, matching);
  // Lines over the map are painted, on a copy, in a colour the matcher leaves out;
  // the copy costs one picture's memory, and only runs that ask for it pay.
  std::optional<PictureBuffer> painted;
  // Both options must be on and MaskedColour must give a colour; otherwise no copy is made and the
  // picture is sampled directly.
  if (matching.leaveOutLines && matching.toleranceOn)
    if (const std::optional<TColor> paint = MaskedColour(matcher)) {
      painted.emplace(picture);
      const FieldRect& f = params.field;
      // The painted area reaches params.s beyond the field on each side, so lines just outside it
      // are painted too: 100 to 500 with s = 5 becomes 95 to 505.
      PaintLines(*painted, {f.left - params.s, f.top - params.s, f.right + params.s, f.bottom + params.s},
                 *paint);
    }
  const PictureBuffer& sampled = painted ? *painted : picture;
  std::vector<std::optional<MatchingSampler>> samplers(static_cast<std::size_t>(threads));
  return RunBlocks(g, options, threads, out, quality, FileKind::MatchedQuality, observer,
                   [&](int worker, std::int64_t first, std::int64_t last, BlockOutput& block) {
                     auto& sampler = samplers[static_cast<std::size_t>(worker)];
                     if (!sampler) sampler.emplace(matcher, scale);
                     FormatMatchedBlock(g, sampled, options, matching, first, last, *sampler, block.text,
                                        quality ? &block.quality : nullptr);
                   });
}

}  // namespace zs
