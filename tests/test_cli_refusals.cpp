// The command-line tool on pictures and configuration files it must refuse: each
// ends with exit status 2 and the cause, and writes no result.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string err;
};

// Runs the tool through the shell in `dir`, standard error kept.
Outcome RunTool(const fs::path& dir, const std::string& args) {
  const std::string command = "cd '" + dir.string() + "' && '" ZS_CLI_PATH "' " + args + " 2>&1 >/dev/null";
  Outcome o;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[4096];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) o.err += buffer;
  const int status = pipe != nullptr ? ::pclose(pipe) : -1;
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

TEST(CliRefusals, DamagedPicturesAndUnreadableConfigurations) {
  const fs::path data = ZS_TEST_DATA_DIR;
  const fs::path dir = fs::temp_directory_path() / ("zs-cli-refusals-" + std::to_string(::getpid()));
  fs::create_directories(dir / "adir");
  for (const char* name : {"truncated-half.bmp", "gif-canvas-16000.gif", "jpeg-header-only.jpg"})
    fs::copy_file(data / "damaged" / name, dir / name, fs::copy_options::overwrite_existing);
  const std::string cfg = "-c '" + (data / "cli-map.cfg").string() + "' ";
  const std::pair<std::string, std::string> cases[] = {
      {cfg + "truncated-half.bmp", "\"truncated-half.bmp\": the file ends before its picture data"},
      {cfg + "jpeg-header-only.jpg", "\"jpeg-header-only.jpg\": the file ends before its picture data"},
      {cfg + "gif-canvas-16000.gif", "\"gif-canvas-16000.gif\": the picture is 16000 x 16000 pixels"},
      {cfg + "adir", "\"adir\": is a directory"},
      {cfg + "/dev/null", "\"/dev/null\": not a regular file"},
      {"-c /dev/zero truncated-half.bmp", "\"/dev/zero\": the file is larger than 16 MiB"},
  };
  for (const auto& [args, cause] : cases) {
    const Outcome o = RunTool(dir, args);
    EXPECT_EQ(o.status, 2) << args << "\n" << o.err;
    EXPECT_NE(o.err.find(cause), std::string::npos) << args << "\n" << o.err;
  }
  EXPECT_FALSE(fs::exists(dir / "truncated-half.txt"));
  EXPECT_FALSE(fs::exists(dir / "jpeg-header-only.txt"));
  fs::remove_all(dir);
}

}  // namespace
