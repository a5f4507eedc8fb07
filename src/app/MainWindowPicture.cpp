// The main window's picture: the field frame's blink, the field set from the
// picture, the mouse over it (a field edge dragged, a colour taken, the readouts).
#include <QLabel>

#include "app/ControlPanel.h"
#include "app/MainWindow.h"
#include "app/PictureView.h"
#include "app/ResultOverlay.h"
#include "app/ScalePanel.h"
#include "app/StatusPanels.h"
#include "app/WindowModel.h"

void MainWindow::onBlinkTimer() {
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
  if (modifiers & Qt::ShiftModifier) {
    controls_->scale->TakeColor(model_->CurrentPicture().ReadPixel(x, y));
    return;
  }
  draggedEdge_ = zs::HitTestFieldEdge(model_->Field(), x, y);
}

void MainWindow::onPictureMouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, int x, int y) {
  statusPanels_->ShowCursorReadout(model_->CurrentPicture(), model_->Scale(), x, y,
                                   model_->CurrentGrid().nodeSize, model_->Matching());
  ShowNodeReadout(x, y);
  FollowFieldDrag(x, y);
}

void MainWindow::FollowFieldDrag(int x, int y) {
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
    case zs::FieldEdge::None:
      return;
  }
  model_->SetField(f);
}

void MainWindow::onPictureMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
  draggedEdge_ = zs::FieldEdge::None;
}

void MainWindow::ShowNodeReadout(int x, int y) {
  const auto node = overlay_->NodeAt(x, y);
  if (!node) {
    if (nodeReadoutShown_)
      statusPanels_->ShowPictureSize(model_->CurrentPicture().Width(), model_->CurrentPicture().Height());
    nodeReadoutShown_ = false;
    return;
  }
  nodeReadoutShown_ = true;
  statusPanels_->ShowNodeReadout(node->X, node->Y, node->value, node->maskedShare,
                                 model_->Matching().noDataText);
}
