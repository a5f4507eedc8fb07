// The main window driven by mouse and keyboard events, offscreen, each test in a
// fresh current directory (the window reads and writes Zendrasolt.cfg there).
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "app/ColorSwatch.h"
#include "app/ControlPanel.h"
#include "app/MainWindow.h"
#include "app/Manual.h"
#include "app/PictureScrollArea.h"
#include "app/PictureView.h"
#include "app/ResultOverlay.h"
#include "app/ScalePanel.h"
#include "app/SetUpHistory.h"
#include "app/SpinEdit.h"
#include "app/StatusPanels.h"
#include "app/UserState.h"
#include "app/WindowCommandLine.h"
#include "app/WindowModel.h"
#include "app/dialogs/AboutBox.h"
#include "app/dialogs/ImageToFileDlg.h"
#include "app/dialogs/RangeDlg.h"
#include "base/NumberText.h"
#include "decode/PictureDecode.h"
#include "legend/LegendPick.h"
#include "ocr/AxesOcr.h"
#include "ocr/LegendOcr.h"
#include "output/NodeResults.h"
#include "render/QtColor.h"
#include "render/ResultPicture.h"
#include "settings/ConfigFile.h"
#include "settings/IniFile.h"
#include "setup/SetUpPipeline.h"

namespace {

// The window with its file dialog and error box replaced by what the test says.
class TestMainForm : public MainWindow {
 public:
  // The answer to the next question for a picture file. It starts empty, which is also what a
  // cancelled dialog gives, so a test that forgets to set it loads nothing.
  QString nextPictureFile;
  // One path answers both opening and saving a set-up, because the override below ignores its
  // flag. A test can therefore save a set-up and read the same file back without setting it again.
  QString nextSetUpFile;
  // Counts the questions for a picture. Tests compare it to tell a click that opened the dialog
  // from one that the picture itself took.
  int pictureDialogs = 0;
  // The messages in the order they came. A real box would wait for a user and hold up the test.
  // The list also lets a test demand exactly one report, not just some report.
  QStringList errors;
  int abortQuestions = 0;

  QString AskPictureFileName() override {
    ++pictureDialogs;
    return nextPictureFile;
  }
  QString AskSetUpFileName(bool) override { return nextSetUpFile; }
  void ShowErrorMessage(const QString& message) override { errors << message; }
  // Answers yes each time and counts the question. A test can therefore see that closing during a
  // run asked first.
  bool AskAbortRun() override {
    ++abortQuestions;
    return true;
  }
};

// Calls `action` from the event loop on the modal dialog of type T once it is open.
template <class T>
void OnModal(std::function<void(T*)> action) {
  // Call this before the step that opens the dialog: a modal dialog keeps its caller waiting, and
  // the timer runs in the dialog's own event loop. The cast accepts T and classes derived from it,
  // so OnModal<QDialog> takes whichever dialog is on top.
  auto* timer = new QTimer(qApp);
  // Shared rather than captured by value: the lambda's captures are constant inside it, and the
  // count has to live as long as the timer's connection does.
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, tries, action] {
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      // The timer stops before the action runs. The action may process events itself, and a timer
      // still running could then call it a second time on the same dialog.
      timer->stop();
      timer->deleteLater();
      action(dialog);
    } else if (++*tries > 1000) {
      // With a tick each 5 ms, 1000 tries are about five seconds. After that the action is dropped
      // without a failure here, so a caller that needs the dialog must check a flag or a value
      // that its action sets.
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(5);
}

// Gives the file's bytes as text, with the line ends as they are on disk, because the file is not
// opened in text mode. A missing file and an empty one both give an empty string. The name is
// relative, so the fixture's folder must be current.
QString ConfigText() {
  QFile file(zs::kConfigFileName);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(file.readAll());
}

// Replaces the whole file. For a start from given settings it must run before OpenWindow, since
// the window reads the file as it starts. A failed ASSERT leaves this helper but not the calling
// test, which goes on with the failure recorded.
void WriteConfig(const QByteArray& text) {
  QFile file(zs::kConfigFileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

// Drops the alpha byte, so that a grabbed pixel compares with a plain 0xRRGGBB number whether or
// not the image has an opaque alpha.
QRgb PixelAt(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

// Gives each test a temporary current folder and at most one window, held in form_. A test usually
// writes a configuration, opens the window, acts on it with events and closes it to see what was
// saved. Opening it again in the same folder plays a restart of the program.
class MainWindowTest : public ::testing::Test {
 protected:
  // The folder has to change before any window exists, because the configuration is found by a
  // relative name. The previous folder is kept for TearDown.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    previousDir_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
  }

  void TearDown() override {
    // The window closes while the temporary folder is still current, since closing writes the
    // configuration there. In the other order the file would land in the folder the tests were
    // started from.
    CloseWindow();
    QDir::setCurrent(previousDir_);
  }

  // Reads whatever configuration is in the folder at this moment. To restart, call CloseWindow
  // first: the new window is built before form_ lets go of an old one, so the old one would not
  // have saved yet. The reference is valid until CloseWindow.
  TestMainForm& OpenWindow() {
    form_ = std::make_unique<TestMainForm>();
    form_->BlinkTimer()->stop();  // the blink is driven by the tests
    form_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    return *form_;
  }

  // Does nothing without a window, so TearDown may follow a test that has closed its own. close()
  // runs the normal end of the program, including the save, and only then is the window destroyed.
  void CloseWindow() {
    if (!form_) return;
    form_->close();
    form_.reset();
  }

  // Saves the image in the test's folder in the format its name's ending asks for, such as .png or
  // .bmp, and gives the full path. Both are lossless here, so tests can compare exact colours
  // after loading.
  QString Picture(const QString& name, const QImage& image) {
    const QString path = dir_.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
  }

  // Loads the picture through a click on the label or the empty picture box.
  void LoadThroughClick(const QString& path) {
    form_->nextPictureFile = path;
    // The hint label is there until the first picture is loaded. After that the click goes 3
    // pixels inside the viewport's lower right corner, which is free of the picture only while the
    // picture is smaller than the box. On a larger one the click would hit the picture and open
    // nothing.
    if (form_->LoadHintLabel()->isVisible()) {
      QTest::mouseClick(form_->LoadHintLabel(), Qt::LeftButton);
    } else {
      QWidget* viewport = form_->ScrollArea()->viewport();
      QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(viewport->width() - 3, viewport->height() - 3));
    }
  }

  // Goes through the four spin boxes as a user's entry does, one after another. The field
  // therefore passes through mixed states, such as a new left edge with the old right one, before
  // the last call.
  void SetField(int left, int top, int right, int bottom) {
    form_->Controls()->fieldLeft->SetValue(left);
    form_->Controls()->fieldTop->SetValue(top);
    form_->Controls()->fieldRight->SetValue(right);
    form_->Controls()->fieldBottom->SetValue(bottom);
  }

  // The order is left, top, right, bottom, the same as SetField takes. The configuration file
  // writes Left, Right, Top, Bottom, so do not copy numbers across without reordering them.
  std::array<int, 4> Field() const {
    return {form_->Controls()->fieldLeft->Value(), form_->Controls()->fieldTop->Value(),
            form_->Controls()->fieldRight->Value(), form_->Controls()->fieldBottom->Value()};
  }

  // Panels 0 and 1 show the cursor's x and y, and 2 the picture's size, a node or a map position.
  // Panel 3 shows the colour as a number, 4 the value for it and 5 the output options.
  QString Panel(int i) const { return form_->Status()->PanelText(i); }

  // The overlay is made on a thread of its own: until it is shown.
  void WaitForOverlay() {
    // The wait runs the event loop, which the finished layer needs to reach the window. It gives
    // up after ten seconds with a failure, and the test then goes on with whatever layer is shown.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !form_->Overlay()->Busy(); }, 10000));
  }

  // Declared before form_, so it is destroyed after it: members go in reverse order, and the
  // folder must outlast a window that may still use it.
  QTemporaryDir dir_;
  QString previousDir_;
  std::unique_ptr<TestMainForm> form_;
};

// ---------------------------------------------------------------------------
// Start and end

TEST_F(MainWindowTest, FirstStartShowsTheStoredDefaultsAndWritesAllSevenSections) {
  // No configuration exists yet, so what is shown here are the built-in defaults, and closing
  // writes them out. The file is compared as a whole: a changed key, order or line end fails the
  // test even where the value is right.
  TestMainForm& form = OpenWindow();
  EXPECT_EQ(form.windowTitle(), "Zendrasolt");
  EXPECT_EQ(Field(), (std::array<int, 4>{0, 0, 100, 100}));
  EXPECT_EQ(form.Controls()->gridWidth->Value(), 100);
  EXPECT_EQ(form.Controls()->nodeSize->Value(), 5);
  EXPECT_EQ(form.Controls()->scale->Entries[0].Edit->text(), "0");
  EXPECT_EQ(form.Controls()->scale->Entries[15].Shape->BrushColor(), zs::clWhite);
  EXPECT_EQ(form.FrameColor(), zs::clRed);
  EXPECT_EQ(Panel(5), "");
  EXPECT_EQ(form.focusWidget(), form.Controls()->calculateButton);
  CloseWindow();

  // Sixteen entries are written without a Count line, while a scale of three entries has one.
  // 16777215 is 0xFFFFFF, white, so an untouched scale is sixteen white entries of value 0.
  QString expected = "[Scale]\r\n";
  for (int n = 0; n < 16; ++n) expected += QString("Color%1=16777215\r\nDepth%1=0\r\n").arg(n);
  expected +=
      "[Grig]\r\nWidth=100\r\nHeight=100\r\nNodeSize=5\r\n"
      "[Field]\r\nLeft=0\r\nRight=100\r\nTop=0\r\nBottom=100\r\n"
      "[Transformations]\r\nRotation=0\r\nFlipH=0\r\nFlipV=0\r\nInOneCol=0\r\n"
      "[Labels]\r\nEnable=0\r\nStyle=0\r\n"
      "[Plate]\r\nXmin=0\r\nXmax=1\r\nYmin=0\r\nYmax=1\r\n"
      "[Cilinder]\r\nR=1\r\nFImin=0\r\nFImax=360\r\nZmin=0\r\nZmax=1\r\n";
  EXPECT_EQ(ConfigText(), expected);
}

// The second window sees nothing but what the first one wrote, so each value checked on it has
// been through the file. The sections come in another order than the window writes them, and two
// of them hold just one key.
TEST_F(MainWindowTest, SettingsSurviveARestartAndOptionsAreReadFirst) {
  WriteConfig("[Labels]\r\nEnable=1\r\n[Transformations]\r\nInOneCol=1\r\n[Grig]\r\nNodeSize=500\r\n");
  TestMainForm& form = OpenWindow();
  EXPECT_EQ(Panel(5), " plate: x = 0...1, y = 0...1");
  EXPECT_EQ(form.Controls()->nodeSize->Value(), 100);  // clamped on loading
  // The file keeps numbers, not the typed texts. \"2.5\" comes back unchanged, \"abc\" is no
  // number and comes back as 0, and \"0.000\" comes back as \"0\" because the text is made anew
  // from the number.
  form.Controls()->scale->Entries[0].Edit->setText("2.5");
  form.Controls()->scale->Entries[1].Edit->setText("abc");
  form.Controls()->scale->Entries[2].Edit->setText("0.000");
  form.Controls()->scale->Entries[6].Shape->SetBrushColor(0x123456);
  form.Controls()->gridWidth->SetValue(7);
  form.Controls()->gridHeight->SetValue(9);
  form.Controls()->nodeSize->SetValue(3);
  SetField(11, 12, 13, 14);
  CloseWindow();

  TestMainForm& again = OpenWindow();
  EXPECT_EQ(again.Controls()->scale->Entries[0].Edit->text(), "2.5");
  EXPECT_EQ(again.Controls()->scale->Entries[1].Edit->text(), "0");
  EXPECT_EQ(again.Controls()->scale->Entries[2].Edit->text(), "0");
  EXPECT_EQ(again.Controls()->scale->Entries[6].Shape->BrushColor(), 0x123456);
  EXPECT_EQ(again.Controls()->gridWidth->Value(), 7);
  EXPECT_EQ(again.Controls()->gridHeight->Value(), 9);
  EXPECT_EQ(again.Controls()->nodeSize->Value(), 3);
  EXPECT_EQ(Field(), (std::array<int, 4>{11, 12, 13, 14}));
  EXPECT_EQ(Panel(5), " plate: x = 0...1, y = 0...1");
  EXPECT_EQ(again.Model().Scale().values[0], 2.5f);
}

// A save that fails (here the folder is gone) is reported once, and closing goes on.
TEST_F(MainWindowTest, AFileThatCannotBeWrittenIsReportedOnceAndClosingGoesOn) {
  TestMainForm& form = OpenWindow();
  // Removes the folder under the open window, so the save during close() has nowhere to write. The
  // list of errors is compared whole below, which would also show a second report of the same
  // failure.
  ASSERT_TRUE(QDir(dir_.path()).removeRecursively());
  EXPECT_TRUE(form.close());
  EXPECT_EQ(form.errors, QStringList{"Unable to write to ./Zendrasolt.cfg"});
  EXPECT_FALSE(form.isVisible());
}

// A configuration that exists but cannot be read is told at start and never
// written: the user's file stays byte for byte.
TEST_F(MainWindowTest, AConfigurationThatCannotBeReadIsToldAndNeverWritten) {
  // One way for a configuration to exist and still be unreadable. make puts it in the current
  // folder, and reason is the part of the message that differs between the cases.
  struct Case {
    const char* name;
    std::function<void()> make;
    QString reason;
  };
  const std::vector<Case> cases = {
      {"too large",
       [] {
         QFile file(zs::kConfigFileName);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         file.write("[Grig]\r\nWidth=7\r\n");
         // The file starts with a valid Width=7 and is then stretched to one byte past the limit.
         // The width shown later must still be the default 100, which proves that the readable
         // start was not used either.
         ASSERT_TRUE(file.resize(zs::IniFile::kMaxFileSize + 1));
       },
       "the file is larger than 16 MiB"},
      {"a directory", [] { ASSERT_TRUE(QDir().mkdir(zs::kConfigFileName)); }, "is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    // Size and time are taken after the file is made and before the window opens. Compared again
    // after closing, they show a rewrite even if it left the same number of bytes.
    const QDateTime before = QFileInfo(zs::kConfigFileName).lastModified();
    const qint64 size = QFileInfo(zs::kConfigFileName).size();
    TestMainForm& form = OpenWindow();
    // The wait lets the event loop deliver a report that is not there yet when OpenWindow returns.
    // The list is copied into nothing, so the exact count is checked right after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.errors.isEmpty(); }));
    ASSERT_EQ(form.errors.size(), 1);
    EXPECT_EQ(form.errors[0],
              "Zendrasolt.cfg could not be read (" + c.reason + "): your settings will not be saved");
    EXPECT_EQ(form.Controls()->gridWidth->Value(), 100);
    // A changed setting gives the window something worth saving. Without it, an unchanged file
    // after closing would prove less.
    form.Controls()->gridWidth->SetValue(9);
    CloseWindow();
    EXPECT_EQ(QFileInfo(zs::kConfigFileName).size(), size);
    EXPECT_EQ(QFileInfo(zs::kConfigFileName).lastModified(), before);
    // Hidden entries are listed too, so a temporary or backup file left by a save attempt would
    // show up here.
    EXPECT_EQ(QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{zs::kConfigFileName});
    // QFile::remove does not take a directory, so the second case falls through to rmdir. The name
    // must be free before the next case creates its own entry in the same folder.
    ASSERT_TRUE(QFile::remove(zs::kConfigFileName) || QDir().rmdir(zs::kConfigFileName));
  }
}

// Values the command line refuses are told; the window takes the defaults for them,
// and a refused scale stays in the file as it was unless the user sets one.
TEST_F(MainWindowTest, RefusedValuesAreToldAndTheDefaultsUsed) {
  // Count=300 lies outside 2..256, so the whole section is refused: Color0=255 is not used, and
  // entry 0 stays white. The bytes are kept in a variable because the same ones must stand in the
  // file after closing.
  const QByteArray scale = "[Scale]\r\nCount=300\r\nColor0=255\r\n";
  WriteConfig(scale + "[Matching]\r\nTolerance=1\r\nToleranceValue=nan\r\n");
  TestMainForm& form = OpenWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.errors.size() >= 2; }));
  ASSERT_EQ(form.errors.size(), 2);
  EXPECT_EQ(form.errors[0],
            "./Zendrasolt.cfg: [Scale] Count=300 is not a count of 2..256 entries: the scale is not read");
  EXPECT_EQ(
      form.errors[1],
      "./Zendrasolt.cfg: [Matching] ToleranceValue=nan is not a number of 0 or more: the default 5 is used");
  EXPECT_EQ(form.Controls()->scale->Entries[0].Shape->BrushColor(), zs::clWhite);
  EXPECT_EQ(form.Model().Matching().tolerance, zs::kDefaultTolerance);
  // The refusal covers the one value and not its section: Tolerance=1 is still taken, with the
  // default 5 in place of nan. On closing, the section is written with that 5, unlike the refused
  // scale.
  EXPECT_TRUE(form.Model().Matching().toleranceOn);
  CloseWindow();
  EXPECT_TRUE(ConfigText().startsWith(scale + "[Matching]\r\nTolerance=1\r\nToleranceValue=5\r\n"));
}

