// The command-line tool on pictures and configuration files it must refuse: each
// ends with exit status 2 and the cause, and writes no result.
#include <string>
#include <vector>

#include "cli_process.h"

namespace {

using namespace zs::test;

class CliRefusals : public CliTest {};

TEST_F(CliRefusals, DamagedPicturesAndUnreadableConfigurations) {
  fs::create_directories(dir_ / "adir");
  for (const char* name : {"truncated-half.bmp", "gif-canvas-16000.gif", "jpeg-header-only.jpg"})
    fs::copy_file(kData / "damaged" / name, dir_ / name);
  const std::string cfg = (kData / "cli-map.cfg").string();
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
    EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "truncated-half.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "jpeg-header-only.txt"));
}

}  // namespace
