#include "app/PictureScrollArea.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>

#include "app/PictureView.h"

namespace {

// The zoom's steps; Fit may choose any factor between the first and the last.
constexpr std::array<double, 17> kZoomSteps = {1.0 / 32, 1.0 / 16, 1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3,
                                               1.0 / 2,  2.0 / 3,  1.0,     1.5,     2.0,     3.0,
                                               4.0,      6.0,      8.0,     12.0,    16.0};
constexpr int kWheelStep = 120;  // one notch of a common wheel
constexpr int kMaxScrollStep = 400;
constexpr int kWheelSeriesMs = 1000;

// The next step up or down from a zoom; the zoom itself at the end of the steps.
double StepUp(double zoom) {
  const auto next =
      std::find_if(kZoomSteps.begin(), kZoomSteps.end(), [zoom](double s) { return s > zoom * 1.0001; });
  return next == kZoomSteps.end() ? zoom : *next;
}

double StepDown(double zoom) {
  const auto next =
      std::find_if(kZoomSteps.rbegin(), kZoomSteps.rend(), [zoom](double s) { return s < zoom / 1.0001; });
  return next == kZoomSteps.rend() ? zoom : *next;
}

}  // namespace

PictureScrollArea::PictureScrollArea(QWidget* parent) : QScrollArea(parent) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setFocusPolicy(Qt::NoFocus);
  setWidgetResizable(false);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  view_ = new PictureView;
  setWidget(view_);
  view_->installEventFilter(this);
  viewport()->installEventFilter(this);
  autoScroll_.setInterval(kScrollIntervalMs);
  connect(&autoScroll_, &QTimer::timeout, this, &PictureScrollArea::AutoScrollStep);
}

double PictureScrollArea::Zoom() const { return view_->Zoom(); }

void PictureScrollArea::ZoomIn() { SetZoom(StepUp(Zoom())); }

void PictureScrollArea::ZoomOut() { SetZoom(StepDown(Zoom())); }

void PictureScrollArea::FitToView() {
  const QSize picture = view_->PictureSize();
  if (picture.isEmpty()) return;
  // The box without its scroll bars, which a picture that fits does not need.
  const QSize box = maximumViewportSize();
  SetZoom(std::min(static_cast<double>(box.width()) / picture.width(),
                   static_cast<double>(box.height()) / picture.height()));
}

void PictureScrollArea::ActualSize() { SetZoom(1); }

void PictureScrollArea::SetZoom(double zoom) { SetZoom(zoom, viewport()->rect().center()); }

void PictureScrollArea::SetZoom(double zoom, QPoint anchor) {
  SetZoom(zoom, anchor,
          (QPointF(anchor) + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value())) / Zoom());
}

void PictureScrollArea::SetZoom(double zoom, QPoint anchor, QPointF picturePoint) {
  zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  if (zoom == Zoom()) return;
  view_->SetZoom(zoom);
  const QPointF after = picturePoint * zoom - QPointF(anchor);
  horizontalScrollBar()->setValue(qRound(after.x()));
  verticalScrollBar()->setValue(qRound(after.y()));
  emit ZoomChanged(zoom);
}

bool PictureScrollArea::eventFilter(QObject* watched, QEvent* event) {
  if (watched == viewport() && event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (!(wheel->modifiers() & Qt::ControlModifier)) return false;
    // Notches of fine-grained wheels add up to whole steps.
    wheelRemainder_ += wheel->angleDelta().y();
    // Turns in a row at one place keep the picture point of the first under the
    // cursor, also where an edge of the picture held it elsewhere in between.
    const QPoint anchor = wheel->position().toPoint();
    if (anchor != wheelAnchor_ || !sinceWheel_.isValid() || sinceWheel_.elapsed() > kWheelSeriesMs)
      wheelPicturePoint_ =
          (QPointF(anchor) + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value())) / Zoom();
    wheelAnchor_ = anchor;
    sinceWheel_.start();
    for (; wheelRemainder_ >= kWheelStep; wheelRemainder_ -= kWheelStep)
      SetZoom(StepUp(Zoom()), anchor, wheelPicturePoint_);
    for (; wheelRemainder_ <= -kWheelStep; wheelRemainder_ += kWheelStep)
      SetZoom(StepDown(Zoom()), anchor, wheelPicturePoint_);
    return true;
  }
  if (watched != view_) return QScrollArea::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      lastViewportPos_ = view_->mapTo(viewport(), mouse->position().toPoint());
      lastButtons_ = mouse->buttons();
      lastModifiers_ = mouse->modifiers();
      const bool dragging = (lastButtons_ & Qt::LeftButton) && (!Dragging || Dragging());
      const bool nearEdge = ScrollSpeed(lastViewportPos_.x(), viewport()->width()) != 0 ||
                            ScrollSpeed(lastViewportPos_.y(), viewport()->height()) != 0;
      if (dragging && nearEdge) {
        if (!autoScroll_.isActive()) autoScroll_.start();
      } else {
        autoScroll_.stop();
      }
      break;
    }
    case QEvent::MouseButtonRelease:
      autoScroll_.stop();
      break;
    default:
      break;
  }
  return QScrollArea::eventFilter(watched, event);
}

int PictureScrollArea::ScrollSpeed(int position, int length) {
  // Faster the farther the cursor is into the margin or past the edge.
  const int intoStart = kEdgeMargin - position;
  const int intoEnd = position - (length - 1 - kEdgeMargin);
  const int into = intoStart > 0 ? -intoStart : intoEnd > 0 ? intoEnd : 0;
  if (into == 0) return 0;
  const int magnitude = std::min(kMaxScrollStep, 2 + std::abs(into) + into * into / 16);
  return into < 0 ? -magnitude : magnitude;
}

void PictureScrollArea::AutoScrollStep() {
  QScrollBar* h = horizontalScrollBar();
  QScrollBar* v = verticalScrollBar();
  const int oldH = h->value();
  const int oldV = v->value();
  h->setValue(oldH + ScrollSpeed(lastViewportPos_.x(), viewport()->width()));
  v->setValue(oldV + ScrollSpeed(lastViewportPos_.y(), viewport()->height()));
  if (h->value() == oldH && v->value() == oldV) return;
  // The cursor stands still over a picture that moved: the view hears the mouse at
  // its new place, so the dragged edge or line follows.
  const QPointF at = view_->mapFrom(viewport(), QPointF(lastViewportPos_));
  QMouseEvent move(QEvent::MouseMove, at, view_->mapToGlobal(at), Qt::NoButton, lastButtons_, lastModifiers_);
  QCoreApplication::sendEvent(view_, &move);
}
