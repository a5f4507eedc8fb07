/*
 * Paints a status bar of fixed-width panels by hand from the strings in texts_. The readout
 * methods only store strings through SetPanelText, which asks for a repaint of the panel that
 * changed, and paintEvent draws them later. The swatch panel's string is a colour written as an
 * integer, parsed again when it is painted. A message covers all the panels until its timer clears
 * it, while the strings beneath can go on changing.
 */
#include "app/StatusPanels.h"

#include <qdrawutil.h>

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStringList>
#include <QTimer>
#include <QtMath>
#include <algorithm>
#include <cmath>

#include "app/FormFont.h"
#include "base/Color.h"
#include "base/NumberText.h"
#include "geometry/PictureGeometry.h"
#include "render/QtColor.h"

StatusPanels::StatusPanels(QWidget* parent) : QStatusBar(parent) {
  setFixedHeight(kHeight);
  setSizeGripEnabled(true);
  // Set before the fonts are chosen, because the first strings double as the samples that are
  // measured.
  texts_ = {"x = 0000 pix", "y = 0000 pix", "picture size 0000 x 0000", "", "0.0000", ""};
  // The window's font, made smaller where the panels' design texts would not fit.
  QFont font = FormFont();
  // Measures only the panels before the swatch. From 9 points the loop below tries 9, 8.5, 8 and
  // so on; it stops at 6 even if a text is still too wide.
  auto fits = [this, &font] {
    const QFontMetrics metrics(font);
    for (int i = 0; i < kSwatchPanel; ++i)
      if (metrics.horizontalAdvance(texts_[i]) > TextRect(PanelRect(i)).width()) return false;
    return true;
  };
  while (!fits() && font.pointSizeF() > 6) font.setPointSizeF(font.pointSizeF() - 0.5);
  setFont(font);
  // The thickness panel's widest texts must show whole: a cut "-1.235E-1" reads as
  // another value.
  thicknessFont_ = font;
  // Starts from the size found above, so this font can only be the same or smaller.
  auto thicknessFits = [this] {
    const QFontMetrics metrics(thicknessFont_);
    for (const char* widest : kWidestThicknessTexts)
      if (metrics.horizontalAdvance(QString::fromLatin1(widest)) >
          TextRect(PanelRect(kThicknessPanel)).width())
        return false;
    return true;
  };
  while (!thicknessFits() && thicknessFont_.pointSizeF() > 5)
    thicknessFont_.setPointSizeF(thicknessFont_.pointSizeF() - 0.5);
}

void StatusPanels::ShowCursorReadout(const zs::PictureBuffer& picture, const zs::ScaleSnapshot& scale, int x,
                                     int y, int nodeSize, const zs::MatchingOptions& matching) {
  SetPanelText(0, "x = " + QString::number(x) + " pix");
  SetPanelText(1, "y = " + QString::number(y) + " pix");
  const zs::FieldRect square = zs::CursorSquare(x, y, nodeSize);
  if (matching.Accurate()) {
    // The matcher is kept between calls and built again only when the options or the scale's
    // colours or values differ from the copies stored with it. Change all three members together,
    // or a stale matcher would be used.
    if (!matched_ || !(matchedOptions_ == matching) || matchedScale_.colours != scale.colours ||
        matchedScale_.values != scale.values) {
      matched_.emplace(scale, matching);
      matchedScale_ = scale;
      matchedOptions_ = matching;
    }
    // The swatch's colour goes through the panel text as a number, so an unchanged colour causes
    // no repaint.
    SetPanelText(3, QString::number(matched_->KeptAverageColor(picture, square)));
    const zs::NodeMatch m = matched_->Sample(picture, square);
    SetPanelText(4, m.NoData() ? QString::fromStdString(matching.noDataText)
                               : QString::fromStdString(zs::FormatGeneral(m.thickness, 4)));
    return;
  }
  SetPanelText(3, QString::number(sampler_.NodeAverageColor(picture, square)));
  SetPanelText(4,
               QString::fromStdString(zs::FormatGeneral(sampler_.NodeThickness(picture, scale, square), 4)));
}

