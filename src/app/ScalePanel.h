#pragma once
// The 16-entry colour scale: a scrolling column of rows (number, colour swatch,
// thickness edit, unit). It owns the scale: a double click on a swatch opens the
// colour dialog, a click focuses the entry's edit, a colour taken from the picture
// goes into the focused entry and moves the focus on, and the a..b fill writes the
// thickness texts. ScaleChanged() follows every change of a colour or a text.
#include <QScrollArea>
#include <QString>
#include <array>
#include <optional>
#include <string>

#include "base/Color.h"
#include "base/PictureBuffer.h"
#include "colour/LegendPick.h"
#include "colour/NodeSampling.h"

class QColorDialog;
class QLineEdit;
class ColorSwatch;

// One entry of the colour scale: its colour is the swatch's brush colour, its
// thickness the edit's text.
struct ScaleEntry {
  ColorSwatch* Shape = nullptr;
  QLineEdit* Edit = nullptr;
};

class ScalePanel : public QScrollArea {
  Q_OBJECT

 public:
  explicit ScalePanel(QWidget* parent = nullptr);

  std::array<ScaleEntry, zs::kDefaultScaleSize> Entries;
  QColorDialog* ColorDialog = nullptr;

  // The scale as a calculation reads it, kept up to date with the rows.
  const zs::ScaleSnapshot& Scale() const { return scale_; }

  // The stored colours and thicknesses, as the settings hold them.
  std::array<zs::TColor, zs::kDefaultScaleSize> Colours() const;
  std::array<double, zs::kDefaultScaleSize> Depths() const;
  void SetEntries(const std::array<zs::TColor, zs::kDefaultScaleSize>& colours,
                  const std::array<double, zs::kDefaultScaleSize>& depths);

  // The entry whose thickness edit has the focus; 0 when the focus is elsewhere.
  int CurrentEntryIndex() const;
  // The colour goes into the current entry; the focus moves to the next one.
  void TakeColor(zs::TColor colour);
  // Asks for a and b and fills the thickness texts linearly from the first to the last.
  void FillRange();
  // Fills the 16 colours from the colour bar under the line (entry 1 at `from`),
  // the thickness texts left as they are. Returns the refusal text, empty when the
  // colours were taken; a refused drag changes nothing.
  QString PickLegend(const zs::PictureBuffer& picture, zs::PixelPoint from, zs::PixelPoint to,
                     zs::LegendBar bar = zs::LegendBar::kDetect);
  // Puts back the 16 colours from before the last pick; false when there is none.
  bool UndoPick();

 signals:
  void ScaleChanged();

 private:
  void BuildRows(QWidget* rows);
  void SwatchPressed(ColorSwatch* sender, Qt::MouseButton button, bool isDouble);
  void Refresh();

  bool eventFilter(QObject* watched, QEvent* event) override;

  zs::ScaleSnapshot scale_;
  std::optional<std::array<zs::TColor, zs::kDefaultScaleSize>> beforePick_;
};
