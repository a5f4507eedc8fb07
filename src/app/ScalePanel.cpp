/*
 * Shows the scale as rows of number, swatch and thickness edit, and keeps the parsed result in
 * scale_. Swatch and edit signals lead to Refresh, which rereads the rows and emits ScaleChanged;
 * building_ holds it back while several rows change together. Colours and texts travel as a
 * ScaleState: State takes one, Restore puts one back, and Record stores the pair before and after
 * a change as an undo step, so State is called before the rows are touched. PickLegend fills the
 * rows from the picture, and picture counters let a mark say which part stems from elsewhere.
 */
#include "app/ScalePanel.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <algorithm>

#include "app/ColorSwatch.h"
#include "app/SetUpHistory.h"
#include "app/dialogs/RangeDlg.h"
#include "base/NumberText.h"
#include "legend/ScaleFill.h"
#include "ocr/LegendOcr.h"
#include "render/QtColor.h"
#include "settings/ConfigFile.h"

namespace {

constexpr int kRowPitch = 24;
constexpr const char* kTagProperty = "tag";
constexpr const char* kNewText = "0.000";  // a new entry's thickness, as the rows are built with

QLabel* RowLabel(const QString& text, QWidget* parent, const QRect& geometry, Qt::Alignment alignment) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(geometry);
  label->setAlignment(alignment | Qt::AlignVCenter);
  return label;
}

float EditNumber(const QLineEdit* edit) {
  return static_cast<float>(zs::StrToFloatDef(edit->text().toStdString(), 0));
}

// A text the program puts into an edit shows its start: a number cut at its front
// ("23456" of 1.23456, ".98E-7" of -2.98E-7) reads as another number.
void SetEditText(QLineEdit* edit, const std::string& text) {
  // setText also clears the edit's own undo list, so after a change by the program Ctrl+Z passes
  // to the history in eventFilter.
  edit->setText(QString::fromStdString(text));
  edit->setCursorPosition(0);
}

}  // namespace

ScalePanel::ScalePanel(QWidget* parent) : QScrollArea(parent) {
  setFrameStyle(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  setWidgetResizable(true);
  rows_ = new QWidget;
  setWidget(rows_);
  ColorDialog = new QColorDialog(this);
  ColorDialog->setObjectName("ColorDialog");
  EntriesAction = new QAction("&Entries...", this);
  EntriesAction->setObjectName("EntriesAction");
  connect(EntriesAction, &QAction::triggered, this, &ScalePanel::AskCount);
  // One after another, since MakeRow sets the tab order from Entries[k - 1].
  for (int k = 0; k < zs::kDefaultScaleSize; ++k) Entries.push_back(MakeRow(k));
  PlaceRows();
  // A focused edit is scrolled into view, also when the program moves the focus.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    for (const ScaleEntry& entry : Entries)
      if (entry.Edit == now) ensureWidgetVisible(now, 0, 4);
  });
  building_ = false;
  Refresh();
}

