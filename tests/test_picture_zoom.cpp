// The picture view zoomed and scrolled: the mouse, the frame, the layer and the
// drags in picture pixels at every zoom, the zoom commands, the box scrolling by
// itself while something is dragged near its edge; and the menus' keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>
#include <memory>

#include "app/ColorSwatch.h"
#include "app/ControlPanel.h"
#include "app/MainWindow.h"
#include "app/PictureScrollArea.h"
#include "app/PictureView.h"
#include "app/ResultOverlay.h"
#include "app/ScalePanel.h"
#include "app/SpinEdit.h"
#include "app/StatusPanels.h"
#include "app/WindowModel.h"
#include "render/ResultPicture.h"
#include "sampling/Matching.h"

namespace {

class TestWindow : public MainWindow {
 public:
  int pictureDialogs = 0;
  QString AskPictureFileName() override {
    ++pictureDialogs;
    return {};
  }
  void ShowErrorMessage(const QString&) override {}
};

QRgb BandColour(int k) { return qRgb(10 + 14 * k, 220 - 12 * k, 40 + 9 * k); }

// A bar of 16 flat bands framed in black, `cell` pixels each, along x or y.
void DrawBar(QImage& image, QPoint origin, int cell, int thickness, bool horizontal) {
  const int length = 16 * cell;
  for (int a = -1; a <= length; ++a)
    for (int b = -1; b <= thickness; ++b) {
      const bool frame = a == -1 || a == length || b == -1 || b == thickness;
      const QPoint p = origin + (horizontal ? QPoint(a, b) : QPoint(b, a));
      image.setPixel(p, frame ? qRgb(0, 0, 0) : BandColour(a / cell));
    }
}

// The view's point at the middle of a picture pixel.
QPoint At(const PictureView* view, QPoint pixel) {
  return QPoint(static_cast<int>(std::floor((pixel.x() + 0.5) * view->Zoom())),
                static_cast<int>(std::floor((pixel.y() + 0.5) * view->Zoom())));
}

// A move with the left button held, as in a drag.
void MoveHeld(QWidget* widget, QPoint at, Qt::KeyboardModifiers modifiers = {}) {
  QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, modifiers);
  QApplication::sendEvent(widget, &move);
}

class ZoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    previousDir_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    form_ = std::make_unique<TestWindow>();
    form_->BlinkTimer()->stop();
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }
  void TearDown() override {
    form_->close();
    form_.reset();
    QDir::setCurrent(previousDir_);
  }

  void Load(const QImage& image) {
    const QString path = dir_.filePath("picture.png");
    ASSERT_TRUE(image.save(path));
    ASSERT_TRUE(form_->LoadPicture(path));
    // A picture larger than the box opens fitted; these tests start at 1:1.
    form_->ScrollArea()->ActualSize();
    form_->ResetPictureScrolling();
  }
  void SetField(int left, int top, int right, int bottom) {
    form_->Controls()->fieldLeft->SetValue(left);
    form_->Controls()->fieldTop->SetValue(top);
    form_->Controls()->fieldRight->SetValue(right);
    form_->Controls()->fieldBottom->SetValue(bottom);
  }
  bool Activate() {
    form_->activateWindow();
    return QTest::qWaitForWindowActive(form_.get());
  }

  QTemporaryDir dir_;
  QString previousDir_;
  std::unique_ptr<TestWindow> form_;
};

