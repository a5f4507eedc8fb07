#include "settings/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>

#include "base/FileIo.h"
#include "base/NumberText.h"

namespace zs {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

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
  std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string_view name = Trim(t.substr(0, eq));
  if (name.empty()) return std::nullopt;
  return KeyLine{name, Trim(t.substr(eq + 1))};
}

// Lines [begin, end) of the first section of that name; begin is its header line.
struct SectionSpan {
  std::size_t header;
  std::size_t end;
};

std::optional<SectionSpan> FindSection(const std::vector<std::string>& lines, std::string_view section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto name = SectionName(lines[i]);
    if (!name || !NamesEqual(*name, section)) continue;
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

// Creates a new file beside `target` under a name nobody else uses; -1 on failure.
int CreateTemporary(const std::string& target, std::string& tmpPath) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto ticks = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    tmpPath = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) +
              "-" + std::to_string(ticks % 1000000007ULL);
    // 0666 so that the process's umask decides the mode of a new file.
    int fd = ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

IniFile::IniFile(std::string_view text) {
  std::size_t start = 0;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines_.emplace_back(text.substr(start, i - start));
      i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < n) lines_.emplace_back(text.substr(start));
}

std::string IniFile::TooLargeReason() {
  return "the file is larger than " + std::to_string(kMaxFileSize >> 20) + " MiB";
}

IniFile IniFile::Load(const std::string& path, bool* tooLarge) {
  std::string data;
  const int error = ReadFileText(path, data, kMaxFileSize);
  if (tooLarge != nullptr) *tooLarge = error == EFBIG;
  if (error != 0) return IniFile();
  return IniFile(data);
}

void IniFile::Save(const std::string& path, const std::string& displayName) const {
  const std::string text = Text();
  const std::string target = FollowLink(path);
  const IniWriteError error("Unable to write to " + displayName);

  std::string tmpPath;
  int fd = CreateTemporary(target, tmpPath);
  if (fd < 0) throw error;

  // An existing file keeps its permission bits; a device or other special file is
  // never replaced by a configuration file.
  struct stat old {};
  bool ok = true;
  if (::stat(target.c_str(), &old) == 0) ok = S_ISREG(old.st_mode) && ::fchmod(fd, old.st_mode & 07777) == 0;
  ok = ok && WriteFully(fd, text.data(), text.size()) == 0 && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(tmpPath.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(tmpPath.c_str());
    throw error;
  }
}

std::string IniFile::Text() const {
  std::size_t size = 0;
  for (const auto& line : lines_) size += line.size() + 2;
  std::string out;
  out.reserve(size);
  for (const auto& line : lines_) {
    out += line;
    out += "\r\n";
  }
  return out;
}

bool IniFile::HasSection(std::string_view section) const { return FindSection(lines_, section).has_value(); }

std::optional<std::string> IniFile::ReadString(std::string_view section, std::string_view key) const {
  auto span = FindSection(lines_, section);
  if (!span) return std::nullopt;
  auto index = FindKey(lines_, *span, key);
  if (!index) return std::nullopt;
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
  std::size_t insertAt = span->header + 1;
  for (std::size_t i = span->header + 1; i < span->end; ++i) {
    if (ParseKeyLine(lines_[i])) insertAt = i + 1;
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt),
                std::string(key) + "=" + std::string(value));
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t fallback) const {
  auto value = ReadString(section, key);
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

void IniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
  std::string text = FloatToStr(value);
  // Within 5E292 of the largest double, 15 digits round up beyond it, and such a text
  // would read back as missing. 17 digits read back as the same double.
  if (std::isfinite(value) && !std::isfinite(static_cast<double>(StrToFloatDef(text, 0))))
    text = FormatGeneral(value, 17);
  WriteString(section, key, text);
}

}  // namespace zs
