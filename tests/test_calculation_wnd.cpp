// The window's calculation run against a fake main window: the result file, the
// progress window, Abort, failures, and what the run does to the main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/CalculationWnd.h"
#include "app/ControlPanel.h"
#include "app/MainWindow.h"
#include "app/PictureScrollArea.h"
#include "app/PictureView.h"
#include "app/ScalePanel.h"
#include "app/SpinEdit.h"
#include "app/StatusPanels.h"
#include "app/WindowModel.h"
#include "app/dialogs/ImageToFileDlg.h"
#include "app/dialogs/ProgressDialog.h"
#include "decode/PictureDecode.h"

namespace {

// The pictures and the scale share these two constants, so each pixel matches a scale entry
// exactly and the expected values need no tolerance.
constexpr zs::TColor kRed = zs::clRed;
constexpr zs::TColor kBlue = zs::clBlue;

// 4 x 2 pixels: the left half red, the right half blue.
zs::PictureBuffer HalfRedHalfBlue() {
  zs::PictureBuffer picture(4, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) picture.SetPixel(x, y, x < 2 ? kRed : kBlue);
  return picture;
}

// Replaces the two-colour picture in the middle of a run, to show which picture the later nodes
// read.
zs::PictureBuffer Uniform(zs::TColor colour) {
  zs::PictureBuffer picture(4, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) picture.SetPixel(x, y, colour);
  return picture;
}

// Records most calls of the run as lines in one log, so a test can compare their order as well as
// their content. Status bar messages go to a list of their own, which keeps the expected log the
// same whether or not a run has something to say there.
class FakeHost : public RunHost {
 public:
  FakeHost() {
    window.setGeometry(100, 100, 640, 480);
    window.show();
    zs::ScaleSnapshot scale;
    // Entries left black carry the value 0. A pixel that is neither red nor blue can therefore
    // fall to black and pull a node's average down.
    std::ranges::fill(scale.colours, zs::clBlack);
    scale.colours[0] = kRed;
    scale.values[0] = 1.25f;
    scale.colours[1] = kBlue;
    scale.values[1] = 0.75f;
    model.SetScale(scale);
    model.SetPicture(HalfRedHalfBlue());
    // Grid 2 x 1 over the whole picture, node size 1: each node samples one half.
    model.SetGrid(2, 1, 1);  // 2 x 1 nodes of 1 pixel
    // Left, top, right and bottom are inclusive pixel positions: 0 to 3 and 0 to 1 cover all 4 x 2
    // pixels.
    model.SetField({0, 0, 3, 1});
  }

  QWidget* HostWindow() override { return &window; }
  QString StatusSummaryText() override { return panel5; }
  // Kept as well as logged, because the run later puts back the text it found here and tests check
  // both the final text and the moment it returned.
  void SetStatusSummaryText(const QString& text) override {
    panel5 = text;
    log.push_back("panel5 " + text.toStdString());
  }
  void SetCalculationRunning(bool running) override { log.push_back(running ? "running" : "idle"); }
  void ShowStatusMessage(const QString& text) override { statusMessages.push_back(text.toStdString()); }
  void ResetPictureScrolling() override { log.push_back("rescroll"); }
  bool CloseRequested() override { return closeRequested; }
  void ShowRunRefusal(const QString& text) override { log.push_back("refused " + text.toStdString()); }

  QWidget window;
  WindowModel model;
  QString panel5 = " plate: x = 0...1, y = 0...1";
  bool closeRequested = false;
  std::vector<std::string> log;
  std::vector<std::string> statusMessages;
};

// Finds the dialog through its parent, the host window. The result is null before the run creates
// it and again once the run has destroyed it, so callers inside timers must test it.
ProgressDialog* ProgressOf(FakeHost& host) { return host.window.findChild<ProgressDialog*>(); }

// Acknowledges the final message when it appears, noting what it showed.
class FinalMessageCloser {
 public:
  // The timer fires inside the event loop of the final message. While values are being computed
  // the progress window is not modal, so a non-null modal ProgressDialog means the final message
  // is up. The lambda keeps references to this object and the host, so the closer must not outlive
  // the host.
  explicit FinalMessageCloser(FakeHost& host) {
    QObject::connect(&poll_, &QTimer::timeout, [this, &host] {
      auto* progress = qobject_cast<ProgressDialog*>(QApplication::activeModalWidget());
      if (!progress) return;
      text = progress->Message->text();
      // A hidden label reads as an empty string, so a test can tell "no details shown" from the
      // text itself.
      details = progress->Details->isHidden() ? QString() : progress->Details->text();
      folderOffered = progress->OpenFolderButton->isVisible();
      colour = progress->Message->palette().color(QPalette::WindowText);
      button = progress->Button->text();
      barHidden = progress->ProgressBar->isHidden();
      messageShown = !progress->Message->isHidden();
      // Logged before the click, because the click ends the dialog and the run then logs
      // "rescroll" and "idle". The other way round the order in RunLog would not hold.
      host.log.push_back("message " + text.toStdString());
      QTest::mouseClick(progress->Button, Qt::LeftButton);
    });
    poll_.start(5);
  }

