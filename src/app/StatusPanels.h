#pragma once
// The main window's status bar: six fixed panels side by side (the last one takes
// the rest of the width). Panel 3 paints the colour that its text holds as a
// decimal integer, white when the text is not one.
#include <QStatusBar>
#include <QString>
#include <array>
#include <optional>

#include "base/Color.h"
#include "base/FieldRect.h"
#include "base/PictureBuffer.h"
#include "output/ImgToFileOpt.h"
#include "sampling/Matching.h"
#include "sampling/NodeSampling.h"

class StatusPanels : public QStatusBar {
  Q_OBJECT

 public:
  static constexpr int kPanelCount = 6;
  static constexpr int kPictureSizePanel = 2;
  static constexpr int kSwatchPanel = 3;
  static constexpr int kThicknessPanel = 4;
  // The longest texts of the thickness panel (four significant digits).
  static constexpr const char* kWidestThicknessTexts[] = {"-1.235E-15", "-0.0001234", "-8.888E+18"};
  static constexpr std::array<int, kPanelCount - 1> kPanelWidths{70, 70, 150, 20, 66};
  static constexpr int kHeight = 19;
  static constexpr int kMessageMs = 8000;

  explicit StatusPanels(QWidget* parent = nullptr);

  void SetPanelText(int index, const QString& text);

  // The readout of the cursor: its position, and the average colour and thickness
  // of the node-size square around it. With accurate matching the thickness is the
  // matched one (the no-data text when every pixel is left out) and the average
  // colour is that of the pixels kept.
  void ShowCursorReadout(const zs::PictureBuffer& picture, const zs::ScaleSnapshot& scale, int x, int y,
                         int nodeSize, const zs::MatchingOptions& matching = {});
  void ShowPictureSize(int width, int height);
  // Empties the cursor's position, colour and thickness (a new picture).
  void ClearCursorReadout();
  // The overlay's node under the cursor: its number where the picture size was, the
  // share of its pixels left out when there is one, and its value (the no-data text
  // for NaN).
  void ShowNodeReadout(int X, int Y, float value, float maskedShare, const std::string& noDataText);
  // The map's position of picture pixel (x, y), the labels' coordinates at its
  // centre (zs::MapCoordinates) for the picture size's panel: "x 152.3, y 48.1",
  // each with the decimals that tell a pixel from its neighbours. Empty outside the
  // field or when a coordinate is not finite.
  static QString MapPositionText(const zs::TImgToFileOpt& options, const zs::FieldRect& field, int x, int y);
  QString PanelText(int index) const { return texts_[index]; }
  // A message over the whole bar for a few seconds; an empty text takes it away.
  void ShowMessage(const QString& text, int milliseconds = kMessageMs);
  QString Message() const { return message_; }

  // Sum of the widths of all panels but the last.
  static int WidthBeforeLastPanel();
  // The panel's rectangle in the bar, right and bottom exclusive as QRect's own.
  QRect PanelRect(int index) const;
  // The font of the panel's text.
  QFont PanelFont(int index) const;
  // Where the panel's text is drawn.
  static QRect TextRect(const QRect& panel);

 signals:
  void MouseDown(Qt::MouseButton button, int x, int y);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void DrawPanel(class QPainter& p, int index) const;
  void StatusBarDrawPanel(QPainter& p, const QRect& rect) const;

  std::array<QString, kPanelCount> texts_;
  QString message_;
  class QTimer* messageTimer_ = nullptr;
  zs::NodeSampler sampler_;
  // The accurate readout's sampler, kept while the scale and options stay the same.
  std::optional<zs::MatchingSampler> matched_;
  zs::ScaleSnapshot matchedScale_;
  zs::MatchingOptions matchedOptions_;
  QFont thicknessFont_;
};
