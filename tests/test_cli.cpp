// Runs the built command-line tool as a process and checks its files, messages
// and exit codes. Golden result files lie beside their pictures in tests/data.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli_process.h"

namespace {

using namespace zs::test;
using Result = CliResult;

// Each of the three jobs runs with one, three and sixteen workers, and the result is compared byte
// for byte with one golden text. How the work is divided among threads must therefore not show in
// the output, not even in the last digit.
TEST_F(CliTest, GoldenResultsOnAnyNumberOfThreads) {
  for (const char* name : {"cli-map", "cli-map-cylinder", "cli-map-plate"}) {
    const std::string cfg = (kData / (std::string(name) + ".cfg")).string();
    const std::string golden = ReadAll(kData / (std::string(name) + ".txt"));
    // An empty golden text would let an empty result pass the comparison below, so the test stops
    // here.
    ASSERT_FALSE(golden.empty()) << name;
    // The rounds write to the same out.txt. From the second one on the file exists already, and
    // without --force the run would be refused, as ExistingResultNeedsForce shows.
    for (const char* jobs : {"1", "3", "16"}) {
      SCOPED_TRACE(std::string(name) + " -j " + jobs);
      // -q: the cylinder job's field takes in the map's frame, which the note on far
      // pixels names (test_cli_far_pixels.cpp); the result is the same with it.
      const Result r = Run({"-q", "-c", cfg, "-j", jobs, "--force", "-o", "out.txt", "map.png"});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");  // stderr is no terminal: no progress
      // The comparison is made inside EXPECT_TRUE, so a mismatch prints just "false" and not two
      // whole result files.
      EXPECT_TRUE(ReadAll(dir_ / "out.txt") == golden);
    }
  }
}

// No -c is given here, so the tool has to find Zendrasolt.cfg by itself. Without -o or
// --output-dir a result takes its picture's directory and name, with the extension exchanged.
TEST_F(CliTest, DefaultConfigurationAndResultBesideThePicture) {
  fs::copy_file(kData / "cli-map.cfg", dir_ / "Zendrasolt.cfg");
  fs::create_directory(dir_ / "pics");
  // The second dot in the name checks that just the last extension is exchanged: second.map.png
  // becomes second.map.txt, not second.txt.
  fs::copy_file(kData / "cli-map.png", dir_ / "pics" / "second.map.png");
  const Result r = Run({"map.png", "pics/second.map.png"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string golden = ReadAll(kData / "cli-map.txt");
  EXPECT_TRUE(ReadAll(dir_ / "map.txt") == golden);
  EXPECT_TRUE(ReadAll(dir_ / "pics" / "second.map.txt") == golden);
  EXPECT_EQ(ReadAll(dir_ / "Zendrasolt.cfg"), ReadAll(kData / "cli-map.cfg"));  // never written

  // With --output-dir the picture's own directory is dropped: pics/second.map.png ends up as
  // results/second.map.txt. The targets are new there, so this run needs no --force although
  // results from the run above exist.
  fs::create_directory(dir_ / "results");
  const Result toDir = Run({"--output-dir", "results", "map.png", "pics/second.map.png"});
  EXPECT_EQ(toDir.status, 0) << toDir.err;
  EXPECT_TRUE(ReadAll(dir_ / "results" / "map.txt") == golden);
  EXPECT_TRUE(ReadAll(dir_ / "results" / "second.map.txt") == golden);

  // A missing output directory is made, with its parents.
  const Result made = Run({"--output-dir", "new/deeper", "map.png"});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(ReadAll(dir_ / "new" / "deeper" / "map.txt") == golden);
}

// Three ways to have no usable scale are tried: no configuration at all, one whose entries share a
// single colour, and bytes that are no configuration. They must end with status 2 before anything
// is written.
TEST_F(CliTest, AConfigurationWithoutAScaleIsRefused) {
  // No default file: a run on the defaults would write zeros only.
  const Result none = Run({"map.png"});
  // The message has to name both remedies: the default file that was looked for and the option
  // that gives another one.
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("Zendrasolt.cfg"), std::string::npos) << none.err;
  EXPECT_NE(none.err.find("-c FILE"), std::string::npos) << none.err;

  std::string oneColour = ReadAll(kData / "cli-map.cfg");
  // The value behind each key containing "Color" becomes 255, which leaves the scale one colour.
  // The search goes on at at + 1, because starting at the same place again would find the same key
  // for ever.
  for (std::size_t at = oneColour.find("Color"); at != std::string::npos;
       at = oneColour.find("Color", at + 1)) {
    // The value lies between '=' and the carriage return. In "Color3=128\r" these are at 6 and 10,
    // so 10 - 6 - 1 = 3 characters are replaced. The file must have CRLF line ends: without '\r'
    // the replacement would run to the end of the text.
    const auto eq = oneColour.find('=', at);
    oneColour.replace(eq + 1, oneColour.find('\r', eq) - eq - 1, "255");
  }
  WriteAll(dir_ / "one-colour.cfg", oneColour);
  std::string noise;
  // A fixed pattern instead of random bytes, so that a failure can be repeated. It starts 13, 151
  // and goes through the values 0 to 250, zero bytes and control characters included, before it
  // repeats after 251 steps.
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 7919 + 13) % 251);
  WriteAll(dir_ / "noise.cfg", noise);
  for (const char* cfg : {"one-colour.cfg", "noise.cfg"}) {
    SCOPED_TRACE(cfg);
    const Result r = Run({"-c", cfg, "map.png"});
    EXPECT_EQ(r.status, 2) << cfg;
    // The text searched for starts with the file's name and its closing quote, which ties the
    // message to the right configuration. Both files are reported as empty although neither has
    // zero length: what counts is that no scale comes out of them.
    EXPECT_NE(r.err.find(std::string(cfg) + "\" is empty"), std::string::npos) << r.err;
  }
  // map.txt is the default target of the three refused runs, so one check at the end covers them.
  EXPECT_FALSE(fs::exists(dir_ / "map.txt"));
}

