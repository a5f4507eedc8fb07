// The transformations dialog: copying options in and out, the example, the
// enabled-state chain, and Execute's OK / Cancel paths.
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <array>
#include <functional>
#include <string>

#include "app/dialogs/ImageToFileDlg.h"

namespace {

// The example as the user sees it: visible texts, row by row, "-" for a hidden one.
std::string ExampleRows(const TImageToFileDlg& dlg) {
  // Rows are joined with " / " and the two cells of a row with a space, so the default table reads
  // "- - / 1 2 / 3 4 / - -" and one string comparison checks both texts and visibility.
  std::string rows;
  const std::array<std::array<const QLabel*, 2>, 4> grid = {{{dlg.exampleLeft[0], dlg.exampleRight[0]},
                                                             {dlg.exampleLeft[1], dlg.exampleRight[1]},
                                                             {dlg.exampleLeft[2], dlg.exampleRight[2]},
                                                             {dlg.exampleLeft[3], dlg.exampleRight[3]}}};
  for (const auto& row : grid) {
    if (!rows.empty()) rows += " / ";
    for (const QLabel* text : row) {
      // Comparing pointers tells the right cell from the left one, since the labels of a row are
      // distinct objects; the space goes before the right cell alone.
      if (text != row[0]) rows += ' ';
      // isVisibleTo asks whether the label would show once the dialog does, so a label hidden by
      // the layout gives "-" whatever the state of the window itself.
      rows += text->isVisibleTo(&dlg) ? text->text().toStdString() : "-";
    }
  }
  return rows;
}

// Sends a real press and release rather than setting the check state, so a disabled button ignores
// it and the dialog's own handlers run as they would for a user.
void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

// Runs `action` on the dialog once it is shown modally.
void WhenModal(const std::function<void(TImageToFileDlg&)>& action) {
  // Execute blocks in its own event loop, so the action has to be scheduled before that call; the
  // timer then fires inside the loop.
  auto* poll = new QTimer;
  // Both captures are by value: this function returns, and the caller's temporary function object
  // dies, before the first timeout.
  QObject::connect(poll, &QTimer::timeout, [poll, action] {
    // The cast gives null while no modal widget is active or it is of another type, and the poll
    // simply tries again at the next timeout.
    if (auto* dlg = qobject_cast<TImageToFileDlg*>(QApplication::activeModalWidget())) {
      // Stopped before the action runs, because the action may process events and a second timeout
      // would run it again.
      poll->stop();
      // The timer is inside its own signal here, so its deletion is put off until control is back
      // in an event loop.
      poll->deleteLater();
      action(*dlg);
    }
  });
  poll->start(5);
}

// The order is a contract: the arrays of expected texts and default values in the tests are
// compared with this one by index, as x, y, radius, angle, z, with each minimum before its
// maximum.
std::array<QLineEdit*, 9> Edits(const TImageToFileDlg& dlg) {
  return {dlg.xMinimumEdit,     dlg.xMaximumEdit,     dlg.yMinimumEdit, dlg.yMaximumEdit, dlg.radiusEdit,
          dlg.angleMinimumEdit, dlg.angleMaximumEdit, dlg.zMinimumEdit, dlg.zMaximumEdit};
}

std::array<QString, 9> EditTexts(const TImageToFileDlg& dlg) {
  std::array<QString, 9> texts;
  const auto edits = Edits(dlg);
  for (std::size_t i = 0; i < edits.size(); ++i) texts[i] = edits[i]->text();
  return texts;
}

// A dialog shown without a modal loop, so the test body can go on clicking and reading it
// directly. It lives as long as this object, which gives each loop iteration that makes one a
// fresh dialog. Tests of Execute use WhenModal instead.
struct Opened {
  explicit Opened(const zs::TImgToFileOpt& options) {
    dlg.CopyFromOptions(options);
    // Called after the options are in the controls and before the window shows, so that the state
    // depending on the choices is checked for these options.
    dlg.onChoiceChanged();
    dlg.show();
  }
  TImageToFileDlg dlg;
};

TEST(ImgToFileFrm, OpensWithTheDefaults) {
  Opened opened{zs::TImgToFileOpt{}};
  const TImageToFileDlg& dlg = opened.dlg;
  EXPECT_EQ(dlg.windowTitle(), "Image-to-file transformations");
  EXPECT_EQ(dlg.size(), QSize(426, 322));
  EXPECT_EQ(TImageToFileDlg::ItemIndex(dlg.rotationItems), 0);
  EXPECT_FALSE(dlg.horizontalFlipCheck->isChecked());
  EXPECT_FALSE(dlg.verticalFlipCheck->isChecked());
  EXPECT_FALSE(dlg.oneColumnCheck->isChecked());
  EXPECT_FALSE(dlg.labelsCheck->isChecked());
  // Labels need the one-column layout, which is off by default, so the check box and the whole
  // group below it start disabled.
  EXPECT_FALSE(dlg.labelsCheck->isEnabled());
  EXPECT_FALSE(dlg.labelsGroup->isEnabled());
  EXPECT_FALSE(dlg.xMinimumEdit->isEnabled());
  EXPECT_EQ(TImageToFileDlg::ItemIndex(dlg.labelsStyleItems), 0);
  EXPECT_EQ(dlg.coordinatePages->currentIndex(), 0);
  // In the order of Edits: x 0 to 1, y 0 to 1, radius 1, angle 0 to 360, z 0 to 1.
  const std::array<QString, 9> expected = {"0", "1", "0", "1", "1", "0", "360", "0", "1"};
  EXPECT_EQ(EditTexts(dlg), expected);
  EXPECT_EQ(ExampleRows(dlg), "- - / 1 2 / 3 4 / - -");
  EXPECT_TRUE(dlg.okButton->isDefault());
  EXPECT_EQ(qobject_cast<QRadioButton*>(dlg.labelsStyleItems->button(0))->text(), "plate ");
  EXPECT_EQ(dlg.formatCombo->currentIndex(), 0);  // the program's own text file
}

// One orientation of a 2 x 2 grid whose nodes are numbered 1 2 / 3 4 in the source.
struct ExampleCase {
  int rotation;
  bool flipH;
  bool flipV;
  // Source node numbers in output order, row by row: {2, 4, 1, 3} stands for the rows 2 4 / 1 3.
  std::array<int, 4> cells;
};

// The four rotations with the four flip combinations each. The flips act on the source before the
// turn: flipH swaps the rows and flipV the columns. For rotation 1 with flipH, 1 2 / 3 4 becomes 3
// 4 / 1 2, and its last column then gives the first row, 4 2 / 3 1. Applying the flip after the
// turn would give 1 3 / 2 4 instead.
constexpr ExampleCase kExampleCases[] = {
    {0, false, false, {1, 2, 3, 4}}, {0, false, true, {2, 1, 4, 3}},  {0, true, false, {3, 4, 1, 2}},
    {0, true, true, {4, 3, 2, 1}},   {1, false, false, {2, 4, 1, 3}}, {1, false, true, {1, 3, 2, 4}},
    {1, true, false, {4, 2, 3, 1}},  {1, true, true, {3, 1, 4, 2}},   {2, false, false, {4, 3, 2, 1}},
    {2, false, true, {3, 4, 1, 2}},  {2, true, false, {2, 1, 4, 3}},  {2, true, true, {1, 2, 3, 4}},
    {3, false, false, {3, 1, 4, 2}}, {3, false, true, {4, 2, 3, 1}},  {3, true, false, {1, 3, 2, 4}},
    {3, true, true, {2, 4, 1, 3}},
};

TEST(ImgToFileFrm, ExampleFollowsEveryRotationAndFlipInEachLayout) {
  for (const ExampleCase& c : kExampleCases) {
    SCOPED_TRACE(testing::Message() << "rotation " << c.rotation << " flipH " << c.flipH << " flipV "
                                    << c.flipV);
    // A new dialog for each case, since a click toggles a check box and the flips must start
    // unchecked.
    Opened opened{zs::TImgToFileOpt{}};
    TImageToFileDlg& dlg = opened.dlg;
    Click(dlg.rotationItems->button(c.rotation));
    if (c.flipH) Click(dlg.horizontalFlipCheck);
    if (c.flipV) Click(dlg.verticalFlipCheck);
    const auto n = [&](int cell) { return std::to_string(c.cells[cell]); };

    // The clicks below build on each other and their order matters: the labels box is disabled
    // until one column is on. The node order must stay the same through the four layouts; just the
    // arrangement and the label text change.
    EXPECT_EQ(ExampleRows(dlg), "- - / " + n(0) + " " + n(1) + " / " + n(2) + " " + n(3) + " / - -");
    Click(dlg.oneColumnCheck);
    EXPECT_EQ(ExampleRows(dlg), n(0) + " - / " + n(1) + " - / " + n(2) + " - / " + n(3) + " -");
    Click(dlg.labelsCheck);
    EXPECT_EQ(ExampleRows(dlg), "xy " + n(0) + " / xy " + n(1) + " / xy " + n(2) + " / xy " + n(3));
    Click(dlg.labelsStyleItems->button(1));
    EXPECT_EQ(ExampleRows(dlg), "xyz " + n(0) + " / xyz " + n(1) + " / xyz " + n(2) + " / xyz " + n(3));
  }
}

// The example must agree with the order in which the run writes the nodes.
TEST(ImgToFileFrm, ExampleAgreesWithTheRunsNodeOrder) {
  for (const ExampleCase& c : kExampleCases) {
    zs::TImgToFileOpt options;
    options.Rotation = static_cast<std::int8_t>(c.rotation);
    options.FlipH = c.flipH;
    options.FlipV = c.flipV;
    std::array<int, 4> written{};
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) {
        // Takes a position in the output and gives the source node written there. For rotation 1
        // the position (0, 0) must give X = 1, Y = 0.
        const zs::TPoint node = zs::MapNodeIndex(options, {i, j}, 2, 2);
        // Numbers the source node as the example does, so X = 1, Y = 0 becomes 0 * 2 + 1 + 1 = 2,
        // the first cell expected for rotation 1.
        written[static_cast<std::size_t>(j * 2 + i)] = node.Y * 2 + node.X + 1;
      }
    EXPECT_EQ(written, c.cells) << "rotation " << c.rotation << " flipH " << c.flipH << " flipV " << c.flipV;
  }
}