ScaleEntry ScalePanel::MakeRow(int k) {
  // spare_ is a stack: SetCount hides rows from the end and they come back in reverse, so a row
  // returns to its own index and its number, place and tag still fit. Going from 5 rows to 3
  // stores indexes 4 and 3; growing again takes 3, then 4.
  if (!spare_.empty()) {
    ScaleEntry row = spare_.back();
    spare_.pop_back();
    row.Shape->SetBrushColor(zs::clWhite);
    SetEditText(row.Edit, kNewText);
    for (QWidget* w : {static_cast<QWidget*>(row.Number), static_cast<QWidget*>(row.Shape),
                       static_cast<QWidget*>(row.Edit), static_cast<QWidget*>(row.Unit)})
      w->show();
    return row;
  }
  QFont bold = rows_->font();
  bold.setBold(true);
  const int y = 8 + kRowPitch * k;
  ScaleEntry row;
  row.Number = RowLabel(QString::number(k + 1), rows_, QRect(0, y, 20, 21), Qt::AlignRight);
  row.Number->setFont(bold);
  row.Shape = new ColorSwatch(rows_);
  row.Shape->setObjectName(QString("Shape%1").arg(k + 1));
  row.Shape->setGeometry(23, y, 31, 21);
  row.Shape->setProperty(kTagProperty, k);
  row.Edit = new QLineEdit(kNewText, rows_);
  row.Edit->setObjectName(QString("Edit%1").arg(k + 1));
  row.Edit->setGeometry(56, y, 41, 21);
  row.Edit->setProperty(kTagProperty, k);
  row.Unit = RowLabel("mm", rows_, QRect(99, y, 26, 21), Qt::AlignLeft);
  connect(row.Shape, &ColorSwatch::MouseDown, this, &ScalePanel::SwatchPressed);
  connect(row.Shape, &ColorSwatch::BrushColorChanged, this, &ScalePanel::Refresh);
  connect(row.Edit, &QLineEdit::textChanged, this, &ScalePanel::Refresh);
  row.Edit->installEventFilter(this);
  if (k > 0) QWidget::setTabOrder(Entries[k - 1].Edit, row.Edit);  // Tab goes on to the new row
  // Children added to a parent already on screen stay hidden until shown.
  for (QWidget* w : {static_cast<QWidget*>(row.Number), static_cast<QWidget*>(row.Shape),
                     static_cast<QWidget*>(row.Edit), static_cast<QWidget*>(row.Unit)})
    w->show();
  return row;
}

// The scroll area shrinks the rows' widget no further than this, which brings up the scroll bar:
// 10 rows need 8 + 24 * 10 = 248 pixels.
void ScalePanel::PlaceRows() { rows_->setMinimumSize(125, 8 + kRowPitch * Count()); }

void ScalePanel::SetCount(int count) {
  count = std::clamp(count, zs::kMinScaleSize, zs::kMaxScaleSize);
  if (count == Count()) return;
  // Asked before the rows are hidden, as hiding moves the focus away. The min keeps the start
  // within the list when the count grows; then the range is empty and the answer false.
  const bool hadFocus = std::any_of(Entries.begin() + std::min(count, Count()), Entries.end(),
                                    [](const ScaleEntry& e) { return e.Edit->hasFocus(); });
  building_ = true;  // one Refresh for the whole change
  while (Count() > count) {
    ScaleEntry row = Entries.back();
    Entries.pop_back();
    for (QWidget* w : {static_cast<QWidget*>(row.Number), static_cast<QWidget*>(row.Shape),
                       static_cast<QWidget*>(row.Edit), static_cast<QWidget*>(row.Unit)})
      w->hide();
    spare_.push_back(row);
  }
  while (Count() < count) Entries.push_back(MakeRow(Count()));
  building_ = false;
  PlaceRows();
  if (hadFocus) Entries.back().Edit->setFocus();
  Refresh();
}

void ScalePanel::AskCount() {
  bool ok = false;
  const int count = QInputDialog::getInt(window(), "Entries", "Number of scale entries (2..256):", Count(),
                                         zs::kMinScaleSize, zs::kMaxScaleSize, 1, &ok);
  if (!ok || count == Count()) return;
  const ScaleState before = State();
  SetCount(count);
  Record("Entries", before);
}

void ScalePanel::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction(EntriesAction);
  menu.exec(event->globalPos());
}

