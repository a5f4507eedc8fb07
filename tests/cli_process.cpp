/*
 * Runs the command-line tool as a child process and watches it from outside. SetUp makes the
 * directory the other members work in; Start forks the tool there with its output sent to two
 * files, and Wait, given the same pid and tag, collects the exit status and those files. Between
 * the two, StagedSize and WaitForStaged look through /proc at what the child has open.
 */
#include "cli_process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace zs::test {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

void CliTest::SetUp() {
  char pattern[] = "/tmp/zs-cli-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  dir_ = pattern;
  fs::copy_file(kData / "cli-map.png", dir_ / "map.png");
}

void CliTest::TearDown() { fs::remove_all(dir_); }

pid_t CliTest::Start(const std::vector<std::string>& args, const std::string& tag) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // _exit leaves without running the test program's exit handlers or flushing its copied
    // buffers; 99 tells of a failed chdir, 98 of a failed execv.
    if (::chdir(dir_.c_str()) != 0) ::_exit(99);
    const int out = ::open((dir_ / (".stdout" + tag)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open((dir_ / (".stderr" + tag)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> argv;
    std::string program = ZS_CLI_PATH;
    argv.push_back(program.data());
    // execv takes writable char pointers, so argv points into this copy, which must not change
    // before the call.
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(98);
  }
  return pid;
}

CliResult CliTest::Wait(pid_t pid, const std::string& tag) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  CliResult r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadAll(dir_ / (".stdout" + tag));
  r.err = ReadAll(dir_ / (".stderr" + tag));
  // Removed so that Entries lists only the picture and what the tool left.
  fs::remove(dir_ / (".stdout" + tag));
  fs::remove(dir_ / (".stderr" + tag));
  return r;
}

std::vector<std::string> CliTest::Entries() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

long long CliTest::StagedSize(pid_t pid) const {
  const fs::path fds = fs::path("/proc") / std::to_string(pid) / "fd";
  std::error_code ec;
  for (fs::directory_iterator it(fds, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code linkError;
    const fs::path target = fs::read_symlink(it->path(), linkError);
    // An unlinked file's link reads as its old path with " (deleted)" added, so the parent still
    // matches.
    if (linkError || target.parent_path() != dir_) continue;
    const std::string name = target.filename().string();
    if (name.rfind(".stdout", 0) == 0 || name.rfind(".stderr", 0) == 0 || name == "map.png") continue;
    struct stat st {};
    // stat through the /proc link reaches the open file itself, even when no name leads to it.
    if (::stat(it->path().c_str(), &st) == 0) return st.st_size;
  }
  return -1;
}

bool CliTest::WaitForStaged(pid_t pid, long long size) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    // With nothing open the size is -1, so waiting for 0 bytes waits for the file to be opened.
    if (StagedSize(pid) >= size) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

}  // namespace zs::test
