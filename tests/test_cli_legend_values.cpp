// --read-legend-values run as a process on maps of data/legend-values
// (make_value_fixtures.py): what is printed, written and refused.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cli_process.h"

namespace {

using namespace zs::test;

// The bars' middle lines of the fixtures, from the low end to the high end.
constexpr const char* kUprightBar = "479,359,479,39";

class CliLegendValues : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    for (const char* name : {"pil-stepped-v.png", "pil-no-labels.png"})
      fs::copy_file(kData / "legend-values" / name, dir_ / name);
    // A grid over the map of both pictures; the scale is the legend's.
    WriteAll(dir_ / "job.cfg",
             "[Grig]\nWidth=4\nHeight=3\nNodeSize=5\n[Field]\nLeft=40\nRight=420\nTop=40\n"
             "Bottom=360\n");
  }
};

TEST_F(CliLegendValues, PrintsEachEntrysValueAndTheFit) {
  const CliResult r = Run(Words(std::string("--pick-legend ") + kUprightBar +
                                " --print-legend --read-legend-values pil-stepped-v.png"));
  ASSERT_EQ(r.status, 0) << r.err;
  // 7 bands labelled 0.500, 0.750, ... 2.250 at their edges: each band the middle.
  const std::vector<std::string> values{"0.625", "0.875", "1.125", "1.375", "1.625", "1.875", "2.125"};
  std::size_t at = 0;
  for (const std::string& v : values) {
    const std::size_t tab = r.out.find('\t', at), end = r.out.find('\n', at);
    ASSERT_NE(tab, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(tab + 1, end - tab - 1), v) << r.out;
    EXPECT_EQ(r.out[at], '#');
    at = end + 1;
  }
  EXPECT_EQ(at, r.out.size()) << r.out;
  EXPECT_NE(r.err.find("pil-stepped-v.png: legend: 7 bands, 0.500 to 2.250, linear, 8 labels read"),
            std::string::npos)
      << r.err;

  // As configuration lines, the values as the depths.
  const CliResult cfg = Run(Words(std::string("-q --pick-legend ") + kUprightBar +
                                  " --print-legend=cfg --read-legend-values pil-stepped-v.png"));
  ASSERT_EQ(cfg.status, 0) << cfg.err;
  EXPECT_NE(cfg.out.find("Depth0=0.625\r\n"), std::string::npos) << cfg.out;
  EXPECT_NE(cfg.out.find("Depth6=2.125\r\n"), std::string::npos) << cfg.out;
  EXPECT_EQ(cfg.err, "");
}