TEST(ImgToFileFrm, CylinderStyleOpensOnItsPage) {
  zs::TImgToFileOpt options;
  // Style 1 alone would open the page with its edits disabled; the two flags below are what enable
  // the group.
  options.LabelsStyle = 1;
  options.InOneCol = true;
  options.LabelsEnable = true;
  options.R = 2.5f;
  Opened opened{options};
  EXPECT_EQ(opened.dlg.coordinatePages->currentIndex(), 1);
  EXPECT_TRUE(opened.dlg.labelsGroup->isEnabled());
  EXPECT_TRUE(opened.dlg.radiusEdit->isEnabled());
  EXPECT_EQ(opened.dlg.radiusEdit->text(), "2.5");
  EXPECT_EQ(ExampleRows(opened.dlg), "xyz 1 / xyz 2 / xyz 3 / xyz 4");

  Click(opened.dlg.labelsStyleItems->button(0));
  EXPECT_EQ(opened.dlg.coordinatePages->currentIndex(), 0);
  EXPECT_EQ(ExampleRows(opened.dlg), "xy 1 / xy 2 / xy 3 / xy 4");
}

// An index past the end selects the last item, 3 for the rotation and 1 for the style; a negative
// one leaves no item selected, which ItemIndex reports as -1. The values 127 and -128 are the
// limits of the stored 8-bit type.
TEST(ImgToFileFrm, StoredIndicesOutsideTheItemsAreKeptWithinThem) {
  struct Case {
    int stored;
    int rotationItem;
    int styleItem;
  };
  for (const Case c : {Case{4, 3, 1}, Case{127, 3, 1}, Case{-1, -1, -1}, Case{-128, -1, -1}}) {
    SCOPED_TRACE(c.stored);
    zs::TImgToFileOpt options;
    options.Rotation = static_cast<std::int8_t>(c.stored);
    options.LabelsStyle = static_cast<std::int8_t>(c.stored);
    Opened opened{options};
    EXPECT_EQ(TImageToFileDlg::ItemIndex(opened.dlg.rotationItems), c.rotationItem);
    EXPECT_EQ(TImageToFileDlg::ItemIndex(opened.dlg.labelsStyleItems), c.styleItem);
    // Starts from defaults, so a -1 found here was written by CopyToOptions: the selection is
    // stored, not the index the dialog was opened with.
    zs::TImgToFileOpt back;
    opened.dlg.CopyToOptions(back);
    EXPECT_EQ(back.Rotation, c.rotationItem);
    EXPECT_EQ(back.LabelsStyle, c.styleItem);
  }
}

