// --field auto, --pick-legend auto and --print-field, run as a process on maps of
// data/findmap (make_findmap_fixtures.py).
#include <signal.h>
#include <sys/stat.h>

#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "cli_process.h"
#include "decode/PictureDecode.h"

namespace {

using namespace zs::test;

class CliFindMap : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    for (const char* name :
         {"mpl-white-box-out-right.png", "gp-png-right.png", "mpl-no-map.png", "mpl-two-bars.png"})
      fs::copy_file(kData / "findmap" / name, dir_ / name);
    fs::copy_file(kData / "cli-map.cfg", dir_ / "job.cfg");
  }
};

TEST_F(CliFindMap, PrintFieldGivesEachPicturesFieldAndBarLineAndRefusesTheUnclearOnes) {
  const CliResult r = Run(
      Words("--print-field --pick-legend auto mpl-white-box-out-right.png mpl-no-map.png gp-png-right.png "
            "mpl-two-bars.png"));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out,
            "mpl-white-box-out-right.png:\n41,30,235,213\n256,213,256,30\n"
            "gp-png-right.png:\n46,30,254,204\n278,206,278,31\n");
  // Each refusal names the step's option and what it saw, on the program's one stream.
  EXPECT_NE(r.err.find("mpl-no-map.png: --field auto: no map found"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("mpl-two-bars.png: --pick-legend auto: two colour bars"), std::string::npos) << r.err;

  // Without --pick-legend only the field; a field given is printed as given, and
  // the bar is looked for beside it.
  const CliResult field = Run(Words("--print-field mpl-two-bars.png"));
  EXPECT_EQ(field.status, 0) << field.err;
  EXPECT_EQ(field.out, "82,30,235,213\n");
  const CliResult given =
      Run(Words("--print-field --field 41,30,235,213 --pick-legend auto "
                "mpl-white-box-out-right.png"));
  EXPECT_EQ(given.out, "41,30,235,213\n256,213,256,30\n");
}

// The hand-made set-ups are the plot areas and the bar centres the renderers give.
TEST_F(CliFindMap, AutoBatchMatchesTheHandMadeSetUpAndOutlinesItInThePreview) {
  const CliResult batch =
      Run(Words("-q -c job.cfg --field auto --pick-legend auto --output-dir auto --preview previews/ "
                "mpl-white-box-out-right.png gp-png-right.png mpl-no-map.png"));
  EXPECT_EQ(batch.status, 2);
  EXPECT_NE(batch.err.find("mpl-no-map.png: --field auto: no map found"), std::string::npos) << batch.err;
  EXPECT_FALSE(fs::exists(dir_ / "auto" / "mpl-no-map.txt"));
  struct {
    const char* picture;
    const char* field;
    const char* line;
  } hand[] = {{"mpl-white-box-out-right", "41,30,235,213", "255,213,255,30"},
              {"gp-png-right", "46,30,254,204", "277,205,277,30"}};
  for (const auto& h : hand) {
    SCOPED_TRACE(h.picture);
    const std::string name = std::string(h.picture);
    const CliResult one = Run({"-q", "-c", "job.cfg", "--field", h.field, "--pick-legend", h.line, "-o",
                               name + ".hand.txt", name + ".png"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(ReadAll(dir_ / "auto" / (name + ".txt")), ReadAll(dir_ / (name + ".hand.txt")));
  }
  // The found field's outline lies one pixel outside its edges, the bar's line on
  // the bar's centre.
  const zs::PictureBuffer preview = zs::LoadPicture(
      QString::fromStdString((dir_ / "previews" / "mpl-white-box-out-right.preview.png").string()));
  const zs::TColor found = zs::MakeColor(0xFF, 0x00, 0xFF);
  EXPECT_EQ(preview.ReadPixel(40, 100), found);
  EXPECT_EQ(preview.ReadPixel(236, 100), found);
  EXPECT_EQ(preview.ReadPixel(100, 29), found);
  EXPECT_NE(preview.ReadPixel(41, 100), found);
  EXPECT_EQ(preview.ReadPixel(256, 120), found);
}

}  // namespace

namespace {

// A set-up found in the picture leaves out what is far from every scale colour: a
// line drawn over the map in a colour the bar lacks moves no node by half a band,
// while the program's own rule (--no-tolerance) gives the line's pixels their
// nearest band's value.
TEST_F(CliFindMap, AFoundSetUpLeavesOutLinesOverTheMap) {
  QImage lined = QImage(QString::fromStdString((dir_ / "gp-png-right.png").string()))
                     .convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(lined.isNull());
  QPainter painter(&lined);
  painter.setPen(QPen(Qt::green, 1));  // a colour the bar does not have
  for (int y = 60; y < 200; y += 40) painter.drawLine(60, y, 240, y + 3);
  painter.end();
  ASSERT_TRUE(lined.save(QString::fromStdString((dir_ / "lined.png").string())));
  const std::string job =
      "-q --field auto --pick-legend auto --fill-values 0,15 --grid 20x15 --node-size 6 -o ";
  ASSERT_EQ(Run(Words(job + "plain.txt gp-png-right.png")).status, 0);
  const CliResult found = Run(Words(job + "found.txt lined.png"));
  ASSERT_EQ(found.status, 0) << found.err;
  const CliResult keeping = Run(Words(job + "kept.txt --no-tolerance lined.png"));
  ASSERT_EQ(keeping.status, 0) << keeping.err;
  // Nodes the line crosses keep their value within half a band (the bands are 1
  // apart) when it is left out; kept, it pulls some of them off by more.
  auto values = [&](const char* name) {
    std::vector<double> v;
    for (const std::string& word : Words(ReadAll(dir_ / name))) v.push_back(std::stod(word));
    return v;
  };
  const std::vector<double> plain = values("plain.txt"), left = values("found.txt"),
                            kept = values("kept.txt");
  ASSERT_EQ(plain.size(), 300u);
  ASSERT_EQ(left.size(), plain.size());
  ASSERT_EQ(kept.size(), plain.size());
  double leftOff = 0, keptOff = 0;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    leftOff = std::max(leftOff, std::abs(left[i] - plain[i]));
    keptOff = std::max(keptOff, std::abs(kept[i] - plain[i]));
  }
  EXPECT_LT(leftOff, 0.5);
  EXPECT_GT(keptOff, 0.5);
}

TEST_F(CliFindMap, ScalePickedAndFilledWithTheGridGivenNeedsNoConfiguration) {
  fs::remove(dir_ / "job.cfg");
  const CliResult r =
      Run(Words("-q --field auto --pick-legend auto --fill-values 0,15 --grid 10x8 "
                "mpl-white-box-out-right.png gp-png-right.png"));
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* name : {"mpl-white-box-out-right.txt", "gp-png-right.txt"}) {
    SCOPED_TRACE(name);
    // A 10x8 grid gives 80 values.
    EXPECT_EQ(Words(ReadAll(dir_ / name)).size(), 80u);
  }
}

