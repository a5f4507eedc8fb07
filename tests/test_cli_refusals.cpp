// The command-line tool on pictures and configuration files it must refuse: each
// ends with exit status 2 and the cause, and writes no result.
#include <string>
#include <vector>

#include "cli_process.h"

namespace {

using namespace zs::test;

// Adds nothing to CliTest; it gives these tests a suite name of their own.
class CliRefusals : public CliTest {};

// Each input is reached by the bare name it has in dir_, and the expected cause quotes the name
// just as it was given. The directory, the device and the damaged pictures all go through the same
// loop, so one kind of refusal cannot differ from another in exit status.
TEST_F(CliRefusals, DamagedPicturesAndUnreadableConfigurations) {
  fs::create_directories(dir_ / "adir");
  for (const char* name : {"truncated-half.bmp", "gif-canvas-16000.gif", "jpeg-header-only.jpg"})
    fs::copy_file(kData / "damaged" / name, dir_ / name);
  const std::string cfg = (kData / "cli-map.cfg").string();
  // /dev/zero never ends, so a bound on the bytes read is what lets that case finish. Its picture
  // is damaged too, yet the cause expected is the configuration's.
  const struct {
    std::vector<std::string> args;
    std::string cause;
  } cases[] = {
      {{"-c", cfg, "truncated-half.bmp"}, "\"truncated-half.bmp\": the file ends before its picture data"},
      {{"-c", cfg, "jpeg-header-only.jpg"},
       "\"jpeg-header-only.jpg\": the file ends before its picture data"},
      {{"-c", cfg, "gif-canvas-16000.gif"}, "\"gif-canvas-16000.gif\": the picture is 16000 x 16000 pixels"},
      {{"-c", cfg, "adir"}, "\"adir\": is a directory"},
      {{"-c", cfg, "/dev/null"}, "\"/dev/null\": not a regular file"},
      {{"-c", "/dev/zero", "truncated-half.bmp"}, "\"/dev/zero\": the file is larger than 16 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const CliResult r = Run(c.args);
    EXPECT_EQ(r.status, 2) << r.err;
    // A substring is enough: the wording around the cause may change without breaking the test.
    EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
  }
  // Looked at after the loop, so this covers both runs that were given truncated-half.bmp.
  EXPECT_FALSE(fs::exists(dir_ / "truncated-half.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "jpeg-header-only.txt"));
}

// A mistyped option is named with the one meant, and a value of the wrong form with
// the form wanted.
TEST_F(CliRefusals, MistypedOptionsAndValuesSayWhatIsWanted) {
  // The test creates no map.png: what must be reported is the mistake in the options.
  // --read-legend is a plain prefix of --read-legend-values and still counts as unknown, not as a
  // short form. 1e40 exceeds the largest float, about 3.4e38; --bar-range says so, while --axes
  // answers it with the same text as three or five numbers.
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--gird", "40x30", "map.png"}, "Unknown option 'gird'. Did you mean --grid?"},
      {{"--feild", "auto", "map.png"}, "Did you mean --field?"},
      {{"--read-legend", "map.png"}, "Did you mean --read-legend-values?"},
      {{"--grid", "20", "map.png"}, "--grid 20: give WxH, e.g. 40x30"},
      {{"--grid", "20xa", "map.png"}, "--grid 20xa: give WxH, e.g. 40x30"},
      {{"--field", "1,2,3", "map.png"}, "--field 1,2,3: give L,T,R,B"},
      {{"--pick-legend", "1,2,3,x", "map.png"}, "--pick-legend 1,2,3,x: give X1,Y1,X2,Y2"},
      {{"--pick-legend", "auto", "--bar-range", "0", "map.png"}, "for --bar-range: LOW,HIGH, two numbers"},
      {{"--bar-range", "0,1", "map.png"}, "--bar-range needs --pick-legend"},
      {{"--pick-legend", "auto", "--bar-range", "1e40,5", "map.png"},
       "for --bar-range: 1e40 lies beyond the range of the program's numbers"},
      {{"--pick-legend", "auto", "--bar-range", "10,10", "map.png"},
       "for --bar-range: the bar's two ends differ"},
      {{"--pick-legend", "auto", "--bar-range", "0,1", "--fill-values", "0,1", "map.png"},
       "--bar-range and --fill-values exclude each other"},
      {{"--axes", "0,300,200", "map.png"}, "for --axes: auto, or A,B,C,D, four numbers"},
      {{"--axes", "0,300,200,0,1", "map.png"}, "for --axes: auto, or A,B,C,D, four numbers"},
      {{"--axes", "0,1e40,2,0", "map.png"}, "for --axes: auto, or A,B,C,D, four numbers"},
      {{"--axes", "0,300,200,0", "--read-axes", "map.png"},
       "--axes A,B,C,D and --read-axes exclude each other"},
      {{"--print-axes", "--print-field", "map.png"}, "--print-axes and --print-field exclude each other"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    const CliResult r = Run(c.args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // A name unlike every option must bring no suggestion, as a far-fetched one would mislead.
  const CliResult far = Run({"--zzzzzz", "map.png"});
  EXPECT_EQ(far.err.find("Did you mean"), std::string::npos) << far.err;
}

}  // namespace
