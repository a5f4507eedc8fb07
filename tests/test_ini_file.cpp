/*
 * Exercises an INI reader and writer in three stages: parsing and editing text in memory, loading
 * files, and saving them back. The in-memory tests build an object from a string, change it
 * through the write calls and compare the complete resulting text, so spacing, order and line ends
 * are checked along with the values. The file tests each work in a temporary directory of their
 * own and list its names afterwards, which exposes a stray temporary as readily as a missing file.
 * Some of them fork a child or change process-wide limits and signal handling, and these have to
 * be undone or reaped before the test ends.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/FileIo.h"
#include "output/ResultFile.h"
#include "settings/IniFile.h"

namespace zs {
namespace {

// A fresh directory, removed with its files at the end of the test.
class TempDir {
 public:
  // mkdtemp overwrites the X characters in place, so it gets a writable, NUL-terminated copy of
  // the template. If it fails, the exception leaves the constructor and the destructor doesn't
  // run, so no rm is started on an unset path.
  TempDir() {
    std::string templ = ::testing::TempDir() + "zs-ini-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Returns the names sorted, because readdir promises no order and the tests compare complete
  // lists. Hidden files are included, so a temporary whose name starts with a dot shows up too. A
  // directory that can't be opened gives an empty list.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(path_.c_str())) {
      while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
      }
      ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

// Binary mode keeps CR and NUL bytes as they are on disk. A file that can't be opened reads as an
// empty string, the same as an empty file.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes straight into the named file, truncating an existing one and keeping its mode. The stream
// closes on return, so the next call sees the full contents. Errors aren't reported here and
// surface only in later expectations.
void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

TEST(IniFile, ParsesSectionsAndKeys) {
  // Blanks around names, keys and values are dropped, inside the brackets as well, and text after
  // the closing bracket is ignored. Both sections hold a Width, so the lookups also show that keys
  // are kept apart by section.
  IniFile ini("; comment\r\n[Main]\r\n  Width = 12 \r\nName=a = b\r\n\t[ Other ]  trailing\r\nWidth=7\r\n");
  EXPECT_EQ(ini.ReadString("Main", "Width"), "12");
  EXPECT_EQ(ini.ReadString("Main", "Name"), "a = b");  // only the first '=' separates
  EXPECT_EQ(ini.ReadString("Other", "Width"), "7");
  EXPECT_EQ(ini.ReadString("Main", "Missing"), std::nullopt);
  EXPECT_EQ(ini.ReadString("Missing", "Width"), std::nullopt);
}

TEST(IniFile, NamesMatchWithoutRegardToCase) {
  IniFile ini("[scale]\ncolor0=1\n[GRIG]\nWIDTH=2\n");
  EXPECT_EQ(ini.ReadString("Scale", "Color0"), "1");
  EXPECT_EQ(ini.ReadString("Grig", "Width"), "2");
  // Only ASCII letters fold: bytes above 0x7F must match exactly.
  IniFile latin("[\xC4]\nk=1\n");
  EXPECT_EQ(latin.ReadString("\xC4", "K"), "1");
  // 0xC4 and 0xE4 differ by 0x20, just as an ASCII capital and its small letter do, so folding by
  // that bit alone would wrongly match them.
  EXPECT_EQ(latin.ReadString("\xE4", "k"), std::nullopt);
}

TEST(IniFile, FirstSectionAndFirstKeyWin) {
  IniFile ini("[A]\nk=1\nk=2\n[a]\nk=3\nonly=4\n");
  EXPECT_EQ(ini.ReadString("A", "k"), "1");
  EXPECT_EQ(ini.ReadString("a", "only"), std::nullopt);  // later section of the same name is not read
  ini.WriteString("a", "K", "9");
  // The write lands on the line a read would find: the first k of the first matching section. The
  // shadowed duplicates stay as they were, and the file's own spelling of key and section is kept.
  EXPECT_EQ(ini.Text(), "[A]\r\nk=9\r\nk=2\r\n[a]\r\nk=3\r\nonly=4\r\n");
}

TEST(IniFile, CommentsAndOtherLinesAreNeverKeys) {
  IniFile ini("[S]\n;k=1\n#k=2\n  ; k=3\nno equals sign\n=5\n[broken\nk=6\n");
  // Since the unclosed bracket starts no new section, k=6 still belongs to S. The commented k
  // lines before it don't count as earlier matches.
  EXPECT_EQ(ini.ReadString("S", "k"), "6");  // "[broken" has no ']' and is no header
  // The line "=5" has an empty key, and asking for an empty key must not return its 5.
  EXPECT_EQ(ini.ReadString("S", ""), std::nullopt);
  EXPECT_EQ(ini.ReadString("S", ";k"), std::nullopt);
  IniFile before("k=1\n[S]\n");
  EXPECT_EQ(before.ReadString("S", "k"), std::nullopt);  // keys before any section belong to none
}

TEST(IniFile, LineEndsOfEveryKindBecomeCrLf) {
  // CR LF counts as one break and a lone CR or LF as one each. The last line gets an ending even
  // if the input had none.
  EXPECT_EQ(IniFile("a\nb\rc\r\nd").Text(), "a\r\nb\r\nc\r\nd\r\n");
  // Two CRs in a row are two breaks, so the input holds four lines: a, an empty one, b and another
  // empty one.
  EXPECT_EQ(IniFile("a\n\nb\r\r").Text(), "a\r\n\r\nb\r\n\r\n");
  EXPECT_EQ(IniFile("\n\r\n").Text(), "\r\n\r\n");
  EXPECT_EQ(IniFile("").Text(), "");
  EXPECT_EQ(IniFile().Text(), "");
  IniFile cr("[S]\rk=1\r");
  EXPECT_EQ(cr.ReadString("S", "k"), "1");
}

TEST(IniFile, KeepsOtherLinesByteForByte) {
  std::string odd("[S]\r\n  weird line \t\r\n\x01\x02\xFF\r\n", 24);
  // The length is passed explicitly because construction from a plain C string would stop at the
  // NUL byte.
  odd += std::string("nul\0byte=x\r\n", 12);
  odd += "k=1\r\n; note\r\n";
  IniFile ini(odd);
  ini.WriteString("S", "k", "2");
  std::string expected = odd;
  expected.replace(expected.find("k=1"), 3, "k=2");
  EXPECT_EQ(ini.Text(), expected);
}

TEST(IniFile, ReplacesInPlaceKeepingTheFilesSpelling) {
  IniFile ini("[Grig]\r\n  WIDTH = 5  \r\nHeight=6\r\n");
  ini.WriteString("grig", "Width", "100");
  // A replaced line is rebuilt as key=value, so its indentation and inner blanks go, while lines
  // that aren't written keep theirs.
  EXPECT_EQ(ini.Text(), "[Grig]\r\nWIDTH=100\r\nHeight=6\r\n");
}

TEST(IniFile, AppendsMissingKeyAfterTheSectionsLastKey) {
  IniFile ini("[A]\r\nx=1\r\n; c\r\ny=2\r\n\r\n; trailing\r\n[B]\r\nz=3\r\n");
  ini.WriteString("A", "new", "4");
  // The new key follows y=2, not the end of the section, so the blank line and the trailing
  // comment stay in front of [B].
  EXPECT_EQ(ini.Text(), "[A]\r\nx=1\r\n; c\r\ny=2\r\nnew=4\r\n\r\n; trailing\r\n[B]\r\nz=3\r\n");
  IniFile empty("[A]\r\n\r\n[B]\r\n");
  empty.WriteString("A", "k", "v");
  // With no key to follow, the new line goes directly below the header.
  EXPECT_EQ(empty.Text(), "[A]\r\nk=v\r\n\r\n[B]\r\n");
}

TEST(IniFile, AppendsMissingSectionAtTheEnd) {
  IniFile ini("; only a comment");
  ini.WriteString("S", "k", "1");
  ini.WriteString("T", "a", "2");
  ini.WriteString("S", "m", "3");
  ini.WriteString("s", "K", "4");
  // The unterminated comment gets its line end before [S] is added. The third write finds S again
  // and inserts m there, ahead of [T], and the fourth matches k regardless of case and replaces 1
  // with 4.
  EXPECT_EQ(ini.Text(), "; only a comment\r\n[S]\r\nk=4\r\nm=3\r\n[T]\r\na=2\r\n");
}

TEST(IniFile, IntegerAndBooleanRules) {
  IniFile ini(
      "[S]\ndec=-42\nhex=0xFF\nHEX=0X7fffffff\nword=abc\nempty=\nbig=99999999999\n"
      "two=2\nzero=0\nspaced= 12 \n");
  EXPECT_EQ(ini.ReadInteger("S", "dec", 7), -42);
  EXPECT_EQ(ini.ReadInteger("S", "hex", 7), 255);
  // hex and HEX are the same key once case is ignored, so the first line wins and the result is
  // 255, not 0x7fffffff.
  EXPECT_EQ(ini.ReadInteger("S", "Hex", 7), 255);
  EXPECT_EQ(ini.ReadInteger("S", "word", 7), 7);
  EXPECT_EQ(ini.ReadInteger("S", "empty", 7), 7);
  EXPECT_EQ(ini.ReadInteger("S", "missing", 7), 7);
  EXPECT_EQ(ini.ReadInteger("S", "spaced", 7), 12);
  // A boolean is read as an integer: any nonzero number, such as 2 or -42, is true, and text that
  // isn't a number gives the default.
  EXPECT_TRUE(ini.ReadBool("S", "two", false));
  EXPECT_TRUE(ini.ReadBool("S", "dec", false));
  EXPECT_FALSE(ini.ReadBool("S", "zero", true));
  EXPECT_FALSE(ini.ReadBool("S", "word", false));
  EXPECT_TRUE(ini.ReadBool("S", "word", true));
  EXPECT_TRUE(ini.ReadBool("S", "missing", true));

  // Written as a subtraction because 2147483648 doesn't fit an int. This is the smallest 32-bit
  // value, whose magnitude has no positive int counterpart.
  ini.WriteInteger("S", "dec", -2147483647 - 1);
  ini.WriteBool("S", "two", true);
  ini.WriteBool("S", "zero", false);
  EXPECT_EQ(ini.ReadString("S", "dec"), "-2147483648");
  EXPECT_EQ(ini.ReadString("S", "two"), "1");
  EXPECT_EQ(ini.ReadString("S", "zero"), "0");
}

TEST(IniFile, FloatRules) {
  IniFile ini("[S]\na=2.5\nb=-1E-5\ncomma=0,5\nword=x\nempty=\nint=3\nhuge=1E400\n");
  // The default 9 equals none of the stored values, so a result of 9 shows that the text was
  // rejected.
  EXPECT_EQ(ini.ReadFloat("S", "a", 9), 2.5);
  EXPECT_EQ(ini.ReadFloat("S", "b", 9), -1e-5);
  // Only a point separates decimals, and a value that parses in part is refused as a whole: "0,5"
  // gives neither 0 nor 0.5.
  EXPECT_EQ(ini.ReadFloat("S", "comma", 9), 9);
  EXPECT_EQ(ini.ReadFloat("S", "word", 9), 9);
  EXPECT_EQ(ini.ReadFloat("S", "empty", 9), 9);
  EXPECT_EQ(ini.ReadFloat("S", "missing", 9), 9);
  EXPECT_EQ(ini.ReadFloat("S", "int", 9), 3);
  EXPECT_EQ(ini.ReadFloat("S", "huge", 9), 9);  // beyond a double

  ini.WriteFloat("S", "a", 0.1);
  ini.WriteFloat("S", "b", static_cast<double>(0.1f));
  ini.WriteFloat("S", "int", 360);
  ini.WriteFloat("S", "word", 0.00001);
  EXPECT_EQ(ini.ReadString("S", "a"), "0.1");
  // Fifteen significant digits are written. The double nearest 0.1f therefore shows its float
  // error, while 0.1 itself stays short.
  EXPECT_EQ(ini.ReadString("S", "b"), "0.100000001490116");
  EXPECT_EQ(ini.ReadString("S", "int"), "360");
  EXPECT_EQ(ini.ReadString("S", "word"), "1E-5");
  // Fifteen digits are more than the nine a float needs, so the value survives the trip through
  // text exactly.
  EXPECT_EQ(static_cast<float>(ini.ReadFloat("S", "b", 0)), 0.1f);
}

// Whatever the bytes, parsing ends, and reading and writing work on the result.
TEST(IniFile, GarbageNeverBreaksIt) {
  // The fixed seed makes the same inputs on each run, so a failure can be repeated.
  std::mt19937 rng(12345);
  std::vector<std::string> inputs;
  for (int n = 0; n < 50; ++n) {
    std::string s(static_cast<std::size_t>(rng() % 4096), '\0');
    for (auto& c : s) c = static_cast<char>(rng() % 256);
    inputs.push_back(s);
  }
  inputs.push_back(std::string(1 << 20, 'x'));        // 1 MB line without newline
  inputs.push_back("[" + std::string(1 << 20, 'S'));  // a header that never closes
  inputs.push_back(std::string(1 << 16, '\n'));
  inputs.push_back(std::string(1 << 16, '\r'));
  inputs.push_back(std::string(100, '\0'));
  inputs.push_back("Scale\nColor0=5\nGrig]\nWidth=3\n");  // brackets missing
  inputs.push_back("]Scale[\nColor0=5\n");
  for (const auto& in : inputs) {
    IniFile ini(in);
    // No input holds a usable Scale or Grig section, so the defaults come back. Where the brackets
    // are missing, Color0=5 is present but belongs to no section.
    EXPECT_EQ(ini.ReadInteger("Scale", "Color0", 16777215), 16777215);
    EXPECT_EQ(ini.ReadInteger("Grig", "Width", 100), 100);
    ini.WriteInteger("Scale", "Color0", 1);
    EXPECT_EQ(ini.ReadInteger("Scale", "Color0", 16777215), 1);
    // The text grows by the new lines only; nothing of the input is lost.
    std::string text = ini.Text();
    EXPECT_GE(text.size(), in.size());
    // Parsing the written text and writing it again must change nothing, so repeated saves don't
    // alter a file further.
    EXPECT_EQ(IniFile(text).Text(), text);
  }
}

TEST(IniFile, LoadOfMissingOrUnreadableFileIsEmpty) {
  TempDir dir;
  EXPECT_EQ(IniFile::Load(dir.File("none.cfg")).Text(), "");
  EXPECT_EQ(IniFile::Load(dir.File("no/such/dir.cfg")).Text(), "");
  ::mkdir(dir.File("adir").c_str(), 0755);
  EXPECT_EQ(IniFile::Load(dir.File("adir")).Text(), "");
}

// A file past the limit is read no further than the limit and one byte more, also
// from a device or a pipe that never ends; one at the limit reads whole.
TEST(IniFile, LoadStopsAtTheSizeLimit) {
  TempDir dir;
  const std::string fits = dir.File("fits.cfg");
  const std::string over = dir.File("over.cfg");
  std::string text = "[S]\nk=1\n";
  // The padding is one long comment line, which brings the file to exactly the limit and leaves k
  // readable.
  text.resize(IniFile::kMaxFileSize, ';');
  WriteAll(fits, text);
  WriteAll(over, text + ";");
  // Starts at a value that is no errno, so the 0 expected below proves that Load stores success as
  // well as failure.
  int error = -1;
  EXPECT_EQ(IniFile::Load(fits, &error).ReadString("S", "k"), "1");
  EXPECT_EQ(error, 0);
  EXPECT_EQ(IniFile::Load(over, &error).Text(), "");
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(IniFile::Load("/dev/zero", &error).Text(), "");
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(IniFile::LoadErrorText(EFBIG), "the file is larger than 16 MiB");

  // A pipe whose writer would go on for ever: the reader takes 1001 bytes of it.
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a pipe blocks until the other end is opened too, so writer and reader need separate
  // processes. The child leaves through _exit, which skips the destructor that would delete the
  // directory under the parent.
  const pid_t writer = ::fork();
  if (writer == 0) {
    std::FILE* out = std::fopen(fifo.c_str(), "w");
    while (out != nullptr && std::fputs("[S]\nk=1\n", out) >= 0) {
    }
    ::_exit(0);
  }
  std::string read;
  EXPECT_EQ(ReadFileText(fifo, read, 1000), EFBIG);
  // The one byte past the limit is what tells a file that is too large from one that just fits.
  EXPECT_EQ(read.size(), 1001u);
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
}

TEST(IniFile, SaveAndLoad) {
  TempDir dir;
  const std::string path = dir.File("z.cfg");
  IniFile ini;
  ini.WriteString("S", "k", "v");
  ini.Save(path, "./z.cfg");
  EXPECT_EQ(ReadAll(path), "[S]\r\nk=v\r\n");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"z.cfg"});  // no temporary left

  WriteAll(path, "; mine\n[S]\nk=old\n");
  ::chmod(path.c_str(), 0640);
  IniFile loaded = IniFile::Load(path);
  loaded.WriteString("S", "k", "new");
  // The first argument is the file written and the second the name shown in an error message. The
  // mode set above must survive the save.
  loaded.Save(path, "./z.cfg");
  EXPECT_EQ(ReadAll(path), "; mine\r\n[S]\r\nk=new\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"z.cfg"});
}

TEST(IniFile, SaveWritesThroughASymbolicLink) {
  TempDir dir;
  WriteAll(dir.File("real.cfg"), "[S]\nk=1\n");
  // The target is relative, so it resolves against the link's own directory.
  ASSERT_EQ(::symlink("real.cfg", dir.File("link.cfg").c_str()), 0);
  IniFile ini = IniFile::Load(dir.File("link.cfg"));
  ini.WriteString("S", "k", "2");
  ini.Save(dir.File("link.cfg"), "link.cfg");
  struct stat st {};
  // lstat looks at the link itself, where stat would follow it and couldn't show that the link had
  // been replaced.
  ASSERT_EQ(::lstat(dir.File("link.cfg").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadAll(dir.File("real.cfg")), "[S]\r\nk=2\r\n");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"link.cfg", "real.cfg"}));
}

// Passes only if Save throws IniWriteError with the display name in its message, not the real
// path. Another exception type isn't caught here and fails the calling test.
void ExpectWriteError(const IniFile& ini, const std::string& path, const std::string& display) {
  try {
    ini.Save(path, display);
    ADD_FAILURE() << "Save to " << path << " did not throw";
  } catch (const IniWriteError& e) {
    EXPECT_STREQ(e.what(), ("Unable to write to " + display).c_str());
  }
}

// Saving never replaces a device or a pipe, also through a link and for root.
TEST(IniFile, SaveRefusesASpecialFile) {
  TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("fifo", dir.File("link.cfg").c_str()), 0);
  const IniFile ini("[S]\nk=1\n");
  ExpectWriteError(ini, dir.File("link.cfg"), "./Zendrasolt.cfg");
  ExpectWriteError(ini, fifo, "./Zendrasolt.cfg");
  struct stat st {};
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"fifo", "link.cfg"}));
}

TEST(IniFile, SaveIntoMissingDirectoryThrows) {
  TempDir dir;
  IniFile ini("[S]\nk=1\n");
  ExpectWriteError(ini, dir.File("missing/Zendrasolt.cfg"), "./Zendrasolt.cfg");
  // /proc lets no one create files, root included, so this case doesn't depend on who runs the
  // tests.
  ExpectWriteError(ini, "/proc/zs-no-such-file.cfg", "/proc/zs-no-such-file.cfg");
  EXPECT_TRUE(dir.Names().empty());
}

// The file size limit makes the write itself fail half-way, also for root.
TEST(IniFile, FailedWriteLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  const std::string path = dir.File("Zendrasolt.cfg");
  WriteAll(path, "[S]\nk=old\n");
  IniFile ini = IniFile::Load(path);
  // The value takes 64 KiB against a limit of 4096 bytes, so the write breaks off after it has
  // begun.
  ini.WriteString("S", "k", std::string(64 * 1024, 'v'));

  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  // Only the soft limit is lowered, since an unprivileged process can raise that again up to the
  // hard limit.
  small.rlim_cur = 4096;
  // By default SIGXFSZ ends the process. While it is ignored, the write fails with an error that
  // Save can report.
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  ExpectWriteError(ini, path, "./Zendrasolt.cfg");
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(ReadAll(path), "[S]\nk=old\n");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"Zendrasolt.cfg"});
}

TEST(IniFile, FailedRenameLeavesNoTemporary) {
  TempDir dir;
  const std::string path = dir.File("target");
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);  // a directory cannot be replaced by a file
  // The file inside keeps the directory from being empty, and reading it back shows that the
  // failed save left the target alone.
  WriteAll(path + "/inside", "x");
  ExpectWriteError(IniFile("[S]\nk=1\n"), path, "target");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"target"});
  EXPECT_EQ(ReadAll(path + "/inside"), "x");
}

// A save killed half-way leaves nothing behind where the file system has unnamed
// temporaries; elsewhere its named temporary is removed at the next start, once
// its process is gone, and so are the leftovers of earlier versions' saves. A
// temporary whose writer lives stays.
TEST(IniFile, LeftoversOfKilledSavesAreRemoved) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    TempDir dir;
    const std::string path = dir.File("Zendrasolt.cfg");
    WriteAll(path, "[S]\nk=old\n");
    const pid_t child = ::fork();
    if (child == 0) {
      // Set in the child only, so the choice doesn't carry over to the parent or to later tests.
      ResultFile::RefuseUnnamedTemporaries(!unnamed);
      ResultFile file(path, IfExists::Replace);
      file.Write(std::string(1 << 16, 'x'));
      ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    // Waiting also reaps the child, so its process number no longer belongs to a zombie when the
    // leftovers are judged.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The unnamed run leaves just the target. The named run also leaves the temporary, because
    // SIGKILL gives no destructor a chance to remove it.
    EXPECT_EQ(dir.Names().size(), unnamed ? 1u : 2u);

    // An earlier version's leftover of a process that is gone, and one of a live process.
    WriteAll(path + ".tmp-" + std::to_string(child) + "-0-123456", "x");
    // The number in the name is this test's own process, which is alive, so the file has to stay.
    WriteAll(path + ".tmp-" + std::to_string(::getpid()) + "-1-123456", "x");
    // A named temporary being written by someone alive: its writer holds the lock.
    const std::string live = dir.File(".Zendrasolt.cfg.Ab12Cd");
    WriteAll(live, "x");
    ::chmod(live.c_str(), 0200);
    const int fd = ::open(live.c_str(), O_WRONLY);
    // An flock belongs to the open file description, so a second open of the file conflicts with
    // it even within this process. The descriptor stays open until the checks are done.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    // A file of the user's under a name of that form.
    WriteAll(dir.File(".Zendrasolt.cfg.backup"), "mine");

    IniFile::RemoveLeftovers(path);
    // "backup" has six characters like "Ab12Cd" and its file isn't locked, so neither the name nor
    // the lock alone may decide a removal. Capitals sort before small letters in this list.
    EXPECT_EQ(dir.Names(),
              (std::vector<std::string>{".Zendrasolt.cfg.Ab12Cd", ".Zendrasolt.cfg.backup", "Zendrasolt.cfg",
                                        "Zendrasolt.cfg.tmp-" + std::to_string(::getpid()) + "-1-123456"}));
    EXPECT_EQ(ReadAll(path), "[S]\nk=old\n");
    ::close(fd);
  }
}

}  // namespace
}  // namespace zs