// The box keeps its check while disabled, so switching one column off and on again brings the
// labels back without another click.
TEST(ImgToFileFrm, LabelsStayCheckedWhileOneColumnIsOff) {
  zs::TImgToFileOpt options;
  options.LabelsEnable = true;
  Opened opened{options};
  TImageToFileDlg& dlg = opened.dlg;
  EXPECT_TRUE(dlg.labelsCheck->isChecked());
  EXPECT_FALSE(dlg.labelsCheck->isEnabled());
  EXPECT_FALSE(dlg.labelsGroup->isEnabled());
  EXPECT_FALSE(dlg.labelsStyleGroup->isEnabled());
  EXPECT_EQ(ExampleRows(dlg), "- - / 1 2 / 3 4 / - -");
  // The check is read from the box even while it is disabled; otherwise OK would lose the setting
  // whenever one column is off.
  zs::TImgToFileOpt back;
  dlg.CopyToOptions(back);
  EXPECT_TRUE(back.LabelsEnable);

  Click(dlg.oneColumnCheck);
  EXPECT_TRUE(dlg.labelsCheck->isEnabled());
  EXPECT_TRUE(dlg.labelsGroup->isEnabled());
  // Covers the edits of both coordinate pages: being enabled follows the group, not which page is
  // in front.
  for (QLineEdit* edit : Edits(dlg)) EXPECT_TRUE(edit->isEnabled());
  Click(dlg.oneColumnCheck);
  EXPECT_TRUE(dlg.labelsCheck->isChecked());
  EXPECT_FALSE(dlg.labelsGroup->isEnabled());
  for (QLineEdit* edit : Edits(dlg)) EXPECT_FALSE(edit->isEnabled());

  // One column is on again but the labels are now unchecked, which shows that the group needs
  // both.
  Click(dlg.oneColumnCheck);
  Click(dlg.labelsCheck);
  EXPECT_FALSE(dlg.labelsGroup->isEnabled());
}