// The save at exit loads the file as it is then: lines added meanwhile stay, and
// the window's own keys take its values.
TEST_F(MainWindowTest, TheSaveAtExitKeepsWhatWasAddedMeanwhile) {
  WriteConfig("[Grig]\r\nWidth=7\r\n");
  TestMainForm& form = OpenWindow();
  EXPECT_EQ(form.Controls()->gridWidth->Value(), 7);
  form.Controls()->gridWidth->SetValue(8);
  // Width is 7 at the start, 8 in the window and 3 in the file written meanwhile, so the final 8
  // can have come from the window alone. This text has no Height, which the save adds behind Width
  // inside the same section.
  WriteConfig("; added while the window was open\r\n[Grig]\r\nWidth=3\r\n[Mine]\r\nk=v\r\n");
  CloseWindow();
  const QString text = ConfigText();
  EXPECT_TRUE(text.startsWith("; added while the window was open\r\n[Grig]\r\nWidth=8\r\nHeight=100\r\n"))
      << text.toStdString();
  EXPECT_TRUE(text.contains("[Mine]\r\nk=v\r\n"));
}

// A scale of any count is shown with its entries and written back as it was read.
TEST_F(MainWindowTest, AScaleOfAnyCountSurvivesARestart) {
  // Built to be exactly what the program writes: Color0=1 with Depth0=0.5 up to Color2=3 with
  // Depth2=2.5, each colour followed by its depth. The file after closing must start with these
  // same bytes.
  QByteArray scale = "[Scale]\r\nCount=3\r\n";
  for (int n = 0; n < 3; ++n)
    scale += "Color" + QByteArray::number(n) + "=" + QByteArray::number(n + 1) + "\r\nDepth" +
             QByteArray::number(n) + "=" + QByteArray::number(n) + ".5\r\n";
  WriteConfig(scale);
  TestMainForm& form = OpenWindow();
  ASSERT_EQ(form.Controls()->scale->Count(), 3);
  EXPECT_EQ(form.Controls()->scale->Entries[2].Shape->BrushColor(), 3);
  EXPECT_EQ(form.Controls()->scale->Entries[2].Edit->text(), "2.5");
  CloseWindow();
  EXPECT_TRUE(ConfigText().startsWith(scale + "[Grig]\r\n")) << ConfigText().toStdString();
}

// The running state is set by hand and no calculation starts, so the test controls when the run
// ends. A refused close leaves the window visible and remembers the request.
TEST_F(MainWindowTest, ClosingDuringARunWaitsForTheRunToEnd) {
  TestMainForm& form = OpenWindow();
  form.SetCalculationRunning(true);
  EXPECT_FALSE(form.Controls()->calculateButton->isEnabled());
  EXPECT_FALSE(form.Actions().run->isEnabled());
  EXPECT_FALSE(form.close());
  EXPECT_EQ(form.abortQuestions, 1);
  EXPECT_TRUE(form.CloseRequested());
  EXPECT_TRUE(form.isVisible());
  // The save belongs to the actual close. A refused one must not write the configuration, or the
  // file would change while the window is still in use.
  EXPECT_FALSE(QFile::exists(zs::kConfigFileName));
  form.SetCalculationRunning(false);
  EXPECT_TRUE(form.Controls()->calculateButton->isEnabled());
}

// At the start the Calculate button has the focus, so the first Tab leads to the field's left
// edge. The list holds 7 spin boxes, 16 value edits, the button and the first box again: 25
// presses that must come full circle.
TEST_F(MainWindowTest, TabOrderFollowsTheScreenFromTheFieldToTheButton) {
  TestMainForm& form = OpenWindow();
  // QApplication::focusWidget() is null while no window of the program is active, and the key
  // presses below are sent to what it returns.
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  std::vector<QWidget*> expected;
  for (SpinEdit* s : {form.Controls()->fieldLeft, form.Controls()->fieldTop, form.Controls()->fieldRight,
                      form.Controls()->fieldBottom, form.Controls()->gridWidth, form.Controls()->gridHeight,
                      form.Controls()->nodeSize})
    expected.push_back(s);
  for (const ScaleEntry& e : form.Controls()->scale->Entries) expected.push_back(e.Edit);
  expected.push_back(form.Controls()->calculateButton);
  expected.push_back(form.Controls()->fieldLeft);  // and round again
  for (QWidget* w : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focused = QApplication::focusWidget();
    // A spin box keeps the focus in its line edit.
    EXPECT_TRUE(focused == w || focused->parentWidget() == w) << w->objectName().toStdString();
  }

  // Rows added to the scale come before the button.
  form.Controls()->scale->SetCount(18);
  // Starts at the last of the original 16 rows. From there Tab must pass the two new rows and then
  // reach the button, although the button was created before them.
  form.Controls()->scale->Entries[15].Edit->setFocus();
  for (QWidget* w : {static_cast<QWidget*>(form.Controls()->scale->Entries[16].Edit),
                     static_cast<QWidget*>(form.Controls()->scale->Entries[17].Edit),
                     static_cast<QWidget*>(form.Controls()->calculateButton)}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w);
  }
}

// F1 and Ctrl+F9 open modal dialogs, so the key press returns only after the dialog is closed. The
// answer has to be arranged before the key is sent, and the flags prove that a dialog did open.
TEST_F(MainWindowTest, MenuShortcutsOpenAboutAndOptionsAndExitSaves) {
  TestMainForm& form = OpenWindow();
  // Shortcuts go to the active window; a closed dialog does not give activation back offscreen.
  auto activate = [&form] {
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form);
  };
  ASSERT_TRUE(activate());
  bool aboutShown = false;
  OnModal<AboutBox>([&aboutShown](AboutBox* about) {
    aboutShown = true;
    QTest::mouseClick(about->OKButton, Qt::LeftButton);
  });
  QTest::keyClick(&form, Qt::Key_F1);
  EXPECT_TRUE(aboutShown);

  ASSERT_TRUE(activate());
  bool optionsShown = false;
  // A marker text. Panel 5 must be written again after the options dialog closes, even when it was
  // cancelled; here that gives an empty text, since the options are at their defaults.
  form.Status()->SetPanelText(5, "stale");
  OnModal<QDialog>([&optionsShown](QDialog* dialog) {
    optionsShown = true;
    dialog->reject();
  });
  QTest::keyClick(&form, Qt::Key_F9, Qt::ControlModifier);
  EXPECT_TRUE(optionsShown);
  EXPECT_EQ(Panel(5), "");

  ASSERT_TRUE(activate());
  // Alt+X takes the same way out as closing the window, which the configuration written at that
  // moment confirms.
  QTest::keyClick(&form, Qt::Key_X, Qt::AltModifier);
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(ConfigText().startsWith("[Scale]\r\n"));
}

// ---------------------------------------------------------------------------
// Loading pictures

TEST_F(MainWindowTest, ANewPictureFitsTheFieldOpensAtItsOwnZoomAndClearsTheReadout) {
  // A field of 8000 x 6000 pixels meets a picture of 720 x 540. Edges are the numbers of pixels
  // and count from 0, so the fitted right and bottom edges are 719 and 539. The size panel gives
  // the height first, the message the width.
  TestMainForm& form = OpenWindow();
  SetField(0, 0, 7999, 5999);
  QImage large(720, 540, QImage::Format_RGB32);
  large.fill(qRgb(200, 10, 10));
  ASSERT_TRUE(form.LoadPicture(Picture("large.png", large)));
  EXPECT_EQ(Field(), (std::array<int, 4>{0, 0, 719, 539}));
  EXPECT_EQ(form.Status()->Message(),
            "Field 0,0,7999,5999 lay outside the 720 x 540 picture: fitted to 0,0,719,539");
  EXPECT_EQ(Panel(2), "picture size 540 x 720");
  // Larger than the box: fitted into it.
  const QSize box = form.ScrollArea()->viewport()->size();
  EXPECT_LT(form.View()->Zoom(), 1);
  EXPECT_LE(form.View()->width(), box.width());
  EXPECT_LE(form.View()->height(), box.height());
  // Neither the field nor the (white) scale fitted: "Find the map" is offered.
  EXPECT_TRUE(form.FindMapOffer()->isVisible());
  EXPECT_TRUE(form.FindMapOfferLabel()->text().startsWith("Field outside the picture, scale empty: <a"))
      << form.FindMapOfferLabel()->text().toStdString();

  QTest::mouseMove(form.View(), QPoint(30, 30));
  EXPECT_FALSE(Panel(0).isEmpty());
  // Zooms by hand on the first picture, so that the zoom of 1 checked after the second load cannot
  // be one carried over.
  QTest::keyClick(&form, Qt::Key_Plus, Qt::ControlModifier);
  // A second colour besides white means the scale no longer counts as empty. The next offer must
  // therefore name the field alone.
  form.Controls()->scale->Entries[1].Shape->SetBrushColor(zs::clBlack);
  QImage small(100, 80, QImage::Format_RGB32);
  small.fill(Qt::white);
  ASSERT_TRUE(form.LoadPicture(Picture("small.png", small)));
  EXPECT_EQ(form.View()->Zoom(), 1);  // not the previous picture's zoom
  // These four panels describe the pixel under the cursor, which belonged to the old picture.
  // Panel 2 is left out because it holds the new picture's size, and 5 because the options do not
  // depend on the picture.
  for (int panel : {0, 1, 3, 4}) EXPECT_EQ(Panel(panel), "") << panel;
  // The field was 0,0,719,539 after the first load and reaches outside 100 x 80, so it is fitted a
  // second time.
  EXPECT_EQ(Field(), (std::array<int, 4>{0, 0, 99, 79}));
  // The scale has two colours now; the field was fitted again: still offered.
  EXPECT_TRUE(form.FindMapOfferLabel()->text().startsWith("Field outside the picture: <a"));
  // A change of the set-up is the answer: the offer goes.
  SetField(10, 10, 50, 40);
  EXPECT_FALSE(form.FindMapOffer()->isVisible());
  // A field inside the picture is kept, and nothing is offered.
  ASSERT_TRUE(form.LoadPicture(Picture("small.png", small)));
  EXPECT_EQ(Field(), (std::array<int, 4>{10, 10, 50, 40}));
  EXPECT_FALSE(form.FindMapOffer()->isVisible());
}

// Shift+click makes the one step that is undone and redone here. The keys go first to the
// Calculate button, which has no typing of its own to undo, and then to a spin box, where the two
// kinds of undo meet.
TEST_F(MainWindowTest, UndoAndRedoSayWhatTheyTookBackOrMadeAgain) {
  TestMainForm& form = OpenWindow();
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(qRgb(0, 200, 7));
  ASSERT_TRUE(form.LoadPicture(Picture("green.png", picture)));
  form.Controls()->scale->Entries[2].Edit->setFocus();
  QTest::mouseClick(form.View(), Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 5));
  // Clears the message, so that the next check cannot pass on an older text.
  form.Status()->ShowMessage({});
  QTest::keyClick(form.Controls()->calculateButton, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(form.Status()->Message(), "Undone: take a colour");
  QTest::keyClick(form.Controls()->calculateButton, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(form.Status()->Message(), "Redone: take a colour");
  // From a field's box with nothing typed, too (where a load or a find leaves the focus).
  form.Controls()->fieldLeft->setFocus();
  QTest::keyClick(form.Controls()->fieldLeft, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(form.Status()->Message(), "Undone: take a colour");
  QTest::keyClick(form.Controls()->fieldLeft, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(form.Status()->Message(), "Redone: take a colour");
  // The typed 7 gives the box an undo of its own, and Ctrl+Z goes to that first. The message stays
  // at the earlier \"Redone\", which shows that the window's history was not touched.
  QTest::keyClicks(form.Controls()->fieldLeft, "7");
  QTest::keyClick(form.Controls()->fieldLeft, Qt::Key_Z, Qt::ControlModifier);  // the typing's own
  EXPECT_EQ(form.Status()->Message(), "Redone: take a colour");
  // A new step after an undo is not news.
  QTest::keyClick(form.Controls()->calculateButton, Qt::Key_Z, Qt::ControlModifier);
  form.Status()->ShowMessage({});
  QTest::mouseClick(form.View(), Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 5));
  EXPECT_EQ(form.Status()->Message(), "");
}

// The list of recent pictures and the last folder belong to the user, not to a set-up, so they
// must stay out of Zendrasolt.cfg. Loading first, second, first gives two entries, the newest in
// front and none twice.
TEST_F(MainWindowTest, RecentPicturesTheLastFolderAndADroppedPictureLiveOutsideTheWorkingFolder) {
  TestMainForm& form = OpenWindow();
  QImage picture(30, 20, QImage::Format_RGB32);
  picture.fill(Qt::gray);
  const QString first = Picture("first.png", picture);
  const QString second = Picture("second.png", picture);
  ASSERT_TRUE(form.LoadPicture(first));
  ASSERT_TRUE(form.LoadPicture(second));
  ASSERT_TRUE(form.LoadPicture(first));
  QMenu* recent = form.Actions().recentPictures;
  // Sends the signal that opening the menu would send, so the entries are read as a user would see
  // them without the menu having to pop up.
  emit recent->aboutToShow();
  QStringList names;
  for (QAction* item : recent->actions()) names << item->text();
  EXPECT_EQ(names, (QStringList{"first.png", "second.png"}));
  recent->actions()[1]->trigger();
  EXPECT_EQ(form.windowTitle(), "second.png - Zendrasolt");

  // A picture dropped on the window opens once the drop is over.
  const QString dropped = Picture("dropped.png", picture);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(dropped)});
  // A drop follows only on an accepted enter, so both events are sent in that order. The loading
  // comes later from the event loop, which is why the title is waited for and not checked at once.
  QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(&form, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(&form, &drop);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.windowTitle() == "dropped.png - Zendrasolt"; }, 5000));
  CloseWindow();

  // Remembered for the user, in the per-user folder, not in the set-up.
  EXPECT_FALSE(ConfigText().contains("dropped"));
  // A fresh object reads what the window stored, so the values have been through the file. The
  // path below needs XDG_CONFIG_HOME to be set for the test run, or it would point to the root
  // folder.
  UserState state;
  EXPECT_EQ(state.LastFolder(), QFileInfo(dropped).absolutePath());
  EXPECT_EQ(state.RecentPictures().front(), QFileInfo(dropped).absoluteFilePath());
  EXPECT_TRUE(QFileInfo(qEnvironmentVariable("XDG_CONFIG_HOME") + "/zendrasolt/window.conf").exists());
}

