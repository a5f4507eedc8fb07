#pragma once
// The result shown over the picture ("View" menu): every node's square in the
// colour of its value, or the pixels that the matching leaves out. The values are a
// calculation of the window model's picture, field, grid, scale and matching,
// without a file: after a run they are the run's own, made again whenever the
// model says one of those inputs changed while the layer is shown. The layer is
// made on a thread of its own, which keeps its own share of the picture, and shown
// when ready; until then the previous one stays.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "output/NodeResults.h"
#include "sampling/PixelMask.h"

class PictureView;
class WindowModel;

class ResultOverlay : public QObject {
  Q_OBJECT

 public:
  enum class Mode { Off, Values, Masked };
  // Pause after a change of the inputs before the layer is made again, so that a
  // field edge dragged across the picture is not calculated at every step.
  static constexpr int kRefreshDelayMs = 150;
  // Grids with more nodes are not drawn: their values alone would take hundreds of
  // megabytes and their squares seconds to draw, on every change.
  static constexpr std::int64_t kMaxNodes = 4'000'000;

  // Follows `model`'s changes from now on.
  ResultOverlay(const WindowModel& model, PictureView* view, QObject* parent = nullptr);
  // Waits for a layer being made.
  ~ResultOverlay() override;

  void SetMode(Mode mode);
  Mode CurrentMode() const { return mode_; }

  // The field, grid or scale changed: a shown layer is made again shortly.
  void InputsChanged();
  // Starts making the shown layer now (after a run, a new picture or matching, and
  // for a pending change); one asked for while another is made follows it.
  void Refresh();

  // A layer is being made on its thread.
  bool Working() const { return !job_.isNull(); }
  // A layer is being made or due shortly.
  bool Busy() const { return Working() || pending_ || refreshTimer_.isActive(); }
  // Returns once no layer is being made, the events going on meanwhile.
  void WaitUntilDone();

  // The rule of the masked pixels for a scale and matching: the matching's own
  // mask when its tolerance is on, else colours farther than CIEDE2000 5 from every
  // scale colour.
  std::function<zs::PixelMaskRule(const zs::ScaleSnapshot&, const zs::MatchingOptions&)> MaskRuleFor =
      zs::MatchingMaskRule;

  // The values shown, null when none are.
  const zs::NodeResults* Results() const { return results_.get(); }

  struct NodeUnderCursor {
    int X = 0;
    int Y = 0;
    float value = 0;
    float maskedShare = 0;
  };
  // The node whose square is drawn on top at picture pixel (x, y), if any.
  std::optional<NodeUnderCursor> NodeAt(int x, int y) const;

 signals:
  // Why the layer is not shown, for the status bar.
  void Notice(const QString& text);
  // A layer was made and shown (or taken away).
  void Shown();

 private:
  struct Layer;
  void Show(Layer layer);

  const WindowModel& model_;
  PictureView* view_;
  Mode mode_ = Mode::Off;
  QTimer refreshTimer_;
  std::shared_ptr<const zs::NodeResults> results_;
  QPointer<QThread> job_;
  bool pending_ = false;          // asked for again while a layer was made
  std::uint64_t generation_ = 0;  // of the inputs; a layer of older ones is dropped
};