TEST(ImgToFileFrm, ClosingWithoutOkLeavesTheOptions) {
  const std::function<void(TImageToFileDlg&)> closers[] = {
      [](TImageToFileDlg& dlg) { Click(dlg.cancelButton); },
      [](TImageToFileDlg& dlg) { QTest::keyClick(&dlg, Qt::Key_Escape); },
      [](TImageToFileDlg& dlg) { dlg.close(); },
  };
  zs::TImgToFileOpt options;
  // Values other than the defaults, so that a dialog resetting the options would be noticed as
  // well as one that copies the controls over.
  options.FlipV = true;
  options.Ymax = 7;
  for (const auto& close : closers) {
    const zs::TImgToFileOpt before = options;
    // Capturing by reference is enough here, as Execute below runs the action before this
    // iteration ends.
    WhenModal([&close](TImageToFileDlg& dlg) {
      Click(dlg.rotationItems->button(2));
      Click(dlg.horizontalFlipCheck);
      Click(dlg.verticalFlipCheck);
      Click(dlg.oneColumnCheck);
      Click(dlg.labelsCheck);
      Click(dlg.labelsStyleItems->button(1));
      for (QLineEdit* edit : Edits(dlg)) edit->setText("5");
      close(dlg);
    });
    // A false result and untouched options go together on each of the three ways out: the button,
    // Escape and closing the window.
    EXPECT_FALSE(Execute(options, nullptr));
    EXPECT_EQ(options, before);
  }
}