// "-o -" sends the result to standard output. The whole stream is compared with the golden file,
// so a message mixed into it would fail the test.
TEST_F(CliTest, StandardOutput) {
  const Result r = Run({"-c", (kData / "cli-map-plate.cfg").string(), "-o", "-", "map.png"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == ReadAll(kData / "cli-map-plate.txt"));
}

// An override outside its range ends the run with status 2. It is not clamped to the nearest
// limit, and the message names the option, the part of it that is wrong, the value and the range.
TEST_F(CliTest, OverridesOutOfRangeAreRefusedWithTheirRange) {
  const std::string cfg = (kData / "cli-map.cfg").string();
  // The cases step over the lower or the upper limit and use both spellings, "--grid 0x3" and
  // "--node-size=500". The '=' form also carries a value that begins with a minus sign. Left and
  // top may be 0, while right and bottom start at 1.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--grid", "0x3"}, "--grid width 0 is out of range: 1..10000"},
      {{"--grid", "3x10001"}, "--grid height 10001 is out of range: 1..10000"},
      {{"--node-size", "0"}, "--node-size 0 is out of range: 1..100"},
      {{"--node-size=500"}, "--node-size 500 is out of range: 1..100"},
      {{"--field=-1,0,5,5"}, "--field left -1 is out of range: 0..10000"},
      {{"--field", "0,10001,5,5"}, "--field top 10001 is out of range: 0..10000"},
      {{"--field", "0,0,0,5"}, "--field right 0 is out of range: 1..10000"},
      {{"--field", "0,0,5,20000"}, "--field bottom 20000 is out of range: 1..10000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"-c", cfg, "-o", "out.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("map.png");
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // The cases share this target, so a result written by one of them in spite of its message would
  // show here.
  EXPECT_FALSE(fs::exists(dir_ / "out.txt"));

  // In range, an override is exact: a 1 x 3 grid of node size 100.
  const Result r = Run(
      {"-c", cfg, "--grid", "1x3", "--node-size", "100", "--field=0,0,10000,50", "-o", "out.txt", "map.png"});
  EXPECT_EQ(r.status, 0) << r.err;
  // A grid of width 1 and height 3 gives three rows, and the count includes the newline after the
  // last one. Node size 100 and right edge 10000 are the upper limits from the cases above, so
  // this also shows that the limits themselves are accepted.
  const std::string text = ReadAll(dir_ / "out.txt");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

// --force allows an old result to be replaced, but not a file the same run reads, be it the
// picture or the configuration. Each case gives --force, so the refusal cannot come from the
// simpler check for an existing file.
TEST_F(CliTest, AResultNeverReplacesAnInput) {
  const std::string cfg = (kData / "cli-map.cfg").string();
  fs::copy_file(kData / "cli-map.cfg", dir_ / "job.cfg");
  // The link's target is relative and so resolves beside the link. ./link.txt is then map.png
  // under another name, which a comparison of the two path texts would miss.
  fs::create_symlink("map.png", dir_ / "link.txt");
  const std::string picture = ReadAll(dir_ / "map.png");
  const std::vector<std::vector<std::string>> cases = {
      {"-c", cfg, "--force", "-o", "map.png", "map.png"},
      {"-c", cfg, "--force", "-o", "./link.txt", "map.png"},
      {"-c", "job.cfg", "--force", "-o", "job.cfg", "map.png"},
  };
  for (const auto& args : cases) {
    // In each case the fifth argument is the value of -o, the target that must be refused.
    SCOPED_TRACE(args[4]);
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2) << args[4];
    EXPECT_NE(r.err.find("would replace"), std::string::npos) << r.err;
  }
  // The picture is compared with the copy read before the runs, since a message alone does not
  // prove that the file was left untouched.
  EXPECT_TRUE(ReadAll(dir_ / "map.png") == picture);
  EXPECT_EQ(ReadAll(dir_ / "job.cfg"), ReadAll(kData / "cli-map.cfg"));
}

// First "-qo -" must mean the same as "-q -o -", with the value going to the last letter of the
// group. Then the tool writes into a pipe whose reader leaves early.
TEST_F(CliTest, GroupedShortOptionsAndAClosedPipe) {
  const std::string cfg = (kData / "cli-map-plate.cfg").string();
  const Result grouped = Run({"-c", cfg, "-qo", "-", "map.png"});
  EXPECT_EQ(grouped.status, 0) << grouped.err;
  EXPECT_TRUE(grouped.out == ReadAll(kData / "cli-map-plate.txt"));

  // A reader that goes away ends the tool quietly, with the status of SIGPIPE.
  WriteAll(dir_ / "pipe.sh",
           "cd \"$1\" && \"$2\" -c \"$3\" --grid 2000x2000 -o - map.png 2>err.txt"
           " | head -c 10 >/dev/null; exit ${PIPESTATUS[0]}\n");
  // The script receives the directory, the tool and the configuration as $1 to $3. It is started
  // through bash by name because PIPESTATUS belongs to bash. Entry 0 is the tool's own status,
  // where the status of the whole pipeline would be that of head.
  const std::string command = "bash '" + (dir_ / "pipe.sh").string() + "' '" + dir_.string() + "' '" +
                              ZS_CLI_PATH + "' '" + (kData / "cli-map.cfg").string() + "'";
  const int status = std::system(command.c_str());
  // The shell reports a process ended by a signal as 128 plus its number, and SIGPIPE is 13: 128 +
  // 13 = 141. The 2000 x 2000 grid gives four million values, far more than a pipe holds, so the
  // tool is still writing after head has taken its 10 bytes and gone.
  EXPECT_EQ(WEXITSTATUS(status), 141);
  EXPECT_EQ(ReadAll(dir_ / "err.txt"), "");
}

// The same six pictures run with one worker and with four. Files, messages, the order of the
// messages and the exit status must agree, although four workers may finish the pictures in
// another order.
TEST_F(CliTest, ABatchGivesTheSameFilesAndMessagesOnAnyNumberOfJobs) {
  const std::string cfg = (kData / "cli-map.cfg").string();
  // Pictures of different sizes (the field reaches past the small ones), one damaged.
  std::vector<std::string> pictures;
  for (int i = 0; i < 6; ++i) {
    const std::string name = "p" + std::to_string(i) + ".png";
    // Odd numbers get the map and even ones the sample. p3 is damaged afterwards, which leaves p1
    // and p5 to compare with the golden file.
    fs::copy_file(kData / (i % 2 ? "cli-map.png" : "../../examples/sample.png"), dir_ / name);
    pictures.push_back(name);
  }
  WriteAll(dir_ / "p3.png", "damaged");
  // Holds the texts of the one-worker round in the order p0, p1, p2, p4, p5. It has no entry for
  // p3, which yields no result.
  std::vector<std::string> outputs;
  std::string firstErr;
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    std::vector<std::string> args = {
        "-c", cfg, "-j", jobs, "--force", "--output-dir", std::string("out") + jobs};
    args.insert(args.end(), pictures.begin(), pictures.end());
    Result r = Run(args);
    // One damaged picture decides the status of the whole run, even though the other five are
    // written.
    EXPECT_EQ(r.status, 2);
    // A line per picture written (standard error is no terminal), the error, and the tally.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 7) << r.err;
    // The count of 7 is made of five written pictures, the error for p3.png and the tally.
    EXPECT_NE(r.err.find("p3.png"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("p0.png -> out" + std::string(jobs) + "/p0.txt: Results are successfully saved"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(r.err.ends_with("\n5 written, 1 failed, 0 skipped\n")) << r.err;
    // The directory is named out1 or out4, which would make the two rounds' messages differ, so it
    // is replaced by a common name. The length 4 + 1 covers "out", the number and the slash. The
    // new name is in capitals so that the search cannot find it again, otherwise the loop would
    // not end.
    for (std::size_t at; (at = r.err.find("out" + std::string(jobs) + "/")) != std::string::npos;)
      r.err.replace(at, 4 + std::string(jobs).size(), "OUT/");
    // The first round is the reference and is compared with itself; the second is the real test.
    if (firstErr.empty()) firstErr = r.err;
    EXPECT_EQ(r.err, firstErr);
    EXPECT_FALSE(fs::exists(dir_ / (std::string("out") + jobs) / "p3.txt"));
    for (int i = 0; i < 6; ++i) {
      if (i == 3) continue;
      const std::string text =
          ReadAll(dir_ / (std::string("out") + jobs) / ("p" + std::to_string(i) + ".txt"));
      EXPECT_FALSE(text.empty()) << i;
      // The golden file belongs to the map, so the even pictures are checked just by comparing the
      // two rounds.
      if (i % 2) {
        EXPECT_TRUE(text == ReadAll(kData / "cli-map.txt")) << i;
      }
      // The one-worker round has to come first in the list, because it fills the texts that the
      // other round is compared with.
      if (std::string(jobs) == "1") {
        outputs.push_back(text);
      } else {
        // After the missing p3 the stored texts sit one place lower: p4 is at index 3 and p5 at
        // index 4.
        EXPECT_TRUE(text == outputs[i < 3 ? i : i - 1]) << i;
      }
    }
  }
}

// In UTF-8 the byte E9 opens a sequence of three bytes, and the dot after it cannot continue one,
// so the name is not valid text. The tool must pass its bytes on unchanged: decoding and encoding
// the name would look for, or write, another file.
TEST_F(CliTest, FileNamesThatAreNotUtf8) {
  const std::string name = "lat\xe9.png";
  fs::copy_file(kData / "cli-map.png", dir_ / name);
  const Result r = Run({"-c", (kData / "cli-map.cfg").string(), name});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ReadAll(dir_ / "lat\xe9.txt") == ReadAll(kData / "cli-map.txt"));
}

// Without --force an existing target is a refusal with status 2, the message names the option that
// lifts it, and the old content stays. The second run differs by --force alone and replaces the
// file.
TEST_F(CliTest, ExistingResultNeedsForce) {
  WriteAll(dir_ / "out.txt", "keep me");
  const std::string cfg = (kData / "cli-map.cfg").string();
  const Result refused = Run({"-c", cfg, "-o", "out.txt", "map.png"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadAll(dir_ / "out.txt"), "keep me");
  const Result forced = Run({"-c", cfg, "-o", "out.txt", "--force", "map.png"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_TRUE(ReadAll(dir_ / "out.txt") == ReadAll(kData / "cli-map.txt"));
}

TEST_F(CliTest, BadUsageAndUnreadableInputs) {
  const std::string cfg = (kData / "cli-map.cfg").string();
  WriteAll(dir_ / "broken.png", "not a picture at all");
  // The list goes from faults of the command line alone (no arguments, an unknown option, one -o
  // for two pictures, incomplete or zero values, a missing value) to inputs that are missing or
  // cannot be used. One of them gives an existing file as the output directory.
  const std::vector<std::vector<std::string>> usage = {
      {},
      {"--no-such-option", "map.png"},
      {"-o", "a.txt", "map.png", "map.png"},
      {"--grid", "3", "map.png"},
      {"--field", "1,2,3", "map.png"},
      {"-j", "0", "map.png"},
      {"--jobs"},
      {"-c", "missing.cfg", "map.png"},
      {"-c", cfg, "--output-dir", "broken.png", "map.png"},
      {"-c", cfg, "missing.png"},
      {"-c", cfg, "broken.png"},
  };
  for (const auto& args : usage) {
    std::string line;
    // The arguments joined with spaces identify the case in a failure. The first case has none and
    // gives an empty line.
    for (const auto& a : args) line += a + " ";
    SCOPED_TRACE(line);
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2) << line << "\n" << r.err;
    EXPECT_NE(r.err, "") << line;
  }
  // After all the refused runs the directory holds what the test put there, with neither a result
  // nor a leftover temporary.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"broken.png", "map.png"}));

  // One bad picture among good ones: the good ones are written.
  fs::copy_file(kData / "cli-map.png", dir_ / "good.png");
  const Result mixed = Run({"-c", cfg, "broken.png", "good.png"});
  // The status is that of the failure, but the picture after the broken one is still calculated. A
  // failure does not end the batch.
  EXPECT_EQ(mixed.status, 2);
  EXPECT_NE(mixed.err.find("broken.png"), std::string::npos) << mixed.err;
  EXPECT_TRUE(ReadAll(dir_ / "good.txt") == ReadAll(kData / "cli-map.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "broken.txt"));

  EXPECT_EQ(Run({"--help"}).status, 0);
  const Result version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  // rfind with position 0 can match at the very start alone, so this asks whether the output
  // begins with the program's name. The version after it is left open.
  EXPECT_EQ(version.out.rfind("zendrasolt-cli ", 0), 0u) << version.out;
}

// A calculation or write that fails ends with status 1, unlike the 2 of refused arguments and
// inputs. Whatever stood at the target before the run must stand there after it, even with
// --force.
TEST_F(CliTest, FailedCalculationLeavesFilesAsTheyWere) {
  // One column with labels on a field of zero width fails.
  std::string cfg = ReadAll(kData / "cli-map-plate.cfg");
  // The count 8 is the length of "Right=10". That text must occur in the plate configuration: if
  // find returned npos, replace would throw and the test would end there.
  cfg.replace(cfg.find("Right=10"), 8, "Right=128");
  WriteAll(dir_ / "zero.cfg", cfg);
  WriteAll(dir_ / "old.txt", "old result");
  // The first two targets fail in the calculation, once with an old file to keep and once with
  // none. /dev/full can be opened, but writing to it reports a full disk, so it gets a sound
  // configuration and fails in the writing.
  for (const char* target : {"old.txt", "new.txt", "/dev/full"}) {
    SCOPED_TRACE(target);
    const std::string cfgFile =
        std::string(target) == "/dev/full" ? (kData / "cli-map.cfg").string() : "zero.cfg";
    const Result r = Run({"-c", cfgFile, "--force", "-o", target, "map.png"});
    EXPECT_EQ(r.status, 1) << target;
    EXPECT_NE(r.err.find("Calculation is aborted by error"), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadAll(dir_ / "old.txt"), "old result");
  // new.txt is absent from the list: a failed run does not leave an empty or partial file under
  // the target's name.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"map.png", "old.txt", "zero.cfg"}));
}

TEST_F(CliTest, InterruptRemovesTheTemporaryAndKeepsTheOldFile) {
  WriteAll(dir_ / "out.txt", "old result");
  // Long enough never to finish: 100 million nodes of 101 x 101 pixels.
  const pid_t pid = Start({"-c", (kData / "cli-map.cfg").string(), "--grid", "10000x10000", "--node-size",
                           "100", "--force", "-o", "out.txt", "map.png"});
  // The signal has to arrive while the run has a temporary file. Sent earlier, it would end the
  // run before there was anything to remove, and the checks below would prove nothing.
  ASSERT_TRUE(WaitForStaged(pid, 0)) << "no temporary file appeared";
  ::kill(pid, SIGINT);
  const Result r = Wait(pid);
  // 130 is 128 + 2, the number of SIGINT, in the way a shell reports an interrupted process.
  EXPECT_EQ(r.status, 130);
  EXPECT_NE(r.err.find("Calculation is aborted by the user"), std::string::npos) << r.err;
  // The old file survives although --force was given: it is replaced by a finished result, not
  // cleared at the start.
  EXPECT_EQ(ReadAll(dir_ / "out.txt"), "old result");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"map.png", "out.txt"}));
}

// Two runs without --force on the same new target, both past the check at the start:
// the first to finish writes, the other keeps its hands off and exits 2.
TEST_F(CliTest, ConcurrentRunsWithoutForceWriteOnce) {
  // A million nodes keep each run busy long enough for the two to overlap, which the test depends
  // on.
  const std::vector<std::string> job = {
      "-c", (kData / "cli-map.cfg").string(), "--grid", "1000x1000", "--node-size", "20", "-j", "2"};
  // Appends the target and the picture to a copy of the shared job, so the three runs differ in
  // nothing but -o.
  auto with = [&](std::vector<std::string> tail) {
    std::vector<std::string> args = job;
    args.insert(args.end(), tail.begin(), tail.end());
    return args;
  };
  // A run on its own supplies the expected text and shows that the job succeeds when nobody
  // competes for the target.
  ASSERT_EQ(Run(with({"-o", "expected.txt", "map.png"})).status, 0);
  // The tags "1" and "2" given to Start are given again to Wait, so that each process is matched
  // with its own messages.
  const pid_t first = Start(with({"-o", "out.txt", "map.png"}), "1");
  const pid_t second = Start(with({"-o", "out.txt", "map.png"}), "2");
  bool bothWriting = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls every millisecond until both runs have a staged file; a size below 0 counts as none yet.
  // The loop also ends after 60 seconds, or once out.txt exists, since then one run has finished
  // and an overlap can no longer be seen.
  while (!bothWriting && std::chrono::steady_clock::now() < deadline && !fs::exists(dir_ / "out.txt")) {
    bothWriting = StagedSize(first) >= 0 && StagedSize(second) >= 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // This is an EXPECT because an ASSERT would return from the test and leave the two processes
  // without their Wait.
  EXPECT_TRUE(bothWriting) << "one run ended before the other started writing";
  const Result a = Wait(first, "1");
  const Result b = Wait(second, "2");

  // Either run may win, so the statuses are sorted before they are compared: 2 and 0 is as good as
  // 0 and 2.
  std::vector<int> statuses{a.status, b.status};
  std::sort(statuses.begin(), statuses.end());
  EXPECT_EQ(statuses, (std::vector<int>{0, 2})) << a.err << b.err;
  // The loser must give the ordinary message for an existing file, although out.txt was not there
  // when it started.
  const std::string& loser = a.status == 2 ? a.err : b.err;
  EXPECT_NE(loser.find("\"out.txt\" exists; use --force to replace it"), std::string::npos) << loser;
  EXPECT_TRUE(ReadAll(dir_ / "out.txt") == ReadAll(dir_ / "expected.txt"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"expected.txt", "map.png", "out.txt"}));
}

// Killed while writing, with or without a file to replace: nothing of the run is
// left in the directory.
TEST_F(CliTest, KilledRunLeavesNoFileBehind) {
  // The round without an old file has to come first, because the second one creates out.txt and
  // leaves it there.
  for (const bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "replacing" : "new file");
    if (replacing) WriteAll(dir_ / "out.txt", "old result");
    std::vector<std::string> args = {"-c",          (kData / "cli-map.cfg").string(),
                                     "--grid",      "10000x10000",
                                     "--node-size", "1",
                                     "-o",          "out.txt",
                                     "map.png"};
    // The option goes to the front, which keeps the picture last and the value pairs together.
    if (replacing) args.insert(args.begin(), "--force");
    const pid_t pid = Start(args);
    // The answer is kept and asserted after the kill and the Wait. An ASSERT at this point would
    // return with the long run still going.
    const bool writing = WaitForStaged(pid, 1);
    ::kill(pid, SIGKILL);
    const Result r = Wait(pid);
    ASSERT_TRUE(writing) << "nothing was written";
    // SIGKILL cannot be caught, so no clean-up code of the tool has run when the directory is
    // checked. The status is 128 + 9 = 137.
    EXPECT_EQ(r.status, 128 + SIGKILL);
    if (replacing) {
      EXPECT_EQ(ReadAll(dir_ / "out.txt"), "old result");
      EXPECT_EQ(Entries(), (std::vector<std::string>{"map.png", "out.txt"}));
    } else {
      EXPECT_EQ(Entries(), (std::vector<std::string>{"map.png"}));
    }
  }
}

// The temporary file needs no name of its own, so a picture whose result's name is
// near the file system's limit is written, new or replaced.
TEST_F(CliTest, LongPictureName) {
  // With ".png" or ".txt" the name has 250 characters. File systems commonly allow 255 bytes, so a
  // temporary name made by adding more than five characters to the result's name would be refused.
  const std::string stem(246, 'p');
  fs::copy_file(dir_ / "map.png", dir_ / (stem + ".png"));
  const std::string cfg = (kData / "cli-map.cfg").string();
  // The first round creates the result and the second replaces it, so both ways of putting the
  // finished file in place meet the long name.
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force ? "--force" : "new");
    std::vector<std::string> args = {"-c", cfg, stem + ".png"};
    if (force) args.insert(args.begin(), "--force");
    const Result r = Run(args);
    EXPECT_EQ(r.status, 0) << force << ": " << r.err;
    EXPECT_TRUE(ReadAll(dir_ / (stem + ".txt")) == ReadAll(kData / "cli-map.txt")) << force;
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{"map.png", stem + ".png", stem + ".txt"}));
}

}  // namespace