// Runs the set-up on the given line, then puts its colours and values into the rows as one undo
// step. A refusal returns its message and leaves the rows as they were, except when the numbers
// were refused and were not to be read: then the colours are taken and the message asks for
// values.
ScalePick ScalePanel::PickLegend(const zs::PictureBuffer& picture, zs::PixelPoint from, zs::PixelPoint to,
                                 zs::LegendBar bar, bool readValues) {
  // The set-up's own steps along a line given: no field, nothing found to check.
  zs::SetUpRequest request;
  request.field = zs::FieldRect{};
  request.legend = zs::LegendLine::kGiven;
  request.line = {from, to};
  request.bar = bar;
  request.scale = scale_;
  if (readValues)
    request.readNumbers = zs::ReadLegendValues;
  else
    request.fill = AskFillValues();
  const zs::SetUpReport report = zs::RunSetUp(picture, request);
  const zs::SetUp& setUp = report.setUp;
  const zs::SetUpStepReport* refused = report.Refusal();
  // A pick of another count whose a..b fill was cancelled still takes the colours.
  const bool unfilled = refused && refused->step == zs::SetUpStep::kNumbers && !readValues;
  if (refused && !unfilled)
    return {false, QString::fromStdString(refused->step == zs::SetUpStep::kBands ? setUp.pick->message
                                                                                 : refused->reason)};
  const ScaleState before = State();
  // Taken with the state, because an undo has to bring back the mark that belonged to the old
  // scale.
  const QString markBefore = notRead_;
  // PickedState reads the texts of the present rows, so it has to run before Restore overwrites
  // them, as it does here as its argument.
  Restore(PickedState(setUp));
  TakePickOrigin(setUp);
  QString message = QString::fromStdString(zs::PickSummary(setUp));
  if (unfilled) message += ": fill in the values (a..b)";
  // Recorded here and not through Record, which knows nothing of the mark. A pick that changes
  // neither colour nor text adds no step.
  if (history_ && State() != before) {
    const ScaleState after = State();
    const QString markAfter = notRead_;
    history_->Record(
        "Pick the legend",
        [this, before, markBefore] {
          Restore(before);
          SetNotReadMark(markBefore);
        },
        [this, after, markAfter] {
          Restore(after);
          SetNotReadMark(markAfter);
        });
  }
  return {true, message};
}

zs::GivenFillValues ScalePanel::AskFillValues() {
  // A flag left from an earlier fill would make PickedState write this pick's values in the short
  // form.
  fillOfBarEnds_ = false;
  return [this](const zs::LegendPickResult& pick) -> std::optional<zs::FillValues> {
    const int count = static_cast<int>(pick.colours.size());
    // As many colours as rows: the present values still fit, so nothing is asked. A cancelled
    // dialog also ends in nullopt.
    if (count == Count()) return std::nullopt;
    // Shown: the first entry's value and the last one's of the new count (a row
    // added is 0), or the bar's ends they imply, the first meaning for a stepped
    // bar, whose entries are its bands' centres.
    RangeRequest request;
    request.entries.first = EditNumber(Entries.front().Edit);
    // With 10 rows, a pick of 8 colours offers the eighth row's number and a pick of 12 offers 0.
    request.entries.last = count <= Count() ? EditNumber(Entries[count - 1].Edit) : 0.0f;
    request.count = count;
    request.smooth = pick.continuous;
    request.meaning = pick.continuous || pick.keys ? RangeMeaning::kEntries : RangeMeaning::kBarEnds;
    const std::optional<RangeAnswer> answer = RunRangeDialog(request, window());
    if (!answer) return std::nullopt;
    fillOfBarEnds_ = answer->meaning == RangeMeaning::kBarEnds;
    return answer->entries;
  };
}

ScaleState ScalePanel::PickedState(const zs::SetUp& setUp) const {
  ScaleState state;
  state.colours = setUp.pick->colours;
  // Entries computed from the bar's ends are written as the shortest texts of their
  // single-precision values, "0.05" rather than "0.0500000007450581".
  const bool shortest = fillOfBarEnds_ && !setUp.numbers && !setUp.values.empty();
  // Values of the set-up come first, then the row's present text, then the text of a new row: 12
  // colours without values on 10 rows keep ten texts and add two of "0.000".
  for (std::size_t i = 0; i < state.colours.size(); ++i)
    state.texts.push_back(shortest                ? zs::ShortestFloatText(static_cast<float>(setUp.values[i]))
                          : !setUp.values.empty() ? zs::FloatToStr(setUp.values[i])
                          : i < Entries.size()    ? Entries[i].Edit->text().toStdString()
                                                  : std::string(kNewText));
  return state;
}

