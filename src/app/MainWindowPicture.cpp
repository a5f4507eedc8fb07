// The main window's picture: a new one's field, zoom and offer of "Find the map";
// the field frame's blink, the field set from the picture, the mouse over it (a
// field edge dragged, a colour taken, the readouts).
#include <QAction>
#include <QLabel>
#include <algorithm>

#include "app/ControlPanel.h"
#include "app/MainWindow.h"
#include "app/PictureScrollArea.h"
#include "app/PictureView.h"
#include "app/ResultOverlay.h"
#include "app/ScalePanel.h"
#include "app/StatusPanels.h"
#include "app/WindowModel.h"

// Field edges are inclusive pixel positions, so the last valid ones are the width and height less
// 1. Returns an empty text when the field already ends inside the picture, else the sentence that
// OfferFindTheMap takes as its sign that the field was moved.
QString MainWindow::FitFieldToPicture() {
  const zs::PictureBuffer& picture = model_->CurrentPicture();
  const zs::FieldRect f = model_->Field();
  const int right = picture.Width() - 1;
  const int bottom = picture.Height() - 1;
  if (f.right <= right && f.bottom <= bottom) return {};
  // In an 800 x 600 picture, 10,10,900,500 becomes 10,10,799,500. With a left edge of 850 the
  // clamped right edge, 799, lies before it, and the next test takes the whole picture,
  // 0,0,799,599.
  zs::FieldRect fitted{f.left, f.top, std::min(f.right, right), std::min(f.bottom, bottom)};
  // Nothing of the field left inside: the whole picture.
  if (fitted.left >= fitted.right || fitted.top >= fitted.bottom) fitted = {0, 0, right, bottom};
  model_->SetField(fitted);
  auto edges = [](const zs::FieldRect& r) {
    return QString("%1,%2,%3,%4").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom);
  };
  return QString("Field %1 lay outside the %2 x %3 picture: fitted to %4")
      .arg(edges(f))
      .arg(picture.Width())
      .arg(picture.Height())
      .arg(edges(model_->Field()));
}

void MainWindow::OpenAtNaturalZoom() {
  const QSize picture = view_->PictureSize();
  // The viewport's size as if no scroll bars were shown, so bars left from the picture before do
  // not change the choice. In an 800 x 600 box a 1200 x 500 picture is fitted and a 300 x 200 one
  // is shown at its own size.
  const QSize box = scrollArea_->maximumViewportSize();
  if (picture.width() > box.width() || picture.height() > box.height())
    scrollArea_->FitToView();
  else
    scrollArea_->ActualSize();
  ResetPictureScrolling();
}

// Call after FitFieldToPicture: a FieldChanged from the model hides the offer, so one shown
// earlier would be gone. The bar gets the short reason and the status bar the full sentence in
// fitted.
void MainWindow::OfferFindTheMap(const QString& fitted) {
  const bool emptyScale = !zs::HasScale(model_->Scale());
  findMapOffer_->setVisible(!fitted.isEmpty() || emptyScale);
  if (!findMapOffer_->isVisible()) return;
  // Short: it shares the toolbar's row with the commands.
  const QString why = !fitted.isEmpty() && emptyScale ? "Field outside the picture, scale empty"
                      : emptyScale                    ? "Scale empty"
                                                      : "Field outside the picture";
  offerLabel_->setText(why + ": <a href=\"find\">find the map</a>?");
  offerLabel_->setToolTip(
      "Find the map (Ctrl+F) sets the field to the map found in the picture and picks the scale's colours "
      "along "
      "its colour bar");
  if (!fitted.isEmpty()) statusPanels_->ShowMessage(fitted);
}

void MainWindow::onBlinkTimer() {
  // Any colour but black turns black, so a different starting colour lasts until the first tick
  // and does not come back.
  frameColor_ = frameColor_ == zs::clBlack ? zs::clSilver : zs::clBlack;
  view_->SetFrameColor(frameColor_);
}

void MainWindow::onFullPicture() {
  const zs::PictureBuffer& picture = model_->CurrentPicture();
  model_->SetField({0, 0, picture.Width() - 1, picture.Height() - 1});
}

void MainWindow::onSkipBlankMargins() {
  model_->SetField(zs::TrimBlankMargins(model_->CurrentPicture(), model_->Field()));
}

void MainWindow::onPictureMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y) {
  if (button != Qt::LeftButton) return;
  // A Shift click takes a colour for the scale and starts no drag.
  if (modifiers & Qt::ShiftModifier) {
    controls_->scale->TakeColor(model_->CurrentPicture().ReadPixel(x, y));
    return;
  }
  draggedEdge_ = zs::HitTestFieldEdge(model_->Field(), x, y);
}

void MainWindow::onPictureMouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, int x, int y) {
  statusPanels_->ShowCursorReadout(model_->CurrentPicture(), model_->Scale(), x, y, model_->Parameters().s,
                                   model_->Matching());
  ShowNodeReadout(x, y);
  // Last, because ShowNodeReadout works out the map position from the field, which a drag changes
  // here.
  FollowFieldDrag(x, y);
}

void MainWindow::FollowFieldDrag(int x, int y) {
  // The cursor's shape follows the edge now under the pointer; the edge that moves is the one
  // caught at the press, even when the pointer has run ahead of it.
  switch (zs::HitTestFieldEdge(model_->Field(), x, y)) {
    case zs::FieldEdge::Right:
    case zs::FieldEdge::Left:
      view_->setCursor(Qt::SizeHorCursor);
      break;
    case zs::FieldEdge::Bottom:
    case zs::FieldEdge::Top:
      view_->setCursor(Qt::SizeVerCursor);
      break;
    default:
      view_->setCursor(Qt::CrossCursor);
      break;
  }
  zs::FieldRect f = model_->Field();
  switch (draggedEdge_) {
    case zs::FieldEdge::Right:
      f.right = x;
      break;
    case zs::FieldEdge::Bottom:
      f.bottom = y;
      break;
    case zs::FieldEdge::Left:
      f.left = x;
      break;
    case zs::FieldEdge::Top:
      f.top = y;
      break;
    // No drag is under way, so a plain mouse move does not reach SetField.
    case zs::FieldEdge::None:
      return;
  }
  model_->SetField(f);
}

void MainWindow::onPictureMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
  draggedEdge_ = zs::FieldEdge::None;
}

// Three readouts in order of preference: the node under the pointer, the position on the map, the
// picture's size. nodeReadoutShown_ remembers that one of the first two was shown, so the size is
// put back once and not at every move.
void MainWindow::ShowNodeReadout(int x, int y) {
  if (const auto node = overlay_->NodeAt(x, y)) {
    nodeReadoutShown_ = true;
    statusPanels_->ShowNodeReadout(node->X, node->Y, node->value, node->maskedShare,
                                   model_->Matching().noDataText);
    return;
  }
  // Else the map's position, when the ranges were read from the axes or the nodes'
  // coordinates are written while "Read the axes" is on (off, the window is as it
  // was before the option).
  const zs::TImgToFileOpt& output = model_->OutputOptions();
  if (model_->AxesRead() || (model_->Matching().readAxes && output.InOneCol && output.LabelsEnable)) {
    const QString position = StatusPanels::MapPositionText(output, model_->Field(), x, y);
    if (!position.isEmpty()) {
      nodeReadoutShown_ = true;
      statusPanels_->SetPanelText(StatusPanels::kPictureSizePanel, position);
      return;
    }
  }
  if (nodeReadoutShown_)
    statusPanels_->ShowPictureSize(model_->CurrentPicture().Width(), model_->CurrentPicture().Height());
  nodeReadoutShown_ = false;
}