TEST_F(ZoomTest, MouseFrameLayerAndDragsAreInPicturePixelsAtEveryZoom) {
  TestWindow& form = *form_;
  QImage picture(300, 200, QImage::Format_RGB32);
  picture.fill(Qt::white);
  DrawBar(picture, QPoint(250, 20), 10, 20, false);
  Load(picture);
  PictureView* view = form.View();
  // Points on multiples of 4: at every zoom below the pixel under the mouse is the one meant.
  for (const double zoom : {2.0, 0.5, 3.0, 0.25}) {
    SCOPED_TRACE(zoom);
    form.ScrollArea()->SetZoom(zoom, QPoint(0, 0));
    ASSERT_EQ(view->Zoom(), zoom);
    EXPECT_EQ(view->size(), QSize(std::ceil(300 * zoom), std::ceil(200 * zoom)));

    QTest::mouseMove(view, At(view, {40, 32}));
    EXPECT_EQ(form.Status()->PanelText(0), "x = 40 pix");
    EXPECT_EQ(form.Status()->PanelText(1), "y = 32 pix");

    SetField(8, 8, 100, 100);
    QTest::mousePress(view, Qt::LeftButton, {}, At(view, {100, 52}));
    EXPECT_EQ(form.DraggedEdge(), zs::FieldEdge::Right);
    MoveHeld(view, At(view, {152, 60}));
    QTest::mouseRelease(view, Qt::LeftButton, {}, At(view, {152, 60}));
    EXPECT_EQ(form.Controls()->fieldRight->Value(), 152);

    // The frame on the field's border pixels, the picture's pixels under them.
    const QImage shot = view->grab().toImage();
    const QPoint corner(static_cast<int>(std::floor(8 * zoom)), static_cast<int>(std::floor(8 * zoom)));
    auto framePixels = [&shot, &corner, view](int row) {
      int count = 0;
      for (int x = corner.x(); x < At(view, {152, 0}).x(); ++x)
        count += (shot.pixel(x, row) & 0xFFFFFF) != 0xFFFFFF;
      return count;
    };
    EXPECT_GT(framePixels(corner.y()), 0);  // the dots along the top edge
    EXPECT_EQ(framePixels(corner.y() - 1), 0);
    EXPECT_EQ(shot.pixel(At(view, {60, 60})) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(shot.pixel(At(view, {260, 24})) & 0xFFFFFF, BandColour(0) & 0xFFFFFF);

    for (auto& entry : form.Controls()->scale->Entries) entry.Shape->SetBrushColor(zs::clWhite);
    form.Controls()->calculateButton->setFocus();
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, At(view, {256, 104}));
    EXPECT_EQ(form.Controls()->scale->Entries[0].Shape->BrushColor() & 0xFFFFFF,
              zs::MakeColor(qRed(BandColour(8)), qGreen(BandColour(8)), qBlue(BandColour(8))));

    QTest::mousePress(view, Qt::LeftButton, Qt::ControlModifier, At(view, {260, 12}));
    MoveHeld(view, At(view, {260, 100}), Qt::ControlModifier);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::ControlModifier, At(view, {260, 188}));
    for (int k = 0; k < 16; ++k)
      EXPECT_EQ(form.Controls()->scale->Entries[k].Shape->BrushColor(),
                zs::MakeColor(qRed(BandColour(k)), qGreen(BandColour(k)), qBlue(BandColour(k))))
          << k;
  }

  // The masked pixels' layer zoomed with the picture: white is no scale colour now.
  form.Actions().maskedPixels->setChecked(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.Overlay()->Busy(); }, 10000));
  const QImage shot = view->grab().toImage();
  EXPECT_EQ(shot.pixel(At(view, {60, 60})), zs::kMaskedColour);
  EXPECT_EQ(shot.pixel(At(view, {60, 150})) & 0xFFFFFF, 0xFFFFFFu);  // below the field
}