  QString text;
  QString details;  // the lines under the message
  bool folderOffered = false;
  QColor colour;
  QString button;
  bool barHidden = false;
  bool messageShown = false;

 private:
  // Declared last, so it is destroyed first and cannot fire into strings that are already gone.
  QTimer poll_;
};

// Binary mode keeps the \r\n line ends that the tests compare. A file that cannot be opened also
// gives an empty string, so absence is checked with QFile::exists instead.
std::string ReadFile(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const QString& path, const std::string& bytes) {
  // The stream is a temporary, so the file is flushed and closed by the end of this statement,
  // before a run touches it.
  std::ofstream(path.toStdString(), std::ios::binary) << bytes;
}

// Replaces the save dialog by a hook that answers with a path in a fresh temporary directory. Each
// test gets its own fixture object, and with it its own directory, host and log.
class CalculationWnd : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    target = dir.filePath("result.txt");
    // The lambda reads target when it is called, not now, so a test can point target elsewhere
    // before a run without installing a new hook.
    ChooseResultFileName = [this](QWidget* parent, const SaveProposal&) {
      chooserParent = parent;
      return target;
    };
  }
  // The hook is global and captures this fixture, so it has to go before the fixture does.
  void TearDown() override { ChooseResultFileName = nullptr; }

  // The log of a run that ended with the final message `text`.
  std::vector<std::string> RunLog(const std::string& text) const {
    // The summary returns to the panel before the final message appears, while scrolling and the
    // controls are restored after the message is acknowledged. Success, abort and error all share
    // this order.
    return {"panel5 Running...", "running", "panel5 " + summary, "message " + text, "rescroll", "idle"};
  }

  QTemporaryDir dir;
  QString target;
  QWidget* chooserParent = nullptr;
  FakeHost host;
  // Initialised from host, so it must stay declared after it. It holds the text from before the
  // run, which the run has to restore.
  const std::string summary = host.panel5.toStdString();
};