// One file passes through three readers: the settings reader, the command-line program and the
// window. The numbers are all unlike the defaults, so a key that was skipped on either side would
// be noticed.
TEST_F(MainWindowTest, ASetUpSavedElsewhereReadsBackInTheWindowAndOnTheCommandLine) {
  TestMainForm& form = OpenWindow();
  SetField(3, 4, 90, 80);
  form.Controls()->gridWidth->SetValue(12);
  form.Controls()->scale->Entries[1].Shape->SetBrushColor(zs::clBlack);
  form.Controls()->scale->Entries[1].Edit->setText("2.5");
  const QString path = dir_.filePath("plates/set-up.cfg");
  // Saving does not have to create folders, so the target folder must exist before the action is
  // triggered.
  ASSERT_TRUE(QDir(dir_.path()).mkdir("plates"));
  form.nextSetUpFile = path;
  form.Actions().saveSetUp->trigger();
  EXPECT_TRUE(form.errors.isEmpty()) << form.errors.join("; ").toStdString();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // What the command line's -c reads.
  zs::ConfigNotes notes;
  const zs::MainSettings read = zs::ReadMainSettings(zs::IniFile(file.readAll().toStdString()), &notes);
  EXPECT_EQ(read.run.field.left, 3);
  EXPECT_EQ(read.run.field.bottom, 80);
  EXPECT_EQ(read.run.nx, 12);
  EXPECT_EQ(read.colours[1], zs::clBlack);
  EXPECT_EQ(read.depths[1], 2.5);
  // The command line runs it: 12 values a row, the black pixels' 2.5 and the white's 0.
  QImage map(100, 90, QImage::Format_RGB32);
  // White is entry 0 with value 0 and black is entry 1 with 2.5. The field runs from x = 3 to 90
  // in 12 columns of a little over 7 pixels, and black starts at x = 50: the first column is
  // wholly white and the last wholly black.
  map.fill(Qt::white);
  for (int y = 0; y < 90; ++y)
    for (int x = 50; x < 100; ++x) map.setPixel(x, y, qRgb(0, 0, 0));
  const QString picture = Picture("map.png", map);
  const QString command =
      QString("'%1' -q -c '%2' -o '%3' '%4'").arg(ZS_CLI_PATH, path, dir_.filePath("map.txt"), picture);
  // The command runs in a shell, with each path in single quotes so that spaces do no harm. The
  // call returns when the program has ended, so the result file is complete when it is opened
  // below.
  ASSERT_EQ(std::system(command.toLocal8Bit().constData()), 0) << command.toStdString();
  QFile result(dir_.filePath("map.txt"));
  ASSERT_TRUE(result.open(QIODevice::ReadOnly));
  const QList<QByteArray> firstRow = result.readLine().trimmed().split('\t');
  ASSERT_EQ(firstRow.size(), 12);
  EXPECT_EQ(firstRow.front(), "0.0000");
  EXPECT_EQ(firstRow.back(), "2.5000");

  // Changed in the window, then read back.
  SetField(0, 0, 10, 10);
  // Every value set here differs from the one in the file, so the checks after reading back cannot
  // pass on values left over in the window.
  form.Controls()->gridWidth->SetValue(50);
  form.Controls()->scale->Entries[1].Edit->setText("7");
  form.Actions().openSetUp->trigger();
  EXPECT_EQ(Field(), (std::array<int, 4>{3, 4, 90, 80}));
  EXPECT_EQ(form.Model().Parameters().nx, 12);
  EXPECT_EQ(form.Model().Scale().values[1], 2.5f);
  EXPECT_EQ(form.Controls()->scale->Entries[1].Edit->text(), "2.5");

  form.nextSetUpFile = dir_.filePath("missing.cfg");
  form.Actions().openSetUp->trigger();
  // Exactly one error, because the saving and reading before it gave none. A set-up that cannot be
  // read changes nothing: the grid still has the 12 columns of the last good one.
  ASSERT_EQ(form.errors.size(), 1);
  EXPECT_TRUE(form.errors[0].startsWith("Cannot read the set-up")) << form.errors[0].toStdString();
  EXPECT_EQ(form.Model().Parameters().nx, 12);
}

// Finding the manual depends on where the tests run, so that is asserted first. A failure there
// then reads as a missing manual and not as a fault of the menu item. The browser is looked up by
// its object name, which must be kept for this test.
TEST_F(MainWindowTest, HelpOpensTheManualAndTheControlsExplainThemselves) {
  TestMainForm& form = OpenWindow();
  ASSERT_FALSE(FindManual().isEmpty());  // the source tree's, seen from the build tree
  form.Actions().manual->trigger();
  auto* manual = form.findChild<QTextBrowser*>("manualText");
  ASSERT_NE(manual, nullptr);
  EXPECT_TRUE(manual->isVisible());
  EXPECT_TRUE(manual->toPlainText().contains("Zendrasolt"));
  EXPECT_TRUE(form.errors.isEmpty());
  for (QWidget* control : std::initializer_list<QWidget*>{
           form.Controls()->fieldLeft, form.Controls()->fieldTop, form.Controls()->fieldRight,
           form.Controls()->fieldBottom, form.Controls()->gridWidth, form.Controls()->gridHeight,
           form.Controls()->nodeSize, form.Controls()->scale})
    EXPECT_FALSE(control->toolTip().isEmpty()) << control->objectName().toStdString();
}