void ScalePanel::SetNotReadMark(const QString& text) {
  notRead_ = text;
  if (!notReadLabel_) {
    notReadLabel_ = new QLabel(this);
    notReadLabel_->setObjectName("NotReadMark");
    notReadLabel_->setWordWrap(true);
    notReadLabel_->setTextFormat(Qt::RichText);
    // Keep only hides the mark; the recorded origins stay, so a later mark still names them.
    connect(notReadLabel_, &QLabel::linkActivated, this, [this] { SetNotReadMark({}); });
  }
  if (text.isEmpty()) {
    notReadLabel_->hide();
    setViewportMargins(0, 0, 0, 0);
    return;
  }
  // Above the entries, in a margin of its own: the rows keep their places.
  notReadLabel_->setText(text.toHtmlEscaped() + " <a href=\"keep\">Keep</a>");
  const int w = std::max(width() - 4, 60);
  // Needs the text and the word wrap set above; the height then follows the number of lines, and a
  // height of 30 gives a margin of 34, 2 pixels above and below.
  const int h = notReadLabel_->heightForWidth(w);
  notReadLabel_->setGeometry(2, 2, w, h);
  setViewportMargins(0, h + 4, 0, 0);
  notReadLabel_->show();
}

// 0 stands for the configuration and is tested first, since with picture_ at 1 it would also pass
// as the previous picture. With picture_ at 3, 2 is the previous picture and 1 an earlier one.
QString ScalePanel::Origin(int picture) const {
  if (picture == 0) return "the configuration";
  return picture == picture_ - 1 ? "the previous picture" : "an earlier picture";
}

void ScalePanel::PictureReplaced() {
  ++picture_;
  SetNotReadMark("Scale from " + Origin(coloursFrom_) + ": not read from this picture");
}

// A pick renews the colours' origin in any case but the values' only when it brought values;
// otherwise the mark goes on to say where the values came from.
void ScalePanel::TakePickOrigin(const zs::SetUp& setUp) {
  coloursFrom_ = picture_;
  if (setUp.pick)
    bar_ = setUp.pick->continuous ? PickedBar::kSmooth
           : setUp.pick->keys     ? PickedBar::kNone
                                  : PickedBar::kStepped;
  if (!setUp.values.empty()) valuesFrom_ = picture_;
  SetNotReadMark(valuesFrom_ == picture_
                     ? QString()
                     : "Values from " + Origin(valuesFrom_) + ": not read from this picture");
}

bool ScalePanel::eventFilter(QObject* watched, QEvent* event) {
  // Ctrl+Z and Ctrl+Shift+Z in a thickness edit go to the history, unless the
  // edit has typing of its own to take back or make again.
  auto* edit = qobject_cast<QLineEdit*>(watched);
  // A key that is also a shortcut comes twice: accepting ShortcutOverride makes Qt send it on as a
  // KeyPress instead of triggering the shortcut, and only the KeyPress moves the history, so one
  // press takes back one step.
  if (edit && history_ && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool undo = key->matches(QKeySequence::Undo) && history_->canUndo() && !edit->isUndoAvailable();
    const bool redo = key->matches(QKeySequence::Redo) && history_->canRedo() && !edit->isRedoAvailable();
    if (undo || redo) {
      if (event->type() == QEvent::KeyPress) undo ? history_->undo() : history_->redo();
      event->accept();
      return true;
    }
  }
  return QScrollArea::eventFilter(watched, event);
}

std::vector<zs::TColor> ScalePanel::Colours() const {
  std::vector<zs::TColor> colours;
  for (const ScaleEntry& entry : Entries) colours.push_back(entry.Shape->BrushColor());
  return colours;
}

std::vector<double> ScalePanel::Depths() const {
  std::vector<double> depths;
  for (const ScaleEntry& entry : Entries)
    depths.push_back(static_cast<double>(zs::StrToFloatDef(entry.Edit->text().toStdString(), 0)));
  return depths;
}

void ScalePanel::SetEntries(const std::vector<zs::TColor>& colours, const std::vector<double>& depths) {
  ScaleState state;
  state.colours = colours;
  for (double depth : depths) state.texts.push_back(zs::DepthText(depth));
  Restore(state);
  // These colours come from no picked bar, so FillRange offers the entries' values first.
  bar_ = PickedBar::kNone;
}

// Texts are kept as typed, not as numbers, so an undo also brings back a text that cannot be read.
ScaleState ScalePanel::State() const {
  ScaleState state;
  for (const ScaleEntry& entry : Entries) {
    state.colours.push_back(entry.Shape->BrushColor());
    state.texts.push_back(entry.Edit->text().toStdString());
  }
  return state;
}

