// The window's side of the legend's numbers: the scale panel's pick with the
// values read, one step of the history, and the setting in the configuration (with
// its neighbour, "Read the axes").
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include "app/ColorSwatch.h"
#include "app/MainWindow.h"
#include "app/ScalePanel.h"
#include "app/SetUpHistory.h"
#include "app/StatusPanels.h"
#include "app/WindowModel.h"
#include "decode/PictureDecode.h"
#include "ocr/LegendOcr.h"
#include "settings/ConfigFile.h"
#include "settings/IniFile.h"
#include "setup/SetUpPipeline.h"

namespace {

// The current folder for one test: a temporary one, the previous one again after it.
struct InTemporaryFolder {
  QTemporaryDir dir;
  QString previous = QDir::currentPath();
  InTemporaryFolder() { QDir::setCurrent(dir.path()); }
  ~InTemporaryFolder() { QDir::setCurrent(previous); }
  InTemporaryFolder(const InTemporaryFolder&) = delete;
  InTemporaryFolder& operator=(const InTemporaryFolder&) = delete;
};

const std::string kMaps = std::string(ZS_TEST_DATA_DIR) + "/legend-values/";

TEST(LegendValuesWindow, APickReadsTheValuesIntoTheEditsAndOneUndoTakesAllBack) {
  SetUpHistory history;
  ScalePanel scale;
  scale.SetHistory(&history);
  // Kept to compare with after the refused pick and after the undo.
  const ScaleState before = scale.State();

  // No labels beside the bar: refused, the scale as it was.
  const ScalePick refused = scale.PickLegend(zs::LoadPicture(kMaps + "pil-no-labels.png"), {479, 359},
                                             {479, 39}, zs::LegendBar::kDetect, true);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message.toStdString(), "read 0 of the legend's numbers: not enough to trust");
  EXPECT_EQ(scale.State(), before);
  // A refused pick must leave no step behind, or the next undo would seem to do nothing.
  EXPECT_FALSE(history.canUndo());

  // The drag runs up the bar, from y = 359 to y = 39, and the values are expected to rise that
  // way. Seven bands from 0.500 to 2.250 are 0.25 wide, so their middles start at 0.625 and end at
  // 2.125.
  const ScalePick read = scale.PickLegend(zs::LoadPicture(kMaps + "pil-stepped-v.png"), {479, 359}, {479, 39},
                                          zs::LegendBar::kDetect, true);
  ASSERT_TRUE(read.ok) << read.message.toStdString();
  EXPECT_EQ(read.message.toStdString(), "legend: 7 bands, 0.500 to 2.250, linear, 8 labels read");
  const std::vector<std::string> values{"0.625", "0.875", "1.125", "1.375", "1.625", "1.875", "2.125"};
  EXPECT_EQ(scale.State().texts, values);
  // 2.125 has an exact float form, so plain equality holds.
  EXPECT_EQ(scale.Scale().values.back(), 2.125f);

  // Colours and texts are one step: a single undo must restore the whole state.
  history.undo();
  EXPECT_EQ(scale.State(), before);
  history.redo();
  EXPECT_EQ(scale.State().texts, values);
}

// Ctrl+F with "Read the legend's numbers" on runs the whole set-up, the numbers
// included, as the command line's --field auto --pick-legend auto
// --read-legend-values does: the same field, colours and values, in one step.
TEST(LegendValuesWindow, FindTheMapReadsTheNumbersAsTheCommandLineDoes) {
  const InTemporaryFolder folder;  // the window's configuration file goes there
  ASSERT_TRUE(folder.dir.isValid());
  {
    MainWindow window;
    window.findChild<QAction*>("ReadLegendValuesMnu")->setChecked(true);
    ASSERT_TRUE(window.LoadPicture(QString::fromStdString(kMaps + "pil-stepped-v.png")));
    window.Actions().findMap->trigger();
    zs::SetUpRequest request;
    request.legend = zs::LegendLine::kFound;
    request.readNumbers = zs::ReadLegendValues;
    const zs::SetUpReport report = zs::RunSetUp(zs::LoadPicture(kMaps + "pil-stepped-v.png"), request);
    ASSERT_TRUE(report.ok) << report.Refusal()->reason;
    const ScalePanel& scale = *window.findChild<ScalePanel*>();
    EXPECT_EQ(scale.State().colours, report.setUp.pick->colours);
    const std::vector<std::string> values{"0.625", "0.875", "1.125", "1.375", "1.625", "1.875", "2.125"};
    EXPECT_EQ(scale.State().texts, values);
    EXPECT_EQ(scale.Scale().values, report.setUp.scale.values);
    EXPECT_EQ(scale.NotReadMark(), "");  // all of it read from this picture
    window.close();
  }
}

