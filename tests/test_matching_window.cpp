// Accurate matching in the window: the dialog, the [Matching] section as the window
// reads and writes it, the cursor readout, panel 5 and the window's run.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>

#include "app/CalculationWnd.h"
#include "app/ControlPanel.h"
#include "app/MainWindow.h"
#include "app/PictureScrollArea.h"
#include "app/PictureView.h"
#include "app/ScalePanel.h"
#include "app/SpinEdit.h"
#include "app/StatusPanels.h"
#include "app/WindowModel.h"
#include "app/dialogs/MatchingDialog.h"
#include "app/dialogs/ProgressDialog.h"
#include "decode/PictureDecode.h"
#include "output/CalculationRun.h"
#include "settings/ConfigFile.h"
#include "settings/IniFile.h"

namespace {

// Drives the matching dialog and a complete main window through their real widgets, then checks
// what they return, display and write to disk. The window tests write a configuration into a
// temporary current directory first, open the window on it, load a generated picture, run the
// calculation and close the window, which saves the settings. The main test repeats the same job
// through the core functions and expects identical text. Modal dialogs block their caller, so a
// timer that operates them has to be started beforehand.
std::string ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

// Opened without text mode, so the "\r\n" line ends reach the file unchanged. A failed ASSERT_TRUE
// leaves only this helper, and the calling test goes on.
void WriteFile(const QString& path, const std::string& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text.data(), static_cast<qint64>(text.size()));
}

TEST(MatchingDialog, ShowsAndReturnsTheOptions) {
  MatchingDialog dialog;
  EXPECT_EQ(dialog.Options(), zs::MatchingOptions{});
  EXPECT_FALSE(dialog.Tolerance->isEnabled());
  EXPECT_FALSE(dialog.QualityCheck->isEnabled());  // the program's own rule has no quality file
  dialog.Method->setCurrentIndex(1);
  EXPECT_TRUE(dialog.QualityCheck->isEnabled());
  zs::MatchingOptions o;
  o.method = zs::MatchMethod::Ciede2000;
  o.toleranceOn = true;
  o.tolerance = 3.5;
  o.noDataText = "-";
  o.qualityFile = true;
  dialog.SetOptions(o);
  EXPECT_EQ(dialog.Options(), o);
  EXPECT_TRUE(dialog.Tolerance->isEnabled());
  EXPECT_TRUE(dialog.Method->isEnabled());
  // The disabled method box still counts: Options() has to return Ciede2000 along with the
  // continuous flag, since only that flag is changed in the expected value below.
  dialog.ContinuousCheck->setChecked(true);
  EXPECT_FALSE(dialog.Method->isEnabled());  // the continuous legend has its own rule
  o.continuous = true;
  EXPECT_EQ(dialog.Options(), o);
}

// Calls `action` on the modal dialog of type T once it is open.
template <class T, class F>
void OnModal(F action) {
  // Call this before the statement that opens the dialog; the ticks are delivered by the dialog's
  // own event loop. The timer belongs to qApp because it outlives this call, and it keeps polling
  // until a T is the active modal widget.
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      // Stopped before the action, so that an action which processes events cannot be started a
      // second time. Deletion is deferred because this code runs inside the timer's own signal.
      timer->stop();
      timer->deleteLater();
      action(dialog);
    }
  });
  timer->start(5);
}

TEST(MatchingDialog, OkKeepsAToleranceLeftAsShownAndCancelChangesNothing) {
  zs::MatchingOptions o;
  o.toleranceOn = true;
  // 7.125 is exact in binary, so the equality check below is strict: reading the rounded field
  // back would give 7.13 and fail.
  o.tolerance = 7.125;  // shown as 7.13
  OnModal<MatchingDialog>([](MatchingDialog* d) { QTest::mouseClick(d->okButton, Qt::LeftButton); });
  ASSERT_TRUE(RunMatchingDialog(o, nullptr));
  EXPECT_EQ(o.tolerance, 7.125);
  OnModal<MatchingDialog>([](MatchingDialog* d) {
    d->Tolerance->setValue(2.5);
    QTest::mouseClick(d->okButton, Qt::LeftButton);
  });
  ASSERT_TRUE(RunMatchingDialog(o, nullptr));
  EXPECT_EQ(o.tolerance, 2.5);
  const zs::MatchingOptions before = o;
  OnModal<MatchingDialog>([](MatchingDialog* d) {
    d->ContinuousCheck->setChecked(true);
    QTest::mouseClick(d->cancelButton, Qt::LeftButton);
  });
  EXPECT_FALSE(RunMatchingDialog(o, nullptr));
  EXPECT_EQ(o, before);
}

