// The files a batch writes, as one set checked before any picture runs (clashes,
// inputs, places), what is not a regular file, and a batch's process-wide state:
// signals during a wait, the umask, standard error shared with the decoders.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_process.h"

namespace {

using namespace zs::test;

class CliOutputs : public CliTest {
 protected:
  const std::string cfg_ = (kData / "cli-map.cfg").string();

  CliResult RunWith(const std::string& args) {
    std::vector<std::string> words = {"-c", cfg_};
    for (const std::string& w : Words(args)) words.push_back(w);
    return Run(words);
  }

  // Runs a shell command line in the test's directory, "$cli" being the tool.
  int Shell(const std::string& command) {
    const std::string line = "cd '" + dir_.string() + "' && cli='" + ZS_CLI_PATH + "' && " + command;
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  void Copies(int count) {
    for (int i = 0; i < count; ++i)
      fs::copy_file(dir_ / "map.png", dir_ / ("m" + std::to_string(i) + ".png"));
  }
};

const std::string kQuality = " --match ciede2000 --tolerance 5 --quality";

TEST_F(CliOutputs, ClashesAmongTheFilesOfABatchAreRefusedBeforeAnyPictureRuns) {
  fs::copy_file(dir_ / "map.png", dir_ / "map.quality.png");
  fs::create_directory(dir_ / "sub");
  const std::string config = ReadAll(kData / "cli-map.cfg");
  WriteAll(dir_ / "map.quality.txt", config);
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      // map.png's quality file is map.quality.png's result.
      {"--force" + kQuality + " map.png map.quality.png",
       "\"map.quality.png\" and \"map.png\" would both be written to \"map.quality.txt\""},
      // The quality file would replace the configuration, which is never written.
      {"--force" + kQuality + " -c map.quality.txt map.png", "would replace the configuration file"},
      {"--force -o out.png --preview out.png map.png", "would both be \"out.png\""},
      {"--force -o ./sub/../map.png map.png", "would replace the picture \"map.png\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const CliResult r = RunWith(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadAll(dir_ / "map.quality.txt"), config);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"map.png", "map.quality.png", "map.quality.txt", "sub"}));

  // Without --force, the message names the file that exists: here the quality file.
  const CliResult kept = RunWith(kQuality.substr(1) + " map.png");
  EXPECT_EQ(kept.status, 2);
  EXPECT_NE(kept.err.find("\"map.quality.txt\" exists"), std::string::npos) << kept.err;
}

// The same picture twice, however named, is refused before any picture runs.
TEST_F(CliOutputs, APictureGivenTwiceIsRefusedBeforeAnyPictureRuns) {
  fs::create_directory(dir_ / "sub");
  fs::create_symlink("map.png", dir_ / "link.png");
  fs::create_hard_link(dir_ / "map.png", dir_ / "sub" / "hard.png");
  const struct {
    std::string pictures;
    std::string message;
  } cases[] = {
      {"map.png map.png", "\"map.png\" and \"map.png\" are the same picture"},
      {"map.png ./map.png", "\"map.png\" and \"./map.png\" are the same picture"},
      {"link.png sub/../map.png", "\"link.png\" and \"sub/../map.png\" are the same picture"},
      {"sub/hard.png map.png", "\"sub/hard.png\" and \"map.png\" are the same picture"},
      {"gone.png sub/../gone.png", "\"gone.png\" and \"sub/../gone.png\" are the same picture"},
  };
  for (const auto& c : cases) {
    for (const std::string output : {"", "--skip-existing ", "--output-dir out "}) {
      SCOPED_TRACE(output + c.pictures);
      const CliResult r = RunWith(output + c.pictures);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err, "zendrasolt-cli: " + c.message + ", given twice\n");
      EXPECT_EQ(r.out, "");
    }
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{"link.png", "map.png", "sub"}));
}

TEST_F(CliOutputs, APlaceThatCannotTakeTheFileIsRefusedOnceWithTheSystemsReason) {
  Copies(5);
  fs::create_directory(dir_ / "folder");
  WriteAll(dir_ / "plain", "a file");
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"-o missing/r.txt m0.png", "cannot write the result \"missing/r.txt\": no such directory \"missing\""},
      {"-o folder m0.png", "cannot write the result \"folder\": is a directory"},
      {"--output-dir plain m0.png m1.png m2.png m3.png m4.png", "not a directory: plain"},
      {"--output-dir plain/new m0.png", "cannot make the directory \"plain/new\": not a directory"},
      {"--preview check.gif m0.png", "the name must end in .png, .jpg or .jpeg"},
      {"--preview check.png m0.png m1.png", "names one picture, and 2 pictures are given"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const CliResult r = RunWith("--force " + c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Calculation is aborted"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  const CliResult empty = Run({"-c", cfg_, "--output-dir", "", "m0.png"});
  EXPECT_EQ(empty.status, 2);
  EXPECT_NE(empty.err.find("cannot make the directory \"\": no such file or directory"), std::string::npos)
      << empty.err;
  if (::geteuid() != 0) {  // root may write anywhere
    fs::create_directory(dir_ / "ro");
    fs::permissions(dir_ / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_NE(RunWith("--output-dir ro/new m0.png").err.find("ro/new\": permission denied"),
              std::string::npos);
    EXPECT_NE(RunWith("-o ro/r.txt m0.png").err.find("ro/r.txt\": permission denied"), std::string::npos);
    fs::permissions(dir_ / "ro", fs::perms::owner_all);
  }
  EXPECT_FALSE(fs::exists(dir_ / "m0.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "check.png"));
}

TEST_F(CliOutputs, APreviewIsOfItsNamesKind) {
  for (const char* name : {"check.jpg", "check.JPEG", "check.png"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(RunWith(std::string("--force --preview ") + name + " map.png").status, 0);
    const std::string head = ReadAll(dir_ / name).substr(0, 4);
    EXPECT_EQ(head, std::string(name).ends_with(".png") ? "\x89PNG" : "\xFF\xD8\xFF\xE0") << name;
  }
}

// Standard output, a device, a named pipe, a descriptor: written into as they are,
// in order, with no temporary and no quality file beside them.
TEST_F(CliOutputs, WhatIsNotARegularFileIsWrittenIntoAsItIs) {
  const std::string golden = ReadAll(kData / "cli-map.txt");
  WriteAll(dir_ / "log.txt", "before\n");
  ASSERT_EQ(Shell("\"$cli\" -c '" + cfg_ + "' --force -o /dev/stdout map.png >> log.txt"), 0);
  EXPECT_TRUE(ReadAll(dir_ / "log.txt") == "before\n" + golden);
  ASSERT_EQ(Shell("\"$cli\" -c '" + cfg_ + "' --force -o /dev/fd/5 map.png 5>> log.txt"), 0);
  EXPECT_TRUE(ReadAll(dir_ / "log.txt") == "before\n" + golden + golden);
  // Nothing is replaced, so neither --force nor --skip-existing has anything to do.
  ASSERT_EQ(Shell("\"$cli\" -c '" + cfg_ + "' -o /dev/stdout map.png >> log.txt"), 0);
  ASSERT_EQ(Shell("\"$cli\" -c '" + cfg_ + "' --skip-existing -o /dev/stdout map.png >> log.txt"), 0);
  EXPECT_TRUE(ReadAll(dir_ / "log.txt") == "before\n" + golden + golden + golden + golden);

  const CliResult quality = RunWith("--force -o /dev/null" + kQuality + " map.png");
  EXPECT_EQ(quality.status, 0);
  EXPECT_NE(quality.err.find("no quality file beside \"/dev/null\""), std::string::npos) << quality.err;
  EXPECT_FALSE(fs::exists("/dev/null.quality.txt"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"log.txt", "map.png"}));
}

TEST_F(CliOutputs, ADanglingLinkIsKeptWithoutForceAndReplacedByAFileWithIt) {
  fs::create_symlink("nowhere.txt", dir_ / "r.txt");
  const CliResult kept = RunWith("-o r.txt map.png");
  EXPECT_EQ(kept.status, 2);
  EXPECT_NE(kept.err.find("\"r.txt\" exists"), std::string::npos) << kept.err;
  EXPECT_TRUE(fs::is_symlink(dir_ / "r.txt"));
  ASSERT_EQ(RunWith("--force -o r.txt map.png").status, 0);
  EXPECT_FALSE(fs::is_symlink(dir_ / "r.txt"));
  EXPECT_TRUE(ReadAll(dir_ / "r.txt") == ReadAll(kData / "cli-map.txt"));
}

// `ulimit -f` passed: SIGXFSZ is ignored and the write's EFBIG reported; nothing stays.
TEST_F(CliOutputs, AResultPastTheFileSizeLimitFailsAndLeavesNothing) {
  ASSERT_EQ(
      Shell("(ulimit -f 1; \"$cli\" -c '" + cfg_ +
            "' --grid 300x300 --node-size 1 --force -o big.txt map.png 2> err.txt; echo $? > status.txt)"),
      0);
  EXPECT_EQ(ReadAll(dir_ / "status.txt"), "1\n");
  EXPECT_NE(ReadAll(dir_ / "err.txt").find("File too large"), std::string::npos) << ReadAll(dir_ / "err.txt");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"err.txt", "map.png", "status.txt"}));
}

// The mode of a new result is 0666 less the umask, whichever thread makes it.
TEST_F(CliOutputs, ResultsOfAConcurrentBatchTakeTheUmasksMode) {
  Copies(12);
  std::string pictures;
  for (int i = 0; i < 12; ++i) pictures += " m" + std::to_string(i) + ".png";
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(Shell("umask 022 && \"$cli\" -q -j 12 -c '" + cfg_ + "' --force" + pictures), 0);
    for (int i = 0; i < 12; ++i) {
      struct stat st {};
      ASSERT_EQ(::stat((dir_ / ("m" + std::to_string(i) + ".txt")).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0644u) << "m" << i << ".txt, round " << round;
    }
  }
}

// Two runs with other results on one result and quality file, again and again: the
// pair left is always one run's.
TEST_F(CliOutputs, AResultAndItsQualityFileComeFromTheSameRun) {
  const std::vector<std::string> a = {"-q",        "--force",     "-c", cfg_,        "--match",
                                      "ciede2000", "--tolerance", "5",  "--quality", "map.png"};
  std::vector<std::string> b = a;
  b.insert(b.end() - 1, {"--grid", "6x4"});
  ASSERT_EQ(Run(a).status, 0);
  const std::string resultA = ReadAll(dir_ / "map.txt"), qualityA = ReadAll(dir_ / "map.quality.txt");
  ASSERT_EQ(Run(b).status, 0);
  const std::string resultB = ReadAll(dir_ / "map.txt"), qualityB = ReadAll(dir_ / "map.quality.txt");
  ASSERT_NE(resultA, resultB);
  for (int round = 0; round < 20; ++round) {
    const pid_t first = Start(a, "a"), second = Start(b, "b");
    EXPECT_EQ(Wait(first, "a").status, 0);
    EXPECT_EQ(Wait(second, "b").status, 0);
    const std::string result = ReadAll(dir_ / "map.txt"), quality = ReadAll(dir_ / "map.quality.txt");
    EXPECT_TRUE((result == resultA && quality == qualityA) || (result == resultB && quality == qualityB))
        << "round " << round << ": a result and a quality file of different runs";
  }
}

// A run ended between a result and its quality file or preview leaves the result
// alone: --skip-existing runs that picture again and completes the set, and skips
// only a set that is whole.
TEST_F(CliOutputs, SkipExistingRedoesAResultWithoutItsCompanions) {
  const std::string files = " --quality --preview map.preview.png map.png";
  ASSERT_EQ(RunWith("-q" + files).status, 0);
  const std::string result = ReadAll(dir_ / "map.txt"), quality = ReadAll(dir_ / "map.quality.txt"),
                    preview = ReadAll(dir_ / "map.preview.png");
  ASSERT_FALSE(quality.empty());
  for (const char* missing : {"map.quality.txt", "map.preview.png"}) {
    SCOPED_TRACE(missing);
    WriteAll(dir_ / "map.txt", "a result of another run");
    fs::remove(dir_ / missing);
    const CliResult r = RunWith("--skip-existing" + files);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ReadAll(dir_ / "map.txt") == result);
    EXPECT_TRUE(ReadAll(dir_ / "map.quality.txt") == quality);
    EXPECT_TRUE(ReadAll(dir_ / "map.preview.png") == preview);
  }
  // Whole: skipped, nothing touched.
  WriteAll(dir_ / "map.txt", "kept");
  const CliResult whole = RunWith("--skip-existing" + files);
  EXPECT_EQ(whole.status, 0);
  EXPECT_EQ(whole.err, "map.png -> map.txt: skipped, the result exists\n");
  EXPECT_EQ(ReadAll(dir_ / "map.txt"), "kept");
  EXPECT_EQ(Entries(),
            (std::vector<std::string>{"map.png", "map.preview.png", "map.quality.txt", "map.txt"}));
}

// Waits (up to 20 s) until the process catches SIGTERM, as /proc shows it: a signal
// sent sooner would find the default action, not the program's stop. A fixed sleep
// was too short for a sanitizer build on a loaded machine.
void WaitUntilItCatchesSigterm(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("SigCgt:", 0) != 0) continue;
      const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
      if (caught & (1ULL << (SIGTERM - 1))) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// A named pipe that no one opens, as result or configuration: SIGTERM still ends
// the run at once, with 143 and its message.
TEST_F(CliOutputs, ASignalEndsAWaitOnANamedPipe) {
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  const std::vector<std::vector<std::string>> runs = {{"-c", cfg_, "-o", "pipe", "map.png"},
                                                      {"-c", "pipe", "map.png"}};
  for (const auto& args : runs) {
    SCOPED_TRACE(args[1] + " " + args[2]);
    const pid_t pid = Start(args);
    WaitUntilItCatchesSigterm(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(pid, SIGTERM);
    const auto start = std::chrono::steady_clock::now();
    const CliResult r = Wait(pid);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(r.status, 143);
    EXPECT_NE(r.err.find("terminated"), std::string::npos) << r.err;
  }
}

// libtiff prints its reasons to standard error, which the decoder borrows while it
// decodes: the other pictures' lines, printed meanwhile, never become its reason
// nor go missing.
TEST_F(CliOutputs, ADamagedPicturesReasonInAConcurrentBatchIsItsOwn) {
  Copies(28);
  std::vector<std::string> args = {"-c", cfg_, "--force", "-j", "8"};
  for (int i = 0; i < 28; ++i) {
    const std::string cut = "cut" + std::to_string(i) + ".tiff";
    fs::copy_file(kData / "damaged" / "truncated-strip.tiff", dir_ / cut);
    args.push_back("m" + std::to_string(i) + ".png");
    args.push_back(cut);
  }
  const std::string reason =
      ".tiff\": the file is damaged: TIFFFillStrip: Read error at scanline 4294967295; got 300 bytes, "
      "expected "
      "768\n";
  const CliResult r = Run(args);
  EXPECT_EQ(r.status, 2);
  std::size_t reasons = 0, written = 0;
  for (std::size_t at = 0; (at = r.err.find(".tiff\": ", at)) != std::string::npos; ++at) ++reasons;
  for (std::size_t at = 0; (at = r.err.find("successfully saved", at)) != std::string::npos; ++at) ++written;
  EXPECT_EQ(reasons, 28u) << r.err;
  EXPECT_EQ(written, 28u) << r.err;
  for (std::size_t at = 0; (at = r.err.find("Cannot load", at)) != std::string::npos; ++at) {
    const std::string line = r.err.substr(r.err.rfind('\n', at) + 1);
    const std::string head = "zendrasolt-cli: Cannot load picture \"cut";
    ASSERT_EQ(line.substr(0, head.size()), head);
    const std::size_t digits = line.find_first_not_of("0123456789", head.size());
    EXPECT_EQ(line.substr(digits, reason.size()), reason);
  }
}

// Warnings and notes printed while a decoder has standard error are the program's
// own lines, never part of the decoder's reason: in a concurrent batch of damaged
// pictures and pictures that warn, every line is whole and about one picture.
TEST_F(CliOutputs, EveryLineOfAConcurrentBatchIsWholeAndAboutOnePicture) {
  std::vector<std::string> args = {"-c",      cfg_,           "--force", "-j", "15",
                                   "--field", "200,0,239,99", "--grid",  "2x2"};
  // An Apple icon holding a damaged PNG: libpng, under Qt's reader, prints its error.
  std::string png = ReadAll(dir_ / "map.png");
  png[png.find("IDAT") + 10] ^= '\xFF';
  const auto bigEndian = [](std::size_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  const std::string icon = "icns" + bigEndian(16 + png.size()) + "ic07" + bigEndian(8 + png.size()) + png;
  for (int i = 0; i < 15; ++i) {
    const std::string n = std::to_string(i);
    fs::copy_file(kData / "damaged" / "truncated-strip.tiff", dir_ / ("c" + n + ".tiff"));
    fs::copy_file(kData / "legend" / "stepped.png", dir_ / ("s" + n + ".png"));
    fs::copy_file(dir_ / "map.png", dir_ / ("m" + n + ".png"));
    WriteAll(dir_ / ("i" + n + ".icns"), icon);
    for (const std::string& name : {"c" + n + ".tiff", "s" + n + ".png", "m" + n + ".png", "i" + n + ".icns"})
      args.push_back(name);
  }
  // What each kind of picture says, its name in place of NAME.
  const std::string kinds[] = {
      "zendrasolt-cli: Cannot load picture \"NAME\": the file is damaged: TIFFFillStrip: Read error at "
      "scanline 4294967295; got 300 bytes, expected 768",
      "zendrasolt-cli: warning: NAME: every node lies outside the picture: they all read white",
      "zendrasolt-cli: NAME: most of the field is far from the scale: are the legend's colours and the field "
      "right?",
      "NAME -> STEM.txt: Results are successfully saved to the file",
      "zendrasolt-cli: Cannot load picture \"NAME\": the file is damaged: libpng error: ",  // and libpng's
                                                                                            // reason
  };
  const std::regex name("[csmi][0-9]+\\.(tiff|png|icns)");
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const CliResult r = Run(args);
    EXPECT_EQ(r.status, 2);
    std::istringstream lines(r.err);
    std::multiset<std::string> seen;  // "kind name"
    for (std::string line; std::getline(lines, line);) {
      if (line == "30 written, 30 failed, 0 skipped") continue;
      std::smatch m;
      ASSERT_TRUE(std::regex_search(line, m, name)) << line;
      const std::string picture = m.str(), stem = picture.substr(0, picture.find('.'));
      int kind = -1;
      for (int k = 0; k < 5; ++k) {
        std::string text = kinds[k];
        text.replace(text.find("NAME"), 4, picture);
        if (const auto at = text.find("STEM"); at != std::string::npos) text.replace(at, 4, stem);
        // libpng's reason, after the prefix, names no other picture and holds no other line.
        const bool icon = k == 4 && line.starts_with(text) && line.find(".tiff") == std::string::npos &&
                          line.find(".png") == std::string::npos &&
                          line.find("zendrasolt-cli", 1) == std::string::npos;
        if (icon || line == text) kind = k;
      }
      EXPECT_NE(kind, -1) << line;
      seen.insert(std::to_string(kind) + " " + picture);
    }
    for (int i = 0; i < 15; ++i) {
      const std::string n = std::to_string(i);
      EXPECT_EQ(seen.count("0 c" + n + ".tiff"), 1u) << r.err;
      EXPECT_EQ(seen.count("1 m" + n + ".png"), 1u) << r.err;
      EXPECT_EQ(seen.count("2 s" + n + ".png"), 1u) << r.err;
      EXPECT_EQ(seen.count("3 m" + n + ".png") + seen.count("3 s" + n + ".png"), 2u) << r.err;
      EXPECT_EQ(seen.count("4 i" + n + ".icns"), 1u) << r.err;
    }
  }
}

}  // namespace
