// The a..b fill's range dialog: what its two numbers are (the bar's ends or the
// first and last entries' values), what it pre-fills and what the fill writes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>

#include "app/ScalePanel.h"
#include "app/dialogs/RangeDlg.h"

namespace {

// Runs `action` on the range dialog once it is shown modally.
void OnRangeDialog(std::function<void(TRangeDlg*)> action) {
  QTimer::singleShot(0, qApp, [action] {
    if (auto* dialog = qobject_cast<TRangeDlg*>(QApplication::activeModalWidget())) action(dialog);
  });
}

RangeRequest Request(float first, float last, int count, RangeMeaning meaning, bool smooth = false) {
  RangeRequest request;
  request.entries = {first, last};
  request.count = count;
  request.meaning = meaning;
  request.smooth = smooth;
  return request;
}

struct AnswerCase {
  const char* name;
  RangeMeaning meaning;
  const char* minimum;
  const char* maximum;
  float first, last;  // the entries' values answered
};

// 0..1 typed on 10 entries: the bar's ends give the first and last bands' centres.
TEST(RangeDialog, AnswersTheEntriesOfWhatWasTyped) {
  const AnswerCase cases[] = {
      {"bar ends", RangeMeaning::kBarEnds, "0", "1", 0.05f, 0.95f},
      {"entries", RangeMeaning::kEntries, "0", "1", 0.0f, 1.0f},
      {"falling ends", RangeMeaning::kBarEnds, "10", "0", 9.5f, 0.5f},
      // Letters keep the value shown: the ends 0 .. 10 pre-filled for 0.5 .. 9.5.
      {"letters as an end", RangeMeaning::kBarEnds, "lots", "20", 1.0f, 19.0f},
      {"letters as an entry", RangeMeaning::kEntries, "lots", "3", 0.5f, 3.0f},
  };
  for (const AnswerCase& c : cases) {
    TRangeDlg dialog;
    dialog.ShowRequest(Request(0.5f, 9.5f, 10, RangeMeaning::kEntries));
    (c.meaning == RangeMeaning::kBarEnds ? dialog.barEndsChoice : dialog.entriesChoice)->click();
    dialog.minimumEdit->setText(c.minimum);
    dialog.maximumEdit->setText(c.maximum);
    const RangeAnswer answer = dialog.Answer();
    EXPECT_EQ(answer.meaning, c.meaning) << c.name;
    EXPECT_FLOAT_EQ(answer.entries.first, c.first) << c.name;
    EXPECT_FLOAT_EQ(answer.entries.last, c.last) << c.name;
  }
}

// Pre-filled: the entries' values, or the ends they imply; a change of meaning
// replaces what was pre-filled and keeps what was typed; untouched ends give back
// the entries exactly, not their 3-digit texts.
TEST(RangeDialog, PreFillsTheValuesInTheMeaningShown) {
  TRangeDlg dialog;
  dialog.ShowRequest(Request(0.05f, 0.95f, 10, RangeMeaning::kBarEnds));
  EXPECT_TRUE(dialog.barEndsChoice->isChecked());
  EXPECT_EQ(dialog.minimumEdit->text(), "0");
  EXPECT_EQ(dialog.maximumEdit->text(), "1");
  EXPECT_EQ(dialog.minimumMeaningLabel->text(), "at the bar's end by entry 1");
  EXPECT_EQ(dialog.maximumMeaningLabel->text(), "at the bar's end by entry 10");

  dialog.ShowRequest(Request(1, 2, 4, RangeMeaning::kBarEnds));
  EXPECT_EQ(dialog.minimumEdit->text(), "0.833");
  EXPECT_EQ(dialog.maximumEdit->text(), "2.17");
  RangeAnswer answer = dialog.Answer();
  EXPECT_EQ(answer.entries.first, 1.0f);
  EXPECT_EQ(answer.entries.last, 2.0f);

  dialog.maximumEdit->setText("3");
  dialog.entriesChoice->click();
  EXPECT_EQ(dialog.minimumEdit->text(), "1");
  EXPECT_EQ(dialog.maximumEdit->text(), "3");
  EXPECT_EQ(dialog.minimumMeaningLabel->text(), "entry 1's value");
  EXPECT_EQ(dialog.maximumMeaningLabel->text(), "entry 4's value");
  answer = dialog.Answer();
  EXPECT_EQ(answer.meaning, RangeMeaning::kEntries);
  EXPECT_EQ(answer.entries.last, 3.0f);

  // A smooth bar's ends are its entries: nothing to choose.
  dialog.ShowRequest(Request(0, 1, 10, RangeMeaning::kBarEnds, true));
  EXPECT_FALSE(dialog.barEndsChoice->isEnabled());
  EXPECT_TRUE(dialog.entriesChoice->isChecked());
  EXPECT_EQ(dialog.maximumEdit->text(), "1");
  EXPECT_EQ(dialog.maximumMeaningLabel->text(), "entry 10's value, the bar's end");
}

TEST(RangeDialog, KeepsItsTextsAndCancelsWithEsc) {
  TRangeDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), "Thickness range");
  EXPECT_EQ(dialog.findChild<QLabel*>("minimumLabel")->text(), "Minimum, mm");
  EXPECT_EQ(dialog.findChild<QLabel*>("maximumLabel")->text(), "Maximum, mm");
  EXPECT_EQ(dialog.okButton->text(), "OK");
  EXPECT_EQ(dialog.cancelButton->text(), "Cancel");
  OnRangeDialog([](TRangeDlg* shown) {
    shown->minimumEdit->setText("7");
    QTest::keyClick(shown, Qt::Key_Escape);
  });
  EXPECT_FALSE(RunRangeDialog(Request(0, 1, 16, RangeMeaning::kEntries), nullptr));
}