TEST_F(CliLegendValues, RunsWithTheReadScaleOrRefusesThePictureAndWritesNothing) {
  const CliResult r = Run(Words(std::string("-c job.cfg --pick-legend ") + kUprightBar +
                                " --read-legend-values pil-stepped-v.png pil-no-labels.png"));
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(fs::exists(dir_ / "pil-stepped-v.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "pil-no-labels.txt"));
  EXPECT_NE(r.err.find("pil-no-labels.png: --read-legend-values: read 0 of the legend's numbers: not enough "
                       "to trust; give --fill-values FIRST,LAST (the first and last entries' values) or "
                       "--bar-range LOW,HIGH (the values printed at the bar's two ends)\n"),
            std::string::npos)
      << r.err;
  // The nodes' values lie among the bands' values read (0.625 to 2.125).
  const std::vector<std::string> words = Words(ReadAll(dir_ / "pil-stepped-v.txt"));
  EXPECT_EQ(words.size(), 12u);
  for (const std::string& word : words) {
    const double v = std::atof(word.c_str());
    EXPECT_TRUE(v >= 0.625 && v <= 2.125) << word;
  }

  const CliResult print = Run(Words(std::string("--pick-legend ") + kUprightBar +
                                    " --print-legend --read-legend-values pil-no-labels.png"));
  EXPECT_EQ(print.status, 2);
  EXPECT_EQ(print.out, "");
}

TEST_F(CliLegendValues, NeedsThePickAndTheEnglishData) {
  const CliResult alone = Run(Words("-c job.cfg --read-legend-values pil-stepped-v.png"));
  EXPECT_EQ(alone.status, 2);
  EXPECT_NE(alone.err.find("--read-legend-values needs --pick-legend"), std::string::npos) << alone.err;

  // Tesseract looks for its data where TESSDATA_PREFIX says.
  ::setenv("TESSDATA_PREFIX", (dir_ / "no-data").c_str(), 1);
  const CliResult missing = Run(Words(std::string("--pick-legend ") + kUprightBar +
                                      " --print-legend --read-legend-values pil-stepped-v.png"));
  ::unsetenv("TESSDATA_PREFIX");
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("Tesseract's English data is missing"), std::string::npos) << missing.err;
}

TEST_F(CliLegendValues, SaysSoWhenTheReadingModuleIsNotBesideTheTool) {
  // A copy of the tool in the test's directory: the module is looked for beside
  // the running program only, so this one has none. The rest of its work goes on.
  const fs::path tool = dir_ / "zendrasolt-cli";
  fs::copy_file(ZS_CLI_PATH, tool);
  fs::permissions(tool, fs::perms::owner_all);
  const std::string pick = std::string(" --pick-legend ") + kUprightBar + " --print-legend";
  const auto run = [&](const std::string& args) {
    const std::string command = "cd '" + dir_.string() + "' && ./zendrasolt-cli" + args + " >out 2>err";
    const int status = std::system(command.c_str());
    return std::pair{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(dir_ / "err")};
  };
  const auto [status, err] = run(pick + " --read-legend-values pil-stepped-v.png");
  EXPECT_EQ(status, 2);
  EXPECT_NE(err.find("the reading module (libzendrasolt_tesseract.so) is not installed beside"),
            std::string::npos)
      << err;
  EXPECT_EQ(run(pick + " pil-stepped-v.png").first, 0);
}

// A program that is not in its build tree takes the module from its installed
// folder (../lib/zendrasolt beside its own) only, and only when no one but root and
// the program's owner may have put it there: every folder from / down and the file
// itself. Anything else is refused before it is loaded: the planted module's
// constructor never runs.
TEST_F(CliLegendValues, TheReadingModuleComesOnlyFromItsInstalledFolderAndOnlyWhenNoOneElseMayWriteThere) {
  const fs::path marker = dir_ / "planted-ran";
  ::setenv("ZS_PLANTED_MARKER", marker.c_str(), 1);
  const std::string read =
      std::string(" --pick-legend ") + kUprightBar + " --print-legend --read-legend-values";
  int tree = 0;
  // A fresh installed tree: TREE/bin/zendrasolt-cli, and in TREE/lib/zendrasolt
  // the module (`planted`: the stand-in), with `change` applied to it.
  const auto run = [&](bool planted, const std::function<void(const fs::path&)>& change) {
    const fs::path root = dir_ / ("tree" + std::to_string(tree++));
    fs::create_directories(root / "bin");
    fs::create_directories(root / "lib" / "zendrasolt");
    fs::copy_file(ZS_CLI_PATH, root / "bin" / "zendrasolt-cli");
    fs::permissions(root / "bin" / "zendrasolt-cli", fs::perms::owner_all);
    fs::copy_file(planted ? ZS_PLANTED_MODULE_PATH : ZS_TESS_MODULE_PATH,
                  root / "lib" / "zendrasolt" / "libzendrasolt_tesseract.so");
    change(root);
    const std::string command = "cd '" + dir_.string() + "' && '" +
                                (root / "bin" / "zendrasolt-cli").string() + "'" + read +
                                " pil-stepped-v.png >out 2>err";
    const int status = std::system(command.c_str());
    return std::pair{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(dir_ / "err")};
  };
  const auto mode = [](const fs::path& path, mode_t bits) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    ASSERT_EQ(::chmod(path.c_str(), (st.st_mode & 07777) | bits), 0);
  };

  // A tree no one else may write to reads the legend, through /tmp (sticky).
  const auto [goodStatus, goodErr] = run(false, [](const fs::path&) {});
  EXPECT_EQ(goodStatus, 0) << goodErr;
  EXPECT_NE(ReadAll(dir_ / "out").find("0.625"), std::string::npos);

  // The stand-in in such a tree is loaded: its constructor runs, and it is no reading module.
  const auto [plantedStatus, plantedErr] = run(true, [](const fs::path&) {});
  EXPECT_EQ(plantedStatus, 2);
  EXPECT_NE(plantedErr.find("is not the reading module of this program"), std::string::npos) << plantedErr;
  ASSERT_TRUE(fs::remove(marker));

  const auto& lib = [](const fs::path& root) { return root / "lib" / "zendrasolt"; };
  const auto& module = [&](const fs::path& root) { return lib(root) / "libzendrasolt_tesseract.so"; };
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
    std::string message;  // after the tree's path
  };
  std::vector<Case> cases = {
      {"the folder above bin/ world-writable", [&](const fs::path& r) { mode(r, S_IWOTH); },
       " may be written by others than its owner (mode "},
      {"the module's folder group-writable", [&](const fs::path& r) { mode(lib(r), S_IWGRP); },
       "/lib/zendrasolt may be written by others than its owner (mode "},
      {"the module world-writable", [&](const fs::path& r) { mode(module(r), S_IWOTH); },
       "/lib/zendrasolt/libzendrasolt_tesseract.so may be written by others than its owner (mode "},
      {"the module a link into a world-writable folder",
       [&](const fs::path& r) {
         fs::create_directory(r / "drop");
         fs::rename(module(r), r / "drop" / "m.so");
         fs::create_symlink(r / "drop" / "m.so", module(r));
         mode(r / "drop", S_IWOTH);
       },
       "/drop may be written by others than its owner (mode "},
  };
  if (::geteuid() == 0) {  // only root can give a file away
    cases.push_back({"the module another user's",
                     [&](const fs::path& r) { ASSERT_EQ(::chown(module(r).c_str(), 65534, 65534), 0); },
                     "/lib/zendrasolt/libzendrasolt_tesseract.so belongs to user 65534"});
    cases.push_back({"the module's folder another user's",
                     [&](const fs::path& r) { ASSERT_EQ(::chown(lib(r).c_str(), 65534, 65534), 0); },
                     "/lib/zendrasolt belongs to user 65534"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string root = (dir_ / ("tree" + std::to_string(tree))).string();
    const auto [status, err] = run(true, c.change);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err.rfind("zendrasolt-cli: the legend's numbers cannot be read: " + root, 0), 0u) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_TRUE(err.ends_with("; the reading module there is not loaded\n")) << err;
    EXPECT_FALSE(fs::exists(marker)) << "the planted module ran";
  }

  // The build tree's places beside the program are not looked in.
  const auto [status, err] = run(true, [&](const fs::path& r) {
    fs::create_directories(r / "tessmodule");
    fs::create_directories(r / "src" / "tessmodule");
    fs::copy_file(module(r), r / "tessmodule" / "libzendrasolt_tesseract.so");
    fs::rename(module(r), r / "src" / "tessmodule" / "libzendrasolt_tesseract.so");
  });
  EXPECT_EQ(status, 2);
  EXPECT_NE(err.find("is not installed beside " +
                     (dir_ / ("tree" + std::to_string(tree - 1)) / "bin" / "zendrasolt-cli").string() +
                     " (looked in " +
                     (dir_ / ("tree" + std::to_string(tree - 1)) / "lib" / "zendrasolt").string() + ")"),
            std::string::npos)
      << err;
  EXPECT_FALSE(fs::exists(marker)) << "the planted module ran";
  ::unsetenv("ZS_PLANTED_MARKER");
}

}  // namespace
