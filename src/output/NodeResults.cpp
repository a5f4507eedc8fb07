/*
 * Computes every node's value of a grid into arrays in source order, with the program's own
 * matching or the accurate one. EmptyResults sizes the arrays, ForRowBlocks spreads blocks of
 * whole rows over the threads, and each worker fills its rows directly through a sampler it keeps
 * between blocks. No lock guards the arrays, because no two blocks share a row.
 */
#include "output/NodeResults.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "output/ParallelBlocks.h"

namespace zs {

namespace {

NodeResults EmptyResults(const RunParameters& params) {
  NodeResults r;
  // Default options mean no turn or flip, so the columns and rows are those of the source.
  r.geometry = MakeRunGeometry(params, TImgToFileOpt{});
  const std::size_t n = static_cast<std::size_t>(r.geometry.nx) * r.geometry.ny;
  r.values.resize(n);
  r.maskedShare.assign(n, 0.0f);
  return r;
}

// rows(worker, first, last) for blocks of the node rows 0..ny-1 on `threads`
// threads, through the run's engine and its block-size rule.
template <typename Rows>
void ForRowBlocks(const RunGeometry& g, int threads, Rows rows) {
  threads = std::clamp(threads, 1, 256);
  // A block holds whole rows, at least one however wide: 313 positions at nx = 100 give 3 rows, so
  // 100 rows make 34 blocks, the last with a single row.
  const std::int64_t perBlock = std::max<std::int64_t>(1, RunBlockSize(g, threads) / std::max(g.nx, 1));
  const std::int64_t blocks = (g.ny + perBlock - 1) / perBlock;
  // Only the split and the threads are used here: the block texts stay empty and the delivery
  // never asks to stop.
  RunOrderedBlocks(
      blocks, threads,
      [&](int worker, std::int64_t b, BlockOutput&) {
        rows(worker, static_cast<int>(b * perBlock),
             static_cast<int>(std::min<std::int64_t>(g.ny, (b + 1) * perBlock)));
      },
      [](std::int64_t, BlockOutput&) { return false; });
}

}  // namespace

NodeResults ComputeNodeResults(const RunParameters& params, const PictureBuffer& picture,
                               const ScaleSnapshot& scale, int threads) {
  NodeResults r = EmptyResults(params);
  const int nx = r.geometry.nx;

  // Rows of nodes in blocks, one sampler per thread, made on it.
  std::vector<std::optional<NodeSampler>> samplers(static_cast<std::size_t>(std::clamp(threads, 1, 256)));
  auto rows = [&](int worker, int first, int last) {
    auto& sampler = samplers[static_cast<std::size_t>(worker)];
    if (!sampler) {
      sampler.emplace();
      sampler->CountFarPixels(true);
    }
    for (int Y = first; Y < last; ++Y)
      for (int X = 0; X < nx; ++X)
        r.values[static_cast<std::size_t>(Y) * nx + X] =
            static_cast<float>(sampler->NodeThickness(picture, scale, SamplingSquare(r.geometry, X, Y)));
  };
  ForRowBlocks(r.geometry, threads, rows);
  // Read after ForRowBlocks has returned, when no worker is counting any more.
  for (const auto& sampler : samplers)
    if (sampler) r.far += sampler->FarPixels();
  return r;
}

NodeResults ComputeNodeResults(const RunParameters& params, const PictureBuffer& picture,
                               const ScaleSnapshot& scale, const MatchingOptions& matching, int threads) {
  if (!matching.Accurate()) return ComputeNodeResults(params, picture, scale, threads);
  NodeResults r = EmptyResults(params);
  const int nx = r.geometry.nx;

  // Rows of nodes in blocks, one sampler per thread sharing the matcher's cache, a
  // row's squares at a time.
  const ColourMatcher matcher(scale, matching);
  std::vector<std::optional<MatchingSampler>> samplers(static_cast<std::size_t>(std::clamp(threads, 1, 256)));
  auto rows = [&](int worker, int first, int last) {
    auto& sampler = samplers[static_cast<std::size_t>(worker)];
    if (!sampler) {
      sampler.emplace(matcher, scale);
      // NodeResults has no field for the spread, so it is switched off here.
      sampler->ComputeSpread(false);
    }
    std::vector<FieldRect> squares(static_cast<std::size_t>(nx));
    std::vector<NodeMatch> matches(static_cast<std::size_t>(nx));
    for (int Y = first; Y < last; ++Y) {
      for (int X = 0; X < nx; ++X) squares[static_cast<std::size_t>(X)] = SamplingSquare(r.geometry, X, Y);
      sampler->SampleBatch(picture, squares.data(), nx, matches.data());
      for (int X = 0; X < nx; ++X) {
        const NodeMatch& m = matches[static_cast<std::size_t>(X)];
        const std::size_t k = static_cast<std::size_t>(Y) * nx + X;
        r.values[k] = m.NoData() ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(m.thickness);
        // With 40 pixels of which 30 are kept the share is 0.25; a node without pixels gets 0
        // instead of the NaN of 0 / 0.
        r.maskedShare[k] =
            m.count == 0 ? 0.0f : static_cast<float>(m.count - m.kept) / static_cast<float>(m.count);
      }
    }
  };
  ForRowBlocks(r.geometry, threads, rows);
  return r;
}

}  // namespace zs