// ---------------------------------------------------------------------------
// --preview

namespace {

// Two pictures with the same pixels, whatever the encoder made of them.
bool SamePixels(const fs::path& a, const fs::path& b) {
  // Loads both files and compares them as 32-bit ARGB, so that a different pixel format or
  // compression in the files does not count as a difference.
  const QImage first(QString::fromStdString(a.string()));
  const QImage second(QString::fromStdString(b.string()));
  // A file that cannot be loaded gives a null image, and two null images would compare equal.
  // Checking the first is enough: if just the second is null, the comparison is false.
  return !first.isNull() &&
         first.convertToFormat(QImage::Format_ARGB32) == second.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

TEST_F(CliTest, PreviewOfOnePictureMatchesItsGoldenFile) {
  const std::string cfg = (kData / "cli-map.cfg").string();
  const Result r = Run({"-c", cfg, "--preview", "check.png", "map.png"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ReadAll(dir_ / "map.txt") == ReadAll(kData / "cli-map.txt"));  // the result as without it
  // The exact pixels: picture, node squares at half cover, legend of the 16 entries.
  EXPECT_TRUE(SamePixels(dir_ / "check.png", kData / "cli-map.preview.png"));

  // An existing preview is kept without --force, as a result is.
  fs::remove(dir_ / "map.txt");
  // The result was removed just before, so the refusal can concern the preview alone. With map.txt
  // in place the run would be refused on its account.
  const Result refused = Run({"-c", cfg, "--preview", "check.png", "map.png"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("\"check.png\" exists; use --force"), std::string::npos) << refused.err;
  // The existing preview is noticed before the result is written, so a refused run does not leave
  // half of its output.
  EXPECT_FALSE(fs::exists(dir_ / "map.txt"));
  EXPECT_EQ(Run({"-c", cfg, "--force", "--preview", "check.png", "map.png"}).status, 0);
}

// A preview in a directory is named after its picture, with the last extension replaced:
// second.map.png gives second.map.preview.png. The same rule applies whether one picture or
// several are given.
TEST_F(CliTest, PreviewsOfSeveralPicturesGoToADirectory) {
  const std::string cfg = (kData / "cli-map.cfg").string();
  fs::create_directory(dir_ / "pics");
  fs::copy_file(kData / "cli-map.png", dir_ / "pics" / "second.map.png");
  const fs::path golden = kData / "cli-map.preview.png";
  // Several pictures: the value is a directory, made when missing, with or without '/'.
  for (const char* dir : {"checks", "more/checks/"}) {
    SCOPED_TRACE(dir);
    const Result r =
        Run({"-c", cfg, "--force", "-j", "2", "--preview", dir, "map.png", "pics/second.map.png"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SamePixels(dir_ / dir / "map.preview.png", golden));
    EXPECT_TRUE(SamePixels(dir_ / dir / "second.map.preview.png", golden));
  }
  // One picture and a directory: NAME.preview.png in it.
  EXPECT_EQ(Run({"-c", cfg, "--force", "--preview", "checks", "map.png"}).status, 0);
  // "single/" does not exist yet, so the slash is what marks it as a directory; "checks" in the
  // run before needs none because the loop above has created it.
  EXPECT_EQ(Run({"-c", cfg, "--force", "--preview", "single/", "map.png"}).status, 0);
  EXPECT_TRUE(SamePixels(dir_ / "single" / "map.preview.png", golden));

  // Two pictures of one name would share a preview.
  fs::copy_file(kData / "cli-map.png", dir_ / "pics" / "map.png");
  // The two results would lie apart, map.txt and pics/map.txt, but the previews meet in one
  // directory. --force does not lift this refusal, since one preview of the same run would
  // overwrite the other.
  const Result clash = Run({"-c", cfg, "--force", "--preview", "checks", "map.png", "pics/map.png"});
  EXPECT_EQ(clash.status, 2);
  EXPECT_NE(clash.err.find("would both be written to \"checks/map.preview.png\""), std::string::npos)
      << clash.err;
}

TEST_F(CliTest, APreviewThatCannotBeWrittenExitsWithTwo) {
  const std::string cfg = (kData / "cli-map.cfg").string();
  WriteAll(dir_ / "plain", "a file, not a directory");
  // Found before any picture runs: nothing is written.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } early[] = {
      {{"--preview", "missing/check.png", "map.png"},
       "cannot write the preview \"missing/check.png\": no directory"},
      {{"--preview", "plain/", "map.png"}, "not a directory: plain/"},
      {{"--preview", "plain", "map.png", "other.png"}, "several pictures are given; \"plain\" is a file"},
      {{"--preview", "map.png", "map.png"}, "would replace the picture \"map.png\""},
      {{"--preview", "", "map.png"}, "--preview needs a file or directory name"},
  };
  for (const auto& c : early) {
    SCOPED_TRACE(c.message);
    // --force is given in each case, so a refusal cannot come from a file that already exists.
    // other.png is not created at all, and still the message looked for is the one about the
    // preview.
    std::vector<std::string> args = {"-c", cfg, "--force"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // No result was written either, so these faults stop the run before the first picture is
  // calculated.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"map.png", "plain"}));

  // A directory that refuses new files: a user is stopped before the run; root,
  // whom no permission stops, meets the refusal when the preview is written, and
  // the result, complete by then, stays.
  const Result r = Run({"-c", cfg, "--preview", "/proc/zs-check.png", "map.png"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("/proc"), std::string::npos) << r.err;
  // The two users meet the refusal at different times, which decides whether a result exists. The
  // message for root starts with the picture's name, as it belongs to that picture and not to the
  // command line.
  if (::geteuid() == 0) {
    EXPECT_NE(r.err.find("map.png: cannot write the preview \"/proc/zs-check.png\""), std::string::npos)
        << r.err;
    EXPECT_TRUE(ReadAll(dir_ / "map.txt") == ReadAll(kData / "cli-map.txt"));
  } else {
    EXPECT_FALSE(fs::exists(dir_ / "map.txt"));
  }
}

namespace {

// The configuration's text with its 16 colours replaced by #RRGGBB lines' colours.
std::string WithColours(std::string cfg, const std::string& lines) {
  // The input must have at least 16 lines of exactly eight characters, "#RRGGBB" and a newline.
  // Line i starts at i * 8, and the added 1 skips the '#'.
  for (int i = 0; i < 16; ++i) {
    const unsigned rgb = static_cast<unsigned>(std::stoul(lines.substr(i * 8 + 1, 6), nullptr, 16));
    // The configuration keeps red in the lowest byte, so red and blue change places and green
    // stays. #0000A4 becomes 0xA40000, written as 10747904, and #9F0000 becomes 159.
    const unsigned colour = (rgb >> 16) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    // The '=' belongs to the key: without it the search for Color1 could stop at Color10. The key
    // has to be present in the text, as the result of find is used unchecked.
    const std::string key = "Color" + std::to_string(i) + "=";
    const auto at = cfg.find(key);
    const auto eol = cfg.find_first_of("\r\n", at);
    cfg.replace(at + key.size(), eol - at - key.size(), std::to_string(colour));
  }
  return cfg;
}

}  // namespace

// The line along the colour bar is given as two points, x and y of each. The test first prints the
// colours found there and then uses them in two ways that must give the same result.
TEST_F(CliTest, PickedLegendIsPrintedOrFillsTheScaleOfTheRun) {
  fs::copy_file(kData / "legend" / "stepped.png", dir_ / "bar.png");
  const Result printed = Run({"--pick-legend", "192,170,191,15", "--print-legend", "bar.png"});
  // The checks below and WithColours cut fixed positions out of this output, so a failed run or a
  // wrong length has to end the test here.
  ASSERT_EQ(printed.status, 0) << printed.err;
  ASSERT_EQ(printed.out.size(), 16u * 8u) << printed.out;  // no configuration needed
  EXPECT_EQ(printed.out.substr(0, 8), "#0000A4\n");
  EXPECT_EQ(printed.out.substr(15 * 8), "#9F0000\n");

  // A run with the picked colours equals one with those colours configured, the
  // thickness values staying the configuration's.
  const std::string cfg = (kData / "cli-map.cfg").string();
  WriteAll(dir_ / "picked.cfg", WithColours(ReadAll(cfg), printed.out));
  // The options shared by both runs are put in front of each list further down, so the two differ
  // just in where their colours come from.
  const std::vector<std::string> common = {"--field", "30,22,177,159", "--grid", "20x15", "--node-size", "3"};
  std::vector<std::string> a = {"-c", cfg, "--pick-legend", "192,170,191,15", "-o", "a.txt", "bar.png"};
  std::vector<std::string> b = {"-c", "picked.cfg", "-o", "b.txt", "bar.png"};
  a.insert(a.begin(), common.begin(), common.end());
  b.insert(b.begin(), common.begin(), common.end());
  const Result ra = Run(a), rb = Run(b);
  ASSERT_EQ(ra.status, 0) << ra.err;
  ASSERT_EQ(rb.status, 0) << rb.err;
  // Two empty files would also be equal, so one of them is shown to have content first.
  EXPECT_FALSE(ReadAll(dir_ / "a.txt").empty());
  EXPECT_TRUE(ReadAll(dir_ / "a.txt") == ReadAll(dir_ / "b.txt"));
}

// A legend of another count than the scale's: refused without values; with
// --fill-values the run needs no configuration and equals one whose configured
// scale has the picked colours and those values.
TEST_F(CliTest, ALegendOfAnotherCountTakesItsValuesFromFillValues) {
  fs::copy_file(kData / "legend" / "bands9.png", dir_ / "bar.png");
  const std::string line = "25,143,225,144";
  const std::vector<std::string> common = {"--field", "30,22,215,117", "--grid", "12x8", "--node-size", "3"};
  // Puts the shared field, grid and node size before the arguments of a case, so the runs below
  // differ just in their scale.
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), common.begin(), common.end());
    return Run(args);
  };
  // Nine picked colours cannot be matched with the configuration's 16 values, and the tool refuses
  // instead of guessing which values belong to them.
  const Result refused = run({"-c", (kData / "cli-map.cfg").string(), "--pick-legend", line, "bar.png"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(
      refused.err.find(
          "bar.png: --pick-legend: the legend has 9 colours and the scale 16 values: give --fill-values "
          "FIRST,LAST"),
      std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(dir_ / "bar.txt"));

  const Result printed = Run({"--pick-legend", line, "--print-legend", "bar.png"});
  ASSERT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(printed.out.size(), 9u * 8u) << printed.out;
  // With "=cfg" the colours are printed as configuration lines, ready to be used as part of a
  // file.
  const Result cfg = Run({"--pick-legend", line, "--print-legend=cfg", "bar.png"});
  ASSERT_EQ(cfg.status, 0) << cfg.err;
  std::string scale = cfg.out;
  // Adds the values that "--fill-values 1,17" is expected to produce. Nine values from 1 to 17
  // have eight steps of (17 - 1) / 8 = 2, so entry i has 2 * i + 1: 1, 3, up to 17.
  for (int i = 0; i < 9; ++i) scale += "Depth" + std::to_string(i) + "=" + std::to_string(2 * i + 1) + "\r\n";
  WriteAll(dir_ / "nine.cfg", scale);

  const Result filled = run({"--pick-legend", line, "--fill-values", "1,17", "-o", "a.txt", "bar.png"});
  ASSERT_EQ(filled.status, 0) << filled.err;
  // Each picture's line says how many colours were picked.
  fs::copy_file(dir_ / "bar.png", dir_ / "bar2.png");
  const Result two =
      run({"--pick-legend", line, "--fill-values", "1,17", "--output-dir", "out", "bar.png", "bar2.png"});
  ASSERT_EQ(two.status, 0) << two.err;
  EXPECT_NE(
      two.err.find(
          "bar2.png -> out/bar2.txt: Results are successfully saved to the file; picked 9 legend colours"),
      std::string::npos)
      << two.err;
  const Result configured = run({"-c", "nine.cfg", "-o", "b.txt", "bar.png"});
  ASSERT_EQ(configured.status, 0) << configured.err;
  EXPECT_FALSE(ReadAll(dir_ / "a.txt").empty());
  EXPECT_TRUE(ReadAll(dir_ / "a.txt") == ReadAll(dir_ / "b.txt"));

  // The values are refused without a picked legend, with one number instead of two, and with a
  // second part that is no number.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--fill-values", "1,17", "-o", "c.txt", "bar.png"},
           {"--pick-legend", line, "--fill-values", "1", "-o", "c.txt", "bar.png"},
           {"--pick-legend", line, "--fill-values", "1,x", "-o", "c.txt", "bar.png"}}) {
    SCOPED_TRACE(bad[1] + " " + bad[3]);
    EXPECT_EQ(run(bad).status, 2);
  }
  EXPECT_FALSE(fs::exists(dir_ / "c.txt"));
}

// --bar-range takes the values printed at the bar's ends: on a 9-band bar from 0
// to 18 the bands' centres are 1, 3, ..., 17, so it equals --fill-values 1,17. The
// refusal without values names both.
TEST_F(CliTest, BarRangeGivesTheBandsCentresFromTheBarsEnds) {
  fs::copy_file(kData / "legend" / "bands9.png", dir_ / "bar.png");
  // The pick line is among the shared options here, so the last run too has nine colours to fit to
  // a scale.
  const std::vector<std::string> common = {"--field", "30,22,215,117", "--grid",        "12x8", "--node-size",
                                           "3",       "--pick-legend", "25,143,225,144"};
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), common.begin(), common.end());
    return Run(args);
  };
  const Result ends = run({"--bar-range", "0,18", "-o", "ends.txt", "bar.png"});
  ASSERT_EQ(ends.status, 0) << ends.err;
  const Result centres = run({"--fill-values", "1,17", "-o", "centres.txt", "bar.png"});
  ASSERT_EQ(centres.status, 0) << centres.err;
  EXPECT_FALSE(ReadAll(dir_ / "ends.txt").empty());
  EXPECT_TRUE(ReadAll(dir_ / "ends.txt") == ReadAll(dir_ / "centres.txt"));
  // Printing the legend with the range shows the values themselves: the first band's centre is 0 +
  // 1 = 1 and the last one's 18 - 1 = 17. The comparison of the two files shows just that both
  // options agree.
  const Result printed = run({"--bar-range", "0,18", "--print-legend=cfg", "bar.png"});
  ASSERT_EQ(printed.status, 0) << printed.err;
  // The line end is part of the search, otherwise "Depth0=1" would also be found in a wrong
  // "Depth0=17".
  EXPECT_NE(printed.out.find("Depth0=1\r\n"), std::string::npos) << printed.out;
  EXPECT_NE(printed.out.find("Depth8=17\r\n"), std::string::npos) << printed.out;
  const Result refused = run({"-c", (kData / "cli-map.cfg").string(), "bar.png"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("or --bar-range LOW,HIGH (the values printed at the bar's two ends)"),
            std::string::npos)
      << refused.err;
}

TEST_F(CliTest, ARefusedLegendPickStopsThatPicture) {
  fs::copy_file(kData / "legend" / "stepped.png", dir_ / "bar.png");
  // The step and the line it tried, and nothing of a mouse.
  const std::string refusal = "bar.png: --pick-legend: no colour bar along 192,130,192,60\n";
  // Standard output must stay empty on a refusal, so that a script reading the colours does not
  // take a part of them for a legend.
  const Result printed = Run({"--pick-legend", "192,130,192,60", "--print-legend", "bar.png"});
  EXPECT_EQ(printed.status, 2);
  EXPECT_EQ(printed.out, "");
  EXPECT_NE(printed.err.find(refusal), std::string::npos) << printed.err;

  // The same refusal is expected in a calculating run. The configuration has a usable scale, but
  // the tool must not fall back on it when the pick fails.
  const Result run = Run({"-c", (kData / "cli-map.cfg").string(), "--pick-legend", "192,130,192,60",
                          "--field", "30,22,177,159", "bar.png"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(refusal), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir_ / "bar.txt"));

  // Printing needs a line to pick from, and the line needs four numbers.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--print-legend", "bar.png"}, {"--pick-legend", "1,2,3", "--print-legend", "bar.png"}}) {
    SCOPED_TRACE(bad[0] + " " + bad[1]);
    EXPECT_EQ(Run(bad).status, 2) << bad[0] << " " << bad[1];
  }
}

// -j and --jobs are counted as one option, and so are the forms with '=' and with a space. A
// repetition is a warning on standard error and leaves status 0.
TEST_F(CliTest, ARepeatedOptionWarnsAndTheLastOneWins) {
  const std::string cfg = (kData / "cli-map.cfg").string();
  const Result r =
      Run({"-c", cfg, "-j", "2", "--grid", "3x3", "--grid=12x8", "--jobs", "3", "-o", "-", "map.png"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The last grid given equals the configuration's own, so the golden text matches just when 12x8
  // wins over the earlier 3x3.
  EXPECT_TRUE(r.out == ReadAll(kData / "cli-map.txt"));  // the configuration's own 12 x 8 grid
  EXPECT_EQ(r.err,
            "zendrasolt-cli: warning: --jobs is given 2 times: the last one, \"3\", is used\n"
            "zendrasolt-cli: warning: --grid is given 2 times: the last one, \"12x8\", is used\n");
  // A repeated switch changes nothing; -q keeps the warnings.
  const Result quiet =
      Run({"-c", cfg, "-q", "--grid", "3x3", "--grid", "12x8", "--force", "--force", "-o", "-", "map.png"});
  EXPECT_EQ(quiet.status, 0);
  // The whole of standard error is compared, which also proves that the doubled --force is passed
  // over in silence.
  EXPECT_EQ(quiet.err, "zendrasolt-cli: warning: --grid is given 2 times: the last one, \"12x8\", is used\n");
}

// A batch run again with --skip-existing calculates only the pictures whose result
// is missing; the others count as done.
TEST_F(CliTest, SkipExistingResumesABatch) {
  const std::string cfg = (kData / "cli-map.cfg").string();
  for (const char* name : {"a.png", "b.png", "c.png"}) fs::copy_file(dir_ / "map.png", dir_ / name);
  WriteAll(dir_ / "b.png", "damaged");
  const Result first = Run({"-c", cfg, "a.png", "b.png", "c.png"});
  EXPECT_EQ(first.status, 2);
  EXPECT_TRUE(first.err.ends_with("\n2 written, 1 failed, 0 skipped\n")) << first.err;

  // The picture is repaired before the second run. copy_file reports an error when the target
  // exists, unless it is told to overwrite.
  fs::copy_file(dir_ / "map.png", dir_ / "b.png", fs::copy_options::overwrite_existing);
  // Text that is no result at all stands in for a.txt. It shows that the file's existence decides,
  // not its content, and it would be lost if the picture were calculated again.
  WriteAll(dir_ / "a.txt", "kept");
  const Result again = Run({"-c", cfg, "--skip-existing", "a.png", "b.png", "c.png"});
  EXPECT_EQ(again.status, 0) << again.err;
  // Lines and tally are compared in full: the skipped pictures are reported in their place in the
  // command's order, and they do not raise the status.
  EXPECT_EQ(again.err,
            "a.png -> a.txt: skipped, the result exists\n"
            "b.png -> b.txt: Results are successfully saved to the file\n"
            "c.png -> c.txt: skipped, the result exists\n"
            "1 written, 0 failed, 2 skipped\n");
  EXPECT_EQ(ReadAll(dir_ / "a.txt"), "kept");
  EXPECT_TRUE(ReadAll(dir_ / "b.txt") == ReadAll(kData / "cli-map.txt"));

  // One picture, quiet or not; the skip is no error either way.
  const Result one = Run({"-c", cfg, "--skip-existing", "a.png"});
  EXPECT_EQ(one.status, 0);
  // A single picture has its line but no tally.
  EXPECT_EQ(one.err, "a.png -> a.txt: skipped, the result exists\n");
  const Result quiet = Run({"-c", cfg, "-q", "--skip-existing", "-o", "a.txt", "a.png"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  // One option replaces an existing result and the other keeps it, so giving both is refused
  // before either takes effect.
  const Result both = Run({"-c", cfg, "--skip-existing", "--force", "a.png"});
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("--force and --skip-existing exclude each other"), std::string::npos) << both.err;
  EXPECT_EQ(ReadAll(dir_ / "a.txt"), "kept");

  // -q keeps a batch's log and tally back too.
  const Result quietBatch = Run({"-c", cfg, "-q", "--force", "a.png", "c.png"});
  EXPECT_EQ(quietBatch.status, 0);
  EXPECT_EQ(quietBatch.err, "");
}

// Such a field is allowed: the run succeeds and writes its values. The warning is there because a
// result made of white alone is easily taken for a real one.
TEST_F(CliTest, AFieldWhollyOutsideThePictureWarns) {
  const std::string cfg = (kData / "cli-map.cfg").string();
  const std::string warning =
      "zendrasolt-cli: warning: map.png: every node lies outside the picture: they all read white\n";
  // The picture is 190 x 100 pixels; a node's square is 6 pixels wide.
  const struct {
    // A single node sits in the middle of its field. For 192 to 500 that is 346, and its square
    // ends far right of the last column, 189. A node at the field's left edge would still reach
    // the picture, as 192 - 3 = 189.
    const char* field;
    const char* grid;
    bool warns;
  } cases[] = {
      {"300,0,400,50", "12x8", true},   // right of the picture
      {"0,200,100,300", "12x8", true},  // below it
      {"189,0,189,50", "1x1", false},   // a square on the last column
      {"192,0,500,50", "1x1", true},    // the square's centre at 346
      {"10,0,129,90", "12x8", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    // -q is given and the warning must still appear, while the result goes to standard output
    // apart from it.
    const Result r = Run({"-c", cfg, "-q", "--field", c.field, "--grid", c.grid, "-o", "-", "map.png"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(r.out.empty());
    EXPECT_EQ(r.err, c.warns ? warning : "");
  }
}

namespace {

// Splits the text at a separator. A separator at the end adds no empty part, so "a\nb\n" gives two
// lines, while empty parts in between are kept: "a,,b" gives three. Empty text gives no parts.
std::vector<std::string> SplitOn(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
    parts.push_back(text.substr(start, end - start));
  // What follows the last separator is a part of its own just when it is not empty; this is what
  // drops the empty line after a final newline.
  if (start < text.size()) parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

// --format csv: what a spreadsheet reads. In the table layout a header of column
// names; in one column with labels x,y,value, with coordinates in full, so that a
// large plate's nodes keep their places apart.
TEST_F(CliTest, CsvResults) {
  const std::string cfg = (kData / "cli-map.cfg").string();
  EXPECT_EQ(Run({"-c", cfg, "--format", "csv", "map.png"}).status, 0);
  const std::vector<std::string> table = SplitOn(ReadAll(dir_ / "map.csv"), '\n');
  const std::vector<std::string> golden = SplitOn(ReadAll(kData / "cli-map.txt"), '\n');
  // A header and the eight rows of the 12 x 8 grid. The loop below uses the row number to reach
  // into the golden lines, so a wrong count has to stop the test.
  ASSERT_EQ(table.size(), 9u);
  EXPECT_EQ(table[0], "c0,c1,c2,c3,c4,c5,c6,c7,c8,c9,c10,c11");
  for (std::size_t row = 1; row < table.size(); ++row) {
    SCOPED_TRACE(row);
    const std::vector<std::string> cells = SplitOn(table[row], ',');
    const std::vector<std::string> tsv = SplitOn(golden[row - 1], '\t');
    ASSERT_EQ(cells.size(), 12u);
    // The values are compared as numbers, with a tolerance just above half a unit of the fourth
    // decimal, so the two texts may have different numbers of digits. stod stops at the first
    // character that is no part of a number, so a carriage return after the last cell does not
    // matter.
    for (std::size_t c = 0; c < cells.size(); ++c) EXPECT_NEAR(std::stod(cells[c]), std::stod(tsv[c]), 6e-5);
  }
  // tsv is the program's own file; a format it does not know is refused.
  EXPECT_EQ(Run({"-c", cfg, "--format", "tsv", "-o", "same.txt", "map.png"}).status, 0);
  EXPECT_TRUE(ReadAll(dir_ / "same.txt") == ReadAll(kData / "cli-map.txt"));
  // An unknown format and numbers of decimals on both sides of the allowed range are refused, and
  // bad.csv is not created.
  for (const auto& bad : {Words("--format xls"), Words("--decimals 13"), Words("--decimals -1")}) {
    SCOPED_TRACE(bad[0] + " " + bad[1]);
    std::vector<std::string> args = {"-c", cfg, "-o", "bad.csv", "map.png"};
    args.insert(args.begin(), bad.begin(), bad.end());
    EXPECT_EQ(Run(args).status, 2);
  }
  EXPECT_FALSE(fs::exists(dir_ / "bad.csv"));

  // A 1234.5 mm plate, 30 x 20 nodes in one column with labels.
  std::string plate = ReadAll(kData / "cli-map-plate.cfg");
  plate.replace(plate.find("Xmin=-1"), 7, "Xmin=0");
  // The counts 7 and 6 are the lengths of "Xmin=-1" and "Xmax=1"; a changed search text needs its
  // count changed too.
  plate.replace(plate.find("Xmax=1"), 6, "Xmax=1234.5");
  WriteAll(dir_ / "plate.cfg", plate);
  const std::vector<std::string> job = {"-c", "plate.cfg", "--grid", "30x20", "--node-size", "1", "map.png"};
  // Puts the shared job in front of the extra options. The job ends with the picture, so the
  // options that follow also check that they are accepted after it.
  auto run = [&](std::vector<std::string> extra) {
    extra.insert(extra.begin(), job.begin(), job.end());
    const Result r = Run(extra);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  };
  const std::string csv = run({"--format", "csv", "--decimals", "4", "-o", "-"});
  // The CSV lines end with a newline alone, unlike the text form, whose lines end with a carriage
  // return and a newline.
  EXPECT_EQ(csv.find('\r'), std::string::npos);
  const std::vector<std::string> lines = SplitOn(csv, '\n');
  const std::vector<std::string> text = SplitOn(run({"-o", "-"}), '\n');
  // 30 x 20 nodes give 600 lines, and the CSV has its header on top. Line n of the CSV therefore
  // belongs to line n - 1 of the text form.
  ASSERT_EQ(lines.size(), 601u);
  ASSERT_EQ(text.size(), 600u);
  EXPECT_EQ(lines[0], "x,y,value");
  // Collects the x,y pairs as text. A set keeps equal pairs once, so its size tells how many nodes
  // can be told apart.
  std::set<std::string> places;
  for (std::size_t n = 1; n < lines.size(); ++n) {
    const std::vector<std::string> cells = SplitOn(lines[n], ',');
    ASSERT_EQ(cells.size(), 3u) << lines[n];
    // 30 nodes across 1234.5 mm have 29 gaps of about 42.569 mm, which is where the long fractions
    // come from. The pair is stored as printed, because two places rounded to the same text would
    // be lost to a reader of the file.
    places.insert(cells[0] + "," + cells[1]);
    // The shortest text that reads back as the coordinate's float: 42.568966, not
    // 42.5689659118652.
    for (const std::string& coordinate : {cells[0], cells[1]}) EXPECT_LE(coordinate.size(), 10u) << lines[n];
    // Splitting at the newline leaves the carriage return on the text form's last cell, so it is
    // added to the CSV value before the two are compared.
    EXPECT_EQ(cells[2] + "\r", SplitOn(text[n - 1], '\t')[2]) << n;  // --decimals 4: the same value text
  }
  EXPECT_EQ(places.size(), 600u);  // the text form's two digits give duplicates
}