TEST_F(CalculationWnd, WritesTheResultFileAndReportsSuccess) {
  struct Case {
    const char* name;
    zs::TImgToFileOpt options;
    std::string bytes;
  };
  zs::TImgToFileOpt oneColumn;
  oneColumn.InOneCol = true;
  zs::TImgToFileOpt labelled = oneColumn;
  labelled.LabelsEnable = true;
  zs::TImgToFileOpt turned;
  turned.Rotation = 2;
  zs::TImgToFileOpt labelsInTable;
  labelsInTable.LabelsEnable = true;
  // Both nodes lie on a plate with x and y from 0 to 1. The labels are the centres of the two
  // halves, x = 0.25 and 0.75, with y = 0.5 for the single row. A half turn swaps the two values,
  // and labels alone change nothing unless the one-column layout is on.
  const Case cases[] = {
      {"table", {}, "1.2500\t0.7500\r\n"},
      {"table, labels ignored", labelsInTable, "1.2500\t0.7500\r\n"},
      {"180 degrees", turned, "0.7500\t1.2500\r\n"},
      {"one column", oneColumn, "1.2500\r\n0.7500\r\n"},
      {"one column, plate labels", labelled, "0.25\t0.5\t1.2500\r\n0.75\t0.5\t0.7500\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.model.SetOutputOptions(c.options);
    // One host serves all cases, so the log of the previous case has to be dropped for the
    // comparison below.
    host.log.clear();
    // These 17 bytes are longer than the 15 of the table result, so a run that overwrote the start
    // without replacing the whole file would leave a visible tail.
    WriteFile(target, "an older result\r\n");
    FinalMessageCloser closer(host);
    CalculateField(host.model, host);
    EXPECT_EQ(ReadFile(target), c.bytes);
    EXPECT_EQ(closer.text, "Results are successfully saved to the file");
    EXPECT_EQ(closer.colour, QColor(Qt::blue));
    EXPECT_EQ(closer.button, "Ok");
    EXPECT_TRUE(closer.barHidden);
    EXPECT_TRUE(closer.messageShown);
    EXPECT_EQ(host.log, RunLog("Results are successfully saved to the file"));
    // The dialog is already destroyed when CalculateField returns, not left for a later pass of
    // the event loop.
    EXPECT_EQ(ProgressOf(host), nullptr);
  }
  EXPECT_EQ(chooserParent, &host.window);
  // The result is the only file in the directory, so the run leaves no working file beside it.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"result.txt"});
}

TEST_F(CalculationWnd, NamesTheShareOfPixelsFarFromTheScaleAfterARun) {
  // Crisp: every pixel is a scale colour.
  {
    // The braces end this closer before the second run, so just one closer polls and logs at a
    // time.
    FinalMessageCloser closer(host);
    CalculateField(host.model, host);
  }
  EXPECT_TRUE(host.statusMessages.empty());
  // A green column, which no scale colour is near: 2 of the 8 sampled pixels.
  zs::PictureBuffer green = host.model.CurrentPicture();
  // Column 3 belongs to the right node. Its four pixels become 0.75, 0.75, 0 and 0, an average of
  // 0.375, while the left node stays at 1.25. The far share is 2 / 8 = 25.0 %.
  for (int y = 0; y < 2; ++y) green.SetPixel(3, y, zs::MakeColor(0, 255, 0));
  host.model.SetPicture(std::move(green));
  {
    FinalMessageCloser closer(host);
    CalculateField(host.model, host);
    EXPECT_EQ(closer.text, "Results are successfully saved to the file");
  }
  // Their nearest colour (black, 0) is in the value, as the note says.
  EXPECT_EQ(ReadFile(target), "1.2500\t0.3750\r\n");
  // Has to stop the test on failure, since the next check indexes the first message.
  ASSERT_EQ(host.statusMessages.size(), 1u);
  EXPECT_EQ(
      host.statusMessages[0],
      "25.0 % of the sampled pixels are far from every scale colour (isolines, labels, JPEG noise, or "
      "colours missing from the scale); their nearest colours are in the values. \"Calculation\" \u2192 "
      "\"Matching...\" with a tolerance leaves them out.");
}

TEST_F(CalculationWnd, TheFinalMessageNamesTheFileTheFarShareAndOffersItsFolder) {
  QStringList opened;
  // A second global hook, here capturing a local list. It is reset on the last line of the test,
  // so a check that returns early must not be added in between.
  OpenResultFolder = [&opened](const QString& folder) { opened << folder; };
  {
    FinalMessageCloser closer(host);
    CalculateField(host.model, host);
    EXPECT_EQ(closer.details, QDir::toNativeSeparators(target));  // crisp: no warning
    EXPECT_TRUE(closer.folderOffered);
  }
  zs::PictureBuffer green = host.model.CurrentPicture();
  for (int y = 0; y < 2; ++y) green.SetPixel(3, y, zs::MakeColor(0, 255, 0));
  host.model.SetPicture(std::move(green));
  QTimer press;
  QObject::connect(&press, &QTimer::timeout, [&] {
    auto* progress = qobject_cast<ProgressDialog*>(QApplication::activeModalWidget());
    // The empty-list test limits this to one click. Opening the folder leaves the dialog up, so a
    // repeating timer would otherwise add the folder again.
    if (progress && opened.isEmpty()) QTest::mouseClick(progress->OpenFolderButton, Qt::LeftButton);
  });
  // Started before the closer's timer with the same interval, since the closer's click dismisses
  // the dialog and its folder button with it.
  press.start(5);
  FinalMessageCloser closer(host);
  CalculateField(host.model, host);
  EXPECT_EQ(closer.text, "Results are successfully saved to the file");
  EXPECT_TRUE(
      closer.details.startsWith(QDir::toNativeSeparators(target) + "\n\n25.0 % of the sampled pixels"))
      << closer.details.toStdString();
  EXPECT_EQ(opened, QStringList{dir.path()});
  OpenResultFolder = nullptr;
}

TEST_F(CalculationWnd, AScaleWithoutTwoColoursIsRefusedAsTheCommandLineRefusesIt) {
  zs::ScaleSnapshot white;
  // Every entry has the same colour, so no two differ and a pixel could not be told apart by
  // value.
  std::ranges::fill(white.colours, zs::clWhite);
  host.model.SetScale(white);
  bool asked = false;
  ChooseResultFileName = [&asked](QWidget*, const SaveProposal&) {
    asked = true;
    return QString();
  };
  CalculateField(host.model, host);
  // The refusal comes before the save dialog. The log below holds nothing else, so the run never
  // reached its running state either.
  EXPECT_FALSE(asked);
  const std::vector<std::string> expected = {
      "refused The colour scale is empty: it holds no two different colours"};
  EXPECT_EQ(host.log, expected);
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(CalculationWnd, ShowsTheProgressWindowWhileRunning) {
  // The dialog no longer exists when the checks run, so its state is copied out here during the
  // run. Several defaults, such as closeButton = true and the bar numbers of -1, differ from the
  // expected values and would fail if they were never filled in.
  struct Seen {
    bool found = false;
    QString title, button, panel5;
    QSize size;
    bool visible = false, modal = false, closeButton = true, messageHidden = false;
    int barMin = -1, barMax = -1, barValue = -1;
    QPoint centre;
  } seen;
  // A zero timer fires the first time the run lets events through, which is after the first value.
  // Queued before CalculateField, it is how these tests act in the middle of a run that blocks the
  // caller.
  QTimer::singleShot(0, [&] {
    ProgressDialog* progress = ProgressOf(host);
    if (!progress) return;
    seen.found = true;
    seen.title = progress->windowTitle();
    seen.button = progress->Button->text();
    seen.panel5 = host.panel5;
    seen.size = progress->size();
    seen.visible = progress->isVisible();
    seen.modal = QApplication::activeModalWidget() != nullptr;
    seen.closeButton = progress->windowFlags().testFlag(Qt::WindowCloseButtonHint);
    seen.messageHidden = progress->Message->isHidden();
    seen.barMin = progress->ProgressBar->minimum();
    seen.barMax = progress->ProgressBar->maximum();
    seen.barValue = progress->ProgressBar->value();
    seen.centre = progress->frameGeometry().center();
  });
  host.model.SetGrid(4, 1, 1);  // 4 x 1 nodes: progress 0, 25, 50, 75
  FinalMessageCloser closer(host);
  CalculateField(host.model, host);
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.title, "Calculation progress");
  EXPECT_EQ(seen.button, "Abort");
  EXPECT_EQ(seen.panel5, "Running...");
  EXPECT_EQ(seen.size, QSize(324, 84));
  EXPECT_TRUE(seen.visible);
  EXPECT_FALSE(seen.modal);
  EXPECT_FALSE(seen.closeButton);
  EXPECT_TRUE(seen.messageHidden);
  EXPECT_EQ(seen.barMin, 0);
  EXPECT_EQ(seen.barMax, 100);
  EXPECT_EQ(seen.barValue, 0);  // after the first of four values
  // Compares frame centres by summed x and y distance, with a few pixels of slack for rounding and
  // window frames.
  EXPECT_LE((seen.centre - host.window.frameGeometry().center()).manhattanLength(), 4);
  EXPECT_EQ(closer.text, "Results are successfully saved to the file");
}

TEST_F(CalculationWnd, AbortAfterTheFirstValueLeavesNoFile) {
  // The dialog is looked up inside the timer because it does not exist until CalculateField has
  // started.
  QTimer::singleShot(0, [&] {
    if (ProgressDialog* progress = ProgressOf(host)) QTest::mouseClick(progress->Button, Qt::LeftButton);
  });
  FinalMessageCloser closer(host);
  CalculateField(host.model, host);
  EXPECT_EQ(closer.text, "Calculation is aborted by the user");
  EXPECT_EQ(closer.colour, QColor(Qt::red));
  EXPECT_EQ(closer.button, "Ok");
  EXPECT_FALSE(QFile::exists(target));
  // The directory is empty, so the value already computed leaves no partial file under any name.
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
  EXPECT_EQ(host.log, RunLog("Calculation is aborted by the user"));
  EXPECT_EQ(host.panel5.toStdString(), summary);
}

TEST_F(CalculationWnd, EnterAcknowledgesTheFinalMessageAndNeverAborts) {
  // Enter during the run is ignored; Enter on the final message closes it.
  QTimer::singleShot(0, [&] {
    if (ProgressDialog* progress = ProgressOf(host)) QTest::keyClick(progress, Qt::Key_Return);
  });
  // FinalMessageCloser is not used here because it clicks the button with the mouse, and this test
  // is about the key. The log line has the same form as the closer's, so RunLog still fits.
  QString text;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* progress = qobject_cast<ProgressDialog*>(QApplication::activeModalWidget());
    if (!progress) return;
    text = progress->Message->text();
    host.log.push_back("message " + text.toStdString());
    QTest::keyClick(progress, Qt::Key_Return);
  });
  poll.start(5);
  CalculateField(host.model, host);
  EXPECT_EQ(text, "Results are successfully saved to the file");
  EXPECT_TRUE(QFile::exists(target));
  EXPECT_EQ(host.log, RunLog("Results are successfully saved to the file"));
}

