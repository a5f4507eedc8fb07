#pragma once
// The result shown over the picture ("View" menu): every node's square in the
// colour of its value, or the pixels that the matching leaves out. The values are a
// calculation of the window's current picture, field, grid, scale and matching,
// without a file: after a run they are the run's own, made again whenever one of
// those inputs changes while the layer is shown.
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/CalculationWnd.h"
#include "colour/PixelMask.h"
#include "output/NodeResults.h"

class PictureView;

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

  ResultOverlay(CalculationHost& host, PictureView* view, QObject* parent = nullptr);

  void SetMode(Mode mode);
  Mode CurrentMode() const { return mode_; }

  // The picture, field, grid or scale changed: a shown layer is made again shortly.
  void InputsChanged();
  // Makes the shown layer now (after a run, and for a pending change).
  void Refresh();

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

 private:
  CalculationHost& host_;
  PictureView* view_;
  Mode mode_ = Mode::Off;
  QTimer refreshTimer_;
  std::unique_ptr<zs::NodeResults> results_;
};
