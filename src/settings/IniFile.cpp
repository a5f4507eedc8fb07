/*
 * Holds a configuration file as a vector of lines without their ends and scans that vector again
 * for each lookup, so there is no index to keep in step with edits. SectionName and ParseKeyLine
 * decide what a line is; FindSection and FindKey build on them, and the readers and writers build
 * on those two. The typed reads and writes all pass through ReadString and WriteString. Edits
 * change memory alone until Save hands Text() to an AtomicFile. Lookups stop at the first header
 * of a name and the first line of a key, which is why RepeatedKeys reports the rest.
 */
#include "settings/IniFile.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>

#include "base/AtomicFile.h"
#include "base/FileIo.h"
#include "base/NumberText.h"

namespace zs {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into `s` and lives no longer than the line it came from. A line of blanks
// gives an empty view, as the second loop stops at b.
std::string_view Trim(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds the ASCII letters only, whatever the locale; other bytes, such as those of accented UTF-8
// letters, have to match exactly.
bool NamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// The name of a section header line ("[name]", blanks allowed around and inside the
// brackets), or nullopt when the line is not a header.
std::optional<std::string_view> SectionName(std::string_view line) {
  std::string_view t = Trim(line);
  if (t.empty() || t.front() != '[') return std::nullopt;
  // The first ']' closes the name and the text after it is ignored: "[ Scale ] x" gives "Scale".
  // "[]" is a header too, with an empty name, and so ends the section above it.
  std::size_t close = t.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(t.substr(1, close - 1));
}

struct KeyLine {
  std::string_view name;
  std::string_view value;
};

// A line "name=value" that is neither a header nor a comment.
std::optional<KeyLine> ParseKeyLine(std::string_view line) {
  std::string_view t = Trim(line);
  if (t.empty() || t.front() == ';' || t.front() == '#' || t.front() == '[') return std::nullopt;
  // The first '=' splits the line, so a value may hold more of them: "a = b=c" gives the name "a"
  // and the value "b=c". An empty value is still a key line, an empty name is not.
  std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string_view name = Trim(t.substr(0, eq));
  if (name.empty()) return std::nullopt;
  return KeyLine{name, Trim(t.substr(eq + 1))};
}

// Lines [begin, end) of the first section of that name; begin is its header line.
struct SectionSpan {
  std::size_t header;
  // One past the section's last line: the index of the next header, or the count of lines.
  std::size_t end;
};

std::optional<SectionSpan> FindSection(const std::vector<std::string>& lines, std::string_view section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto name = SectionName(lines[i]);
    if (!name || !NamesEqual(*name, section)) continue;
    // Any header ends the section, even a second one of the same name, so the lines under a
    // repeated header are out of reach for the lookups.
    std::size_t end = i + 1;
    while (end < lines.size() && !SectionName(lines[end])) ++end;
    return SectionSpan{i, end};
  }
  return std::nullopt;
}

// Index of the first line of the span holding the key, or nullopt.
std::optional<std::size_t> FindKey(const std::vector<std::string>& lines, const SectionSpan& span,
                                   std::string_view key) {
  for (std::size_t i = span.header + 1; i < span.end; ++i) {
    auto kv = ParseKeyLine(lines[i]);
    if (kv && NamesEqual(kv->name, key)) return i;
  }
  return std::nullopt;
}

}  // namespace

IniFile::IniFile(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    byteOrderMark_ = true;
    text.remove_prefix(kByteOrderMark.size());
  }
  std::size_t start = 0;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines_.emplace_back(text.substr(start, i - start));
      // CR LF is one line end, and a lone CR or LF is one too. "a\r\n\nb" gives the lines "a", ""
      // and "b".
      i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  // Only text after the last line end makes another line. Text() ends each line itself, so an
  // empty one added here would make the file grow by a line at every load and save.
  if (start < n) lines_.emplace_back(text.substr(start));
}

std::string IniFile::TooLargeReason() {
  return "the file is larger than " + std::to_string(kMaxFileSize >> 20) + " MiB";
}