TEST(ImgToFileFrm, OkTakesTheControlsOver) {
  zs::TImgToFileOpt options;
  WhenModal([](TImageToFileDlg& dlg) {
    Click(dlg.rotationItems->button(3));
    Click(dlg.horizontalFlipCheck);
    Click(dlg.oneColumnCheck);
    Click(dlg.labelsCheck);
    Click(dlg.labelsStyleItems->button(1));
    dlg.formatCombo->setCurrentIndex(1);
    // The plate page is hidden now; its edits are read all the same.
    dlg.xMinimumEdit->setText("0.1");
    // A comma is not taken as the decimal sign, so this field gives its default, 1, and not 0.5.
    // The empty text and "full" below likewise give 1 and 360, while the spaces around 3 and the
    // exponent form 1e1 are accepted.
    dlg.xMaximumEdit->setText("0,5");
    dlg.yMinimumEdit->setText("-2");
    dlg.yMaximumEdit->setText("");
    dlg.radiusEdit->setText(" 3 ");
    dlg.angleMinimumEdit->setText("1e1");
    dlg.angleMaximumEdit->setText("full");
    dlg.zMinimumEdit->setText("4.5");
    dlg.zMaximumEdit->clear();
    // Typed into the edit so that Return arrives there, as from a user, and has to reach OK from
    // it.
    QTest::keyClicks(dlg.zMaximumEdit, "-0.25");
    QTest::keyClick(dlg.zMaximumEdit, Qt::Key_Return);  // OK is the default button
  });
  ASSERT_TRUE(Execute(options, nullptr));
  EXPECT_EQ(options.Rotation, 3);
  EXPECT_TRUE(options.FlipH);
  EXPECT_FALSE(options.FlipV);
  EXPECT_TRUE(options.InOneCol);
  EXPECT_TRUE(options.LabelsEnable);
  EXPECT_EQ(options.LabelsStyle, 1);
  EXPECT_EQ(options.Xmin, 0.1f);
  EXPECT_EQ(options.Xmax, 1.0f);
  EXPECT_EQ(options.Ymin, -2.0f);
  EXPECT_EQ(options.Ymax, 1.0f);
  EXPECT_EQ(options.R, 3.0f);
  EXPECT_EQ(options.FImin, 10.0f);
  EXPECT_EQ(options.FImax, 360.0f);
  EXPECT_EQ(options.Zmin, 4.5f);
  EXPECT_EQ(options.Zmax, -0.25f);
  EXPECT_EQ(options.Format, zs::ResultFormatKind::Csv);

  QString shown;
  // Not a valid index, so the check below fails if the action never ran.
  int format = -1;
  WhenModal([&shown, &format](TImageToFileDlg& dlg) {
    shown = dlg.xMinimumEdit->text();
    format = dlg.formatCombo->currentIndex();
    Click(dlg.okButton);
  });
  ASSERT_TRUE(Execute(options, nullptr));
  // The nearest float to 0.1 shown with 15 significant digits. Reading that text back gives the
  // same float, so opening the dialog and pressing OK does not change a value.
  EXPECT_EQ(shown, "0.100000001490116");
  EXPECT_EQ(options.Xmin, 0.1f);
  EXPECT_EQ(format, 1);
  EXPECT_EQ(options.Format, zs::ResultFormatKind::Csv);
}

TEST(ImgToFileFrm, UnparsableEditsGiveEachFieldsDefault) {
  zs::TImgToFileOpt options;
  // 5 is no field's default, so a field left as it was cannot pass for one that was reset.
  options.Xmin = options.Xmax = options.Ymin = options.Ymax = 5;
  options.R = options.FImin = options.FImax = options.Zmin = options.Zmax = 5;
  WhenModal([](TImageToFileDlg& dlg) {
    for (QLineEdit* edit : Edits(dlg)) edit->setText("x");
    Click(dlg.okButton);
  });
  ASSERT_TRUE(Execute(options, nullptr));
  const std::array<float, 9> values = {options.Xmin,  options.Xmax,  options.Ymin, options.Ymax, options.R,
                                       options.FImin, options.FImax, options.Zmin, options.Zmax};
  const std::array<float, 9> defaults = {0, 1, 0, 1, 1, 0, 360, 0, 1};
  EXPECT_EQ(values, defaults);
}

