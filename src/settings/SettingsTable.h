#pragma once
// The configuration's keys, each described once: section, name, type, range, what a
// value out of range becomes and when the key is written. The sections' readers and
// writers (ConfigFile.cpp) follow these tables, and so do the notes about values that
// do not read, the names a misspelt key is compared with, and the ranges that the
// command line and the matching dialog check.
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "output/ImgToFileOpt.h"
#include "sampling/Matching.h"
#include "settings/IniFile.h"

namespace zs {

// Something that reading the configuration met. A warning's key is read as
// `outcome` says and the run goes on; a refusal is a value the command line refuses
// (exit status 2) and the window replaces as `outcome` says.
struct ConfigNote {
  enum class Kind { Warning, Refusal };
  Kind kind = Kind::Warning;
  std::string text;     // "[Scale] Depth3=1,375 is not a number"
  std::string outcome;  // "read as 0"
  std::string Message() const { return text + ": " + outcome; }
};
using ConfigNotes = std::vector<ConfigNote>;

// How a key's text reads and is written.
enum class KeyType {
  Integer,  // decimal, or hexadecimal after 0x; 32 bits
  Flag,     // an integer: 0 is off, any other on; written 0 or 1
  Number,   // decimal with a point, optional exponent
  Text,     // the rest of the line, blanks around it dropped
  Method,   // a matching method's name: rgb or ciede2000
  Format,   // a result format's name: tsv or csv
};

// What becomes of a number outside the key's range.
enum class OutOfRange {
  Clamp,    // the nearest end of the range
  LowByte,  // an 8-bit field keeps the low 8 bits
  Default,  // the key's default
  Refuse,   // refused: the command line stops, the window takes the default
};

enum class WriteRule { Always, WhenNotDefault };

struct ValueRange {
  double min;
  double max;
  bool Contains(double v) const { return v >= min && v <= max; }
};

// A range in words: "1..10000", or "a number of 0 or more" for one without an end.
std::string RangeText(const ValueRange& range);

inline constexpr double kLargestDouble = std::numeric_limits<double>::max();
inline constexpr double kLargestFloat = std::numeric_limits<float>::max();

// The part of a key that does not depend on the structure holding its value.
struct KeyInfo {
  const char* section;
  const char* name;
  KeyType type;
  ValueRange range;
  OutOfRange outside;
  WriteRule write = WriteRule::Always;
};

// A key and the member of S that holds its value; the member's default in S{} is the
// key's default, unless the table's readers and writers are given other defaults
// (a field's edges: FieldRect{} is 0,0,0,0, the run's field 0,0,100,100).
template <class S>
struct KeyRow {
  KeyInfo info;
  std::variant<int S::*, std::int8_t S::*, bool S::*, float S::*, double S::*, std::string S::*,
               MatchMethod S::*, ResultFormatKind S::*>
      field;
};

// One key's value read from the file into `value`; a missing key, or one that does
// not read, leaves `fallback` there (and a note when `notes` is given).
void ReadKey(const IniFile& ini, const KeyInfo& key, int& value, int fallback, ConfigNotes* notes);
void ReadKey(const IniFile& ini, const KeyInfo& key, std::int8_t& value, std::int8_t fallback,
             ConfigNotes* notes);
void ReadKey(const IniFile& ini, const KeyInfo& key, bool& value, bool fallback, ConfigNotes* notes);
void ReadKey(const IniFile& ini, const KeyInfo& key, float& value, float fallback, ConfigNotes* notes);
void ReadKey(const IniFile& ini, const KeyInfo& key, double& value, double fallback, ConfigNotes* notes);
void ReadKey(const IniFile& ini, const KeyInfo& key, std::string& value, const std::string& fallback,
             ConfigNotes* notes);
void ReadKey(const IniFile& ini, const KeyInfo& key, MatchMethod& value, MatchMethod fallback,
             ConfigNotes* notes);
void ReadKey(const IniFile& ini, const KeyInfo& key, ResultFormatKind& value, ResultFormatKind fallback,
             ConfigNotes* notes);

// A value as the file holds it.
std::string KeyText(const KeyInfo& key, int value);
std::string KeyText(const KeyInfo& key, std::int8_t value);
std::string KeyText(const KeyInfo& key, bool value);
std::string KeyText(const KeyInfo& key, float value);
std::string KeyText(const KeyInfo& key, double value);
std::string KeyText(const KeyInfo& key, const std::string& value);
std::string KeyText(const KeyInfo& key, MatchMethod value);
std::string KeyText(const KeyInfo& key, ResultFormatKind value);

template <class S>
void ReadKeys(const IniFile& ini, std::span<const KeyRow<S>> keys, S& into, ConfigNotes* notes,
              const S& defaults = S{}) {
  for (const KeyRow<S>& key : keys)
    std::visit([&](auto member) { ReadKey(ini, key.info, into.*member, defaults.*member, notes); },
               key.field);
}

// Writes the keys in the table's order; a WhenNotDefault key that holds its default
// is written only when the file has it already, so that it reads back as written.
template <class S>
void WriteKeys(IniFile& ini, std::span<const KeyRow<S>> keys, const S& from, const S& defaults = S{}) {
  for (const KeyRow<S>& key : keys) {
    std::visit(
        [&](auto member) {
          if (key.info.write == WriteRule::WhenNotDefault && from.*member == defaults.*member &&
              !ini.ReadString(key.info.section, key.info.name))
            return;
          ini.WriteString(key.info.section, key.info.name, KeyText(key.info, from.*member));
        },
        key.field);
  }
}

// The key's default as the file would hold it.
template <class S>
std::string DefaultText(const KeyRow<S>& key, const S& defaults = S{}) {
  return std::visit([&](auto member) { return KeyText(key.info, defaults.*member); }, key.field);
}

// A value's text as a note quotes it: control bytes shown as '?', cut after 40 bytes.
std::string QuotedValue(std::string_view text);

// Warnings for sections and keys that are not known but close to a known name (one
// or two letters apart, in any case): "[Grid]: did you mean [Grig]?". `known` lists
// every known section with its keys, and the names of keys that an entry's number
// follows ("Color" for Color0, Color1, ...).
struct KnownSection {
  std::string name;
  std::vector<std::string> keys;
  std::vector<std::string> numbered;
};
void NoteMisspeltNames(const IniFile& ini, const std::vector<KnownSection>& known, ConfigNotes& notes);

}  // namespace zs