TEST_F(CalculationWnd, AbortKeepsAnExistingFile) {
  // An aborted run must leave an older result as it was, not merely avoid creating a new one.
  WriteFile(target, "kept\r\n");
  QTimer::singleShot(0, [&] {
    if (ProgressDialog* progress = ProgressOf(host)) QTest::mouseClick(progress->Button, Qt::LeftButton);
  });
  FinalMessageCloser closer(host);
  CalculateField(host.model, host);
  EXPECT_EQ(closer.text, "Calculation is aborted by the user");
  EXPECT_EQ(ReadFile(target), "kept\r\n");
}

TEST_F(CalculationWnd, FailuresEndWithTheErrorMessage) {
  struct Case {
    const char* name;
    QString path;
    bool zeroWidthLabelledField;
  };
  ASSERT_TRUE(QDir(dir.path()).mkdir("existing-dir"));
  const Case cases[] = {
      {"missing directory", dir.filePath("missing/result.txt"), false},
      {"a directory's name", dir.filePath("existing-dir"), false},
      {"labels of a zero-width field", dir.filePath("result.txt"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target = c.path;
    host.log.clear();
    // These settings stay in the shared model, so this case has to remain the last one. Placed
    // earlier, it would make the path cases fail for the wrong reason.
    if (c.zeroWidthLabelledField) {
      host.model.SetField({0, 0, -1, 1});  // Right = Left - 1
      zs::TImgToFileOpt options;
      options.InOneCol = options.LabelsEnable = true;
      host.model.SetOutputOptions(options);
      // Gives the failing run an older result to preserve; the check after the loop reads it back.
      WriteFile(target, "kept\r\n");
    }
    FinalMessageCloser closer(host);
    CalculateField(host.model, host);
    EXPECT_EQ(closer.text, "Calculation is aborted by error");
    EXPECT_EQ(closer.colour, QColor(Qt::red));
    EXPECT_EQ(host.log, RunLog("Calculation is aborted by error"));
  }
  // A missing directory is reported as an error and not created on the way.
  EXPECT_FALSE(QDir(dir.filePath("missing")).exists());
  EXPECT_TRUE(QDir(dir.filePath("existing-dir")).isEmpty());
  EXPECT_EQ(ReadFile(dir.filePath("result.txt")), "kept\r\n");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"result.txt"});
}