// Below the format the dialog says that the ranges were read from the axes and
// what was read, and which coordinates are logarithmic (they have no control); a
// range typed by hand ends the reading, other controls do not. Nothing read,
// nothing logarithmic: no note.
TEST(ImgToFileFrm, TheNoteSaysWhichRangesWereReadFromTheAxesUntilOneIsTyped) {
  const QString summary = "x 0 to 1000, y 500 to 0, linear, 6 + 6 labels read";
  const QString logSummary = "x 0 to 1000, y 1 to 1000, x linear, y logarithmic, 6 + 4 labels read";
  struct Case {
    QString reading;
    bool xlog, ylog, zlog;
    const char* note;  // empty: hidden
  };
  // With a reading, the note is its summary alone, even if a coordinate is logarithmic, since the
  // summary names the scale. Without one, each logarithmic coordinate gets a line of its own.
  const Case cases[] = {
      {"", false, false, false, ""},
      {summary, false, false, false,
       "Ranges read from the map's axes: x 0 to 1000, y 500 to 0, linear, 6 + 6 labels read."},
      {logSummary, false, true, false,
       "Ranges read from the map's axes: x 0 to 1000, y 1 to 1000, x linear, y logarithmic, 6 + 4 labels "
       "read."},
      {"", true, false, true, "x logarithmic.\nz logarithmic."},
  };
  for (const Case& c : cases) {
    zs::TImgToFileOpt options;
    options.XLog = c.xlog;
    options.YLog = c.ylog;
    options.ZLog = c.zlog;
    Opened opened(options);
    // Set after the dialog is already showing, so the note has to appear or stay hidden at once.
    opened.dlg.SetAxesReading(c.reading);
    EXPECT_EQ(opened.dlg.axesNote->isVisible(), *c.note != 0) << c.note;
    EXPECT_EQ(opened.dlg.axesNote->text().toStdString(), c.note);
    // The longest note stays within its room above the example.
    EXPECT_LE(opened.dlg.axesNote->heightForWidth(opened.dlg.axesNote->width()),
              opened.dlg.axesNote->height())
        << c.note;
  }

  zs::TImgToFileOpt options;
  options.InOneCol = options.LabelsEnable = true;
  options.Xmax = 1000;
  options.YLog = true;
  // Kept as the starting point for the later runs, because each OK writes to the options.
  const zs::TImgToFileOpt read = options;
  QString reading = summary;
  WhenModal([](TImageToFileDlg& dlg) {
    EXPECT_EQ(dlg.xMaximumEdit->text(), "1000");
    EXPECT_TRUE(dlg.axesNote->isVisible());
    Click(dlg.horizontalFlipCheck);
    Click(dlg.okButton);
  });
  // The reading goes in and out through the pointer: a flip leaves it as it was, though the flip
  // itself is taken over.
  ASSERT_TRUE(Execute(options, nullptr, &reading));
  EXPECT_EQ(reading, summary);
  EXPECT_TRUE(options.FlipH);

  // Pointers to members let the same steps run on the first and the last of the range fields.
  for (QLineEdit* TImageToFileDlg::*edit : {&TImageToFileDlg::xMinimumEdit, &TImageToFileDlg::zMaximumEdit}) {
    options = read;
    reading = summary;
    WhenModal([edit](TImageToFileDlg& dlg) {
      QTest::keyClicks(dlg.*edit, "5");
      // The note changes while the dialog is still open. The reading's summary goes, and the
      // logarithmic y, which it had covered, is now named by itself.
      EXPECT_EQ(dlg.axesNote->text(), "y logarithmic.");
      Click(dlg.okButton);
    });
    ASSERT_TRUE(Execute(options, nullptr, &reading));
    EXPECT_TRUE(reading.isEmpty());
    EXPECT_TRUE(options.YLog);  // the scale stays; only the reading ends
  }

  // Cancel keeps the reading, whatever was typed.
  options = read;
  reading = summary;
  WhenModal([](TImageToFileDlg& dlg) {
    QTest::keyClicks(dlg.yMaximumEdit, "5");
    Click(dlg.cancelButton);
  });
  // Typing ended the reading inside the dialog, but the caller's string is changed by OK and not
  // by Cancel.
  EXPECT_FALSE(Execute(options, nullptr, &reading));
  EXPECT_EQ(reading, summary);
  EXPECT_EQ(options, read);
}

}  // namespace