// The reading options are the Calculation menu's, and the lines left out a found
// set-up's: the dialog's OK keeps them.
TEST(MatchingDialog, OkKeepsTheCalculationMenusReadingOptions) {
  zs::MatchingOptions o;
  o.readLegendValues = true;
  o.readAxes = true;
  o.leaveOutLines = true;
  OnModal<MatchingDialog>([](MatchingDialog* d) {
    // A real change made in the dialog, so the test tells an OK that merges its fields into the
    // options from one that leaves them untouched.
    d->Method->setCurrentIndex(1);
    QTest::mouseClick(d->okButton, Qt::LeftButton);
  });
  ASSERT_TRUE(RunMatchingDialog(o, nullptr));
  EXPECT_EQ(o.method, zs::MatchMethod::Ciede2000);
  EXPECT_TRUE(o.readLegendValues);
  EXPECT_TRUE(o.readAxes);
  EXPECT_TRUE(o.leaveOutLines);
}

class MatchingWindow : public testing::Test {
 protected:
  // Answers the picture file prompt with a preset path, so no file dialog opens. Set
  // nextPictureFile before calling onOpenPicture().
  class Form : public MainWindow {
   public:
    QString nextPictureFile;
    QString AskPictureFileName() override { return nextPictureFile; }
  };

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    previousDir = QDir::currentPath();
    // The configuration file is named without a directory, so the test and the window both find it
    // in the temporary directory.
    QDir::setCurrent(dir.path());
    target = dir.filePath("field.txt");
    // The hook is shared beyond this fixture and captures this, so TearDown has to clear it. It
    // reads target at the time of the call.
    ChooseResultFileName = [this](QWidget*, const SaveProposal&) { return target; };
  }
  void TearDown() override {
    // The window goes first, while its hook and working directory are still in place. The
    // directory is left before dir removes it, as some platforms refuse to delete a current
    // directory.
    form.reset();
    ChooseResultFileName = nullptr;
    QDir::setCurrent(previousDir);
  }

  void Open() {
    form = std::make_unique<Form>();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }

  // 120 x 40: the left 80 columns in grey stripes of the scale's first four entries,
  // the rest red, which no entry is near.
  QString MakePicture() {
    QImage image(120, 40, QImage::Format_RGB32);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 120; ++x) {
        // For example, x = 12, y = 8 gives (2 + 1) % 4 = 3 and grey 51, which is entry 3 of the
        // scale, value 1.5.
        const int v = 17 * ((x / 5 + y / 7) % 4);
        image.setPixel(x, y, x < 80 ? qRgb(v, v, v) : qRgb(255, 0, 0));
      }
    const QString path = dir.filePath("map.png");
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void.
    EXPECT_TRUE(image.save(path));
    return path;
  }

  // The scale: grey levels 0, 17, ..., 255 with values 0, 0.5, ..., 7.5.
  std::string ConfigWith(const std::string& matching) {
    std::string text = "[Scale]\r\n";
    // The factor 0x010101 puts the same level in all three channels, so channel order does not
    // matter: i = 1 gives 0x111111. std::to_string writes 0.5 as "0.500000", which is cut to
    // "0.5"; three characters suffice up to 7.5.
    for (int i = 0; i < 16; ++i)
      text += "Color" + std::to_string(i) + "=" + std::to_string(17 * i * 0x010101) + "\r\nDepth" +
              std::to_string(i) + "=" + std::to_string(i * 0.5).substr(0, 3) + "\r\n";
    text +=
        "[Grig]\r\nWidth=6\r\nHeight=2\r\nNodeSize=5\r\n[Field]\r\nLeft=0\r\nRight=119\r\nTop=0\r\nBottom="
        "39\r\n";
    return text + matching;
  }

  void RunInTheWindow() {
    QTimer poll;
    // Each tick stores the text before clicking, so message ends up with what the dialog showed at
    // the last click. The polling ends with this function, when the local timer is destroyed.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (auto* progress = qobject_cast<ProgressDialog*>(QApplication::activeModalWidget())) {
        message = progress->Message->text();
        QTest::mouseClick(progress->Button, Qt::LeftButton);
      }
    });
    poll.start(5);
    QTest::mouseClick(form->Controls()->calculateButton, Qt::LeftButton);
  }

  QTemporaryDir dir;
  QString previousDir;
  QString target;
  QString message;
  std::unique_ptr<Form> form;
};