TEST_F(MainWindowTest, TheToolbarHoldsTheFirstRunPathAndCtrlQQuits) {
  TestMainForm& form = OpenWindow();
  auto* bar = form.findChild<QToolBar*>("commandBar");
  ASSERT_NE(bar, nullptr);
  QStringList texts;
  // The \"Find the map\" offer is an action on the same bar but appears only now and then, so it
  // is left out with the separators. The order of the remaining texts counts as well as their
  // presence.
  for (QAction* action : bar->actions())
    if (!action->isSeparator() && action != form.FindMapOffer()) texts << action->iconText();
  EXPECT_EQ(texts, (QStringList{"Open", "Find the map", "Read the legend's numbers", "Calculate"}));
  EXPECT_TRUE(form.Actions().exit->shortcuts().contains(QKeySequence(Qt::ALT | Qt::Key_X)));
  QTest::keyClick(&form, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(form.isVisible());
}

TEST_F(MainWindowTest, LoadingABitmapSizesTheViewAndAFailedLoadKeepsIt) {
  TestMainForm& form = OpenWindow();
  form.resize(1000, 800);  // the picture fits the box: it opens at 1:1
  // Before any picture the view is a 17 x 17 square, not empty. Clicks can already reach it, as
  // the test of Shift+clicks without a picture needs.
  EXPECT_EQ(form.View()->size(), QSize(17, 17));
  QImage bitmap(640, 480, QImage::Format_RGB32);
  bitmap.fill(qRgb(10, 20, 30));
  LoadThroughClick(Picture("wide.bmp", bitmap));
  EXPECT_EQ(form.pictureDialogs, 1);
  EXPECT_EQ(form.View()->size(), QSize(640, 480));
  EXPECT_EQ(form.Model().CurrentPicture().Width(), 640);
  EXPECT_EQ(Panel(2), "picture size 480 x 640");
  EXPECT_TRUE(form.LoadHintLabel()->isHidden());

  // A click on the picture itself opens nothing.
  QTest::mouseClick(form.View(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(form.pictureDialogs, 1);

  QFile corrupt(dir_.filePath("truncated.png"));
  ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
  // Sixteen bytes: the 8 of the PNG signature, a chunk length of 13 in 4 bytes and the name IHDR.
  // It is recognised as PNG and then ends before the header's data. The length is passed
  // explicitly because the text contains zero bytes, at which a plain string would stop.
  corrupt.write("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  corrupt.close();
  LoadThroughClick(corrupt.fileName());
  EXPECT_EQ(form.pictureDialogs, 2);
  ASSERT_EQ(form.errors.size(), 1);
  EXPECT_TRUE(form.errors[0].contains("truncated.png")) << form.errors[0].toStdString();
  EXPECT_EQ(form.View()->size(), QSize(640, 480));
  // A picture of one colour makes a single pixel enough: the size and this pixel show that the old
  // picture is still in the model and not just on the screen.
  EXPECT_EQ(form.Model().CurrentPicture().ReadPixel(0, 0), zs::MakeColor(10, 20, 30));
  EXPECT_EQ(Panel(2), "picture size 480 x 640");

  // A cancelled dialog changes nothing.
  LoadThroughClick(QString());
  EXPECT_EQ(form.pictureDialogs, 3);
  EXPECT_EQ(form.errors.size(), 1);
  EXPECT_EQ(Panel(2), "picture size 480 x 640");
}

// Pictures whose data ends early or that lie about their size are refused with
// the cause, and the picture before them stays.
TEST_F(MainWindowTest, RefusedPicturesKeepThePreviousOne) {
  TestMainForm& form = OpenWindow();
  QImage bitmap(40, 30, QImage::Format_RGB32);
  bitmap.fill(qRgb(10, 20, 30));
  ASSERT_TRUE(form.LoadPicture(Picture("good.png", bitmap)));
  const QString damaged = QStringLiteral(ZS_TEST_DATA_DIR "/damaged/");
  const std::pair<const char*, QString> cases[] = {
      {"truncated-half.bmp", QString::fromStdString(zs::TruncatedReason())},
      {"jpeg-header-only.jpg", QString::fromStdString(zs::TruncatedReason())},
      {"gif-canvas-16000.gif", "the picture is 16000 x 16000 pixels"},
  };
  for (const auto& [file, cause] : cases) {
    // Empties the list for each file, so that the count of one below refers to this load. The good
    // picture is loaded once before the loop and has to survive all of the cases.
    form.errors.clear();
    LoadThroughClick(damaged + file);
    ASSERT_EQ(form.errors.size(), 1) << file;
    EXPECT_TRUE(form.errors[0].contains(file) && form.errors[0].contains(cause))
        << form.errors[0].toStdString();
    EXPECT_EQ(form.View()->size(), QSize(40, 30));
    EXPECT_EQ(form.Model().CurrentPicture().ReadPixel(0, 0), zs::MakeColor(10, 20, 30));
    EXPECT_EQ(Panel(2), "picture size 30 x 40");
  }
}

// The desktop's "Open with" starts the window with the picture's name as it is
// on disk; main() loads it once the window exists.
TEST_F(MainWindowTest, APictureNamedOnTheCommandLineIsLoadedAtStart) {
  QImage bitmap(30, 20, QImage::Format_RGB32);
  bitmap.fill(qRgb(200, 100, 50));
  const QString path = Picture(QString::fromUtf8("Wanddicke-\u00fc.png"), bitmap);
  // The name contains a letter outside ASCII and is handed over as bytes in the file system's
  // encoding, the way a desktop passes it. Decoding must give back the same path, or the file
  // would not be found.
  QByteArray program("zendrasolt"), name = QFile::encodeName(path);
  char* argv[] = {program.data(), name.data()};
  const WindowCommandLine line = ParseWindowCommandLine(DecodedArguments(2, argv));
  ASSERT_EQ(line.action, WindowCommandLine::Action::Run) << line.text.toStdString();
  EXPECT_EQ(line.picture, path);

  TestMainForm& form = OpenWindow();
  EXPECT_TRUE(form.LoadPicture(line.picture));
  EXPECT_TRUE(form.errors.isEmpty());
  EXPECT_EQ(form.pictureDialogs, 0);
  EXPECT_EQ(Panel(2), "picture size 20 x 30");
  EXPECT_TRUE(form.LoadHintLabel()->isHidden());

  EXPECT_TRUE(ParseWindowCommandLine({"zendrasolt"}).picture.isEmpty());
  // After \"--\" nothing is an option any more, so a name that starts with a dash can still be
  // opened.
  EXPECT_EQ(ParseWindowCommandLine({"zendrasolt", "--", "-odd.png"}).picture, "-odd.png");
  EXPECT_EQ(ParseWindowCommandLine({"zendrasolt", "--version"}).action, WindowCommandLine::Action::Version);
  // The program's path differs from the name in the usage text: the help shows the plain name
  // however the program was started.
  const WindowCommandLine help = ParseWindowCommandLine({"./build/zendrasolt", "--help"});
  EXPECT_EQ(help.action, WindowCommandLine::Action::Help);
  EXPECT_TRUE(help.text.startsWith("Usage: zendrasolt [options] [PICTURE]\n")) << help.text.toStdString();
  EXPECT_EQ(ParseWindowCommandLine({"zendrasolt", "a.png", "b.png"}).action,
            WindowCommandLine::Action::Error);
  EXPECT_EQ(ParseWindowCommandLine({"zendrasolt", "--bogus"}).action, WindowCommandLine::Action::Error);
}

// ---------------------------------------------------------------------------
// Colour scale

TEST_F(MainWindowTest, ShiftClicksFillTheScaleFromTheCurrentEntryDownwards) {
  TestMainForm& form = OpenWindow();
  // Entry 0 is made black first, since it is white by default and the white of the empty view
  // would otherwise change nothing visible.
  form.Controls()->scale->Entries[0].Shape->SetBrushColor(zs::clBlack);
  // Before any picture every pixel is white.
  QTest::mouseClick(form.View(), Qt::LeftButton, Qt::ShiftModifier, QPoint(3, 3));
  EXPECT_EQ(form.Controls()->scale->Entries[0].Shape->BrushColor(), zs::clWhite);
  EXPECT_EQ(form.focusWidget(), form.Controls()->scale->Entries[1].Edit);

  QImage stripes(160, 20, QImage::Format_RGB32);
  // Sixteen stripes of 10 pixels, stripe i coloured (15i, 200 - 10i, 7). The last is (225, 50, 7),
  // so no channel overflows, and the clicks at 10i + 5 hit the middle of each stripe.
  for (int x = 0; x < 160; ++x)
    for (int y = 0; y < 20; ++y) stripes.setPixel(x, y, qRgb(x / 10 * 15, 200 - x / 10 * 10, 7));
  ASSERT_TRUE(form.LoadPicture(Picture("legend.png", stripes)));
  // The first click moved the focus to entry 1. With the focus on the button, outside the scale,
  // the next click starts again at entry 0.
  form.Controls()->calculateButton->setFocus();
  for (int i = 0; i < 16; ++i) {
    QTest::mouseClick(form.View(), Qt::LeftButton, Qt::ShiftModifier, QPoint(10 * i + 5, 10));
    EXPECT_EQ(form.Controls()->scale->Entries[i].Shape->BrushColor(), zs::MakeColor(i * 15, 200 - i * 10, 7))
        << i;
    // The focus goes one row down after each click and stays on the last row, as min(i + 1, 15)
    // says. A seventeenth click therefore replaces entry 15 and does not wrap round to entry 0.
    EXPECT_EQ(form.focusWidget(), form.Controls()->scale->Entries[std::min(i + 1, 15)].Edit) << i;
  }
  QTest::mouseClick(form.View(), Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 10));
  EXPECT_EQ(form.Controls()->scale->Entries[15].Shape->BrushColor(), zs::MakeColor(0, 200, 7));
  EXPECT_EQ(form.focusWidget(), form.Controls()->scale->Entries[15].Edit);
  EXPECT_EQ(form.Model().Scale().colours[15], zs::MakeColor(0, 200, 7));
}

// A single click moves the focus to the row's edit, which makes the row the current entry. A
// double click opens the colour dialog with the swatch's colour already chosen. Cancelling leaves
// the colour alone, and accepting must reach the model as well as the swatch.
TEST_F(MainWindowTest, SwatchClickSelectsTheEntryAndDoubleClickPicksItsColour) {
  TestMainForm& form = OpenWindow();
  ColorSwatch* shape7 = form.Controls()->scale->Entries[6].Shape;
  shape7->SetBrushColor(0x336699);
  QTest::mouseClick(shape7, Qt::LeftButton);
  EXPECT_EQ(form.focusWidget(), form.Controls()->scale->Entries[6].Edit);
  EXPECT_EQ(form.Controls()->scale->CurrentEntryIndex(), 6);

  QColor shown;
  OnModal<QColorDialog>([&shown](QColorDialog* dialog) {
    shown = dialog->currentColor();
    dialog->reject();
  });
  QTest::mouseDClick(shape7, Qt::LeftButton);
  EXPECT_EQ(shown, zs::ToQColor(0x336699));
  EXPECT_EQ(shape7->BrushColor(), 0x336699);

  OnModal<QColorDialog>([](QColorDialog* dialog) {
    dialog->setCurrentColor(QColor(1, 2, 3));
    dialog->accept();
  });
  // The right button opens the dialog too, which the first double click with the left one does not
  // show.
  QTest::mouseDClick(shape7, Qt::RightButton);
  EXPECT_EQ(shape7->BrushColor(), zs::MakeColor(1, 2, 3));
  EXPECT_EQ(form.Model().Scale().colours[6], zs::MakeColor(1, 2, 3));
}

TEST_F(MainWindowTest, RangeFillShowsTheEndsAndFillsTheTexts) {
  TestMainForm& form = OpenWindow();
  // The dialog shows numbers made from the edits: \"0.000\" appears as \"0\". Entry i of the 16
  // gets 10 * i / 15 in three significant digits, so entry 1 is 0.667 and entry 14 is 9.33.
  form.Controls()->scale->Entries[0].Edit->setText("0.000");
  form.Controls()->scale->Entries[15].Edit->setText("10");
  QString shownMin, shownMax;
  OnModal<TRangeDlg>([&](TRangeDlg* dialog) {
    shownMin = dialog->minimumEdit->text();
    shownMax = dialog->maximumEdit->text();
    QTest::mouseClick(dialog->okButton, Qt::LeftButton);
  });
  QTest::mouseClick(form.Controls()->fillRangeButton, Qt::LeftButton);
  EXPECT_EQ(shownMin, "0");
  EXPECT_EQ(shownMax, "10");
  const char* expected[] = {"0",    "0.667", "1.33", "2",    "2.67", "3.33", "4",    "4.67",
                            "5.33", "6",     "6.67", "7.33", "8",    "8.67", "9.33", "10"};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(form.Controls()->scale->Entries[i].Edit->text(), expected[i]) << i;
  EXPECT_FLOAT_EQ(form.Model().Scale().values[1], 0.667f);

  // Letters as the maximum keep the value shown; Esc changes nothing.
  OnModal<TRangeDlg>([](TRangeDlg* dialog) {
    dialog->minimumEdit->setText("1");
    // Text that is no number leaves the maximum at the 10 that was offered, while the minimum
    // becomes 1. Entry 1 is then 1 + 9 / 15 = 1.6.
    dialog->maximumEdit->setText("lots");
    QTest::keyClick(dialog, Qt::Key_Return);
  });
  QTest::mouseClick(form.Controls()->fillRangeButton, Qt::LeftButton);
  EXPECT_EQ(form.Controls()->scale->Entries[0].Edit->text(), "1");
  EXPECT_EQ(form.Controls()->scale->Entries[15].Edit->text(), "10");
  EXPECT_EQ(form.Controls()->scale->Entries[1].Edit->text(), "1.6");

  OnModal<TRangeDlg>([](TRangeDlg* dialog) {
    dialog->minimumEdit->setText("100");
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  QTest::mouseClick(form.Controls()->fillRangeButton, Qt::LeftButton);
  EXPECT_EQ(form.Controls()->scale->Entries[0].Edit->text(), "1");
  EXPECT_EQ(form.Controls()->scale->Entries[1].Edit->text(), "1.6");
}

TEST_F(MainWindowTest, TwoQuickShiftClicksFillTwoEntries) {
  TestMainForm& form = OpenWindow();
  QImage two(20, 10, QImage::Format_RGB32);
  two.fill(qRgb(10, 20, 30));
  for (int y = 0; y < 10; ++y)
    for (int x = 10; x < 20; ++x) two.setPixel(x, y, qRgb(200, 100, 50));
  ASSERT_TRUE(form.LoadPicture(Picture("two.png", two)));
  form.Controls()->scale->Entries[3].Edit->setFocus();
  // A double click arrives as press, release, double-click event, release.
  QTest::mouseClick(form.View(), Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 5));
  // Qt reports the second press of a quick pair as a double-click event in place of a press. A
  // view that took colours from presses alone would miss the second stripe, so the event is sent
  // by hand, with Shift held and at the other colour.
  QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(15, 5), form.View()->mapToGlobal(QPointF(15, 5)),
                     Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  QApplication::sendEvent(form.View(), &second);
  QTest::mouseRelease(form.View(), Qt::LeftButton, Qt::ShiftModifier, QPoint(15, 5));
  EXPECT_EQ(form.Controls()->scale->Entries[3].Shape->BrushColor(), zs::MakeColor(10, 20, 30));
  EXPECT_EQ(form.Controls()->scale->Entries[4].Shape->BrushColor(), zs::MakeColor(200, 100, 50));
  EXPECT_EQ(form.focusWidget(), form.Controls()->scale->Entries[5].Edit);
}

TEST_F(MainWindowTest, ScaleEditsShowTheStartOfTheirTexts) {
  {
    // The settings go through the program's own writer, so the test does not depend on how the
    // file spells such numbers. The block ends before the window opens, as the file must be
    // complete by then.
    zs::MainSettings s;
    s.depths[0] = 1.23456;
    s.depths[1] = -2.98e-7;
    s.depths[2] = 0.0667;
    zs::IniFile ini;
    zs::WriteMainSettings(ini, s);
    ini.Save(zs::kConfigFileName, zs::kConfigDisplayName);
  }
  TestMainForm& form = OpenWindow();
  for (int i = 0; i < 3; ++i) {
    const QLineEdit* edit = form.Controls()->scale->Entries[i].Edit;
    // A line edit scrolls to keep its cursor in view: at 0, the text's start shows.
    EXPECT_EQ(edit->cursorPosition(), 0) << edit->text().toStdString();
  }
  // The fill sets the texts a second way, and setting a text leaves a line edit's cursor at the
  // end. The cursor must be put back to 0 here as well as on loading.
  OnModal<TRangeDlg>([](TRangeDlg* dialog) {
    dialog->minimumEdit->setText("-0.000123");
    dialog->maximumEdit->setText("1.5");
    QTest::mouseClick(dialog->okButton, Qt::LeftButton);
  });
  QTest::mouseClick(form.Controls()->fillRangeButton, Qt::LeftButton);
  for (const ScaleEntry& e : form.Controls()->scale->Entries)
    EXPECT_EQ(e.Edit->cursorPosition(), 0) << e.Edit->text().toStdString();
}

// ---------------------------------------------------------------------------
// Field

struct DragCase {
  // One press on the frame and what must come of it. The pointer then moves to (150, 60) in all
  // cases, so a dragged left or right edge lands on 150 and a top or bottom edge on 60.
  QPoint press;
  Qt::KeyboardModifiers modifiers;
  zs::FieldEdge edge;
  std::array<int, 4> fieldAfterMoveTo150x60;  // Left, Top, Right, Bottom
};

// With a field of 10..100 both ways, a press at x = 101 takes the right edge and one at x = 103
// takes nothing. At (99, 99) the right edge wins over the bottom one. The left edge may be dragged
// past the right, to 150 against 100: edges are not swapped.
TEST_F(MainWindowTest, PressesOnTheFrameDragTheEdgeThatTheHitTestNames) {
  TestMainForm& form = OpenWindow();
  QImage grey(300, 200, QImage::Format_RGB32);
  grey.fill(qRgb(128, 128, 128));
  ASSERT_TRUE(form.LoadPicture(Picture("grey.png", grey)));
  const DragCase cases[] = {
      {{101, 50}, {}, zs::FieldEdge::Right, {10, 10, 150, 100}},
      {{103, 50}, {}, zs::FieldEdge::None, {10, 10, 100, 100}},
      {{100, 100}, {}, zs::FieldEdge::None, {10, 10, 100, 100}},
      {{99, 99}, {}, zs::FieldEdge::Right, {10, 10, 150, 100}},
      {{50, 12}, {}, zs::FieldEdge::Top, {10, 60, 100, 100}},
      {{50, 99}, {}, zs::FieldEdge::Bottom, {10, 10, 100, 60}},
      {{8, 50}, {}, zs::FieldEdge::Left, {150, 10, 100, 100}},
      {{50, 10}, Qt::ShiftModifier, zs::FieldEdge::None, {10, 10, 100, 100}},
  };
  for (const DragCase& c : cases) {
    // Each case starts from the same field, a white entry 0 and the focus outside the scale.
    // Otherwise a Shift+press would fill a later row, and the check of entry 0 would look at the
    // wrong one.
    SetField(10, 10, 100, 100);
    form.Controls()->scale->Entries[0].Shape->SetBrushColor(zs::clWhite);
    form.Controls()->calculateButton->setFocus();
    QTest::mousePress(form.View(), Qt::LeftButton, c.modifiers, c.press);
    EXPECT_EQ(form.DraggedEdge(), c.edge) << c.press.x() << "," << c.press.y();
    QTest::mouseMove(form.View(), QPoint(150, 60));
    QTest::mouseRelease(form.View(), Qt::LeftButton, c.modifiers, QPoint(150, 60));
    EXPECT_EQ(form.DraggedEdge(), zs::FieldEdge::None);
    EXPECT_EQ(Field(), c.fieldAfterMoveTo150x60) << c.press.x() << "," << c.press.y();
    // With Shift held, a press on the frame takes a colour and drags nothing. Only that case may
    // turn entry 0 into the picture's grey.
    const bool shift = c.modifiers & Qt::ShiftModifier;
    EXPECT_EQ(form.Controls()->scale->Entries[0].Shape->BrushColor(),
              shift ? zs::MakeColor(128, 128, 128) : zs::clWhite);
  }
}

TEST_F(MainWindowTest, DraggingOutOfTheViewClampsAndShowsNegativePositions) {
  TestMainForm& form = OpenWindow();
  QImage grey(300, 200, QImage::Format_RGB32);
  grey.fill(qRgb(128, 128, 128));
  ASSERT_TRUE(form.LoadPicture(Picture("grey.png", grey)));

  SetField(10, 10, 100, 100);
  // The readout follows the pointer out of the picture and shows -7, while the edge stops at 0.
  // The right edge, dragged to -30 below, stops at 1, which is its lowest value.
  QTest::mousePress(form.View(), Qt::LeftButton, {}, QPoint(10, 50));
  QTest::mouseMove(form.View(), QPoint(-7, 50));
  EXPECT_EQ(Panel(0), "x = -7 pix");
  EXPECT_EQ(Panel(1), "y = 50 pix");
  QTest::mouseRelease(form.View(), Qt::LeftButton, {}, QPoint(-7, 50));
  EXPECT_EQ(form.Controls()->fieldLeft->Value(), 0);

  QTest::mousePress(form.View(), Qt::LeftButton, {}, QPoint(100, 50));
  QTest::mouseMove(form.View(), QPoint(-30, -4));
  QTest::mouseRelease(form.View(), Qt::LeftButton, {}, QPoint(-30, -4));
  EXPECT_EQ(form.Controls()->fieldRight->Value(), 1);
  EXPECT_EQ(Panel(1), "y = -4 pix");
}

TEST_F(MainWindowTest, WholePictureButton) {
  TestMainForm& form = OpenWindow();
  SetField(5, 6, 7, 8);
  // Without a picture the width and height are 0, so the last pixel would be number -1. With one
  // the result is the size less one: 639 and 479.
  QTest::mouseClick(form.Controls()->fullPictureButton, Qt::LeftButton);
  EXPECT_EQ(Field(), (std::array<int, 4>{0, 0, 1, 1}));  // no picture: -1 clamped to 1

  QImage bitmap(640, 480, QImage::Format_RGB32);
  bitmap.fill(Qt::white);
  ASSERT_TRUE(form.LoadPicture(Picture("wide.bmp", bitmap)));
  QTest::mouseClick(form.Controls()->fullPictureButton, Qt::LeftButton);
  EXPECT_EQ(Field(), (std::array<int, 4>{0, 0, 639, 479}));
}

TEST_F(MainWindowTest, BlankMarginsAreSkippedInTheirOrder) {
  // Black is the blank colour here. The first picture has 5 black columns on the left, 7 rows on
  // top and 3 below, so the field shrinks to 5,7,59,36. A white border is not blank and stops the
  // search at once, although the inside is black.
  const int w = 60;
  const int h = 40;
  QImage margins(w, h, QImage::Format_RGB32);
  margins.fill(qRgb(200, 10, 10));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (x < 5 || y < 7 || y >= h - 3) margins.setPixel(x, y, qRgb(0, 0, 0));
  QImage whiteBorder(w, h, QImage::Format_RGB32);
  whiteBorder.fill(Qt::white);
  for (int y = 3; y < h - 3; ++y)
    for (int x = 3; x < w - 3; ++x) whiteBorder.setPixel(x, y, qRgb(0, 0, 0));
  QImage black(w, h, QImage::Format_RGB32);
  black.fill(Qt::black);

  struct {
    const char* name;
    QImage image;
    std::array<int, 4> field;  // Left, Top, Right, Bottom
  } cases[] = {
      {"margins.png", margins, {5, 7, w - 1, h - 4}},
      {"white-border.png", whiteBorder, {0, 0, w - 1, h - 1}},
      {"black.png", black, {w, h, 1, 1}},
  };
  // The whole picture is taken as the field first, since the search starts from the field's
  // present edges. For the all-black picture the left and top edges run through to 60 and 40, and
  // the right and bottom ones down to 1.
  TestMainForm& form = OpenWindow();
  for (const auto& c : cases) {
    ASSERT_TRUE(form.LoadPicture(Picture(c.name, c.image)));
    QTest::mouseClick(form.Controls()->fullPictureButton, Qt::LeftButton);
    QTest::mouseClick(form.Controls()->skipBlankButton, Qt::LeftButton);
    EXPECT_EQ(Field(), c.field) << c.name;
  }

  // Past the picture's edge pixels read white: a field reaching out keeps its edges.
  ASSERT_TRUE(form.LoadPicture(Picture("margins.png", margins)));
  SetField(5, 7, w + 10, h - 4);
  QTest::mouseClick(form.Controls()->skipBlankButton, Qt::LeftButton);
  EXPECT_EQ(Field(), (std::array<int, 4>{5, 7, w + 10, h - 4}));
}

// ---------------------------------------------------------------------------
// Status bar

TEST_F(MainWindowTest, StatusPanelsShowTheirWidestTextsWhole) {
  // Measured with the panel's own font, so the test depends on the fonts of the machine it runs
  // on. A longer text or a narrower panel would cut off digits without any other sign.
  TestMainForm& form = OpenWindow();
  const StatusPanels& bar = *form.Status();
  const QRect room = StatusPanels::TextRect(bar.PanelRect(StatusPanels::kThicknessPanel));
  for (const char* text : StatusPanels::kWidestThicknessTexts)
    EXPECT_LE(QFontMetrics(bar.PanelFont(StatusPanels::kThicknessPanel)).horizontalAdvance(text),
              room.width())
        << text;
  EXPECT_LE(QFontMetrics(bar.PanelFont(2)).horizontalAdvance("picture size 10000 x 10000"),
            StatusPanels::TextRect(bar.PanelRect(2)).width());
}

TEST_F(MainWindowTest, MouseMovesShowPositionColourAndThickness) {
  TestMainForm& form = OpenWindow();
  QImage picture(640, 480, QImage::Format_RGB32);
  picture.fill(Qt::white);
  for (int y = 400; y < 480; ++y)
    for (int x = 0; x < 100; ++x) picture.setPixel(x, y, qRgb(0, 0, 0));
  ASSERT_TRUE(form.LoadPicture(Picture("half.png", picture)));
  // Mouse positions below are meant as picture pixels, which holds at a zoom of 1 with the picture
  // scrolled to its start.
  form.ScrollArea()->ActualSize();  // it opens fitted: larger than the box
  form.ResetPictureScrolling();
  form.Status()->ShowMessage({});                               // the zoom's notice, over the panels
  form.Controls()->scale->Entries[0].Edit->setText("1.23456");  // white
  form.Controls()->scale->Entries[1].Shape->SetBrushColor(zs::clBlack);
  form.Controls()->scale->Entries[1].Edit->setText("12");

  QTest::mouseMove(form.View(), QPoint(12, 345));
  EXPECT_EQ(Panel(0), "x = 12 pix");
  EXPECT_EQ(Panel(1), "y = 345 pix");
  EXPECT_EQ(Panel(3), "16777215");
  // 1.23456 is shown in four significant digits. Entries 2 to 15 are white as well, with value 0:
  // of several entries with the same colour, the first one gives the value.
  EXPECT_EQ(Panel(4), "1.235");
  const QRect swatch = form.Status()->PanelRect(StatusPanels::kSwatchPanel);
  EXPECT_EQ(PixelAt(form.Status()->grab().toImage(), swatch.center().x(), swatch.center().y()), 0xFFFFFFu);

  QTest::mouseMove(form.View(), QPoint(50, 440));
  EXPECT_EQ(Panel(3), "0");
  EXPECT_EQ(Panel(4), "12");
  // Checks the painted swatch and not just the text beside it. The status bar is grabbed again
  // after each move, as an earlier image would still show the old colour.
  EXPECT_EQ(PixelAt(form.Status()->grab().toImage(), swatch.center().x(), swatch.center().y()), 0u);
  EXPECT_EQ(Panel(2), "picture size 480 x 640");
}

TEST_F(MainWindowTest, PressesRightOfThePanelsBeforeTheLastOpenTheOptions) {
  TestMainForm& form = OpenWindow();
  int opened = 0;
  const int edge = StatusPanels::WidthBeforeLastPanel();  // 376: the thickness panel is 66 wide
  EXPECT_EQ(edge, 376);
  // The boundary is exact: x = 376 does nothing and 377 opens the options, with either button. The
  // last case shows that the right button does not open them over the other panels.
  for (auto [x, button, opens] : {std::tuple{edge, Qt::LeftButton, false},
                                  {edge + 1, Qt::LeftButton, true},
                                  {edge + 1, Qt::RightButton, true},
                                  {100, Qt::RightButton, false}}) {
    bool seen = false;
    if (opens)
      OnModal<QDialog>([&seen](QDialog* dialog) {
        seen = true;
        dialog->reject();
      });
    // Marks the panel before each press. After a dialog the panel is written again and becomes
    // empty; without one the marker must still be there.
    form.Status()->SetPanelText(5, "stale");
    QTest::mousePress(form.Status(), button, {}, QPoint(x, 8));
    QTest::mouseRelease(form.Status(), button, {}, QPoint(x, 8));
    EXPECT_EQ(seen, opens) << x;
    EXPECT_EQ(Panel(5), opens ? "" : "stale") << x;
    opened += seen;
  }
  EXPECT_EQ(opened, 2);
}

// ---------------------------------------------------------------------------
// Frame

TEST_F(MainWindowTest, FrameLiesOnTheFieldsBorderPixelsAndBlinks) {
  TestMainForm& form = OpenWindow();
  QImage grey(40, 30, QImage::Format_RGB32);
  grey.fill(qRgb(128, 128, 128));
  ASSERT_TRUE(form.LoadPicture(Picture("grey.png", grey)));
  const int L = 5, T = 6, R = 20, B = 15;
  SetField(L, T, R, B);

  // The frame is two rectangles one pixel apart: (5,6) to (19,14) and (6,7) to (20,15). Each
  // border has 44 pixels and they cross in two, so 86 pixels belong to the frame. The second one
  // ends on the field's last column and row.
  auto onFrame = [&](int x, int y) {
    const bool a = (x == L || x == R - 1) && y >= T && y <= B - 1;
    const bool a2 = (y == T || y == B - 1) && x >= L && x <= R - 1;
    const bool b = (x == L + 1 || x == R) && y >= T + 1 && y <= B;
    const bool b2 = (y == T + 1 || y == B) && x >= L + 1 && x <= R;
    return a || a2 || b || b2;
  };
  // Outside the frame the picture's grey must be untouched. On the frame a pixel is white or has
  // the dot's colour, and more than 20 of the 86 must have it, so a frame painted all in white
  // fails.
  auto check = [&](QRgb dot) {
    const QImage shot = form.View()->grab().toImage();
    int dots = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        const QRgb p = PixelAt(shot, x, y);
        if (onFrame(x, y)) {
          EXPECT_TRUE(p == 0xFFFFFFu || p == dot) << x << "," << y << " " << std::hex << p;
          dots += p == dot;
        } else {
          EXPECT_EQ(p, 0x808080u) << x << "," << y;
        }
      }
    EXPECT_GT(dots, 20);
  };
  check(0xFF0000u);  // red (as QRgb)
  // The blink timer was stopped on opening, so a colour changes only through these calls. The
  // cycle goes red, black, silver, black: each visible colour is followed by black.
  form.onBlinkTimer();
  EXPECT_EQ(form.FrameColor(), zs::clBlack);
  check(0x000000u);
  form.onBlinkTimer();
  EXPECT_EQ(form.FrameColor(), zs::clSilver);
  check(0xC0C0C0u);
  form.onBlinkTimer();
  EXPECT_EQ(form.FrameColor(), zs::clBlack);
  EXPECT_EQ(form.BlinkTimer()->interval(), 500);
}

}  // namespace

// ---------------------------------------------------------------------------
// Result overlay

TEST_F(MainWindowTest, ResultOverlayDrawsTheRunsSquaresAndReadsTheNodeUnderTheCursor) {
  // The layer is made on another thread and compared pixel by pixel with one computed here from
  // the same model. The rest follows the mouse: inside a node's square the readout speaks of the
  // node, elsewhere of the picture.
  TestMainForm& form = OpenWindow();
  QStringList menus;
  for (QAction* menu : form.menuBar()->actions()) menus << menu->text();
  EXPECT_EQ(menus, (QStringList{"&File", "&Calculation", "&View", "&Help"}));

  // Left half black (12), right half white (1.5).
  QImage picture(60, 40, QImage::Format_RGB32);
  picture.fill(Qt::white);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 30; ++x) picture.setPixel(x, y, qRgb(0, 0, 0));
  ASSERT_TRUE(form.LoadPicture(Picture("halves.png", picture)));
  form.Controls()->scale->Entries[0].Edit->setText("1.5");
  form.Controls()->scale->Entries[1].Shape->SetBrushColor(zs::clBlack);
  form.Controls()->scale->Entries[1].Edit->setText("12");
  SetField(0, 0, 59, 39);
  form.Controls()->gridWidth->SetValue(6);
  form.Controls()->gridHeight->SetValue(4);
  form.Controls()->nodeSize->SetValue(3);
  EXPECT_TRUE(form.View()->Overlay().isNull());

  // Computes the layer from the model as it is at the moment of the call, so the same function
  // serves before and after the changes to the grid and scale.
  auto expectedLayer = [&form] {
    const zs::NodeResults r = zs::ComputeNodeResults(form.Model().Parameters(), form.Model().CurrentPicture(),
                                                     form.Model().Scale(), 1);
    return zs::RenderNodeSquares(r, form.Model().Scale(), form.Model().CurrentPicture().Width(),
                                 form.Model().CurrentPicture().Height(), zs::kBetweenSquares);
  };
  QTest::keyClick(&form, Qt::Key_R, Qt::ControlModifier);
  EXPECT_TRUE(form.Actions().resultOverlay->isChecked());
  WaitForOverlay();
  EXPECT_TRUE(form.View()->Overlay() == expectedLayer());

  // Node (1, 0): cells of 10, square of 4 from 13: value 12; node (4, 2) is white.
  QTest::mouseMove(form.View(), QPoint(14, 6));
  EXPECT_EQ(Panel(2), "node 1, 0");
  EXPECT_EQ(Panel(4), "12");
  // Node (4, 2) has the cell from (40, 20), and its square of 4 pixels starts 3 further in, at
  // (43, 23). This is its very first pixel, so an error of one in the square's position would
  // show.
  QTest::mouseMove(form.View(), QPoint(43, 23));
  EXPECT_EQ(Panel(2), "node 4, 2");
  EXPECT_EQ(Panel(4), "1.5");
  // Between squares: the readout as without the layer.
  QTest::mouseMove(form.View(), QPoint(19, 6));
  EXPECT_EQ(Panel(2), "picture size 40 x 60");
  EXPECT_EQ(Panel(4), "12");

  // A change of the grid or scale is drawn again after a short pause.
  form.Controls()->gridWidth->SetValue(3);
  form.Controls()->scale->Entries[1].Edit->setText("7");
  // qWaitFor, not QTRY_VERIFY: a failed QtTest check would pass unseen in a gtest test.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.View()->Overlay() == expectedLayer(); }, 2000));
  EXPECT_EQ(form.Overlay()->Results()->geometry.nx, 3);

  // The masked pixels instead: the scale's two colours leave nothing out but a red line.
  zs::PictureBuffer lined = form.Model().CurrentPicture();
  // The copy is changed and handed to the model directly, without loading a file. Red is in
  // neither of the two scale colours, so row 20 is what the mask has to leave out.
  for (int x = 0; x < 60; ++x) lined.SetPixel(x, 20, zs::clRed);
  form.Model().SetPicture(std::move(lined));
  QTest::keyClick(&form, Qt::Key_M, Qt::ControlModifier);
  // The two layers exclude each other: turning on the masked pixels turns off the results.
  // Pressing the same key again turns off the layer altogether, and its results are released with
  // it.
  EXPECT_FALSE(form.Actions().resultOverlay->isChecked());
  EXPECT_TRUE(form.Actions().maskedPixels->isChecked());
  WaitForOverlay();
  const QImage masked = form.View()->Overlay();
  EXPECT_EQ(masked.pixel(5, 20), zs::kMaskedColour);
  // A transparent pixel has the value 0 in the layer. Rows 19 and 21 lie right beside the red one,
  // so the mask must not spread to its neighbours.
  EXPECT_EQ(masked.pixel(5, 19), 0u);
  EXPECT_EQ(masked.pixel(50, 21), 0u);
  QTest::keyClick(&form, Qt::Key_M, Qt::ControlModifier);
  EXPECT_FALSE(form.Actions().maskedPixels->isChecked());
  EXPECT_TRUE(form.View()->Overlay().isNull());
  EXPECT_EQ(form.Overlay()->Results(), nullptr);
}

TEST_F(MainWindowTest, ResultOverlayWaitsForAPictureAndSkipsHugeGrids) {
  TestMainForm& form = OpenWindow();
  // The layer is asked for before there is anything to draw. The choice must stay on, so that
  // loading a picture makes the layer without another key press.
  QTest::keyClick(&form, Qt::Key_R, Qt::ControlModifier);
  EXPECT_TRUE(form.Actions().resultOverlay->isChecked());
  EXPECT_TRUE(form.View()->Overlay().isNull());  // nothing to draw over yet

  QImage picture(50, 50, QImage::Format_RGB32);
  picture.fill(Qt::white);
  ASSERT_TRUE(form.LoadPicture(Picture("white.png", picture)));
  WaitForOverlay();
  EXPECT_EQ(form.View()->Overlay().size(), QSize(50, 50));

  // Past the limit the layer goes, and the status bar says why.
  form.Controls()->gridWidth->SetValue(10000);
  // 10000 x 1000 gives ten million nodes against a limit of four million. The change is acted on
  // after a short pause, so the disappearance is waited for. The readout then goes back to the
  // picture's size.
  form.Controls()->gridHeight->SetValue(1000);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.View()->Overlay().isNull(); }, 2000));
  EXPECT_EQ(form.Overlay()->Results(), nullptr);
  EXPECT_EQ(form.Status()->Message(), "The overlay shows at most 4000000 nodes; the grid has 10000000");
  QTest::mouseMove(form.View(), QPoint(10, 10));
  EXPECT_EQ(Panel(2), "picture size 50 x 50");
}

