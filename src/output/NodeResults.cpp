#include "output/NodeResults.h"

#include <algorithm>
#include <thread>

namespace zs {

NodeResults ComputeNodeResults(const RunParameters& params, const PictureBuffer& picture,
                               const ScaleSnapshot& scale, int threads) {
  NodeResults r;
  r.geometry = MakeRunGeometry(params, TImgToFileOpt{});
  const int nx = r.geometry.nx;
  const int ny = r.geometry.ny;
  const std::size_t n = static_cast<std::size_t>(nx) * ny;
  r.values.resize(n);
  r.maskedShare.assign(n, 0.0f);

  // Rows of nodes in blocks, one sampler per thread.
  auto rows = [&](int first, int last) {
    NodeSampler sampler;
    for (int Y = first; Y < last; ++Y)
      for (int X = 0; X < nx; ++X)
        r.values[static_cast<std::size_t>(Y) * nx + X] =
            static_cast<float>(sampler.NodeThickness(picture, scale, SamplingSquare(r.geometry, X, Y)));
  };
  const int parts = std::clamp(threads, 1, ny);
  std::vector<std::thread> workers;
  for (int k = 1; k < parts; ++k) workers.emplace_back(rows, ny * k / parts, ny * (k + 1) / parts);
  rows(0, ny / parts);
  for (std::thread& w : workers) w.join();
  return r;
}

}  // namespace zs
