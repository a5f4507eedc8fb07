/*
 * Makes the layer that lies over the picture and hands it to the view. Changes of the model lead
 * to Refresh, at once or through a restarted timer; Refresh copies the inputs and starts a
 * background job, whose completion callback passes the layer to Show. Show keeps the values for
 * NodeAt and gives the image to the view. Two fields tie a finished job to later requests:
 * generation_ tells whether its inputs are still current, pending_ whether another run has to
 * follow.
 */
#include "app/ResultOverlay.h"

#include <QEventLoop>
#include <QImage>
#include <QThread>
#include <algorithm>
#include <cmath>

#include "app/BackgroundTask.h"
#include "app/CalculationWnd.h"
#include "app/PictureView.h"
#include "app/WindowModel.h"
#include "render/ResultPicture.h"

struct ResultOverlay::Layer {
  std::shared_ptr<const zs::NodeResults> results;  // null for the masked pixels
  QImage image;                                    // null: nothing shown
  qreal opacity = 1;
};

ResultOverlay::ResultOverlay(const WindowModel& model, PictureView* view, QObject* parent)
    : QObject(parent), model_(model), view_(view) {
  refreshTimer_.setSingleShot(true);
  refreshTimer_.setInterval(kRefreshDelayMs);
  connect(&refreshTimer_, &QTimer::timeout, this, &ResultOverlay::Refresh);
  for (auto changed : {&WindowModel::FieldChanged, &WindowModel::GridChanged, &WindowModel::ScaleChanged})
    connect(&model_, changed, this, &ResultOverlay::InputsChanged);
  connect(&model_, &WindowModel::PictureChanged, this, &ResultOverlay::Refresh);
  connect(&model_, &WindowModel::MatchingChanged, this, &ResultOverlay::Refresh);
}

ResultOverlay::~ResultOverlay() {
  if (job_) job_->wait();
}

void ResultOverlay::SetMode(Mode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  Refresh();
}

void ResultOverlay::InputsChanged() {
  // start() on a running timer begins the wait anew: changes at 0, 100 and 200 ms lead to one
  // Refresh at 350 ms.
  if (mode_ != Mode::Off) refreshTimer_.start();
}

void ResultOverlay::WaitUntilDone() {
  if (!job_) return;
  QEventLoop loop;
  connect(job_, &QThread::finished, &loop, &QEventLoop::quit);
  loop.exec();
}

// An empty Layer takes the old one away: null results make NodeAt find nothing, and the null image
// removes the overlay.
void ResultOverlay::Show(Layer layer) {
  results_ = std::move(layer.results);
  view_->SetOverlay(layer.image, layer.opacity);
  emit Shown();
}

void ResultOverlay::Refresh() {
  refreshTimer_.stop();
  // Counted up before any return, so that a job still running is outdated even when the mode is
  // now Off.
  ++generation_;
  const WindowModel::Picture picture = model_.SharedPicture();
  if (mode_ == Mode::Off || picture->Empty()) {
    pending_ = false;
    Show({});
    return;
  }
  if (job_) {
    pending_ = true;  // made once the running one is done
    return;
  }
  pending_ = false;
  const zs::RunParameters params = model_.Parameters();
  const std::int64_t nodes = static_cast<std::int64_t>(params.nx) * params.ny;
  if (mode_ == Mode::Values && nodes > kMaxNodes) {
    Show({});
    emit Notice(
        QStringLiteral("The overlay shows at most %1 nodes; the grid has %2").arg(kMaxNodes).arg(nodes));
    return;
  }
  const zs::ScaleSnapshot scale = model_.Scale();
  const zs::MatchingOptions matching = model_.Matching();
  const Mode mode = mode_;
  const auto maskRuleFor = MaskRuleFor;
  const std::uint64_t generation = generation_;
  // Everything is captured by value and `this` is left out, so the job reads neither the model nor
  // this object's fields while they change.
  auto work = [picture, params, scale, matching, mode, maskRuleFor]() -> Layer {
    if (mode == Mode::Masked) {
      return {nullptr, zs::RenderMaskedPixels(*picture, params.field, maskRuleFor(scale, matching)), 1};
    }
    try {
      auto results = std::make_shared<const zs::NodeResults>(
          zs::ComputeNodeResults(params, *picture, scale, matching, QThread::idealThreadCount()));
      QImage image =
          zs::RenderNodeSquares(*results, scale, picture->Width(), picture->Height(), zs::kBetweenSquares);
      return {std::move(results), std::move(image), zs::kSquareOpacity};
    } catch (const zs::CalculationError&) {
      // Parameters that a run refuses show nothing; the run itself says why.
      return {};
    }
  };
  job_ = RunInBackground(this, std::move(work), [this, generation](TaskOutcome<Layer> outcome) {
    // Cleared first, since the Refresh below would otherwise take the job as still running and
    // only set pending_ again.
    job_ = nullptr;
    if (generation == generation_ && outcome.value && outcome.value->results) {
      // The values' own matching: say how many sampled pixels are far from the scale.
      if (const QString note = FarPixelsMessage(outcome.value->results->far); !note.isEmpty())
        emit Notice(note);
    }
    // An outdated layer is dropped and the one on show stays; a current job without a value clears
    // the view.
    if (generation == generation_) Show(outcome.value ? std::move(*outcome.value) : Layer{});
    if (pending_) Refresh();
  });
}

std::optional<ResultOverlay::NodeUnderCursor> ResultOverlay::NodeAt(int x, int y) const {
  if (!results_) return std::nullopt;
  const zs::RunGeometry& g = results_->geometry;
  // Node X's square starts at trunc(Left + cw * (X + 0.5) - s / 2) and is s + 1
  // wide: the candidates, one more on each side for the truncation, are checked
  // against the squares themselves.
  auto candidates = [](int p, int origin, double cell, double s, int n, int& first, int& last) {
    // Next to no cell size: the divisions below would give huge or undefined numbers, so all nodes
    // are candidates.
    if (std::fabs(cell) < 1e-9) {
      first = 0;
      last = n - 1;
      return;
    }
    // With origin 0, cell 10, s 4 and p 27, a is 2 and b 2.4, giving candidates 1 to 4; node 2,
    // whose square covers 23 to 27, is the hit. A negative cell swaps the order of a and b, hence
    // min and max.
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
      const zs::FieldRect r = results_->Square(X, Y);
      if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom)
        return NodeUnderCursor{X, Y, results_->Value(X, Y),
                               results_->maskedShare[static_cast<std::size_t>(Y) * g.nx + X]};
    }
  return std::nullopt;
}