IniFile IniFile::Load(const std::string& path, int* error) {
  std::string data;
  const int failure = ReadFileText(path, data, kMaxFileSize);
  if (error != nullptr) *error = failure;
  // What was read before the failure is dropped, so a caller gets the whole file or an empty one.
  if (failure != 0) return IniFile();
  return IniFile(data);
}

std::string IniFile::LoadErrorText(int error) {
  if (error == EFBIG) return TooLargeReason();
  std::string text = std::strerror(error);
  // "Permission denied" reads as part of a sentence.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
      (text.size() < 2 || !(text[1] >= 'A' && text[1] <= 'Z')))
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

void IniFile::Save(const std::string& path, const std::string& displayName) const {
  // Built first, so that both ways of failing below throw the same message.
  const IniWriteError error("Unable to write to " + displayName);
  // A device or other special file is never replaced by a configuration file, nor
  // written into.
  struct stat old {};
  // A failing stat does not stop the save, because a first save has no file to look at yet.
  if (::stat(FollowLink(path).c_str(), &old) == 0 && !S_ISREG(old.st_mode)) throw error;
  try {
    AtomicFile file(path, IfExists::Replace);
    file.Write(Text());
    file.Commit();
  } catch (const AtomicFileError&) {
    throw error;
  }
}

void IniFile::RemoveLeftovers(const std::string& path) {
  AtomicFile::RemoveLeftoverTemporaries(path);
  const std::string target = FollowLink(path);
  const auto slash = target.find_last_of('/');
  // "a/b.cfg" gives the directory "a", "/b.cfg" gives "/" and a bare "b.cfg" gives ".".
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
  const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + ".tmp-";
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  // Names are collected first and unlinked after closedir, so the directory does not change while
  // it is being read.
  std::vector<std::string> gone;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name.substr(0, prefix.size()) != prefix) continue;
    // "PID-N-TICKS", all digits
    const std::string_view rest = name.substr(prefix.size());
    const auto dash = rest.find('-');
    const auto pid = ParseInteger(rest.substr(0, dash));
    const bool digits =
        std::all_of(rest.begin(), rest.end(), [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
    // The process number has to be positive, because kill takes 0 and negative numbers for groups
    // of processes.
    if (!digits || dash == std::string_view::npos || !pid || *pid <= 0) continue;
    // Signal 0 sends nothing and only asks whether the process exists. ESRCH alone means that it
    // is gone; EPERM means that it runs under another user, and its file stays.
    if (::kill(*pid, 0) != 0 && errno == ESRCH) gone.push_back(dir + "/" + std::string(name));
  }
  ::closedir(d);
  for (const std::string& file : gone) ::unlink(file.c_str());
}

std::string IniFile::Text() const {
  std::size_t size = 0;
  // Two more bytes a line for CR LF; the 3 added below are for the byte order mark.
  for (const auto& line : lines_) size += line.size() + 2;
  std::string out;
  out.reserve(size + 3);
  if (byteOrderMark_) out += "\xEF\xBB\xBF";
  for (const auto& line : lines_) {
    out += line;
    out += "\r\n";
  }
  return out;
}

std::vector<std::string> IniFile::SectionNames() const {
  std::vector<std::string> names;
  for (const auto& line : lines_)
    if (auto name = SectionName(line)) names.emplace_back(*name);
  return names;
}

std::vector<std::string> IniFile::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  auto span = FindSection(lines_, section);
  if (!span) return names;
  for (std::size_t i = span->header + 1; i < span->end; ++i)
    if (auto kv = ParseKeyLine(lines_[i])) names.emplace_back(kv->name);
  return names;
}

