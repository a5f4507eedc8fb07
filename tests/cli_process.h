#pragma once
// What the command-line tests share: the built tool run as a process in a
// directory of the test's own, its standard output, error and exit status caught.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zs::test {

namespace fs = std::filesystem;

inline const fs::path kData = ZS_TEST_DATA_DIR;

std::string ReadAll(const fs::path& path);
void WriteAll(const fs::path& path, const std::string& text);

// "a b  c" as {"a", "b", "c"}: arguments without spaces of their own, for tables.
std::vector<std::string> Words(const std::string& text);

struct CliResult {
  int status = -1;  // exit code, or 128 + signal
  std::string out;
  std::string err;
};

// Each test in a fresh directory under /tmp holding map.png (the golden picture),
// removed afterwards.
class CliTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the tool in the test's directory; stdout and stderr go to files, named
  // apart by `tag` for runs at the same time.
  pid_t Start(const std::vector<std::string>& args, const std::string& tag = "");
  CliResult Wait(pid_t pid, const std::string& tag = "");
  CliResult Run(const std::vector<std::string>& args) { return Wait(Start(args)); }

  // The names in the test's directory, sorted.
  std::vector<std::string> Entries() const;

  // The size of the file the tool is writing its result into in the test's
  // directory, or -1 while it has none open. Named or not, that is any file there
  // other than its standard output and error and the picture.
  long long StagedSize(pid_t pid) const;
  // Waits up to a minute for the tool to have written at least `size` bytes.
  bool WaitForStaged(pid_t pid, long long size) const;

  fs::path dir_;
};

}  // namespace zs::test