// Only the part after the last dot is replaced, so "plate.v2.tif" becomes "plate.v2.csv". Without
// a picture there is no file name to propose, but the extension and type name still come from the
// format.
TEST(SaveProposal, ThePicturesNameWithTheFormatsExtensionInItsFolder) {
  zs::TImgToFileOpt options;
  const struct {
    zs::ResultFormatKind format;
    const char* picture;
    const char* file;
    const char* extension;
  } cases[] = {{zs::ResultFormatKind::Text, "/maps/plate 7.png", "/maps/plate 7.txt", ".txt"},
               {zs::ResultFormatKind::Csv, "/maps/plate.v2.tif", "/maps/plate.v2.csv", ".csv"},
               {zs::ResultFormatKind::Text, "", "", ".txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    options.Format = c.format;
    const SaveProposal proposal = ProposeResultFile(c.picture, options);
    EXPECT_EQ(proposal.file, c.file);
    EXPECT_EQ(proposal.extension, c.extension);
    EXPECT_FALSE(proposal.typeName.isEmpty());
  }
}

TEST_F(CalculationWnd, CancelledSaveDialogDoesNothing) {
  // An empty name stands for a cancelled dialog. The empty log shows that the question is asked
  // before the host's panel or controls are touched.
  ChooseResultFileName = [](QWidget*, const SaveProposal&) { return QString(); };
  FinalMessageCloser closer(host);
  CalculateField(host.model, host);
  EXPECT_TRUE(host.log.empty());
  EXPECT_TRUE(closer.text.isEmpty());
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(CalculationWnd, ClosingTheMainWindowAbortsWithoutAMessage) {
  // Sets the flag between the first and the second value, as a close event handled during the run
  // would.
  QTimer::singleShot(0, [&] { host.closeRequested = true; });
  FinalMessageCloser closer(host);
  CalculateField(host.model, host);
  EXPECT_TRUE(closer.text.isEmpty());
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
  // The same sequence as RunLog without its message entry: the panel, scrolling and controls are
  // still restored when nobody is left to read a message.
  const std::vector<std::string> expected = {"panel5 Running...", "running", "panel5 " + summary, "rescroll",
                                             "idle"};
  EXPECT_EQ(host.log, expected);
}

TEST_F(CalculationWnd, ReadsThePictureAsItIsAtEachNode) {
  // Another picture loaded while the first value's events are processed.
  QTimer::singleShot(0, [&] { host.model.SetPicture(Uniform(kRed)); });
  FinalMessageCloser closer(host);
  CalculateField(host.model, host);
  // The left node was read from the old picture, 1.25 for red. The right node would have been 0.75
  // from the old blue half and is 1.25 because the new picture is red throughout.
  EXPECT_EQ(ReadFile(target), "1.2500\t1.2500\r\n");
}

// Through the real main window: picture, scale from the legend, field, grid and
// options as a user sets them, then the run.
class MainWindowRun : public testing::Test {
 protected:
  // Answers the two questions that would otherwise open dialogs and block the test, and counts how
  // often the abort question is asked.
  class Form : public MainWindow {
   public:
    QString nextPictureFile;
    bool abortAnswer = true;
    int abortQuestions = 0;
    QString AskPictureFileName() override { return nextPictureFile; }
    bool AskAbortRun() override {
      ++abortQuestions;
      return abortAnswer;
    }
  };

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    previousDir = QDir::currentPath();
    QDir::setCurrent(dir.path());  // the window keeps its settings in the current directory
    target = dir.filePath("field.txt");
    ChooseResultFileName = [this](QWidget*, const SaveProposal& proposal) {
      proposed = proposal.file;
      return target;
    };
    form = std::make_unique<Form>();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }
  void TearDown() override {
    // The window goes first, while the current directory is still the temporary one that holds its
    // settings. The directory is then left before QTemporaryDir removes it.
    form.reset();
    ChooseResultFileName = nullptr;
    QDir::setCurrent(previousDir);
  }

  // Gives 16 distinct opaque colours, from (0, 200, 7) for 0 to (225, 50, 22) for 15.
  static QRgb LegendColour(int i) { return qRgb(i * 15, 200 - i * 10, 7 + i); }

  // A legend of 16 stripes 10 pixels wide over a map built from its colours.
  QString MakePicture() {
    QImage image(160, 60, QImage::Format_RGB32);
    // Rows 0 to 19 are the legend. Below it lie blocks 7 pixels wide and 6 high, each band shifted
    // by 5 colours: at x = 30, y = 33 the index is (4 + 2 * 5) % 16 = 14.
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 160; ++x)
        image.setPixel(x, y, LegendColour(y < 20 ? x / 10 : (x / 7 + (y - 20) / 6 * 5) % 16));
    const QString path = dir.filePath("map.png");
    // PNG is lossless, so the colours picked from the legend equal those in the map. EXPECT is
    // used because ASSERT cannot return from a function with a result.
    EXPECT_TRUE(image.save(path));
    return path;
  }

  void SetUpTheJob() {
    form->nextPictureFile = MakePicture();
    form->onOpenPicture();
    form->Controls()->calculateButton->setFocus();
    // Clicks the middle of each stripe from left to right, stripe 3 at x = 35. The order matters:
    // the direct core run pairs colour i with valueTexts[i], so stripe i has to end up in entry i.
    for (int i = 0; i < 16; ++i)
      QTest::mouseClick(form->View(), Qt::LeftButton, Qt::ShiftModifier, QPoint(10 * i + 5, 10));
    for (int i = 0; i < 16; ++i) {
      form->Controls()->scale->Entries[i].Edit->clear();
      QTest::keyClicks(form->Controls()->scale->Entries[i].Edit, QString::fromStdString(valueTexts[i]));
    }
    // These numbers appear again in the RunCalculation call of the comparison test and have to
    // change together with it. The top edge, 21, keeps the field below the 20 legend rows.
    form->Controls()->fieldLeft->SetValue(3);
    form->Controls()->fieldTop->SetValue(21);
    form->Controls()->fieldRight->SetValue(150);
    form->Controls()->fieldBottom->SetValue(58);
    form->Controls()->gridWidth->SetValue(9);
    form->Controls()->gridHeight->SetValue(5);
    form->Controls()->nodeSize->SetValue(4);
  }

  std::array<std::string, 16> valueTexts = {"0",   "0.25", "0.5", "0.8", "1",   "1.3", "1.5", "1.75",
                                            "2.1", "2.25", "2.5", "3",   "3.5", "4",   "5",   "6.125"};
  QTemporaryDir dir;
  QString previousDir;
  QString target;
  QString proposed;  // what the save dialog was opened on
  std::unique_ptr<Form> form;
};

