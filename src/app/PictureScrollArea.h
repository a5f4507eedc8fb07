#pragma once
// The scrolled box around the picture view: zooms it (in and out by steps, to fit
// the box, back to actual size, Ctrl+wheel at the cursor) and scrolls by itself
// while something is dragged near or past its edges, so that a drag can go on past
// the part of the picture shown.
#include <QElapsedTimer>
#include <QScrollArea>
#include <QTimer>
#include <functional>

class PictureView;

class PictureScrollArea : public QScrollArea {
  Q_OBJECT

 public:
  static constexpr double kMinZoom = 1.0 / 32;
  static constexpr double kMaxZoom = 16;
  // Within this many pixels of the box's edge, a drag scrolls the box.
  static constexpr int kEdgeMargin = 24;
  static constexpr int kScrollIntervalMs = 30;

  explicit PictureScrollArea(QWidget* parent = nullptr);

  PictureView* View() const { return view_; }

  void ZoomIn();
  void ZoomOut();
  // The whole picture in the box, enlarged or shrunk.
  void FitToView();
  void ActualSize();
  // The zoom clamped to its range, with the picture point at `anchor` (a point of
  // the viewport) kept where it is.
  void SetZoom(double zoom, QPoint anchor);
  // Keeping the picture point at the middle of the box.
  void SetZoom(double zoom);
  // With `picturePoint` (picture pixels) brought to `anchor` as far as the scroll
  // bars go.
  void SetZoom(double zoom, QPoint anchor, QPointF picturePoint);
  double Zoom() const;

  // Whether a drag is on that the box should scroll for; the window's field edges
  // and the legend line. Without it, any press of the left button.
  std::function<bool()> Dragging;

 signals:
  void ZoomChanged(double zoom);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // One step of the scrolling while a drag is near an edge: the box moves, and the
  // view hears the mouse again where the cursor now is over the picture.
  void AutoScrollStep();
  // How far to scroll for a cursor at `position` along a side of `length`.
  static int ScrollSpeed(int position, int length);

  PictureView* view_;
  QTimer autoScroll_;
  QPoint lastViewportPos_;
  Qt::MouseButtons lastButtons_;
  Qt::KeyboardModifiers lastModifiers_;
  int wheelRemainder_ = 0;
  QPoint wheelAnchor_;
  QPointF wheelPicturePoint_;
  QElapsedTimer sinceWheel_;
};