namespace {

// A coordinate with the decimals that tell apart two values `step` apart (a step a
// float's rounding below a power of ten takes that power's); far from 1 (ten
// million or more, or steps finer than a millionth) with as many significant
// digits instead. A value that rounds to zero has no minus sign.
QString CoordinateText(float value, double step) {
  constexpr int kMostDecimals = 6;
  constexpr double kLargestFixed = 1e7;
  constexpr double kRoundingSlack = 0.01;  // in powers of ten
  const double v = static_cast<double>(value);
  QString text;
  // Written as a negation so that NaN is caught along with zero and negative steps; none of them
  // says how many decimals matter.
  if (!(step > 0) || !std::isfinite(step)) {
    text = QString::number(v, 'g', 6);
  } else {
    // A step of 0.25 gives 0.602 - 0.01, rounded up to 1 decimal. A step of 0.0999999 gives just
    // over 1, which would round up to 2 without the slack. A step of 30 gives -1, which the fixed
    // format raises to 0.
    const int decimals = static_cast<int>(std::ceil(-std::log10(step) - kRoundingSlack));
    if (std::fabs(v) < kLargestFixed && decimals <= kMostDecimals) {
      text = QString::number(v, 'f', std::max(0, decimals));
    } else {
      const int magnitude = v == 0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(v))));
      // For 12345678 with a step of 30 the magnitude is 7 and decimals is -1, so 7 digits are
      // kept. For 0.00000123 with a step of 0.00000002 they are -6 and 8, so 3 are. Nine digits
      // are enough to tell any two floats apart.
      text = QString::number(v, 'g', std::clamp(magnitude + decimals + 1, 1, 9));
    }
  }
  // Looks at the finished text, since rounding can make the zero: -0.004 with one decimal prints
  // as "-0.0" and becomes "0.0".
  const bool zero =
      std::all_of(text.begin(), text.end(), [](QChar c) { return c == '-' || c == '0' || c == '.'; });
  if (zero && text.startsWith('-')) text.remove(0, 1);
  return text;
}

}  // namespace

QString StatusPanels::MapPositionText(const zs::TImgToFileOpt& options, const zs::FieldRect& field, int x,
                                      int y) {
  // Past this check the field is at least one pixel wide and high, so the divisions below cannot
  // be by zero.
  if (x < field.left || x > field.right || y < field.top || y > field.bottom) return {};
  const long double width = field.right - field.left + 1;
  const long double height = field.bottom - field.top + 1;
  // The edges are inclusive and the half takes the pixel's centre: in a field from 10 to 109 the
  // width is 100, pixel 10 gives 0.005 and pixel 109 gives 0.995.
  const long double u = (x - field.left + 0.5L) / width;
  const long double v = (y - field.top + 0.5L) / height;
  try {
    const zs::NodeCoordinates at = zs::MapCoordinates(options, u, v);
    const zs::NodeCoordinates right = zs::MapCoordinates(options, u + 1 / width, v);
    const zs::NodeCoordinates below = zs::MapCoordinates(options, u, v + 1 / height);
    QStringList parts;
    for (int n = 0; n < at.count; ++n) {
      // The larger change of the two neighbours counts, as a coordinate may stay constant along
      // one direction and would give a step of 0 there.
      const double step = std::max(std::fabs(double{right.values[n]} - double{at.values[n]}),
                                   std::fabs(double{below.values[n]} - double{at.values[n]}));
      parts << QString(zs::kLabelCoordinateNames[n]) + " " + CoordinateText(at.values[n], step);
    }
    return parts.join(", ");
  } catch (const zs::ArithmeticError&) {
    // A position that cannot be computed, at the pixel or at either neighbour, reads like one
    // outside the field: an empty text.
    return {};
  }
}

void StatusPanels::ClearCursorReadout() {
  for (int panel : {0, 1, kSwatchPanel, kThicknessPanel}) SetPanelText(panel, {});
}

void StatusPanels::ShowPictureSize(int width, int height) {
  SetPanelText(2, "picture size " + QString::number(height) + " x " + QString::number(width));
}

void StatusPanels::ShowNodeReadout(int X, int Y, float value, float maskedShare,
                                   const std::string& noDataText) {
  // NaN stands for a node without data. Otherwise the format is the one the cursor readout uses.
  SetPanelText(kThicknessPanel, std::isnan(value) ? QString::fromStdString(noDataText)
                                                  : QString::fromStdString(zs::FormatGeneral(value, 4)));
  // The masked share takes the room of the word "node": the widest text still fits.
  SetPanelText(kPictureSizePanel,
               maskedShare > 0 ? QString("(%1, %2) %3% masked").arg(X).arg(Y).arg(qRound(maskedShare * 100))
                               : QString("node %1, %2").arg(X).arg(Y));
}