// A printing run over a large batch stops as a run does: at the signal, with its
// status, printing nothing more (what it printed before comes whole).
TEST_F(CliFindMap, PrintingRunsStopAtASignal) {
  fs::copy_file(kData / "legend" / "stepped.png", dir_ / "bar.png");
  const struct {
    const char* args;
    const char* picture;
    const char* block;  // what each picture prints after its "NAME:" line
    int signal;
    int status;
    const char* message;
  } cases[] = {
      {"--print-field", "gp-png-right.png", "46,30,254,204\n", SIGTERM, 143, "terminated"},
      {"--print-legend --pick-legend 192,170,191,15", "bar.png", nullptr, SIGINT, 130, "aborted by the user"},
  };
  constexpr int kPictures = 600;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::vector<std::string> args = Words(c.args);
    for (int i = 0; i < kPictures; ++i) {
      const std::string name = "p" + std::to_string(i) + ".png";
      fs::copy_file(dir_ / c.picture, dir_ / name, fs::copy_options::overwrite_existing);
      args.push_back(name);
    }
    const pid_t pid = Start(args);
    // Once the first lines are out (the first buffer full), the run is well under way.
    struct stat st {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while ((::stat((dir_ / ".stdout").c_str(), &st) != 0 || st.st_size == 0) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(pid, c.signal);
    const CliResult r = Wait(pid);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.err.ends_with(std::string("zendrasolt-cli: ") + c.message + "\n")) << r.err;
    // Whole blocks, in order, for fewer pictures than given.
    const std::string one = Run(Words(std::string(c.args) + " p0.png p1.png")).out;
    const std::size_t start = one.find('\n') + 1;
    const std::string block = c.block ? c.block : one.substr(start, one.find("p1.png:") - start);
    std::string expected;
    int printed = 0;
    while (expected.size() < r.out.size()) expected += "p" + std::to_string(printed++) + ".png:\n" + block;
    EXPECT_EQ(r.out, expected);
    EXPECT_LT(printed, kPictures);
  }
}

}  // namespace

namespace {

// The check of the whole: a field found that the scale's colours do not describe
// is refused with the share seen; the same set-up given by hand runs, with the
// run's own note.
TEST_F(CliFindMap, AFoundSetUpThatTheScaleDoesNotDescribeIsRefusedAHandMadeOneRuns) {
  const CliResult found = Run(Words("-c job.cfg --field auto mpl-white-box-out-right.png"));
  EXPECT_EQ(found.status, 2);
  EXPECT_NE(found.err.find(
                "mpl-white-box-out-right.png: --field auto: the legend does not describe the map: "
                "47.0 % of the field's sampled pixels far from every scale colour (field 41,30,235,213)\n"),
            std::string::npos)
      << found.err;
  EXPECT_FALSE(fs::exists(dir_ / "mpl-white-box-out-right.txt"));

  const CliResult hand = Run(Words("-c job.cfg --field 41,30,235,213 mpl-white-box-out-right.png"));
  EXPECT_EQ(hand.status, 0) << hand.err;
  EXPECT_NE(hand.err.find("48.1 % of the sampled pixels are far from every scale colour"), std::string::npos)
      << hand.err;
  EXPECT_TRUE(fs::exists(dir_ / "mpl-white-box-out-right.txt"));
}

}  // namespace