// Collects the core's output in memory, so it can be compared byte for byte with the file the
// window wrote.
class StringSink : public zs::ResultSink {
 public:
  void Write(std::string_view text) override { bytes += text; }
  std::string bytes;
};

TEST_F(MainWindowRun, WritesWhatTheCoreComputesForTheSameJob) {
  SetUpTheJob();
  // Queued before the options button is pressed, because that click does not return until the
  // modal dialog closes. The timer then fires inside the dialog, fills it in and accepts it.
  QTimer::singleShot(0, [] {
    auto* dlg = qobject_cast<TImageToFileDlg*>(QApplication::activeModalWidget());
    if (!dlg) return;
    QTest::mouseClick(dlg->rotationItems->button(1), Qt::LeftButton);
    QTest::mouseClick(dlg->verticalFlipCheck, Qt::LeftButton);
    QTest::mouseClick(dlg->oneColumnCheck, Qt::LeftButton);
    QTest::mouseClick(dlg->labelsCheck, Qt::LeftButton);
    QTest::mouseClick(dlg->labelsStyleItems->button(1), Qt::LeftButton);
    dlg->radiusEdit->setText("2.5");
    dlg->angleMaximumEdit->setText("90");
    dlg->zMinimumEdit->setText("-1");
    QTest::mouseClick(dlg->okButton, Qt::LeftButton);
  });
  QTest::mouseClick(form->Controls()->optionsButton, Qt::LeftButton);
  const QString summary = form->Status()->PanelText(5);
  EXPECT_EQ(summary, QString::fromUtf8(" cilinder: r = 2.5, fi = 0\u00B0...90\u00B0, z = -1...1"));

  bool disabledWhileRunning = false;
  QTimer::singleShot(0, [&] {
    disabledWhileRunning =
        !form->Controls()->calculateButton->isEnabled() && !form->Actions().run->isEnabled() &&
        !form->Actions().matching->isEnabled() && !form->Actions().openPicture->isEnabled() &&
        !form->Actions().findMap->isEnabled() && form->Status()->PanelText(5) == "Running...";
    // The options changed after the first value (as the options dialog would) are
    // the next run's: this file keeps one layout.
    zs::TImgToFileOpt options = form->Model().OutputOptions();
    // The expected output below is in one column throughout. If the run read this option again for
    // each node, the layout would change after the first value and the comparison would fail.
    options.InOneCol = false;
    form->Model().SetOutputOptions(options);
  });
  QString message;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* progress = qobject_cast<ProgressDialog*>(QApplication::activeModalWidget())) {
      message = progress->Message->text();
      QTest::mouseClick(progress->Button, Qt::LeftButton);
    }
  });
  poll.start(5);
  QTest::mouseClick(form->Controls()->calculateButton, Qt::LeftButton);
  EXPECT_EQ(message, "Results are successfully saved to the file");
  EXPECT_TRUE(disabledWhileRunning);
  EXPECT_TRUE(form->Controls()->calculateButton->isEnabled());
  EXPECT_TRUE(form->Actions().matching->isEnabled());
  EXPECT_TRUE(form->Actions().openPicture->isEnabled());
  EXPECT_TRUE(form->Actions().findMap->isEnabled());
  // The save dialog opened on the picture's name with .txt, in its folder.
  EXPECT_EQ(proposed, dir.filePath("map.txt"));
  EXPECT_EQ(form->windowTitle(), "map.png - Zendrasolt");
  EXPECT_EQ(form->Status()->PanelText(5), summary);

  // The same job straight through the core.
  zs::TImgToFileOpt options;
  // Repeats by hand what was set in the options dialog, including the button indexes for rotation
  // and label style, so a wrong mapping between a control and its option shows up as different
  // bytes.
  options.Rotation = 1;
  options.FlipV = true;
  options.InOneCol = options.LabelsEnable = true;
  options.LabelsStyle = 1;
  options.R = 2.5f;
  options.FImax = 90;
  options.Zmin = -1;
  std::array<zs::TColor, 16> colours;
  for (int i = 0; i < 16; ++i) {
    const QRgb c = LegendColour(i);
    colours[i] = zs::MakeColor(qRed(c), qGreen(c), qBlue(c));
  }
  // Hands the core fixed inputs. The picture and options are returned by reference, so this object
  // has to live through the whole run.
  struct Sources : zs::RunSources {
    zs::PictureBuffer picture;
    zs::ScaleSnapshot scale;
    zs::TImgToFileOpt options;
    const zs::PictureBuffer& Picture() override { return picture; }
    zs::ScaleSnapshot Scale() override { return scale; }
    const zs::TImgToFileOpt& Options() override { return options; }
  } sources;
  sources.picture = zs::LoadPicture(dir.filePath("map.png"));
  sources.scale = zs::ReadScale(colours, valueTexts);
  sources.options = options;
  struct : zs::RunObserver {
    // Returning false lets the run carry on to the next value; the line count below confirms that
    // it reached the end.
    bool ValueWritten(std::int64_t, std::int64_t) override { return false; }
  } quiet;
  StringSink expected;
  zs::RunCalculation({.nx = 9, .ny = 5, .s = 4, .field = {3, 21, 150, 58}}, sources, expected, quiet);
  // One line for each of the 9 x 5 nodes. It keeps the comparison from passing on two outputs that
  // are equally empty or cut short.
  ASSERT_EQ(std::count(expected.bytes.begin(), expected.bytes.end(), '\n'), 45);
  EXPECT_EQ(ReadFile(target), expected.bytes);
}