std::vector<IniFile::RepeatedKey> IniFile::RepeatedKeys() const {
  auto lower = [](std::string_view name) {
    std::string out(name);
    for (char& c : out) c = AsciiLower(c);
    return out;
  };
  std::map<std::string, int> headersSeen;     // by lower-case section name
  // A line cannot hold '\n', so the separator keeps section "a" with key "bc" apart from section
  // "ab" with key "c".
  std::map<std::string, std::size_t> byName;  // "section\nkey", lower case
  std::vector<RepeatedKey> keys;
  std::string section;
  std::string sectionLower;
  bool firstHeader = false;
  bool inSection = false;
  for (const auto& line : lines_) {
    if (auto name = SectionName(line)) {
      section = std::string(*name);
      sectionLower = lower(*name);
      // True for the lines under the first header of this name, the only ones that ReadString
      // sees.
      firstHeader = ++headersSeen[sectionLower] == 1;
      inSection = true;
      continue;
    }
    auto kv = ParseKeyLine(line);
    if (!inSection || !kv) continue;
    // keys.size() is the index a new entry is about to get from the push_back below; for a known
    // name, `at` holds the index of its earlier entry instead.
    const auto [at, added] = byName.try_emplace(sectionLower + '\n' + lower(kv->name), keys.size());
    if (added) keys.push_back({section, std::string(kv->name), 0, false});
    keys[at->second].times += 1;
    keys[at->second].inFirst = keys[at->second].inFirst || firstHeader;
  }
  // A key held once, under the first header, reads as written and is dropped. Two lines under the
  // first header stay (times 2), and so does one line under a later header (times 1, inFirst
  // false). The indices in byName no longer hold after this.
  std::erase_if(keys, [](const RepeatedKey& k) { return k.times == 1 && k.inFirst; });
  return keys;
}

bool IniFile::HasSection(std::string_view section) const { return FindSection(lines_, section).has_value(); }

std::optional<std::string> IniFile::ReadString(std::string_view section, std::string_view key) const {
  auto span = FindSection(lines_, section);
  if (!span) return std::nullopt;
  auto index = FindKey(lines_, *span, key);
  if (!index) return std::nullopt;
  // FindKey returns only lines that ParseKeyLine accepts, so the result can be dereferenced
  // without a test.
  return std::string(ParseKeyLine(lines_[*index])->value);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  auto span = FindSection(lines_, section);
  if (!span) {
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(std::string(key) + "=" + std::string(value));
    return;
  }
  if (auto index = FindKey(lines_, *span, key)) {
    std::string name(ParseKeyLine(lines_[*index])->name);  // the file's own spelling
    lines_[*index] = name + "=" + std::string(value);
    return;
  }
  // A new key goes after the section's last key line, or right under the header when there is
  // none. With the header at 0, keys at 1 and 2, a blank line at 3 and the next header at 4, it
  // goes in at 3 and the blank line still parts the sections.
  std::size_t insertAt = span->header + 1;
  for (std::size_t i = span->header + 1; i < span->end; ++i) {
    if (ParseKeyLine(lines_[i])) insertAt = i + 1;
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt),
                std::string(key) + "=" + std::string(value));
}

void IniFile::RemoveKey(std::string_view section, std::string_view key) {
  auto span = FindSection(lines_, section);
  if (!span) return;
  // Runs from the back, so that an erased line shifts only lines already visited. The test
  // compares before the decrement: the body sees end - 1 down to header + 1, never the header.
  for (std::size_t i = span->end; i-- > span->header + 1;) {
    auto kv = ParseKeyLine(lines_[i]);
    if (kv && NamesEqual(kv->name, key)) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t fallback) const {
  auto value = ReadString(section, key);
  // Text that is no integer gives the fallback, just as a missing key does.
  return value ? StrToIntDef(*value, fallback) : fallback;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
  return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

double IniFile::ReadFloat(std::string_view section, std::string_view key, double fallback) const {
  auto value = ReadString(section, key);
  if (!value) return fallback;
  auto parsed = ParseFloat(*value);
  if (!parsed) return fallback;
  // A number beyond the range of a double does not fit the value either.
  double result = static_cast<double>(*parsed);
  return std::isfinite(result) ? result : fallback;
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

std::string IniFile::FloatText(double value) {
  // The largest double, 1.7976931348623157E308, becomes 1.79769313486232E308 in 15 digits, which
  // is infinite when read back. Infinities and NaN keep the first text, as more digits would not
  // help them.
  std::string text = FloatToStr(value);
  // Within 5E292 of the largest double, 15 digits round up beyond it, and such a text
  // would read back as missing. 17 digits read back as the same double.
  if (std::isfinite(value) && !std::isfinite(static_cast<double>(StrToFloatDef(text, 0))))
    text = FormatGeneral(value, 17);
  return text;
}

void IniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
  WriteString(section, key, FloatText(value));
}

}  // namespace zs
