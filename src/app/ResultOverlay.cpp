#include "app/ResultOverlay.h"

#include <QThread>
#include <algorithm>
#include <cmath>

#include "app/PictureView.h"
#include "render/ResultPicture.h"

ResultOverlay::ResultOverlay(CalculationHost& host, PictureView* view, QObject* parent)
    : QObject(parent), host_(host), view_(view) {
  refreshTimer_.setSingleShot(true);
  refreshTimer_.setInterval(kRefreshDelayMs);
  connect(&refreshTimer_, &QTimer::timeout, this, &ResultOverlay::Refresh);
}

void ResultOverlay::SetMode(Mode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  Refresh();
}

void ResultOverlay::InputsChanged() {
  if (mode_ != Mode::Off) refreshTimer_.start();
}

void ResultOverlay::Refresh() {
  refreshTimer_.stop();
  results_.reset();
  const zs::PictureBuffer& picture = host_.CurrentPicture();
  if (mode_ == Mode::Off || picture.Empty()) {
    view_->SetOverlay(QImage(), 1);
    return;
  }
  const zs::RunParameters params = host_.CurrentParameters();
  const zs::ScaleSnapshot scale = host_.CurrentScale();
  const zs::MatchingOptions matching = host_.CurrentMatching();
  if (mode_ == Mode::Masked) {
    const zs::NodeRect field{params.Left, params.Top, params.Right, params.Bottom};
    view_->SetOverlay(zs::RenderMaskedPixels(picture, field, MaskRuleFor(scale, matching)), 1);
    return;
  }
  if (static_cast<std::int64_t>(params.nx) * params.ny > kMaxNodes) {
    view_->SetOverlay(QImage(), 1);
    return;
  }
  try {
    results_ = std::make_unique<zs::NodeResults>(
        zs::ComputeNodeResults(params, picture, scale, matching, QThread::idealThreadCount()));
  } catch (const zs::CalculationError&) {
    // Parameters that a run refuses show nothing; the run itself says why.
    view_->SetOverlay(QImage(), 1);
    return;
  }
  view_->SetOverlay(
      zs::RenderNodeSquares(*results_, scale, picture.Width(), picture.Height(), zs::kBetweenSquares),
      zs::kSquareOpacity);
}

std::optional<ResultOverlay::NodeUnderCursor> ResultOverlay::NodeAt(int x, int y) const {
  if (!results_) return std::nullopt;
  const zs::RunGeometry& g = results_->geometry;
  // Node X's square starts at trunc(Left + cw * (X + 0.5) - s / 2) and is s + 1
  // wide: the candidates, one more on each side for the truncation, are checked
  // against the squares themselves.
  auto candidates = [](int p, int origin, double cell, double s, int n, int& first, int& last) {
    if (std::fabs(cell) < 1e-9) {
      first = 0;
      last = n - 1;
      return;
    }
    const double a = (p - s - origin + s * 0.5) / cell - 0.5;
    const double b = (p - origin + s * 0.5) / cell - 0.5;
    first = std::max(0, static_cast<int>(std::floor(std::min(a, b))) - 1);
    last = std::min(n - 1, static_cast<int>(std::ceil(std::max(a, b))) + 1);
  };
  int x0, x1, y0, y1;
  candidates(x, g.left, g.cellWidth, g.nodeSize, g.nx, x0, x1);
  candidates(y, g.top, g.cellHeight, g.nodeSize, g.ny, y0, y1);
  // The square drawn last lies on top.
  for (int Y = y1; Y >= y0; --Y)
    for (int X = x1; X >= x0; --X) {
      const zs::NodeRect r = results_->Square(X, Y);
      if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom)
        return NodeUnderCursor{X, Y, results_->Value(X, Y),
                               results_->maskedShare[static_cast<std::size_t>(Y) * g.nx + X]};
    }
  return std::nullopt;
}
