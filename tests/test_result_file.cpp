/*
 * Checks ResultFile against the real file system: what the target holds before and after Commit,
 * Discard, or destruction without either, and which names are left in the directory. Each test
 * gets a directory of its own; the parameterised ones run twice, once per kind of staging, which a
 * process-wide switch selects. Devices and pipes are tested apart, since they are written directly
 * instead of being staged. Failures are provoked with real limits (a file size limit, /dev/full, a
 * tiny tmpfs) and recognised by the system's error text. The last test feeds a RenamedColumnsSink
 * from memory and touches no file.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "output/ResultFile.h"

namespace zs {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads raw bytes, so "\r\n" and embedded blanks survive. A path that cannot be opened also
  // gives an empty string; tests that care whether the file exists look at Entries() as well.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const std::string& text) {
  // The stream is a temporary: it is flushed and closed at the end of the statement, so the text
  // can be read back as soon as this returns. An existing file is truncated first.
  std::ofstream(path, std::ios::binary) << text;
}

// Gives each test an empty directory, so that Entries() can be compared with the exact list of
// names expected, leftovers included.
class ResultFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zs-result-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  // remove_all deletes symbolic links themselves and does not follow them.
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    // The iterator skips "." and ".." but returns other dot names, so a forgotten ".name.XXXXXX"
    // temporary shows up here. Its order is unspecified, hence the sort.
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

// Files that are staged before they are put in place: with an unnamed temporary, and
// with the named one used where the file system has no unnamed files.
class StagedResultFileTest : public ResultFileTest, public testing::WithParamInterface<ResultFile::Staging> {
 protected:
  void SetUp() override {
    ResultFileTest::SetUp();
    // The switch is static and applies to each ResultFile opened afterwards, so it has to be set
    // before the test body opens one.
    ResultFile::RefuseUnnamedTemporaries(GetParam() == ResultFile::Staging::Named);
  }
  void TearDown() override {
    // Put back even after the unnamed run; left on, it would push later tests in this process onto
    // named temporaries.
    ResultFile::RefuseUnnamedTemporaries(false);
    ResultFileTest::TearDown();
  }
};

INSTANTIATE_TEST_SUITE_P(Staging, StagedResultFileTest,
                         testing::Values(ResultFile::Staging::Unnamed, ResultFile::Staging::Named),
                         [](const testing::TestParamInfo<ResultFile::Staging>& info) {
                           // The suffix becomes part of the test's name, where gtest accepts
                           // letters, digits and underscores.
                           return info.param == ResultFile::Staging::Unnamed ? "Unnamed" : "Named";
                         });

constexpr IfExists kRefuse = IfExists::Refuse;
constexpr IfExists kReplace = IfExists::Replace;

TEST_P(StagedResultFileTest, NewFileAppearsOnlyOnCommit) {
  const fs::path target = dir_ / "out.txt";
  {
    ResultFile file(target.string(), kRefuse);
    file.Write("1.0000\t");
    file.Write("2.0000\r\n");
    EXPECT_FALSE(fs::exists(target));
    // Fatal, because the checks below depend on the kind of staging. The unnamed run thus needs a
    // /tmp whose file system supports unnamed files.
    ASSERT_EQ(file.How(), GetParam());
    if (GetParam() == ResultFile::Staging::Named) {
      // A rename cannot cross file systems, so the named temporary has to lie beside its target.
      EXPECT_EQ(fs::path(file.TemporaryPath()).parent_path(), dir_);
    } else {
      EXPECT_EQ(file.TemporaryPath(), "");
      EXPECT_EQ(Entries(), std::vector<std::string>{});  // no name at all
    }
    file.Commit();
  }
  EXPECT_EQ(ReadAll(target), "1.0000\t2.0000\r\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.txt"});
  // The mask can be read only by setting it, so it is set to 0 and put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // The result gets the mode of an ordinarily created file: a mask of 022 gives 0666 & ~022 =
  // 0644. A private 0600 carried over from a temporary would fail here.
  EXPECT_EQ(fs::status(target).permissions(), static_cast<fs::perms>(0666 & ~mask));
}

// `ulimit -f` passed (SIGXFSZ ignored, as the command line does): the write fails
// with EFBIG, and neither the target nor a temporary is left.
TEST_P(StagedResultFileTest, AFilePastTheSizeLimitFailsAndLeavesNothing) {
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process; while it is ignored, the write returns an error that can
  // be turned into an exception.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // 65536 bytes, against the 3145728 written below. The hard limit is untouched, so the soft one
  // can be raised again without privileges.
  small.rlim_cur = 64 << 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  try {
    ResultFile file((dir_ / "big.txt").string(), kRefuse);
    file.Write(std::string(3 << 20, 'x'));
    file.Commit();
  } catch (const ResultFileError& e) {
    // Kept for after the try, so that the limit and the handler are restored before anything is
    // checked. If nothing was thrown, the text stays empty and the search below fails.
    error = e.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_NE(error.find("File too large"), std::string::npos) << error;
  EXPECT_EQ(Entries(), std::vector<std::string>{});
}

TEST_P(StagedResultFileTest, DiscardKeepsAnExistingFileAndLeavesNoNewOne) {
  const fs::path old = dir_ / "old.txt";
  WriteAll(old, "good result");
  // Differs from the 0644 that a new file gets under a mask of 022, so the last part can tell a
  // kept mode from a default one.
  fs::permissions(old, static_cast<fs::perms>(0640));
  {
    ResultFile file(old.string(), kReplace);
    file.Write(std::string(3 << 20, 'x'));  // larger than the buffer
    // Some of the data has already left the buffer, yet a reader of the target must still see the
    // old content.
    EXPECT_EQ(ReadAll(old), "good result");
    file.Discard();
  }
  {
    ResultFile file((dir_ / "new.txt").string(), kRefuse);
    file.Write("partial");
  }  // destroyed without a commit
  EXPECT_EQ(ReadAll(old), "good result");
  EXPECT_EQ(Entries(), std::vector<std::string>{"old.txt"});

  ResultFile replace(old.string(), kReplace);
  const std::string big(3 << 20, 'y');
  // A short piece, one larger than the buffer, then another short one: the buffered "head" must go
  // out before the big block, or the order in the file would change.
  replace.Write("head");
  replace.Write(big);
  replace.Write("tail");
  replace.Commit();
  EXPECT_EQ(ReadAll(old), "head" + big + "tail");
  EXPECT_EQ(fs::status(old).permissions(), static_cast<fs::perms>(0640));  // mode kept
  EXPECT_EQ(Entries(), std::vector<std::string>{"old.txt"});
}

TEST_P(StagedResultFileTest, SymbolicLinkReplacesTheFileItPointsTo) {
  const fs::path real = dir_ / "real.txt";
  WriteAll(real, "old");
  // Putting the result in place under the link's own name would turn link.txt into a regular file
  // and leave real.txt with "old"; both checks below would notice.
  fs::create_symlink(real, dir_ / "link.txt");
  ResultFile file((dir_ / "link.txt").string(), kReplace);
  file.Write("new");
  file.Commit();
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
  EXPECT_EQ(ReadAll(real), "new");
}

// Each of these must fail in the constructor, before a caller has spent any work on the result.
TEST_P(StagedResultFileTest, TargetsThatCannotBeOpened) {
  EXPECT_THROW(ResultFile("", kReplace), ResultFileError);
  EXPECT_THROW(ResultFile((dir_ / "missing" / "out.txt").string(), kReplace), ResultFileError);
  EXPECT_THROW(ResultFile(dir_.string(), kReplace), ResultFileError);  // a directory
  // Opened once more to read the message, which has to give both the file and the system's reason.
  try {
    ResultFile file((dir_ / "missing" / "out.txt").string(), kReplace);
  } catch (const ResultFileError& e) {
    EXPECT_NE(std::string(e.what()).find("out.txt"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
  }
  if (::geteuid() != 0) {  // root may write read-only files
    const fs::path readOnly = dir_ / "ro.txt";
    WriteAll(readOnly, "keep");
    // Renaming over a file needs write permission on the directory, not on the file, so staging
    // alone would replace a read-only target. The refusal has to come from a check at opening.
    fs::permissions(readOnly, fs::perms::owner_read);
    EXPECT_THROW(ResultFile(readOnly.string(), kReplace), ResultFileError);
    EXPECT_EQ(ReadAll(readOnly), "keep");
  }
}

// Writes to /dev/full fail with "no space", which shows when a buffered error surfaces: eight
// bytes wait until Commit, two mebibytes fail in Write itself.
TEST_F(ResultFileTest, FullDeviceFailsAndIsNeverReplaced) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ResultFile small("/dev/full", kRefuse);  // never replaced, so no refusal
  EXPECT_EQ(small.How(), ResultFile::Staging::Direct);
  small.Write("1.0000\r\n");  // still buffered
  EXPECT_THROW(small.Commit(), ResultFileError);

  ResultFile big("/dev/full", kReplace);
  EXPECT_THROW(big.Write(std::string(2 << 20, 'x')), ResultFileError);
  // Had a result been renamed into place, this would now be a regular file.
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(ResultFileTest, NullDeviceIsWrittenDirectly) {
  ResultFile file("/dev/null", kRefuse);
  EXPECT_EQ(file.How(), ResultFile::Staging::Direct);
  file.Write("anything");
  file.Commit();
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(ResultFileTest, NamedPipeIsWrittenDirectly) {
  const fs::path pipe = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string received;
  // Opening a pipe for writing waits for a reader and the other way round, so the reader needs its
  // own thread, started before the ResultFile is opened.
  std::thread reader([&] { received = ReadAll(pipe); });
  {
    ResultFile file(pipe.string(), kRefuse);
    file.Write("through the pipe\r\n");
    file.Commit();
  }
  // ReadAll returns at end of file, once the writing end is closed; the block above guarantees
  // that before the join. `received` may be read only after it.
  reader.join();
  EXPECT_EQ(received, "through the pipe\r\n");
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(Entries(), std::vector<std::string>{"pipe"});
}

TEST_F(ResultFileTest, WritesAfterCommitAreRefused) {
  ResultFile file((dir_ / "a.txt").string(), kRefuse);
  // A commit without any write still creates the file, empty. The refused calls below must not
  // alter it.
  file.Commit();
  EXPECT_THROW(file.Write("x"), ResultFileError);
  EXPECT_THROW(file.Commit(), ResultFileError);
  EXPECT_EQ(ReadAll(dir_ / "a.txt"), "");
}

// A small file system that fills up: the failure shows at a write or at the
// commit, and neither the old file nor a temporary is left changed or behind.
TEST_P(StagedResultFileTest, FullFileSystemIsAFailure) {
  const fs::path mountPoint = dir_ / "small";
  fs::create_directory(mountPoint);
  // Mounting needs privileges, so an ordinary user's run skips this test.
  if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  // Unmounts however the test body ends, and before TearDown, which could not remove a directory
  // still in use as a mount point. It is declared ahead of the ResultFiles so that they are closed
  // first; an open file would keep the mount busy.
  struct Unmount {
    fs::path where;
    ~Unmount() { ::umount(where.c_str()); }
  } unmount{mountPoint};

  const fs::path target = mountPoint / "out.txt";
  WriteAll(target, "old result");
  // Both sizes exceed the 64 KiB available: 102400 bytes take 103 pieces of 1000, 3145728 take
  // 3146.
  for (std::size_t size : {std::size_t{100} << 10, std::size_t{3} << 20}) {
    bool failed = false;
    try {
      ResultFile file(target.string(), kReplace);
      for (std::size_t written = 0; written < size; written += 1000) file.Write(std::string(1000, 'v'));
      file.Commit();
    } catch (const ResultFileError& e) {
      failed = true;
      EXPECT_NE(std::string(e.what()).find("No space left"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(failed) << size;
    EXPECT_EQ(ReadAll(target), "old result");
    // Entries() lists the directory above, so the mounted one is listed here.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(mountPoint)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"out.txt"});
  }
}

// Without replacing, a file that exists when the result is opened, or that appears
// while it is written (another run finishing first), is kept and reported.
TEST_P(StagedResultFileTest, RefusingKeepsAnExistingFile) {
  const fs::path target = dir_ / "out.txt";
  WriteAll(target, "first");
  EXPECT_THROW(ResultFile(target.string(), kRefuse), ResultExistsError);
  // The link's target does not exist, so a check that follows links would call the name free. The
  // name is taken all the same and must be refused.
  fs::create_symlink(dir_ / "nowhere.txt", dir_ / "dangling.txt");
  EXPECT_THROW(ResultFile((dir_ / "dangling.txt").string(), kRefuse), ResultExistsError);
  fs::remove(dir_ / "dangling.txt");
  fs::remove(target);

  // Both open while the target is missing, so neither is refused here. The clash can be seen only
  // at the second commit, which must not overwrite.
  ResultFile first(target.string(), kRefuse);
  ResultFile second(target.string(), kRefuse);
  first.Write("first result");
  second.Write(std::string(3 << 20, 's'));
  first.Commit();
  try {
    second.Commit();
    ADD_FAILURE() << "the second result replaced the first";
  } catch (const ResultExistsError& e) {
    EXPECT_NE(std::string(e.what()).find("out.txt"), std::string::npos) << e.what();
  }
  second.Discard();
  EXPECT_EQ(ReadAll(target), "first result");
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.txt"});

  // Replacing, the last one to commit wins.
  ResultFile a(target.string(), kReplace);
  ResultFile b(target.string(), kReplace);
  a.Write("a");
  b.Write("b");
  b.Commit();
  // Opened first but committed last: the order of the commits decides, not that of the openings.
  a.Commit();
  EXPECT_EQ(ReadAll(target), "a");
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.txt"});
}

// Names as long as the file system allows: any temporary name is shortened to fit,
// without cutting a character in two.
TEST_P(StagedResultFileTest, NamesOfTheLongestLength) {
  const long limit = ::pathconf(dir_.c_str(), _PC_NAME_MAX);
  // Also catches the -1 that pathconf returns when it has no limit to give.
  ASSERT_GT(limit, 20);
  std::string twoByteName;
  while (twoByteName.size() + 2 + 4 <= static_cast<std::size_t>(limit)) twoByteName += "\xC3\xA9";  // é
  for (const std::string& name : {std::string(static_cast<std::size_t>(limit), 'n'), twoByteName + ".txt"}) {
    SCOPED_TRACE(name.size());
    const fs::path target = dir_ / name;
    // Refuse has to come first, as it creates the file that Replace then overwrites.
    for (const IfExists ifExists : {kRefuse, kReplace}) {
      ResultFile file(target.string(), ifExists);
      if (file.How() == ResultFile::Staging::Named) {
        // "." + the shortened name + ".XXXXXX"
        const std::string temporary = fs::path(file.TemporaryPath()).filename().string();
        // Drops the leading dot and the seven characters of ".XXXXXX", eight in all.
        const std::string kept = temporary.substr(1, temporary.size() - 8);
        if (name[0] == 'n') {
          EXPECT_EQ(temporary.size(), static_cast<std::size_t>(limit));
        } else {
          // With a limit of 255, 247 bytes are free for the name. One-byte letters fill them;
          // two-byte ones stop at 246, since the next would be cut in two, and the temporary name
          // has 254 bytes.
          EXPECT_LE(temporary.size(), static_cast<std::size_t>(limit));
          EXPECT_GE(temporary.size(), static_cast<std::size_t>(limit) - 1);
          EXPECT_EQ(kept, twoByteName.substr(0, kept.size()));
          EXPECT_EQ(kept.size() % 2, 0U);  // whole characters
        }
      }
      file.Write(ifExists == kRefuse ? "new" : "replaced");
      file.Commit();
    }
    EXPECT_EQ(ReadAll(target), "replaced");
    EXPECT_EQ(Entries(), std::vector<std::string>{name});
    fs::remove(target);
  }
}

}  // namespace
}  // namespace zs

namespace zs {
namespace {

// The axes' titles take the place of the header's first names, however the text
// arrives: each a CSV field, an empty one keeping the format's own name, the rows
// after the header untouched.
TEST(RenamedColumnsSink, TheHeadersFirstNamesBecomeTheTitles) {
  // The second case cuts the header inside "value" and the first row after its first comma, so the
  // sink has to carry its state from one Write to the next. In the third, two empty titles keep x
  // and y while z becomes Height.
  const struct {
    std::vector<std::string> names;
    std::vector<std::string> pieces;
    std::string written;
  } cases[] = {
      {{"Distance (km)", "Depth, m"}, {"x,y,value\n1,2,3\n"}, "Distance (km),\"Depth, m\",value\n1,2,3\n"},
      {{"a", "b \"c\""}, {"x", ",y,va", "lue\n1,", "2,3\n"}, "a,\"b \"\"c\"\"\",value\n1,2,3\n"},
      {{"", "", "Height"}, {"x,y,z,value\n", "1,2,3,4\n"}, "x,y,Height,value\n1,2,3,4\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    StringSink text;
    RenamedColumnsSink sink(text, c.names);
    // No closing call follows, so all the text must have reached the StringSink by the last Write.
    for (const std::string& piece : c.pieces) sink.Write(piece);
    EXPECT_EQ(text.Text(), c.written);
  }
}

}  // namespace
}  // namespace zs