// The a..b button: the bar's ends 0..1 on 10 entries fill 0.05 .. 0.95 in full;
// the entries' values keep the 3-digit texts of the fill as it always was.
TEST(RangeDialog, TheScalesFillWritesTheEntriesOfTheMeaningChosen) {
  ScalePanel panel;
  panel.SetCount(10);
  OnRangeDialog([](TRangeDlg* dialog) {
    EXPECT_TRUE(dialog->entriesChoice->isChecked());  // not picked from a bar: as always
    dialog->barEndsChoice->click();
    dialog->minimumEdit->setText("0");
    dialog->maximumEdit->setText("1");
    dialog->accept();
  });
  ASSERT_TRUE(panel.FillRange());
  EXPECT_EQ(panel.Entries[0].Edit->text(), "0.05");
  EXPECT_EQ(panel.Entries[1].Edit->text(), "0.15");
  EXPECT_EQ(panel.Entries[9].Edit->text(), "0.95");
  // The values a pick of the same bar gets with its fill.
  const zs::ScaleSnapshot blank(10);
  EXPECT_EQ(panel.Scale().values,
            zs::ScaleOfPick(blank, blank.colours, zs::FillValues{0.05f, 0.95f})->values);

  panel.SetCount(16);
  OnRangeDialog([](TRangeDlg* dialog) {
    dialog->minimumEdit->setText("0");
    dialog->maximumEdit->setText("1");
    dialog->accept();
  });
  ASSERT_TRUE(panel.FillRange());
  EXPECT_EQ(panel.Entries[1].Edit->text(), "0.0667");
  EXPECT_EQ(panel.Entries[14].Edit->text(), "0.933");
  EXPECT_EQ(panel.Entries[15].Edit->text(), "1");
}

// A stepped bar's pick of another count asks for the bar's ends first; a smooth
// bar's for its entries; a pick of as many entries asks nothing.
TEST(RangeDialog, APicksFillAsksForTheBarsEndsOfAStepBar) {
  ScalePanel panel;
  const zs::GivenFillValues ask = panel.AskFillValues();
  zs::LegendPickResult pick;
  pick.colours.assign(10, zs::clWhite);
  OnRangeDialog([](TRangeDlg* dialog) {
    EXPECT_TRUE(dialog->barEndsChoice->isChecked());
    dialog->minimumEdit->setText("0");
    dialog->maximumEdit->setText("1");
    dialog->accept();
  });
  std::optional<zs::FillValues> fill = ask(pick);
  ASSERT_TRUE(fill);
  EXPECT_FLOAT_EQ(fill->first, 0.05f);
  EXPECT_FLOAT_EQ(fill->last, 0.95f);
  // The set-up's values of that fill: written as the shortest texts of the
  // single-precision values that the scale holds.
  zs::SetUp setUp;
  setUp.pick = pick;
  for (int i = 0; i < 10; ++i)
    setUp.values.push_back(fill->first + (double(fill->last) - fill->first) * i / 9);
  const ScaleState picked = panel.PickedState(setUp);
  EXPECT_EQ(picked.texts.front(), "0.05");
  EXPECT_EQ(picked.texts[1], "0.15");
  EXPECT_EQ(picked.texts.back(), "0.95");

  pick.continuous = true;
  OnRangeDialog([](TRangeDlg* dialog) {
    EXPECT_TRUE(dialog->entriesChoice->isChecked());
    dialog->minimumEdit->setText("0");
    dialog->maximumEdit->setText("1");
    dialog->accept();
  });
  fill = ask(pick);
  ASSERT_TRUE(fill);
  EXPECT_EQ(fill->first, 0.0f);
  EXPECT_EQ(fill->last, 1.0f);
  // The entries' values as given keep the full double texts.
  EXPECT_EQ(panel.PickedState(setUp).texts.front(), "0.0500000007450581");

  pick.colours.assign(16, zs::clWhite);
  EXPECT_FALSE(ask(pick));
}

}  // namespace
