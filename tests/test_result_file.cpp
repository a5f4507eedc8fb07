#include "output/ResultFile.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <string>
#include <vector>

namespace zs {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class ResultFileTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zs-result-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(ResultFileTest, NewFileAppearsOnlyOnCommit) {
  const fs::path target = dir_ / "out.txt";
  {
    ResultFile file(target.string());
    file.Write("1.0000\t");
    file.Write("2.0000\r\n");
    EXPECT_FALSE(fs::exists(target));
    ASSERT_FALSE(file.TemporaryPath().empty());
    EXPECT_EQ(fs::path(file.TemporaryPath()).parent_path(), dir_);
    file.Commit();
  }
  EXPECT_EQ(ReadAll(target), "1.0000\t2.0000\r\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.txt"});
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(fs::status(target).permissions(), static_cast<fs::perms>(0666 & ~mask));
}

TEST_F(ResultFileTest, DiscardKeepsAnExistingFileAndLeavesNoNewOne) {
  const fs::path old = dir_ / "old.txt";
  WriteAll(old, "good result");
  fs::permissions(old, static_cast<fs::perms>(0640));
  {
    ResultFile file(old.string());
    file.Write(std::string(3 << 20, 'x'));  // larger than the buffer
    EXPECT_EQ(ReadAll(old), "good result");
    file.Discard();
  }
  {
    ResultFile file((dir_ / "new.txt").string());
    file.Write("partial");
  }  // destroyed without a commit
  EXPECT_EQ(ReadAll(old), "good result");
  EXPECT_EQ(Entries(), std::vector<std::string>{"old.txt"});

  ResultFile replace(old.string());
  const std::string big(3 << 20, 'y');
  replace.Write("head");
  replace.Write(big);
  replace.Write("tail");
  replace.Commit();
  EXPECT_EQ(ReadAll(old), "head" + big + "tail");
  EXPECT_EQ(fs::status(old).permissions(), static_cast<fs::perms>(0640));  // mode kept
  EXPECT_EQ(Entries(), std::vector<std::string>{"old.txt"});
}

TEST_F(ResultFileTest, SymbolicLinkReplacesTheFileItPointsTo) {
  const fs::path real = dir_ / "real.txt";
  WriteAll(real, "old");
  fs::create_symlink(real, dir_ / "link.txt");
  ResultFile file((dir_ / "link.txt").string());
  file.Write("new");
  file.Commit();
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
  EXPECT_EQ(ReadAll(real), "new");
}

TEST_F(ResultFileTest, TargetsThatCannotBeOpened) {
  EXPECT_THROW(ResultFile(""), ResultFileError);
  EXPECT_THROW(ResultFile((dir_ / "missing" / "out.txt").string()), ResultFileError);
  EXPECT_THROW(ResultFile(dir_.string()), ResultFileError);  // a directory
  try {
    ResultFile file((dir_ / "missing" / "out.txt").string());
  } catch (const ResultFileError& e) {
    EXPECT_NE(std::string(e.what()).find("out.txt"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
  }
  if (::geteuid() != 0) {  // root may write read-only files
    const fs::path readOnly = dir_ / "ro.txt";
    WriteAll(readOnly, "keep");
    fs::permissions(readOnly, fs::perms::owner_read);
    EXPECT_THROW(ResultFile(readOnly.string()), ResultFileError);
    EXPECT_EQ(ReadAll(readOnly), "keep");
  }
}

TEST_F(ResultFileTest, FullDeviceFailsAndIsNeverReplaced) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ResultFile small("/dev/full");
  EXPECT_TRUE(small.TemporaryPath().empty());
  small.Write("1.0000\r\n");  // still buffered
  EXPECT_THROW(small.Commit(), ResultFileError);

  ResultFile big("/dev/full");
  EXPECT_THROW(big.Write(std::string(2 << 20, 'x')), ResultFileError);
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(ResultFileTest, NullDeviceIsWrittenDirectly) {
  ResultFile file("/dev/null");
  EXPECT_TRUE(file.TemporaryPath().empty());
  file.Write("anything");
  file.Commit();
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(ResultFileTest, NamedPipeIsWrittenDirectly) {
  const fs::path pipe = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = ReadAll(pipe); });
  {
    ResultFile file(pipe.string());
    file.Write("through the pipe\r\n");
    file.Commit();
  }
  reader.join();
  EXPECT_EQ(received, "through the pipe\r\n");
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(Entries(), std::vector<std::string>{"pipe"});
}

TEST_F(ResultFileTest, WritesAfterCommitAreRefused) {
  ResultFile file((dir_ / "a.txt").string());
  file.Commit();
  EXPECT_THROW(file.Write("x"), ResultFileError);
  EXPECT_THROW(file.Commit(), ResultFileError);
  EXPECT_EQ(ReadAll(dir_ / "a.txt"), "");
}

// A small file system that fills up: the failure shows at a write or at the
// commit, and neither the old file nor a temporary is left changed or behind.
TEST_F(ResultFileTest, FullFileSystemIsAFailure) {
  const fs::path mountPoint = dir_ / "small";
  fs::create_directory(mountPoint);
  if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  struct Unmount {
    fs::path where;
    ~Unmount() { ::umount(where.c_str()); }
  } unmount{mountPoint};

  const fs::path target = mountPoint / "out.txt";
  WriteAll(target, "old result");
  for (std::size_t size : {std::size_t{100} << 10, std::size_t{3} << 20}) {
    bool failed = false;
    try {
      ResultFile file(target.string());
      for (std::size_t written = 0; written < size; written += 1000) file.Write(std::string(1000, 'v'));
      file.Commit();
    } catch (const ResultFileError& e) {
      failed = true;
      EXPECT_NE(std::string(e.what()).find("No space left"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(failed) << size;
    EXPECT_EQ(ReadAll(target), "old result");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(mountPoint)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"out.txt"});
  }
}

}  // namespace
}  // namespace zs