TEST_F(MatchingWindow, TheSectionDrivesTheRunTheReadoutAndTheSummary) {
  const std::string section =
      "[Matching]\r\nMethod=ciede2000\r\nTolerance=1\r\nToleranceValue=5\r\nNoData=none\r\nQualityFile=1\r\n";
  WriteFile(zs::kConfigFileName, ConfigWith(section));
  Open();
  EXPECT_TRUE(form->Status()->PanelText(5).contains("accurate matching: CIEDE2000, tolerance 5"));
  form->nextPictureFile = MakePicture();
  form->onOpenPicture();

  // Over the red part the readout has no data; over the greys it has a value.
  QTest::mouseMove(form->View(), QPoint(100, 20));
  EXPECT_EQ(form->Status()->PanelText(4), "none");
  QTest::mouseMove(form->View(), QPoint(2, 2));
  // Pixel (2, 2) lies in the first stripe: 2 / 5 + 2 / 7 = 0, so it is black, entry 0, value 0.
  EXPECT_EQ(form->Status()->PanelText(4), "0");

  RunInTheWindow();
  EXPECT_EQ(message, "Results are successfully saved to the file");
  // The same job through the core.
  const zs::IniFile ini(ConfigWith(section));
  const zs::MatchingOptions matching = zs::ReadMatchingOptions(ini);
  const zs::ScaleSnapshot scale = zs::ScaleFromSettings(zs::ReadMainSettings(ini));
  zs::StringSink expected, quality;
  struct : zs::RunObserver {
    bool ValueWritten(std::int64_t, std::int64_t) override { return false; }
  } quiet;
  // The grid and field repeat the numbers written by ConfigWith and must change together with
  // them.
  zs::RunCalculationParallel({6, 2, 5, {0, 0, 119, 39}}, zs::LoadPicture(dir.filePath("map.png")), scale,
                             zs::TImgToFileOpt{}, matching, 2, expected, &quality, quiet);
  EXPECT_EQ(ReadFile(target), expected.Text());
  // Makes sure the comparison above covered nodes without data, not just plain values.
  EXPECT_NE(expected.Text().find("none"), std::string::npos);
  EXPECT_EQ(ReadFile(dir.filePath("field.quality.txt")), quality.Text());

  // The menu's dialog turns it off; the section stays in the file, all off.
  OnModal<MatchingDialog>([](MatchingDialog* d) {
    d->Method->setCurrentIndex(0);
    d->ToleranceCheck->setChecked(false);
    QTest::mouseClick(d->okButton, Qt::LeftButton);
  });
  form->Actions().matching->trigger();
  EXPECT_FALSE(form->Status()->PanelText(5).contains("accurate"));
  form->close();
  const zs::MatchingOptions saved = zs::ReadMatchingOptions(zs::IniFile::Load(zs::kConfigFileName));
  // Turning matching off must not lose the other settings: the no-data text and the quality flag
  // survive, although the program's own rule disables the quality box.
  EXPECT_FALSE(saved.Accurate());
  EXPECT_EQ(saved.noDataText, "none");
  EXPECT_TRUE(saved.qualityFile);
}

TEST_F(MatchingWindow, WithoutTheSectionTheFileGetsNoneAndTheRunIsTheProgramsOwn) {
  WriteFile(zs::kConfigFileName, ConfigWith(""));
  Open();
  form->nextPictureFile = MakePicture();
  form->onOpenPicture();
  RunInTheWindow();
  EXPECT_EQ(message, "Results are successfully saved to the file");
  EXPECT_EQ(ReadFile(target).find("NaN"), std::string::npos);
  EXPECT_FALSE(QFile::exists(dir.filePath("field.quality.txt")));
  form->close();
  // Closing saves the settings, but a file that had no such section must not gain one.
  EXPECT_EQ(ReadFile(zs::kConfigFileName).find("[Matching]"), std::string::npos);
}

}  // namespace
