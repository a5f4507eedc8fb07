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
  // ordinary line and never read as a key. A UTF-8 byte order mark at the start is
  // no part of the first line.
  explicit IniFile(std::string_view text);

  // The largest file read; a configuration file is a few kilobytes.
  static constexpr std::size_t kMaxFileSize = std::size_t{16} << 20;
  static std::string TooLargeReason();  // "the file is larger than 16 MiB"

  // Reads the file; a file that is missing or cannot be read gives an empty one,
  // and so does one larger than kMaxFileSize (of which no more than that is read:
  // it may be a device). `error`, when given, is 0 or the errno of the failure
  // (ENOENT for a missing file, EFBIG for one too large).
  static IniFile Load(const std::string& path, int* error = nullptr);
  // Why a Load failed, for messages: "permission denied", "the file is larger than 16 MiB".
  static std::string LoadErrorText(int error);
  // Replaces the file as a result file is replaced (src/base/AtomicFile.h): written
  // to a temporary beside it, without a name where the file system allows, and put
  // in place synced. Throws IniWriteError("Unable to write to " + displayName) on any
  // failure, and when the file (or the link's target) is no regular file, such as a
  // device; the old file is then unchanged.
  void Save(const std::string& path, const std::string& displayName) const;
  // Removes what saves of `path` that were killed left beside it: Save's named
  // temporaries, and the "NAME.tmp-PID-N-TICKS" files of earlier versions, each only
  // when the process that wrote it is gone.
  static void RemoveLeftovers(const std::string& path);

  std::string Text() const;  // CR LF line ends; a byte order mark read is kept

  // Section names in the file's order, and the key names of a section's first header.
  std::vector<std::string> SectionNames() const;
  std::vector<std::string> KeyNames(std::string_view section) const;

  bool HasSection(std::string_view section) const;
  std::optional<std::string> ReadString(std::string_view section, std::string_view key) const;
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // Keys that ReadString does not read as every line says: given more than once in
  // a section (all its headers counted), or only under a later header of it. One
  // pass over the file; names as their first line spells them.
  struct RepeatedKey {
    std::string section;
    std::string key;
    int times = 0;         // lines holding it, in every header of the section
    bool inFirst = false;  // the section's first header holds it (ReadString's value)
  };
  std::vector<RepeatedKey> RepeatedKeys() const;
  // Removes the key's lines from the section (its first header); nothing when absent.
  void RemoveKey(std::string_view section, std::string_view key);

  std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t fallback) const;
  bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;
  double ReadFloat(std::string_view section, std::string_view key, double fallback) const;
  void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);
  void WriteFloat(std::string_view section, std::string_view key, double value);
  // A number as WriteFloat writes it: 15 significant digits, more when needed to read
  // back as a finite number.
  static std::string FloatText(double value);

 private:
  std::vector<std::string> lines_;  // without line ends
  bool byteOrderMark_ = false;      // the text started with the UTF-8 byte order mark
};

}  // namespace zs