QFont StatusPanels::PanelFont(int index) const { return index == kThicknessPanel ? thicknessFont_ : font(); }

QRect StatusPanels::TextRect(const QRect& panel) { return panel.adjusted(2, 0, -1, 0); }

int StatusPanels::WidthBeforeLastPanel() {
  int sum = 0;
  for (int w : kPanelWidths) sum += w;
  return sum;
}

QRect StatusPanels::PanelRect(int index) const {
  int left = 0;
  // The last panel has no width of its own here and runs to the bar's right edge, so its rectangle
  // changes when the bar is resized.
  for (int i = 0; i < index; ++i) left += kPanelWidths[i];
  // Panels are 2 pixels apart, as the bar's panels of the desktop draw them.
  const int right = index + 1 < kPanelCount ? left + kPanelWidths[index] - 2 : width();
  // QRect includes its bottom right corner, hence the -1. A first panel of width 80 covers columns
  // 0 to 77, and the next starts at 80.
  return QRect(QPoint(left, 2), QPoint(right - 1, height() - 1));
}

void StatusPanels::SetPanelText(int index, const QString& text) {
  // Readouts may repeat the same text many times; these calls cost no repaint.
  if (texts_[index] == text) return;
  texts_[index] = text;
  update(PanelRect(index));
}

void StatusPanels::ShowMessage(const QString& text, int milliseconds) {
  if (!messageTimer_) {
    messageTimer_ = new QTimer(this);
    messageTimer_->setSingleShot(true);
    // The timeout shows an empty message, which is how the panels come back.
    connect(messageTimer_, &QTimer::timeout, this, [this] { ShowMessage({}); });
  }
  message_ = text;
  // Starting a running timer restarts it, so a newer message gets its full time instead of the
  // rest of the previous one's.
  if (!text.isEmpty()) messageTimer_->start(milliseconds);
  update();
}

void StatusPanels::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.fillRect(event->rect(), palette().window());
  if (message_.isEmpty()) {
    for (int i = 0; i < kPanelCount; ++i)
      if (PanelRect(i).intersects(event->rect())) DrawPanel(p, i);
    return;
  }
  // The message takes the whole row of panels as one, from the first one's left edge to the last
  // one's right.
  const QRect r = PanelRect(0).united(PanelRect(kPanelCount - 1));
  qDrawShadePanel(&p, r, palette(), true, 1);
  p.setClipRect(r.adjusted(1, 1, -1, -1));
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(TextRect(r), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, message_);
}

void StatusPanels::DrawPanel(QPainter& p, int index) const {
  const QRect r = PanelRect(index);
  if (index == kSwatchPanel) {
    StatusBarDrawPanel(p, r);
    return;
  }
  qDrawShadePanel(&p, r, palette(), true, 1);
  // The clip, pen and font set below must not reach the next panel, whose drawing would be cut off
  // by this one's clip.
  p.save();
  p.setClipRect(r.adjusted(1, 1, -1, -1));
  p.setPen(palette().color(QPalette::WindowText));
  p.setFont(PanelFont(index));
  const Qt::Alignment horizontal = index == kPictureSizePanel ? Qt::AlignHCenter : Qt::AlignLeft;
  p.drawText(TextRect(r), horizontal | Qt::AlignVCenter | Qt::TextSingleLine, texts_[index]);
  p.restore();
}

// Fills (left + 1, top + 1) to (right, bottom), right and bottom exclusive, with the
// colour of the panel's text.
void StatusPanels::StatusBarDrawPanel(QPainter& p, const QRect& rect) const {
  // A text that does not parse as an integer paints the swatch white.
  const auto colour = zs::ParseInteger(texts_[kSwatchPanel].toStdString()).value_or(zs::clWhite);
  const int left = rect.left();
  const int top = rect.top();
  const int right = rect.right() + 1;
  const int bottom = rect.bottom() + 1;
  p.fillRect(QRect(left + 1, top + 1, right - left - 1, bottom - top - 1), zs::ToQColor(colour));
}

void StatusPanels::mousePressEvent(QMouseEvent* event) {
  // Positions are fractional and relative to the bar. Rounding down keeps a point just outside it
  // outside: -0.5 gives -1, where a cast would give 0.
  emit MouseDown(event->button(), qFloor(event->position().x()), qFloor(event->position().y()));
}
