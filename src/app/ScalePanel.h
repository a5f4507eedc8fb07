#pragma once
// The colour scale of N entries (2..256; 16 by default): a scrolling column of
// rows (number, colour swatch, thickness edit, unit). It owns the scale: a double
// click on a swatch opens the colour dialog, a click focuses the entry's edit, a
// colour taken from the picture goes into the focused entry and moves the focus
// on, the a..b fill writes the thickness texts, a legend pick sets the colours
// (and the count), and "Entries..." in its context menu sets the count.
// ScaleChanged() follows every change of a colour, a text or the count.
//
// Each of these edits (not the typing in an edit) is a step of the window's
// set-up history, when the panel has one: Ctrl+Z takes it back.
#include <QScrollArea>
#include <QString>
#include <string>
#include <vector>

#include "base/Color.h"
#include "base/PictureBuffer.h"
#include "legend/LegendPick.h"
#include "sampling/NodeSampling.h"
#include "setup/SetUpPipeline.h"

class QAction;
class QColorDialog;
class QLabel;
class QLineEdit;
class ColorSwatch;
class SetUpHistory;
struct RangeAnswer;

// One entry of the colour scale: its colour is the swatch's brush colour, its
// thickness the edit's text.
struct ScaleEntry {
  ColorSwatch* Shape = nullptr;
  QLineEdit* Edit = nullptr;
  QLabel* Number = nullptr;
  QLabel* Unit = nullptr;
};

// The scale's entries as the panel shows them: a step of the history holds two.
struct ScaleState {
  std::vector<zs::TColor> colours;
  std::vector<std::string> texts;
  bool operator==(const ScaleState&) const = default;
};

// What a legend pick did: `message` is the status bar's text ("picked 9 legend
// colours", or why the drag was refused).
struct ScalePick {
  bool ok = false;
  QString message;
};

class ScalePanel : public QScrollArea {
  Q_OBJECT

 public:
  explicit ScalePanel(QWidget* parent = nullptr);

  // The entries shown, entry 1 first: as many as the scale has.
  std::vector<ScaleEntry> Entries;
  QColorDialog* ColorDialog = nullptr;
  QAction* EntriesAction = nullptr;  // "Entries...": asks for the count

  // The history that the panel's edits go to (none: they are not recorded).
  void SetHistory(SetUpHistory* history) { history_ = history; }

  // The scale as a calculation reads it, kept up to date with the rows.
  const zs::ScaleSnapshot& Scale() const { return scale_; }
  int Count() const { return static_cast<int>(Entries.size()); }

  // The stored colours and thicknesses, as the settings hold them; SetEntries
  // also sets the count (the settings' loading, not a step of the history).
  std::vector<zs::TColor> Colours() const;
  std::vector<double> Depths() const;
  void SetEntries(const std::vector<zs::TColor>& colours, const std::vector<double>& depths);

  ScaleState State() const;
  // Shows `state` (its count, colours and texts) without recording a step.
  void Restore(const ScaleState& state);
  // Shows `state` as one step of the history named `step` (a reading of the
  // legend's colours and values together, for example).
  void Apply(const ScaleState& state, const QString& step);

  // The entry whose thickness edit has the focus; 0 when the focus is elsewhere.
  int CurrentEntryIndex() const;
  // The colour goes into the current entry; the focus moves to the next one.
  void TakeColor(zs::TColor colour);
  // Asks for a and b and fills the thickness texts linearly from the first to
  // the last entry; false when the dialog was cancelled.
  bool FillRange();
  // Sets the count: rows added at the end (white, 0.000) or taken away there.
  void SetCount(int count);
  // Asks for the count ("Entries...") and sets it.
  void AskCount();
  // Takes the colours from the colour bar under the line (entry 1 at `from`),
  // the thickness texts left as they are when the count stays; a pick of another
  // count sets the count and opens the a..b fill. With `readValues` the texts are
  // the values read from the numbers beside the bar instead, in the same step of
  // the history; a reading that is not certain refuses the drag. A refused drag
  // changes nothing.
  ScalePick PickLegend(const zs::PictureBuffer& picture, zs::PixelPoint from, zs::PixelPoint to,
                       zs::LegendBar bar = zs::LegendBar::kDetect, bool readValues = false);

  // For a set-up's pick (zs::RunSetUp): the values of a pick of another count,
  // asked with the a..b fill (none when cancelled); none for a pick of as many
  // entries, whose values stay.
  zs::GivenFillValues AskFillValues();
  // The panel's state after a set-up's pick: its colours, and the texts of its
  // values when it has them (read or given, at full precision; given as the bar's
  // ends, the shortest text of each single-precision value); else the texts as
  // they are.
  ScaleState PickedState(const zs::SetUp& setUp) const;

  // The line above the entries that says the scale was not read from the picture
  // shown: "Scale from the configuration: not read from this picture", with a
  // Keep link that confirms it. Empty: no line. A pick that reads the scale from
  // the picture takes it away; PictureReplaced puts it up for a new picture.
  void SetNotReadMark(const QString& text);
  QString NotReadMark() const { return notRead_; }
  void PictureReplaced();
  // A set-up's pick went into the scale: its colours, and its values when it had
  // them, are from this picture; the mark says what is not.
  void TakePickOrigin(const zs::SetUp& setUp);

 signals:
  void ScaleChanged();

 private:
  ScaleEntry MakeRow(int index);
  void PlaceRows();
  void SwatchPressed(ColorSwatch* sender, Qt::MouseButton button, bool isDouble);
  void Refresh();
  void FillTexts(const RangeAnswer& answer);
  // Records the change from `before` to the state now as a step named `text`.
  void Record(const QString& text, const ScaleState& before);

  bool eventFilter(QObject* watched, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

  QWidget* rows_ = nullptr;
  QLabel* notReadLabel_ = nullptr;
  QString notRead_;
  // The pictures shown so far, and the one whose pick gave the colours and the
  // values (0: none, the configuration's).
  int picture_ = 0;
  int coloursFrom_ = 0;
  int valuesFrom_ = 0;
  QString Origin(int picture) const;
  std::vector<ScaleEntry> spare_;  // rows taken away, hidden, for the count to grow again
  SetUpHistory* history_ = nullptr;
  // The bar the colours were last picked from (none: set otherwise), for the
  // a..b fill's first meaning.
  enum class PickedBar { kNone, kStepped, kSmooth };
  PickedBar bar_ = PickedBar::kNone;
  // The last fill asked for a pick (AskFillValues) was given as the bar's ends.
  bool fillOfBarEnds_ = false;
  bool building_ = true;
  zs::ScaleSnapshot scale_;
};