TEST_F(MainWindowRun, ClosingTheWindowDuringARunRemovesTheFileAndSavesTheSettings) {
  SetUpTheJob();
  QTimer::singleShot(0, [&] { form->close(); });
  bool messageShown = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* progress = qobject_cast<ProgressDialog*>(QApplication::activeModalWidget())) {
      messageShown = true;
      // No message is expected, but the click stays so that an unexpected one fails the check
      // instead of blocking the test.
      QTest::mouseClick(progress->Button, Qt::LeftButton);
    }
  });
  poll.start(5);
  form->Actions().run->trigger();
  EXPECT_EQ(form->abortQuestions, 1);
  EXPECT_FALSE(messageShown);
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(QFile::exists(target));
  // The settings file is looked for in the temporary directory, which SetUp made the current one.
  // Width=9 is the grid width entered by SetUpTheJob, so the settings written are those of this
  // session.
  const std::string config = ReadFile(dir.filePath("Zendrasolt.cfg"));
  EXPECT_NE(config.find("Width=9"), std::string::npos) << config;
  EXPECT_EQ(form->findChild<ProgressDialog*>(), nullptr);
}

TEST_F(MainWindowRun, ClosingDuringARunAndKeepingItFinishesTheRunAndTheWindowStays) {
  SetUpTheJob();
  // Declining the question must cancel the close as well as the abort. The run then reaches its
  // normal final message, which the poll below has to acknowledge.
  form->abortAnswer = false;
  QTimer::singleShot(0, [&] { form->close(); });
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* progress = qobject_cast<ProgressDialog*>(QApplication::activeModalWidget()))
      QTest::mouseClick(progress->Button, Qt::LeftButton);
  });
  poll.start(5);
  form->Actions().run->trigger();
  EXPECT_EQ(form->abortQuestions, 1);
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(QFile::exists(target));
}

}  // namespace