// Ctrl+F on a smooth bar reads the map as a continuous legend, as the command
// line does: its values interpolated between the entries; Ctrl+Z turns it off again.
TEST(LegendValuesWindow, FindTheMapOnASmoothBarReadsItAsContinuous) {
  const InTemporaryFolder folder;  // the window's configuration file goes there
  ASSERT_TRUE(folder.dir.isValid());
  {
    MainWindow window;
    window.findChild<QAction*>("ReadLegendValuesMnu")->setChecked(true);
    ASSERT_TRUE(window.LoadPicture(QString::fromStdString(kMaps + "pil-smooth-int.png")));
    ASSERT_FALSE(window.Model().Matching().continuous);
    window.Actions().findMap->trigger();
    EXPECT_TRUE(window.Model().Matching().continuous);
    EXPECT_TRUE(window.Model().Matching().toleranceOn);
    EXPECT_TRUE(window.Status()->Message().endsWith(
        "; pixels far from the scale left out; values interpolated along the smooth bar"))
        << window.Status()->Message().toStdString();
    window.History()->undo();
    EXPECT_FALSE(window.Model().Matching().continuous);
    EXPECT_FALSE(window.Model().Matching().toleranceOn);
    window.close();
  }
}

// The Calculation menu's two reading options: each item, its key, its member.
struct ReadingOption {
  const char* item;
  const char* key;
  bool zs::MatchingOptions::*member;
};
constexpr ReadingOption kReadingOptions[] = {
    {"ReadLegendValuesMnu", "ReadLegendValues", &zs::MatchingOptions::readLegendValues},
    {"ReadAxesMnu", "ReadAxes", &zs::MatchingOptions::readAxes},
};

TEST(LegendValuesWindow, TheSettingIsWrittenOnlyWhenOn) {
  for (const ReadingOption& r : kReadingOptions) {
    // A [Matching] section of an older file keeps its lines with the setting off.
    const std::string older = "[Matching]\r\nMethod=1\r\n";
    zs::IniFile ini(older);
    zs::MatchingOptions options = zs::ReadMatchingOptions(ini);
    EXPECT_FALSE(options.*r.member) << r.key;
    zs::WriteMatchingOptions(ini, options);
    EXPECT_EQ(ini.Text().find(r.key), std::string::npos) << ini.Text();

    options.*r.member = true;
    zs::IniFile fresh("");
    zs::WriteMatchingOptions(fresh, options);
    EXPECT_NE(fresh.Text().find(std::string(r.key) + "=1\r\n"), std::string::npos) << fresh.Text();
    EXPECT_TRUE(zs::ReadMatchingOptions(zs::IniFile(fresh.Text())).*r.member) << r.key;
  }
}

TEST(LegendValuesWindow, TheMenuItemIsOffByDefaultAndKeptInTheConfiguration) {
  for (const ReadingOption& r : kReadingOptions) {
    const InTemporaryFolder folder;  // the window's configuration file goes there
    ASSERT_TRUE(folder.dir.isValid());
    auto item = [&r](MainWindow& window) { return window.findChild<QAction*>(r.item); };
    {
      MainWindow window;
      ASSERT_NE(item(window), nullptr) << r.item;
      EXPECT_TRUE(item(window)->isCheckable());
      EXPECT_FALSE(item(window)->isChecked());
      item(window)->setChecked(true);
      window.close();
    }
    QFile file(zs::kConfigFileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains(QByteArray(r.key) + "=1")) << text.toStdString();
    for (const ReadingOption& other : kReadingOptions)
      if (&other != &r) {
        EXPECT_FALSE(text.contains(other.key)) << text.toStdString();
      }
    {
      MainWindow window;
      EXPECT_TRUE(item(window)->isChecked()) << r.item;
    }
  }
}

}  // namespace