TEST_F(ZoomTest, CommandsStepFitTheBoxAndGoBackToActualSize) {
  TestWindow& form = *form_;
  QImage picture(1200, 900, QImage::Format_RGB32);
  for (int y = 0; y < 900; ++y)
    for (int x = 0; x < 1200; ++x) picture.setPixel(x, y, qRgb(x % 256, y % 256, 0));
  Load(picture);
  ASSERT_TRUE(Activate());
  PictureView* view = form.View();
  const struct {
    Qt::Key key;
    double zoom;
  } steps[] = {{Qt::Key_Plus, 1.5}, {Qt::Key_Plus, 2},        {Qt::Key_Minus, 1.5},
               {Qt::Key_1, 1},      {Qt::Key_Minus, 2.0 / 3}, {Qt::Key_Equal, 1}};
  for (const auto& step : steps) {
    QTest::keyClick(&form, step.key, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view->Zoom(), step.zoom) << step.key;
  }
  EXPECT_EQ(view->size(), QSize(1200, 900));  // at 1:1 as the picture is

  QTest::keyClick(&form, Qt::Key_0, Qt::ControlModifier);
  const QSize box = form.ScrollArea()->viewport()->size();
  EXPECT_LE(view->width(), box.width());
  EXPECT_LE(view->height(), box.height());
  EXPECT_TRUE(view->width() >= box.width() - 1 || view->height() >= box.height() - 1);
  EXPECT_TRUE(form.Status()->Message().startsWith("Zoom ")) << form.Status()->Message().toStdString();

  // Ctrl+wheel zooms at the cursor: the picture pixel under it stays there.
  QTest::keyClick(&form, Qt::Key_1, Qt::ControlModifier);
  QWidget* viewport = form.ScrollArea()->viewport();
  const QPoint cursor(200, 150);
  const QPoint before = view->PicturePixel(view->mapFrom(viewport, QPointF(cursor)));
  for (const int delta : {120, 120, -120}) {
    QWheelEvent wheel(cursor, viewport->mapToGlobal(QPointF(cursor)), {}, QPoint(0, delta), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
  }
  EXPECT_DOUBLE_EQ(view->Zoom(), 1.5);
  const QPoint after = view->PicturePixel(view->mapFrom(viewport, QPointF(cursor)));
  EXPECT_LE((after - before).manhattanLength(), 2);
  // Turns in a row from Fit, the cursor low over the picture: the edge holds the
  // picture back on the way, and at 1:1 the pixel first pointed at is under the
  // cursor again.
  QImage tall(2400, 1800, QImage::Format_RGB32);
  tall.fill(Qt::white);
  Load(tall);
  form.ScrollArea()->FitToView();
  const QPoint low(100, std::min(400, view->height() - 40));
  const QPoint first = view->PicturePixel(view->mapFrom(viewport, QPointF(low)));
  while (view->Zoom() < 1) {
    QWheelEvent wheel(low, viewport->mapToGlobal(QPointF(low)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
  }
  EXPECT_LE((view->PicturePixel(view->mapFrom(viewport, QPointF(low))) - first).manhattanLength(), 4);
  // Without Ctrl the wheel scrolls.
  const double kept = view->Zoom();
  QWheelEvent plain(cursor, viewport->mapToGlobal(QPointF(cursor)), {}, QPoint(0, -120), Qt::NoButton, {},
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &plain);
  EXPECT_DOUBLE_EQ(view->Zoom(), kept);
}

TEST_F(ZoomTest, AShrunkPictureShowsItsOwnEdgesOnly) {
  // Cyan above, white below: no screen pixel of the white part may show cyan.
  QImage picture(8000, 6000, QImage::Format_RGB32);
  picture.fill(Qt::white);
  for (int y = 0; y < 3000; ++y)
    for (int x = 0; x < 8000; ++x) picture.setPixel(x, y, qRgb(0, 200, 255));
  Load(picture);
  SetField(1000, 1000, 2000, 2000);  // the frame away from the edges
  PictureView* view = form_->View();
  for (const bool fit : {true, false}) {
    SCOPED_TRACE(fit);
    if (fit)
      form_->ScrollArea()->FitToView();
    else
      form_->ScrollArea()->SetZoom(1.0 / 32);
    const QImage shot = view->grab().toImage();
    for (const int x : {0, shot.width() / 2, shot.width() - 1}) {
      EXPECT_EQ(shot.pixel(x, shot.height() - 1) & 0xFFFFFF, 0xFFFFFFu) << x;
      EXPECT_EQ(shot.pixel(x, 0) & 0xFFFFFF, 0x00C8FFu) << x;
    }
  }
}

TEST_F(ZoomTest, DragsNearTheBoxEdgeScrollItAndTheDragGoesOn) {
  TestWindow& form = *form_;
  // A legend far wider than the box, as on a large map.
  QImage picture(2600, 300, QImage::Format_RGB32);
  picture.fill(Qt::white);
  DrawBar(picture, QPoint(100, 100), 110, 40, true);  // x 99..1860
  Load(picture);
  SetField(10, 10, 300, 200);
  PictureView* view = form.View();
  QWidget* viewport = form.ScrollArea()->viewport();
  QScrollBar* bar = form.ScrollArea()->horizontalScrollBar();
  const QPoint pastRight(viewport->width() + 5, 120);

  // A press on no edge drags nothing: the box stays.
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(50, 250));
  MoveHeld(view, view->mapFrom(viewport, pastRight));
  QTest::qWait(150);
  QTest::mouseRelease(view, Qt::LeftButton, {}, view->mapFrom(viewport, pastRight));
  EXPECT_EQ(bar->value(), 0);

  // The right edge held past the box's edge follows the picture as it scrolls.
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(300, 100));
  ASSERT_EQ(form.DraggedEdge(), zs::FieldEdge::Right);
  MoveHeld(view, view->mapFrom(viewport, pastRight));
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() > 300; }, 5000));
  QTest::mouseRelease(view, Qt::LeftButton, {}, view->mapFrom(viewport, pastRight));
  EXPECT_GT(form.Controls()->fieldRight->Value(), viewport->width() + 300);
  EXPECT_EQ(form.Controls()->fieldRight->Value(), view->mapFrom(viewport, pastRight).x());

  // A Ctrl+drag from the bar's first colour, held past the edge until its last has
  // come into the box, picks all 16.
  bar->setValue(0);
  QTest::mousePress(view, Qt::LeftButton, Qt::ControlModifier, QPoint(95, 120));
  MoveHeld(view, view->mapFrom(viewport, pastRight), Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->mapFrom(viewport, pastRight).x() > 1900; }, 10000));
  QTest::mouseRelease(view, Qt::LeftButton, Qt::ControlModifier, view->mapFrom(viewport, pastRight));
  for (int k = 0; k < 16; ++k)
    EXPECT_EQ(form.Controls()->scale->Entries[k].Shape->BrushColor(),
              zs::MakeColor(qRed(BandColour(k)), qGreen(BandColour(k)), qBlue(BandColour(k))))
        << k;
  const int stopped = bar->value();
  QTest::qWait(100);
  EXPECT_EQ(bar->value(), stopped);  // the release ends the scrolling
}

TEST_F(ZoomTest, MenusOpenWithAltAndCommandsHaveTheirKeys) {
  TestWindow& form = *form_;
  ASSERT_TRUE(Activate());
  QMenu* opened = nullptr;
  QTimer::singleShot(50, [&] {
    opened = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (opened) opened->close();
  });
  QTest::keyClick(&form, Qt::Key_F, Qt::AltModifier);
  QTest::qWait(100);
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(opened->actions().contains(form.Actions().openPicture));

  ASSERT_TRUE(Activate());
  QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(form.pictureDialogs, 1);
  EXPECT_FALSE(form.Actions().matching->shortcut().isEmpty());
}

}  // namespace