void ScalePanel::Restore(const ScaleState& state) {
  SetCount(static_cast<int>(state.colours.size()));
  // Set only after SetCount, which clears the flag when it changes the count.
  building_ = true;
  for (int i = 0; i < Count(); ++i) {
    Entries[i].Shape->SetBrushColor(state.colours[i]);
    if (i < static_cast<int>(state.texts.size())) SetEditText(Entries[i].Edit, state.texts[i]);
  }
  building_ = false;
  Refresh();
}

void ScalePanel::Apply(const ScaleState& state, const QString& step) {
  const ScaleState before = State();
  Restore(state);
  Record(step, before);
}

// To be called after the change, with the state from before it. The stored steps go through
// Restore, which records nothing, so undoing adds no steps of its own.
void ScalePanel::Record(const QString& text, const ScaleState& before) {
  if (!history_) return;
  const ScaleState after = State();
  if (after == before) return;
  history_->Record(
      text, [this, before] { Restore(before); }, [this, after] { Restore(after); });
}

int ScalePanel::CurrentEntryIndex() const {
  const QWidget* focused = QApplication::focusWidget();
  for (int i = 0; i < Count(); ++i)
    if (Entries[i].Edit == focused) return i;
  return 0;
}

void ScalePanel::TakeColor(zs::TColor colour) {
  const int i = CurrentEntryIndex();
  const ScaleState before = State();
  Entries[i].Shape->SetBrushColor(colour);
  Record("Take a colour", before);
  // Colours taken one after another fill the entries downwards; at the last one the focus stays,
  // and a further colour replaces it.
  if (i < Count() - 1) Entries[i + 1].Edit->setFocus();
}

void ScalePanel::SwatchPressed(ColorSwatch* sender, Qt::MouseButton, bool isDouble) {
  const int i = sender->property(kTagProperty).toInt();
  if (isDouble) {
    ColorDialog->setCurrentColor(zs::ToQColor(Entries[i].Shape->BrushColor()));
    if (ColorDialog->exec() == QDialog::Accepted) {
      const ScaleState before = State();
      Entries[i].Shape->SetBrushColor(zs::FromQColor(ColorDialog->selectedColor()));
      Record("Choose a colour", before);
    }
    return;
  }
  Entries[i].Edit->setFocus();
}

bool ScalePanel::FillRange() {
  RangeRequest request;
  request.entries = {EditNumber(Entries.front().Edit), EditNumber(Entries.back().Edit)};
  request.count = Count();
  request.smooth = bar_ == PickedBar::kSmooth;
  // The bar's ends first only for colours picked from a stepped bar; else the
  // entries' values, as the a..b fill has always asked.
  request.meaning = bar_ == PickedBar::kStepped ? RangeMeaning::kBarEnds : RangeMeaning::kEntries;
  const std::optional<RangeAnswer> answer = RunRangeDialog(request, window());
  if (!answer) return false;
  const ScaleState before = State();
  FillTexts(*answer);
  Record("Fill a..b", before);
  return true;
}

void ScalePanel::FillTexts(const RangeAnswer& answer) {
  // The entries' values as typed keep the fill's texts of 3 significant digits;
  // those computed from the bar's ends are written in full, as a pick's fill.
  const auto texts = answer.meaning == RangeMeaning::kEntries
                         ? zs::LinearFillTexts(answer.entries.first, answer.entries.last, Count())
                         : zs::FullPrecisionFillTexts(answer.entries, Count());
  // Without the flag each changed text would parse the scale and emit ScaleChanged, up to 256
  // times and with some values still old.
  building_ = true;
  for (int i = 0; i < Count(); ++i) SetEditText(Entries[i].Edit, texts[i]);
  building_ = false;
  Refresh();
}

void ScalePanel::Refresh() {
  if (building_) return;  // rows being built or changed together
  std::vector<zs::TColor> colours;
  std::vector<std::string> texts;
  for (const ScaleEntry& entry : Entries) {
    colours.push_back(entry.Shape->BrushColor());
    texts.push_back(entry.Edit->text().toStdString());
  }
  // Stored before the signal, so that a listener asking for the scale gets the new one.
  scale_ = zs::ReadScale(colours, texts);
  emit ScaleChanged();
}