namespace {

// A Ctrl+drag on the picture view, pressed, moved in steps and released.
void CtrlDrag(QWidget* view, QPoint from, QPoint to) {
  // The whole gesture goes to the view with Ctrl held from press to release. The moves in between
  // matter: a view that tracks a line needs to see the pointer travel.
  QTest::mousePress(view, Qt::LeftButton, Qt::ControlModifier, from);
  for (int k = 1; k <= 4; ++k) {
    // Quarter points of the line, the last one being its end. From (25,15) to (27,155) the pointer
    // passes y = 50, 85, 120 and 155.
    const QPoint at = from + (to - from) * k / 4;
    // Built by hand so that the move says that the left button and Ctrl are down. No button
    // belongs to the move itself, which is why the first of the two is NoButton.
    QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                     Qt::ControlModifier);
    QApplication::sendEvent(view, &move);
  }
  QTest::mouseRelease(view, Qt::LeftButton, Qt::ControlModifier, to);
}

}  // namespace

TEST_F(MainWindowTest, ACtrlDragAlongTheLegendFillsTheColoursAndCtrlZTakesItBack) {
  TestMainForm& form = OpenWindow();
  // 16 flat cells of 8 pixels down a framed bar.
  QImage bar(60, 170, QImage::Format_RGB32);
  bar.fill(Qt::white);
  for (int y = 19; y <= 20 + 16 * 8; ++y)
    for (int x = 19; x <= 32; ++x) {
      // The frame covers y 19 and 148 and x 19 and 32, so the colour formula counts for the inside
      // alone. There k runs from 0 at y = 20 to 15 at y = 147, giving (10, 220, 40) up to (220,
      // 40, 175).
      const bool frame = y == 19 || y == 20 + 16 * 8 || x == 19 || x == 32;
      const int k = (y - 20) / 8;
      bar.setPixel(x, y, frame ? qRgb(0, 0, 0) : qRgb(10 + 14 * k, 220 - 12 * k, 40 + 9 * k));
    }
  ASSERT_TRUE(form.LoadPicture(Picture("bar.png", bar)));
  std::array<zs::TColor, 16> before;
  for (int i = 0; i < 16; ++i) {
    // Greys (i, i, i) and values 2i, unlike anything in the bar, make a wrong or partial change
    // visible. They are set by code and leave no step in the history, as the single undo below
    // relies on.
    form.Controls()->scale->Entries[i].Shape->SetBrushColor(zs::MakeColor(i, i, i));
    form.Controls()->scale->Entries[i].Edit->setText(QString::number(i * 2));
    before[i] = form.Controls()->scale->Entries[i].Shape->BrushColor();
  }

  // Far short of the bar's ends: refused, nothing changes.
  CtrlDrag(form.View(), QPoint(26, 60), QPoint(26, 110));
  EXPECT_EQ(form.Status()->Message(),
            "no colour bar found along the line: drag from the first colour to the last");
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(form.Controls()->scale->Entries[i].Shape->BrushColor(), before[i]) << i;

  // Starts 4 pixels above the frame and ends 7 below it, leaning by 2 pixels: a line drawn by hand
  // need not be exact. The bar has as many colours as the scale has entries, so the values stay
  // and no dialog opens.
  CtrlDrag(form.View(), QPoint(25, 15), QPoint(27, 155));
  EXPECT_EQ(form.Status()->Message(), "picked 16 legend colours");
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(form.Controls()->scale->Entries[i].Shape->BrushColor(),
              zs::MakeColor(10 + 14 * i, 220 - 12 * i, 40 + 9 * i))
        << i;
    EXPECT_EQ(form.Controls()->scale->Entries[i].Edit->text(), QString::number(i * 2)) << i;
  }
  EXPECT_EQ(form.Model().Scale().colours[15], zs::MakeColor(10 + 14 * 15, 220 - 12 * 15, 40 + 9 * 15));

  // Ctrl+Z with the focus in a thickness edit puts the colours back once.
  form.Controls()->scale->Entries[3].Edit->setFocus();
  // A value edit would normally take Ctrl+Z for its own typing. Its text was set by code, so it
  // has nothing to take back, and the key must reach the window's history.
  QTest::keyClick(form.Controls()->scale->Entries[3].Edit, Qt::Key_Z, Qt::ControlModifier);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(form.Controls()->scale->Entries[i].Shape->BrushColor(), before[i]) << i;
  EXPECT_EQ(form.Controls()->scale->Entries[3].Edit->text(), "6");
  EXPECT_FALSE(form.History()->canUndo());

  // And with the focus outside the scale.
  CtrlDrag(form.View(), QPoint(25, 15), QPoint(27, 155));
  EXPECT_EQ(form.Controls()->scale->Entries[0].Shape->BrushColor(), zs::MakeColor(10, 220, 40));
  form.Controls()->calculateButton->setFocus();
  QTest::keyClick(form.Controls()->calculateButton, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(form.Controls()->scale->Entries[0].Shape->BrushColor(), before[0]);
}

