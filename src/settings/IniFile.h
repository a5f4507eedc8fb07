#pragma once
// A line-preserving INI file: section and key names match without regard to case,
// values are replaced in place, missing keys go to the end of their section and
// missing sections to the end of the file; every other line is kept byte for byte.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zs {

class IniWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IniFile {
 public:
  IniFile() = default;
  // Parses the text of a file; anything that does not parse is kept as an
  // ordinary line and never read as a key.
  explicit IniFile(std::string_view text);

  // The largest file read; a configuration file is a few kilobytes.
  static constexpr std::size_t kMaxFileSize = std::size_t{16} << 20;
  static std::string TooLargeReason();  // "the file is larger than 16 MiB"

  // Reads the file; a file that is missing or cannot be read gives an empty one,
  // and so does one larger than kMaxFileSize (of which no more than that is read:
  // it may be a device), which sets `tooLarge` when given.
  static IniFile Load(const std::string& path, bool* tooLarge = nullptr);
  // Replaces the file atomically (temporary file beside it, then rename). Throws
  // IniWriteError("Unable to write to " + displayName) on any failure, and when
  // the file (or the link's target) is no regular file, such as a device; the old
  // file is then unchanged.
  void Save(const std::string& path, const std::string& displayName) const;

  std::string Text() const;  // CR LF line ends

  bool HasSection(std::string_view section) const;
  std::optional<std::string> ReadString(std::string_view section, std::string_view key) const;
  void WriteString(std::string_view section, std::string_view key, std::string_view value);

  std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t fallback) const;
  bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;
  double ReadFloat(std::string_view section, std::string_view key, double fallback) const;
  void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);
  void WriteFloat(std::string_view section, std::string_view key, double value);

 private:
  std::vector<std::string> lines_;  // without line ends
};

}  // namespace zs
