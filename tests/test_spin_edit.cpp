/*
 * Checks how SpinEdit clamps numbers, reads unusable text and signals changes. Each test builds
 * its own widget, drives it through SetValue or the child QLineEdit, then compares the number with
 * the shown text.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include "app/SpinEdit.h"

namespace {

TEST(SpinEdit, SettingTheValueClampsToTheRange) {
  SpinEdit spin(1, 100);
  for (auto [set, expected] : {std::pair{500, 100}, {0, 1}, {-7, 1}, {42, 42}}) {
    spin.SetValue(set);
    EXPECT_EQ(spin.Value(), expected) << set;
    EXPECT_EQ(spin.text(), QString::number(expected)) << set;
  }
}

TEST(SpinEdit, TextThatIsNotAValueReadsAsTheMinimumAndBecomesItWhenTheEditingEnds) {
  SpinEdit spin(1, 10000);
  const struct {
    const char* text;
    int value;
    const char* shownAfterEditing;
  } cases[] = {{"", 1, "1"}, {"abc", 1, "1"}, {"12.5", 1, "1"}, {"99999", 10000, "10000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting each case from 250, which no case expects, exposes a stale value.
    spin.SetValue(250);
    // QLineEdit::setText bypasses the validator, so even "abc" gets in.
    spin.findChild<QLineEdit*>()->setText(c.text);
    EXPECT_EQ(spin.Value(), c.value);
    EXPECT_EQ(spin.text(), c.text);  // reading changes nothing
    QTest::keyClick(&spin, Qt::Key_Return);
    EXPECT_EQ(spin.text(), c.shownAfterEditing);
    EXPECT_EQ(spin.value(), c.value);
  }
}

TEST(SpinEdit, ChangedFiresOnEveryChangeAlsoFromTheProgram) {
  SpinEdit spin(0, 10000);
  QSignalSpy changed(&spin, &SpinEdit::Changed);
  spin.SetValue(5);
  spin.SetValue(5);  // no change, no signal
  // Clamps to 10000 and gives the second signal; stepUp at the maximum then adds none.
  spin.SetValue(20000);
  spin.stepUp();
  EXPECT_EQ(changed.count(), 2);
  spin.findChild<QLineEdit*>()->setText("77");
  EXPECT_EQ(changed.count(), 3);
  EXPECT_EQ(spin.Value(), 77);
}

TEST(SpinEdit, ShowsAndReadsPlainDigitsWhateverTheLocale) {
  // Widgets take the default locale at construction, so Arabic is needed only around the
  // constructor.
  QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
  SpinEdit spin(0, 10000);
  QLocale::setDefault(QLocale::c());
  spin.SetValue(9999);
  EXPECT_EQ(spin.text(), "9999");
  spin.findChild<QLineEdit*>()->setText("1234");
  EXPECT_EQ(spin.Value(), 1234);
}

}  // namespace