// A bar of `cells` flat cells of 8 pixels down from y = 20, framed, at x 19..32.
QImage DrawnLegend(int cells) {
  QImage bar(60, 40 + cells * 8, QImage::Format_RGB32);
  bar.fill(Qt::white);
  for (int y = 19; y <= 20 + cells * 8; ++y)
    for (int x = 19; x <= 32; ++x) {
      const bool frame = y == 19 || y == 20 + cells * 8 || x == 19 || x == 32;
      const int k = (y - 20) / 8;
      // qRgb keeps the low 8 bits of each channel. Up to cell 12, (250, 4, 196), nothing
      // overflows; from cell 13 on red 270 becomes 14. A test that compares colours by this
      // formula must therefore use few cells, as the one with 9 does.
      bar.setPixel(x, y, frame ? qRgb(0, 0, 0) : qRgb(10 + 20 * k, 220 - 18 * k, 40 + 13 * k));
    }
  return bar;
}

// One history: a pick, then Shift+clicks; Ctrl+Z takes back the Shift+clicks
// first, one at a time, then the pick; Ctrl+Shift+Z makes them again in order.
TEST_F(MainWindowTest, CtrlZWalksBackTheSetUpEditsOneAtATimeAndCtrlShiftZForward) {
  // Three steps are made, and the scale's state is noted after the pick and after both clicks.
  // Going back and forward must pass through exactly these states, so values and count are
  // compared along with the colours.
  TestMainForm& form = OpenWindow();
  ASSERT_TRUE(form.LoadPicture(Picture("bar.png", DrawnLegend(16))));
  const auto start = form.Controls()->scale->State();
  CtrlDrag(form.View(), QPoint(25, 15), QPoint(27, 155));
  ASSERT_EQ(form.Status()->Message(), "picked 16 legend colours");
  const auto picked = form.Controls()->scale->State();
  form.Controls()->scale->Entries[0].Edit->setFocus();
  QTest::mouseClick(form.View(), Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 5));    // white
  QTest::mouseClick(form.View(), Qt::LeftButton, Qt::ShiftModifier, QPoint(19, 19));  // the frame
  const auto clicked = form.Controls()->scale->State();
  EXPECT_EQ(clicked.colours[0], zs::clWhite);
  EXPECT_EQ(clicked.colours[1], zs::clBlack);
  EXPECT_EQ(form.focusWidget(), form.Controls()->scale->Entries[2].Edit);

  // Kept in a variable so that all three key presses go to the same edit, wherever the focus is
  // after an undo.
  QWidget* keys = form.focusWidget();  // the thickness edit: its own typing has nothing to take back
  QTest::keyClick(keys, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(form.Controls()->scale->State().colours[1], picked.colours[1]);
  EXPECT_EQ(form.Controls()->scale->State().colours[0], zs::clWhite);
  QTest::keyClick(keys, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(form.Controls()->scale->State() == picked);
  QTest::keyClick(keys, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(form.Controls()->scale->State() == start);
  EXPECT_FALSE(form.History()->canUndo());

  form.Controls()->calculateButton->setFocus();
  // The first redo must bring back the pick alone, and the next two the clicks in the order they
  // were made. Then nothing is left to redo.
  QTest::keyClick(form.Controls()->calculateButton, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(form.Controls()->scale->State() == picked);
  QTest::keyClick(form.Controls()->calculateButton, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(form.Controls()->calculateButton, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(form.Controls()->scale->State() == clicked);
  EXPECT_FALSE(form.History()->canRedo());
}

// A bar of 9 bands: the scale becomes 9 entries, the a..b fill opens for their
// values, the rows past 9 are hidden; one Ctrl+Z puts back the 16 entries.
TEST_F(MainWindowTest, APickOfAnotherCountSetsTheEntriesAndAsksForTheirValues) {
  // The texts 0 to 15 are set after loading, so \"8\" as the offered maximum can only be the ninth
  // entry's. Undo has to restore the count, the colours and these texts in one go.
  TestMainForm& form = OpenWindow();
  ASSERT_TRUE(form.LoadPicture(Picture("bar9.png", DrawnLegend(9))));
  for (int i = 0; i < 16; ++i) form.Controls()->scale->Entries[i].Edit->setText(QString::number(i));
  const auto start = form.Controls()->scale->State();
  QString shownMax;
  OnModal<TRangeDlg>([&](TRangeDlg* dialog) {
    dialog->entriesChoice->click();  // the entries' values, not the bar's ends
    shownMax = dialog->maximumEdit->text();
    dialog->minimumEdit->setText("2");
    dialog->maximumEdit->setText("10");
    QTest::mouseClick(dialog->okButton, Qt::LeftButton);
  });
  // The bar's frame reaches from y = 19 to 92, and the line from 10 to 102. The range dialog opens
  // during this call, so its answer had to be arranged above.
  CtrlDrag(form.View(), QPoint(26, 10), QPoint(26, 20 + 9 * 8 + 10));
  EXPECT_EQ(form.Status()->Message(), "picked 9 legend colours");
  EXPECT_EQ(shownMax, "8");  // the last of the 9 entries' value before the fill
  ASSERT_EQ(form.Controls()->scale->Count(), 9);
  ASSERT_EQ(form.Model().Scale().Size(), 9);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(form.Controls()->scale->Entries[i].Shape->BrushColor(),
              zs::MakeColor(10 + 20 * i, 220 - 18 * i, 40 + 13 * i));
    // From 2 to 10 over 9 entries the step is exactly 1, so the texts are whole numbers: 2, 3 and
    // so on to 10.
    EXPECT_EQ(form.Controls()->scale->Entries[i].Edit->text(), QString::number(2 + i)) << i;
  }
  EXPECT_FLOAT_EQ(form.Model().Scale().values[8], 10.0f);
  // The edits are named from 1, so Edit10 is the row after the nine in use. It is hidden and not
  // removed, since the lookup by name still has to find it.
  EXPECT_FALSE(form.findChild<QLineEdit*>("Edit10")->isVisible());
  EXPECT_EQ(form.CurrentSettings().colours.size(), 9u);

  form.activateWindow();  // again, after the dialog
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.Controls()->calculateButton->setFocus();
  QTest::keyClick(form.Controls()->calculateButton, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(form.Controls()->scale->State() == start);
  EXPECT_TRUE(form.findChild<QLineEdit*>("Edit16")->isVisible());
}

// "Entries..." sets any count: more than 16 rows scroll, Tab and the wheel reach
// the last; taking entries away asks nothing and Ctrl+Z brings them back.
TEST_F(MainWindowTest, EntriesSetsTheCountAndTheRowsScroll) {
  TestMainForm& form = OpenWindow();
  // Arranges the answer and then triggers the action, which does not return until the dialog is
  // closed. The count goes into the lambda by value, as it runs from a timer.
  auto ask = [&](int count) {
    OnModal<QInputDialog>([count](QInputDialog* dialog) {
      dialog->setIntValue(count);
      dialog->accept();
    });
    form.Controls()->scale->EntriesAction->trigger();
  };
  ask(40);
  ASSERT_EQ(form.Controls()->scale->Count(), 40);
  EXPECT_EQ(form.Model().Scale().Size(), 40);
  QScrollBar* bar = form.Controls()->scale->verticalScrollBar();
  EXPECT_GT(bar->maximum(), 0);
  form.Controls()->scale->Entries[38].Edit->setFocus();
  // Tab to a row out of view must scroll it into view. From the last of 40 rows the next Tab
  // leaves the scale for the button.
  QTest::keyClick(form.Controls()->scale->Entries[38].Edit, Qt::Key_Tab);
  EXPECT_EQ(form.focusWidget(), form.Controls()->scale->Entries[39].Edit);
  EXPECT_EQ(bar->value(), bar->maximum());
  QTest::keyClick(form.Controls()->scale->Entries[39].Edit, Qt::Key_Tab);
  EXPECT_EQ(form.focusWidget(), form.Controls()->calculateButton);
  bar->setValue(0);
  // One notch of an ordinary wheel, -120, means downwards. The list stands at its top, so any
  // movement down shows as a value above 0.
  QWheelEvent wheel(QPointF(40, 40), form.Controls()->scale->mapToGlobal(QPoint(40, 40)), QPoint(),
                    QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(form.Controls()->scale->viewport(), &wheel);
  EXPECT_GT(bar->value(), 0);

  // Gives the last row a colour of its own before it is taken away. An undo that merely restored
  // the count, with white rows, would then fail.
  form.Controls()->scale->Entries[39].Shape->SetBrushColor(zs::MakeColor(1, 2, 3));
  const auto forty = form.Controls()->scale->State();
  ask(3);
  EXPECT_EQ(form.Controls()->scale->Count(), 3);
  EXPECT_EQ(form.Model().Scale().Size(), 3);
  // The scroll bar's range is brought up to date when the layout runs, which needs the event loop.
  QApplication::processEvents();
  EXPECT_EQ(bar->maximum(), 0);
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.Controls()->calculateButton->setFocus();
  QTest::keyClick(form.Controls()->calculateButton, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(form.Controls()->scale->State() == forty);
  // The a..b fill fills all of them.
  OnModal<TRangeDlg>([](TRangeDlg* dialog) {
    dialog->minimumEdit->setText("0");
    dialog->maximumEdit->setText("39");
    QTest::mouseClick(dialog->okButton, Qt::LeftButton);
  });
  // From 0 to 39 over 40 entries each value equals its index, so entries 20 and 39 are enough to
  // show that the fill goes past the first 16.
  QTest::mouseClick(form.Controls()->fillRangeButton, Qt::LeftButton);
  EXPECT_EQ(form.Controls()->scale->Entries[39].Edit->text(), "39");
  EXPECT_EQ(form.Controls()->scale->Entries[20].Edit->text(), "20");
}

TEST_F(MainWindowTest, ResultOverlayUnderAccurateMatchingShowsMaskedSharesAndNoData) {
  // Node (1, 0) has a square of 4 x 4 pixels, and the red covers 2 of its 4 rows: 50% masked, with
  // the value 12 from the black rest. Node (4, 2) is all red and has no pixels left, so it gets
  // the no-data text.
  TestMainForm& form = OpenWindow();
  QImage picture(60, 40, QImage::Format_RGB32);
  picture.fill(Qt::white);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 30; ++x) picture.setPixel(x, y, qRgb(0, 0, 0));
  for (int y = 3; y <= 4; ++y)  // half of node (1, 0)'s square 13..16 x 3..6
    for (int x = 10; x < 20; ++x) picture.setPixel(x, y, qRgb(255, 0, 0));
  for (int y = 23; y <= 26; ++y)  // all of node (4, 2)'s square 43..46 x 23..26
    for (int x = 43; x <= 46; ++x) picture.setPixel(x, y, qRgb(255, 0, 0));
  ASSERT_TRUE(form.LoadPicture(Picture("marked.png", picture)));
  form.Controls()->scale->Entries[0].Edit->setText("1.5");
  form.Controls()->scale->Entries[1].Shape->SetBrushColor(zs::clBlack);
  form.Controls()->scale->Entries[1].Edit->setText("12");
  SetField(0, 0, 59, 39);
  form.Controls()->gridWidth->SetValue(6);
  form.Controls()->gridHeight->SetValue(4);
  form.Controls()->nodeSize->SetValue(3);
  // Changes a copy of the present options and puts it back whole, so that the settings not named
  // here keep their values.
  zs::MatchingOptions matching = form.Model().Matching();
  matching.method = zs::MatchMethod::Ciede2000;
  matching.toleranceOn = true;
  matching.noDataText = "n/a";
  form.Model().SetMatching(matching);

  QTest::keyClick(&form, Qt::Key_R, Qt::ControlModifier);
  WaitForOverlay();
  QTest::mouseMove(form.View(), QPoint(14, 6));
  EXPECT_EQ(Panel(2), "(1, 0) 50% masked");
  EXPECT_EQ(Panel(4), "12");
  QTest::mouseMove(form.View(), QPoint(44, 24));
  EXPECT_EQ(Panel(2), "(4, 2) 100% masked");
  EXPECT_EQ(Panel(4), "n/a");  // the configured no-data text, as beside the squares
  const QImage layer = form.View()->Overlay();
  EXPECT_TRUE(layer.pixel(43, 23) == 0xFF000000u || layer.pixel(43, 23) == 0xFFFFFFFFu);  // hatched

  // Masked pixels: the matching's own mask, the red of both nodes and nothing else.
  QTest::keyClick(&form, Qt::Key_M, Qt::ControlModifier);
  WaitForOverlay();
  const QImage masked = form.View()->Overlay();
  // x = 12 lies in the red band but left of the node's square, which starts at 13. The mask is
  // about all pixels of the picture, not just those that a node uses.
  EXPECT_EQ(masked.pixel(12, 3), zs::kMaskedColour);
  EXPECT_EQ(masked.pixel(45, 25), zs::kMaskedColour);
  EXPECT_EQ(masked.pixel(12, 5), 0u);
  EXPECT_EQ(masked.pixel(50, 5), 0u);

  // The widest node texts fit their panel.
  const StatusPanels& bar = *form.Status();
  EXPECT_LE(QFontMetrics(bar.PanelFont(StatusPanels::kPictureSizePanel)).horizontalAdvance("node 9999, 9999"),
            StatusPanels::TextRect(bar.PanelRect(StatusPanels::kPictureSizePanel)).width());
  EXPECT_LE(QFontMetrics(bar.PanelFont(StatusPanels::kPictureSizePanel))
                .horizontalAdvance("(9999, 9999) 100% masked"),
            StatusPanels::TextRect(bar.PanelRect(StatusPanels::kPictureSizePanel)).width());
}

// ---------------------------------------------------------------------------
// Find the map

TEST_F(MainWindowTest, FindTheMapSetsTheFieldAndPicksTheBarOrKeepsTheFieldAndSaysWhy) {
  // Two pictures are tried: one without a map, where everything must stay, and one with a map and
  // a bar. The field is set to 5,6,70,80 before each, which is inside both pictures and unlike any
  // result.
  TestMainForm& form = OpenWindow();
  EXPECT_EQ(form.Actions().findMap->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
  const QString data = QString(ZS_TEST_DATA_DIR) + "/findmap/";
  ASSERT_TRUE(form.LoadPicture(data + "mpl-no-map.png"));
  SetField(5, 6, 70, 80);
  const auto before = form.Controls()->scale->Colours();
  form.Actions().findMap->trigger();
  EXPECT_EQ(Field(), (std::array{5, 6, 70, 80}));
  EXPECT_EQ(form.Controls()->scale->Colours(), before);
  EXPECT_TRUE(form.Status()->Message().startsWith("No map found")) << form.Status()->Message().toStdString();

  ASSERT_TRUE(form.LoadPicture(data + "mpl-white-box-out-right.png"));
  SetField(5, 6, 70, 80);
  form.Actions().findMap->trigger();
  EXPECT_EQ(Field(), (std::array{41, 30, 235, 213}));
  // The same bar picked by hand, along a line from its lower end to its upper one, as a user's
  // drag would. The find must come to the same colours in the same order.
  const zs::LegendPickResult hand =
      zs::PickLegend(zs::LoadPicture(data + "mpl-white-box-out-right.png"), {255, 213}, {255, 30});
  ASSERT_TRUE(hand.ok);
  auto colours = [&form] {
    const auto c = form.Controls()->scale->Colours();
    return std::vector<zs::TColor>(c.begin(), c.end());
  };
  EXPECT_EQ(colours(), hand.colours);
  EXPECT_TRUE(form.Status()->Message().contains("bar 252,30,259,213"))
      << form.Status()->Message().toStdString();

  // One Ctrl+Z takes the field and the pick back together; Ctrl+Shift+Z makes them again.
  QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Field(), (std::array{5, 6, 70, 80}));
  EXPECT_EQ(form.Controls()->scale->Colours(), before);
  QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Field(), (std::array{41, 30, 235, 213}));
  EXPECT_EQ(colours(), hand.colours);
}

// A find is put in whole or not at all: a photograph, a map without a bar and a
// find that changes nothing leave the field, the scale and the history alone.
TEST_F(MainWindowTest, AFindThatFailsOrChangesNothingLeavesTheSetUpAndTheHistoryAlone) {
  // The pattern has many colours and no frame or bar, as a photograph would. The second picture
  // fails at a later point, after the map was found, and so shows that a half-done find is not put
  // in.
  TestMainForm& form = OpenWindow();
  QImage photo(400, 300, QImage::Format_RGB32);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x)
      photo.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * x / 50 + y) % 256, (y * 5 + x / 3) % 256));
  const QString data = QString(ZS_TEST_DATA_DIR) + "/findmap/";
  for (const QString& picture : {Picture("photo.png", photo), data + "mpl-full.png"}) {
    SCOPED_TRACE(picture.toStdString());
    ASSERT_TRUE(form.LoadPicture(picture));
    SetField(5, 6, 70, 80);
    const ScaleState scale = form.Controls()->scale->State();
    const zs::MatchingOptions matching = form.Model().Matching();
    // Cleared after the set-up is made, so that a step in the history afterwards could have come
    // from the find alone.
    form.History()->clear();
    form.Actions().findMap->trigger();
    EXPECT_EQ(Field(), (std::array{5, 6, 70, 80}));
    EXPECT_TRUE(form.Controls()->scale->State() == scale);
    EXPECT_EQ(form.Model().Matching(), matching);
    EXPECT_FALSE(form.History()->canUndo());
    EXPECT_TRUE(form.Status()->Message().contains("nothing changed"))
        << form.Status()->Message().toStdString();
  }

  ASSERT_TRUE(form.LoadPicture(data + "mpl-white-box-out-right.png"));
  form.History()->clear();
  form.Actions().findMap->trigger();
  ASSERT_EQ(form.History()->count(), 1);
  EXPECT_EQ(form.History()->undoText(), "Find the map");
  // The second find gets the same result as the first. It must not add a step, or a user would
  // have to press Ctrl+Z twice to see a change.
  form.Actions().findMap->trigger();
  EXPECT_EQ(form.History()->count(), 1);
  EXPECT_TRUE(form.Status()->Message().endsWith("; nothing to change"))
      << form.Status()->Message().toStdString();
}

// A find sets up the run as the command line does for a set-up found in the
// picture: the pixels far from every scale colour are left out (a tolerance the
// user turned on is kept), in the same step as the field and the scale.
TEST_F(MainWindowTest, AFindLeavesOutThePixelsFarFromTheScaleInTheSameStep) {
  TestMainForm& form = OpenWindow();
  const QString map = QString(ZS_TEST_DATA_DIR) + "/findmap/mpl-white-box-out-right.png";
  ASSERT_TRUE(form.LoadPicture(map));
  SetField(5, 6, 70, 80);
  // The options before the find, with the tolerance off. They serve twice: as the starting point
  // for the expected result and as the state that one undo must bring back.
  const zs::MatchingOptions given = form.Model().Matching();
  ASSERT_FALSE(given.toleranceOn);
  form.History()->clear();
  form.Actions().findMap->trigger();
  zs::SetUpRequest request;
  request.legend = zs::LegendLine::kFound;
  const zs::SetUpReport cli = zs::RunSetUp(zs::LoadPicture(map), request);
  ASSERT_TRUE(cli.ok);
  const zs::MatchingOptions found = form.Model().Matching();
  // The expected options come from the same function, given the set-up found outside the window.
  // The comparison covers all the options, so a find that changed some other one would fail too.
  EXPECT_EQ(found, zs::RunMatchingFor(cli.setUp, given, false));
  EXPECT_TRUE(found.toleranceOn);
  EXPECT_EQ(found.tolerance, zs::kFarFromScaleDeltaE);
  EXPECT_FALSE(found.continuous);  // a stepped bar
  EXPECT_TRUE(form.Status()->Message().endsWith("; pixels far from the scale left out"))
      << form.Status()->Message().toStdString();
  EXPECT_EQ(form.History()->count(), 1);

  // One Ctrl+Z takes the matching back with the field; Ctrl+Shift+Z makes it again.
  QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Field(), (std::array{5, 6, 70, 80}));
  EXPECT_EQ(form.Model().Matching(), given);
  QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(form.Model().Matching(), found);

  // A tolerance already on is the user's: the find keeps it and says nothing of it.
  QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
  // A tolerance of 3, unlike the one a find would set, so it shows whether the find replaced it.
  // It is set after the undo, so the find still has a field and colours to change.
  zs::MatchingOptions own = given;
  own.toleranceOn = true;
  own.tolerance = 3;
  form.Model().SetMatching(own);
  form.Actions().findMap->trigger();
  EXPECT_EQ(form.Model().Matching(), own);
  EXPECT_FALSE(form.Status()->Message().contains("left out")) << form.Status()->Message().toStdString();
  EXPECT_EQ(Field(), (std::array{41, 30, 235, 213}));
}

