#include "output/NodeResults.h"

#include <algorithm>
#include <limits>
#include <thread>

namespace zs {

namespace {

NodeResults EmptyResults(const RunParameters& params) {
  NodeResults r;
  r.geometry = MakeRunGeometry(params, TImgToFileOpt{});
  const std::size_t n = static_cast<std::size_t>(r.geometry.nx) * r.geometry.ny;
  r.values.resize(n);
  r.maskedShare.assign(n, 0.0f);
  return r;
}

// rows(first, last) for blocks of the node rows 0..ny-1, one block per thread.
template <typename Rows>
void ForRowBlocks(int ny, int threads, Rows rows) {
  const int parts = std::clamp(threads, 1, ny);
  std::vector<std::thread> workers;
  for (int k = 1; k < parts; ++k) workers.emplace_back(rows, ny * k / parts, ny * (k + 1) / parts);
  rows(0, ny / parts);
  for (std::thread& w : workers) w.join();
}

}  // namespace

NodeResults ComputeNodeResults(const RunParameters& params, const PictureBuffer& picture,
                               const ScaleSnapshot& scale, int threads) {
  NodeResults r = EmptyResults(params);
  const int nx = r.geometry.nx;

  // Rows of nodes in blocks, one sampler per thread.
  auto rows = [&](int first, int last) {
    NodeSampler sampler;
    for (int Y = first; Y < last; ++Y)
      for (int X = 0; X < nx; ++X)
        r.values[static_cast<std::size_t>(Y) * nx + X] =
            static_cast<float>(sampler.NodeThickness(picture, scale, SamplingSquare(r.geometry, X, Y)));
  };
  ForRowBlocks(r.geometry.ny, threads, rows);
  return r;
}

NodeResults ComputeNodeResults(const RunParameters& params, const PictureBuffer& picture,
                               const ScaleSnapshot& scale, const MatchingOptions& matching, int threads) {
  if (!matching.Accurate()) return ComputeNodeResults(params, picture, scale, threads);
  NodeResults r = EmptyResults(params);
  const int nx = r.geometry.nx;

  // Rows of nodes in blocks, one sampler per thread, a row's squares at a time.
  auto rows = [&](int first, int last) {
    MatchingSampler sampler(scale, matching);
    std::vector<NodeRect> squares(static_cast<std::size_t>(nx));
    std::vector<NodeMatch> matches(static_cast<std::size_t>(nx));
    for (int Y = first; Y < last; ++Y) {
      for (int X = 0; X < nx; ++X) squares[static_cast<std::size_t>(X)] = SamplingSquare(r.geometry, X, Y);
      sampler.SampleBatch(picture, squares.data(), nx, matches.data());
      for (int X = 0; X < nx; ++X) {
        const NodeMatch& m = matches[static_cast<std::size_t>(X)];
        const std::size_t k = static_cast<std::size_t>(Y) * nx + X;
        r.values[k] = m.NoData() ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(m.thickness);
        r.maskedShare[k] =
            m.count == 0 ? 0.0f : static_cast<float>(m.count - m.kept) / static_cast<float>(m.count);
      }
    }
  };
  ForRowBlocks(r.geometry.ny, threads, rows);
  return r;
}

}  // namespace zs