// "Read the axes" is an option: turned on with a picture shown it takes the
// plate's coordinates from the axes beside the field into the output options as
// --read-axes does, as one step; an axis that cannot be trusted refuses and
// changes nothing. Without a picture it only turns on.
TEST_F(MainWindowTest, ReadTheAxesPutsThePlatesCoordinatesInTheOutputOptionsOrNothing) {
  TestMainForm& form = OpenWindow();
  QAction* option = form.Actions().readAxes;
  ASSERT_TRUE(option->isCheckable());
  EXPECT_FALSE(option->isChecked());
  // Without a picture the option can be switched on and off freely. The output options are
  // compared with this copy to show that the switch alone changes nothing in them.
  const zs::TImgToFileOpt none = form.Model().OutputOptions();
  option->trigger();  // no picture yet
  EXPECT_TRUE(form.Model().Matching().readAxes);
  EXPECT_EQ(form.Model().OutputOptions(), none);
  EXPECT_FALSE(form.History()->canUndo());
  option->trigger();
  EXPECT_FALSE(form.Model().Matching().readAxes);
  const QString data = QString(ZS_TEST_DATA_DIR) + "/axes/";
  ASSERT_TRUE(form.LoadPicture(data + "mpl-0-1000-0-500.png"));
  // The reading looks beside the present field, so the field must lie on the plot's edges. With
  // another field the same picture would not give these ranges.
  SetField(81, 59, 476, 426);
  const zs::TImgToFileOpt before = form.Model().OutputOptions();
  form.History()->clear();
  option->trigger();
  const zs::TImgToFileOpt read = form.Model().OutputOptions();
  EXPECT_TRUE(read.InOneCol && read.LabelsEnable);
  EXPECT_EQ(read.LabelsStyle, 0);
  // Ymin is 500 and Ymax 0 because the range follows the picture's rows from top to bottom, and
  // this axis has its 500 at the top. Do not sort the two, or the coordinates would be upside
  // down.
  EXPECT_EQ((std::array{read.Xmin, read.Xmax, read.Ymin, read.Ymax}), (std::array{0.f, 1000.f, 500.f, 0.f}));
  EXPECT_TRUE(form.Status()->Message().startsWith("Axes: x 0 to 1000"))
      << form.Status()->Message().toStdString();
  ASSERT_TRUE(form.Model().AxesRead());
  EXPECT_EQ(form.Model().AxesRead()->summary.rfind("x 0 to 1000", 0), 0u) << form.Model().AxesRead()->summary;
  ASSERT_EQ(form.History()->count(), 1);
  QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(form.Model().OutputOptions(), before);
  EXPECT_FALSE(form.Model().AxesRead());
  EXPECT_TRUE(option->isChecked());  // the option is no part of the step
  QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(form.Model().OutputOptions(), read);
  EXPECT_TRUE(form.Model().AxesRead());

  ASSERT_TRUE(form.LoadPicture(data + "mpl-no-numbers.png"));
  EXPECT_FALSE(form.Model().AxesRead());  // the ranges stay, the reading was another picture's
  EXPECT_EQ(form.Model().OutputOptions(), read);
  form.History()->clear();
  // The option is still on from the first picture, so the first trigger switches it off and the
  // second one on again, which is what starts a new reading.
  option->trigger();
  option->trigger();
  EXPECT_EQ(form.Model().OutputOptions(), read);
  EXPECT_FALSE(form.History()->canUndo());
  EXPECT_TRUE(form.Status()->Message().contains("no numbers")) << form.Status()->Message().toStdString();
  EXPECT_TRUE(form.Status()->Message().endsWith("; nothing changed"))
      << form.Status()->Message().toStdString();
}

// A logarithmic x axis is taken with XLog on a plate and refused on a cylinder,
// whose x is an angle, as the command line does.
TEST_F(MainWindowTest, ReadTheAxesFollowsTheLabelsStyle) {
  TestMainForm& form = OpenWindow();
  // The same picture is read twice, first with the default style and then with a cylinder set. The
  // option has to go off in between, since the reading starts when it is switched on.
  ASSERT_TRUE(form.LoadPicture(QString(ZS_TEST_DATA_DIR) + "/axes/mpl-log-x.png"));
  SetField(81, 59, 476, 426);
  form.Actions().readAxes->trigger();
  const zs::TImgToFileOpt plate = form.Model().OutputOptions();
  EXPECT_TRUE(plate.XLog);
  EXPECT_EQ((std::array{plate.Xmin, plate.Xmax}), (std::array{1.f, 1000.f}));
  form.Actions().readAxes->trigger();  // off
  zs::TImgToFileOpt cylinder = zs::TImgToFileOpt{};
  cylinder.LabelsStyle = 1;
  // Comparing with this object afterwards shows that the refusal left all the options alone, not
  // just the x range.
  form.Model().SetOutputOptions(cylinder);
  form.Actions().readAxes->trigger();
  EXPECT_EQ(form.Model().OutputOptions(), cylinder);
  EXPECT_TRUE(form.Status()->Message().contains("logarithmic")) << form.Status()->Message().toStdString();
  EXPECT_TRUE(form.Status()->Message().endsWith("; nothing changed"))
      << form.Status()->Message().toStdString();
}

// The map's position under the cursor: the labels' coordinates at the pixel's
// centre, with the decimals that tell a pixel from the next; none outside the
// field or where a coordinate is not finite.
TEST(MapPositionText, TheLabelsCoordinatesAtThePixelsCentreWithDigitsSuitedToTheRange) {
  // One position and the text that must come out. An empty text stands for no position at all, in
  // which case the panel keeps what it would show otherwise.
  struct Case {
    const char* what;
    zs::TImgToFileOpt options;
    zs::FieldRect field;
    int x, y;
    const char* text;
  };
  // Labels on a flat plate, with the four range ends in the order the cases give them. A range may
  // run backwards, as 500 to 0 does.
  auto plate = [](float xmin, float xmax, float ymin, float ymax, bool xlog = false) {
    zs::TImgToFileOpt o;
    o.InOneCol = o.LabelsEnable = true;
    o.Xmin = xmin;
    o.Xmax = xmax;
    o.Ymin = ymin;
    o.Ymax = ymax;
    o.XLog = xlog;
    return o;
  };
  // The defaults give the angle 0 to 360 degrees. At pixel 12 of 100 the centre is 12.5 / 100 of
  // the way round, 45 degrees, so with R = 2 both x and y are 2 * 0.7071 = 1.41. Pixel 60 lies at
  // 6.05 of the height 10.
  zs::TImgToFileOpt cylinder;
  cylinder.LabelsStyle = 1;
  cylinder.R = 2;
  cylinder.Zmax = 10;
  const zs::FieldRect read{81, 59, 476, 426};  // 396 x 368 pixels
  // Pixel 81 is the first of 396, so its centre gives 0.5 / 396 * 1000 = 1.26. Neighbours differ
  // by 2.5, so whole numbers tell them apart: \"x 1\". Over 99 pixels from -1.5 to 1.5 the step is
  // 0.03, hence two decimals. With -1.008 to 1.992 pixel 33 is at -0.003, which must not become
  // \"-0.00\".
  const Case cases[] = {
      {"the field's top left pixel", plate(0, 1000, 500, 0), read, 81, 59, "x 1, y 499"},
      {"its bottom right one", plate(0, 1000, 500, 0), read, 476, 426, "x 999, y 1"},
      {"left of the field", plate(0, 1000, 500, 0), read, 80, 59, ""},
      {"below it", plate(0, 1000, 500, 0), read, 476, 427, ""},
      {"hundredths", plate(-1.5f, 1.5f, 2, 0), {0, 0, 98, 98}, 10, 10, "x -1.18, y 1.79"},
      {"zero as 0.00", plate(-1.5f, 1.5f, 2, 0), {0, 0, 98, 98}, 49, 49, "x 0.00, y 1.00"},
      {"no minus on a zero", plate(-1.008f, 1.992f, 0, 1), {0, 0, 99, 98}, 33, 0, "x 0.00, y 0.01"},
      {"logarithmic", plate(1, 1000, 0, 1, true), {0, 0, 299, 99}, 150, 50, "x 32.0, y 0.50"},
      {"large", plate(0, 1e9f, 0, 1), {0, 0, 98, 98}, 30, 98, "x 3.1e+08, y 0.99"},
      {"tiny", plate(0, 1e-6f, 0, 1), {0, 0, 98, 98}, 30, 98, "x 3.1e-07, y 0.99"},
      {"one value across", plate(5, 5, 0, 1), {0, 0, 99, 98}, 30, 98, "x 5, y 0.99"},
      {"logarithmic from 0", plate(0, 1000, 0, 1, true), {0, 0, 99, 99}, 30, 30, ""},
      {"a cylinder", cylinder, {0, 0, 99, 99}, 12, 60, "x 1.41, y 1.41, z 6.1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StatusPanels::MapPositionText(c.options, c.field, c.x, c.y).toStdString(), c.text) << c.what;
}

// With "Read the axes" on, Ctrl+F reads the axes beside the field it finds and
// takes them with the field and the scale, as the command line's --field auto
// --pick-legend auto --read-axes does, in one step. Axes that refuse keep the
// ranges; the field and the scale are taken, the refusal named.
TEST_F(MainWindowTest, FindTheMapWithReadTheAxesOnTakesTheAxesInTheSameStep) {
  TestMainForm& form = OpenWindow();
  form.Actions().readAxes->setChecked(true);
  form.Controls()->scale->SetCount(12);  // the bar's count: its values kept
  const QString data = QString(ZS_TEST_DATA_DIR) + "/axes/";
  ASSERT_TRUE(form.LoadPicture(data + "mpl-0-1000-0-500.png"));
  // Taken after loading, which may itself have fitted the field. The undo below goes back to this
  // state and not to the one before the picture.
  const std::array<int, 4> fieldBefore = Field();
  const zs::TImgToFileOpt before = form.Model().OutputOptions();
  zs::SetUpRequest request;
  request.legend = zs::LegendLine::kFound;
  // The request needs the scale as it was before the find, since its values are kept and only the
  // colours are picked. Taking it after Ctrl+F would compare the result with itself.
  request.scale = form.Model().Scale();
  form.History()->clear();
  QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);

  // Called by the set-up once the field is known, and given the bar, if one was found, so that the
  // bar's numbers need not be taken for an axis.
  request.readAxes = [](const zs::PictureBuffer& picture, const zs::FieldRect& field,
                        const std::optional<zs::FieldRect>& bar) {
    return zs::ReadAxes(picture, field, bar);
  };
  const zs::SetUpReport report =
      zs::RunSetUp(zs::LoadPicture((data + "mpl-0-1000-0-500.png").toStdString()), request);
  ASSERT_TRUE(report.ok) << report.Refusal()->reason;
  const zs::FieldRect& f = report.setUp.field;
  EXPECT_EQ(Field(), (std::array{f.left, f.top, f.right, f.bottom}));
  EXPECT_EQ(form.Model().Scale().colours, report.setUp.scale.colours);
  // Expected are the options from before with the axes' ranges put in by the program's own
  // function. Settings that the axes say nothing about must come through unchanged.
  zs::TImgToFileOpt expected = before;
  zs::TakeAxesInto(*report.setUp.axes, expected);
  const zs::TImgToFileOpt read = form.Model().OutputOptions();
  EXPECT_EQ(read, expected);
  EXPECT_EQ((std::array{read.Xmin, read.Xmax, read.Ymin, read.Ymax}), (std::array{0.f, 1000.f, 500.f, 0.f}));
  ASSERT_TRUE(form.Model().AxesRead());
  EXPECT_TRUE(form.Status()->Message().contains("; axes: x 0 to 1000, y 500 to 0"))
      << form.Status()->Message().toStdString();
  EXPECT_TRUE(Panel(5).startsWith(QString::fromStdString(zs::OptionsSummaryText(read))))
      << Panel(5).toStdString();
  // Field, scale, matching and ranges must be one step. The undo below also has to drop the record
  // that the axes were read, and the redo has to bring it back.
  ASSERT_EQ(form.History()->count(), 1);
  form.History()->undo();
  EXPECT_EQ(Field(), fieldBefore);
  EXPECT_EQ(form.Model().OutputOptions(), before);
  EXPECT_FALSE(form.Model().AxesRead());
  EXPECT_FALSE(Panel(5).startsWith(QString::fromStdString(zs::OptionsSummaryText(read))))
      << Panel(5).toStdString();
  form.History()->redo();
  EXPECT_EQ(form.Model().OutputOptions(), read);
  EXPECT_TRUE(form.Model().AxesRead());

  // No numbers on the axes: the field and the legend are taken, the ranges kept.
  ASSERT_TRUE(form.LoadPicture(data + "mpl-no-numbers.png"));
  // A field that differs from the right one, so that the find has something to change. The ranges
  // in the options are still those of the first picture and must outlive the failed reading.
  SetField(0, 0, 10, 10);
  form.History()->clear();
  QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(Field(), (std::array{81, 59, 476, 426}));
  EXPECT_EQ(form.Model().OutputOptions(), read);
  EXPECT_FALSE(form.Model().AxesRead());
  EXPECT_TRUE(form.Status()->Message().contains(
      "; the axes not read: the x axis: no numbers below or above the field, the ranges kept"))
      << form.Status()->Message().toStdString();
  EXPECT_EQ(form.History()->count(), 1);

  // Off: Ctrl+F reads no axes, as before the option.
  form.Actions().readAxes->setChecked(false);
  ASSERT_TRUE(form.LoadPicture(data + "mpl-decimals-top.png"));
  QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(Field(), (std::array{71, 51, 416, 373}));
  // The picture has axes with numbers, so unchanged options here mean that they were not looked
  // at. The message must not mention axes either.
  EXPECT_EQ(form.Model().OutputOptions(), read);
  EXPECT_FALSE(form.Status()->Message().contains("axes")) << form.Status()->Message().toStdString();
}

// With the ranges read from the axes, or the nodes' coordinates on while "Read the
// axes" is, the cursor readout gives the map's position inside the field where the
// picture size is; nothing new otherwise. A range typed in the transformations
// dialog ends the axes' reading, not the readout.
TEST_F(MainWindowTest, TheCursorReadoutGivesTheMapPositionWithTheNodesCoordinates) {
  TestMainForm& form = OpenWindow();
  const QString data = QString(ZS_TEST_DATA_DIR) + "/axes/";
  ASSERT_TRUE(form.LoadPicture(data + "mpl-0-1000-0-500.png"));
  // At a zoom of 1 and scrolled to the start, the mouse positions below are picture pixels.
  form.ScrollArea()->ActualSize();
  form.ResetPictureScrolling();
  SetField(81, 59, 476, 426);
  const QString size = "picture size 480 x 640";
  QTest::mouseMove(form.View(), QPoint(200, 200));
  EXPECT_EQ(Panel(2), size);

  form.Actions().readAxes->trigger();
  ASSERT_TRUE(form.Model().AxesRead());
  // One pixel on from the last position, so that the view gets a new move and builds the readout
  // again. With 396 x 368 pixels in the field, x is 1000 * 119.5 / 396 = 302 and y is 500 - 500 *
  // 142.5 / 368 = 306.
  QTest::mouseMove(form.View(), QPoint(200, 201));
  EXPECT_EQ(Panel(0), "x = 200 pix");
  EXPECT_EQ(Panel(2), "x 302, y 306");
  EXPECT_EQ(Panel(2),
            StatusPanels::MapPositionText(form.Model().OutputOptions(), form.Model().Field(), 200, 201));
  QTest::mouseMove(form.View(), QPoint(30, 200));  // left of the field
  EXPECT_EQ(Panel(2), size);

  // The x range typed by hand: no longer the axes' reading, still the nodes' coordinates.
  OnModal<TImageToFileDlg>([](TImageToFileDlg* dialog) {
    QLineEdit* edit = dialog->xMaximumEdit;
    edit->selectAll();
    QTest::keyClicks(edit, "100");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  form.Actions().outputOptions->trigger();
  EXPECT_EQ(form.Model().OutputOptions().Xmax, 100.f);
  EXPECT_FALSE(form.Model().AxesRead());
  QTest::mouseMove(form.View(), QPoint(200, 200));
  // With 0 to 100 across, pixel 200 is at 100 * 119.5 / 396 = 30.2, now with one decimal. The y
  // range was not touched and still gives whole numbers.
  EXPECT_EQ(Panel(2), "x 30.2, y 308");  // 0 to 100 over 396 pixels: a tenth tells them apart

  // The widest positions fit the panel: fixed and exponent forms, a cylinder's three.
  const StatusPanels& bar = *form.Status();
  for (const char* text : {"x -0.000123, y -0.000123", "x -1.2e+08, y -1.2e+08", "x -9999999, y -9999999",
                           "x -1.41, y -1.41, z -10.5"})
    EXPECT_LE(QFontMetrics(bar.PanelFont(StatusPanels::kPictureSizePanel)).horizontalAdvance(text),
              StatusPanels::TextRect(bar.PanelRect(StatusPanels::kPictureSizePanel)).width())
        << text;

  // Labels off, or "Read the axes" off with nothing read: as before the option.
  const zs::TImgToFileOpt labelled = form.Model().OutputOptions();
  zs::TImgToFileOpt off = labelled;
  off.LabelsEnable = false;
  // The same ranges with the labels off: the position goes. Next the labels come back while \"Read
  // the axes\" is off, and the position still stays away, so neither of the two is enough alone.
  form.Model().SetOutputOptions(off);
  QTest::mouseMove(form.View(), QPoint(201, 200));
  EXPECT_EQ(Panel(2), size);
  form.Actions().readAxes->setChecked(false);
  form.Model().SetOutputOptions(labelled);
  QTest::mouseMove(form.View(), QPoint(200, 200));
  EXPECT_EQ(Panel(2), size);
}

// A scale not read from the picture shown says so until a pick replaces it or
// Keep confirms it; Ctrl+Z puts the mark back with the scale.
TEST_F(MainWindowTest, AScaleNotReadFromThisPictureIsMarked) {
  TestMainForm& form = OpenWindow();
  const QString data = QString(ZS_TEST_DATA_DIR) + "/findmap/";
  // Without a picture there is nothing the scale could have been read from, so there is no mark.
  // Loading the first one brings it up, since the scale came from the configuration.
  EXPECT_EQ(form.Controls()->scale->NotReadMark(), "");
  ASSERT_TRUE(form.LoadPicture(data + "mpl-white-box-out-right.png"));
  EXPECT_EQ(form.Controls()->scale->NotReadMark(),
            "Scale from the configuration: not read from this picture");
  auto* mark = form.Controls()->scale->findChild<QLabel*>("NotReadMark");
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(mark->isVisible());

  // The colours picked, the values kept (as many entries): the values are marked.
  form.Actions().findMap->trigger();
  EXPECT_EQ(form.Controls()->scale->NotReadMark(),
            "Values from the configuration: not read from this picture");
  // Sends what a click on the label's Keep link would send, with the link's target as the text.
  // This avoids having to find the link's place inside the label.
  emit mark->linkActivated("keep");
  EXPECT_EQ(form.Controls()->scale->NotReadMark(), "");
  EXPECT_FALSE(mark->isVisible());
  // One undo goes back past the Keep to the scale before the find, so confirming the values is not
  // a step of its own. The mark belongs to the state that comes back.
  QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(form.Controls()->scale->NotReadMark(),
            "Scale from the configuration: not read from this picture");

  // The next picture: the scale is the previous picture's.
  QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(form.LoadPicture(data + "gp-png-right.png"));
  EXPECT_EQ(form.Controls()->scale->NotReadMark(),
            "Scale from the previous picture: not read from this picture");
}

// A find whose bar has another count asks for the values with the a..b fill and
// fills them at full precision, as the command line's --fill-values does; a
// cancelled fill changes nothing.
TEST_F(MainWindowTest, AFindOfAnotherCountTakesTheFillAtFullPrecisionOrNothing) {
  TestMainForm& form = OpenWindow();
  const QString map = QString(ZS_TEST_DATA_DIR) + "/findmap/mpl-white-box-out-right.png";
  ASSERT_TRUE(form.LoadPicture(map));
  // Nine entries against a bar of sixteen: the old values cannot be matched to the new colours, so
  // the find has to ask for them.
  form.Controls()->scale->SetCount(9);
  const ScaleState nine = form.Controls()->scale->State();
  form.History()->clear();
  // The answer is arranged before the find is triggered, because the dialog opens inside that
  // call. Cancelling drops the whole find, including the field and the colours it had found.
  OnModal<TRangeDlg>([](TRangeDlg* dialog) { QTest::mouseClick(dialog->cancelButton, Qt::LeftButton); });
  form.Actions().findMap->trigger();
  EXPECT_TRUE(form.Controls()->scale->State() == nine);
  EXPECT_FALSE(form.History()->canUndo());
  EXPECT_TRUE(
      form.Status()->Message().contains("the legend has 16 colours and the scale 9 values; nothing changed"))
      << form.Status()->Message().toStdString();

  OnModal<TRangeDlg>([](TRangeDlg* dialog) {
    dialog->entriesChoice->click();  // the entries' values, not the bar's ends
    dialog->minimumEdit->setText("0");
    dialog->maximumEdit->setText("1");
    QTest::mouseClick(dialog->okButton, Qt::LeftButton);
  });
  form.Actions().findMap->trigger();
  ASSERT_EQ(form.Controls()->scale->Count(), 16);
  zs::SetUpRequest request;
  request.legend = zs::LegendLine::kFound;
  // Gives the ends 0 and 1 without asking, as the dialog's answer did above. The sixteen values
  // must then agree exactly and not just to the digits shown.
  request.fill = [](const zs::LegendPickResult&) { return zs::FillValues{0, 1}; };
  const zs::SetUpReport cli = zs::RunSetUp(zs::LoadPicture(map), request);
  ASSERT_TRUE(cli.ok);
  EXPECT_EQ(form.Model().Scale().values, cli.setUp.scale.values);
  // Entry 1 of 16 between 0 and 1 is 1 / 15. The text has to carry the long form, because the
  // model's values come from the texts and three digits would give other results than the command
  // line.
  EXPECT_EQ(form.Controls()->scale->Entries[1].Edit->text(), "0.0666666666666667");  // 1/15, not 0.0667
  // Colours come from the picture and the values from the user, so nothing is left over from an
  // earlier scale and the mark goes.
  EXPECT_EQ(form.Controls()->scale->NotReadMark(), "");
  EXPECT_EQ(form.History()->count(), 1);
}
