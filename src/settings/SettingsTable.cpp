/*
 * Reads and writes single configuration keys as their KeyInfo describes, with one ReadKey and one
 * KeyText overload for each member type. Numeric overloads fetch the text and pass the parsed
 * number through Checked, which applies the range rule and notes what was changed; named values go
 * through ReadNamedKey. A missing key gives the fallback without a note, while a bad value gives a
 * note that says what was used instead. NoteMisspeltNames is a separate pass that compares the
 * file's names with the known ones by edit distance and suggests the nearest.
 */
#include "settings/SettingsTable.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/NumberText.h"
#include "output/ResultFormat.h"
#include "settings/ConfigFile.h"

namespace zs {

std::string RangeText(const ValueRange& range) {
  // A maximum from the largest float upwards counts as no upper limit: 0 to the largest double
  // reads "a number of 0 or more", not a range with a huge number in it.
  if (range.max >= kLargestFloat) return "a number of " + FloatToStr(range.min) + " or more";
  return FloatToStr(range.min) + ".." + FloatToStr(range.max);
}

namespace {

std::string Quoted(const KeyInfo& key, std::string_view value) {
  return std::string("[") + key.section + "] " + key.name + "=" + QuotedValue(value);
}

void Note(ConfigNotes* notes, ConfigNote::Kind kind, std::string text, std::string outcome) {
  if (notes != nullptr) notes->push_back({kind, std::move(text), std::move(outcome)});
}

// What a number outside the range is: "is out of range 1..10000".
std::string OutsideText(const ValueRange& range, bool refused) {
  // The order of the tests matters: a range open on both sides also passes the next test, which
  // would print its huge negative minimum.
  if (range.min <= -kLargestFloat && range.max >= kLargestFloat) return " is too large for the value";
  if (range.max >= kLargestFloat) return " is not " + RangeText(range);
  return (refused ? " is not in " : " is out of range ") + RangeText(range);
}

// A number that does not read, or lies outside the range, as the key's rule says.
// Returns the value to store, or nullopt for the fallback.
std::optional<double> Checked(const KeyInfo& key, std::string_view text, std::optional<double> parsed,
                              const std::string& fallbackText, ConfigNotes* notes) {
  const bool refuse = key.outside == OutOfRange::Refuse;
  const auto kind = refuse ? ConfigNote::Kind::Refusal : ConfigNote::Kind::Warning;
  // Prepared for the cases that end with the fallback; Clamp below names the clamped value
  // instead.
  const std::string outcome = refuse ? "the default " + fallbackText + " is used" : "read as " + fallbackText;
  // Infinity and NaN are handled like text that does not parse, so they reach neither the range
  // test nor the member. A refusing key says what it would accept; the others say only that this
  // is not a number.
  if (!parsed || !std::isfinite(*parsed)) {
    Note(notes, kind,
         Quoted(key, text) + (refuse ? OutsideText(key.range, true) : std::string(" is not a number")),
         outcome);
    return std::nullopt;
  }
  // A LowByte key passes its number on unchanged and without a note; the int8 overload of ReadKey
  // does the reduction.
  if (key.range.Contains(*parsed) || key.outside == OutOfRange::LowByte) return parsed;
  if (key.outside == OutOfRange::Clamp) {
    // With the range 1..10000, 20000 is read as 10000 and the note names both the range and the
    // value used.
    const double clamped = std::clamp(*parsed, key.range.min, key.range.max);
    Note(notes, kind, Quoted(key, text) + OutsideText(key.range, false), "read as " + FloatToStr(clamped));
    return clamped;
  }
  // Reached only by the rules Default and Refuse; they differ in the note's kind and wording, and
  // both end with the fallback.
  Note(notes, kind, Quoted(key, text) + OutsideText(key.range, refuse), outcome);
  return std::nullopt;
}

std::optional<std::int32_t> ReadIntegerKey(const IniFile& ini, const KeyInfo& key, std::int32_t fallback,
                                           ConfigNotes* notes) {
  const auto text = ini.ReadString(key.section, key.name);
  // An absent key is nothing to note; the caller's value_or supplies the fallback.
  if (!text) return std::nullopt;
  const auto parsed = ParseInteger(*text);
  // A double holds each 32-bit integer exactly, so the trip through Checked and back loses
  // nothing.
  const auto value = Checked(key, *text, parsed ? std::optional<double>(*parsed) : std::nullopt,
                             std::to_string(fallback), notes);
  if (!value) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

std::optional<double> ReadNumberKey(const IniFile& ini, const KeyInfo& key, double fallback,
                                    ConfigNotes* notes) {
  const auto text = ini.ReadString(key.section, key.name);
  if (!text) return std::nullopt;
  const auto parsed = ParseFloat(*text);
  // A number beyond the range of a double does not fit the value either.
  return Checked(key, *text, parsed ? std::optional<double>(static_cast<double>(*parsed)) : std::nullopt,
                 FloatToStr(fallback), notes);
}

// Optimal string alignment distance (adjacent swaps count one), in any case; three
// rows of the table are enough.
std::size_t NameDistance(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  // While row i is filled, last holds row i-1 and before holds row i-2, which only the swap case
  // needs.
  std::vector<std::size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
  // Row 0: turning an empty prefix into the first j letters takes j insertions.
  for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
      // Two neighbouring letters in exchanged order cost one step from two rows back, so "Widht"
      // is at distance 1 from "Width" and not 2.
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
        row[j] = std::min(row[j], before[j - 2] + 1);
    }
    // Moves the rows on by one without copying; row ends up with the oldest buffer, which the next
    // round overwrites.
    std::swap(before, last);
    std::swap(last, row);
  }
  // After the last rotation the finished row is in last; for an empty a it is still row 0, which
  // gives the length of b.
  return last[b.size()];
}

// The known name closest to `name` when it is near enough to be a slip of the hand:
// one letter for short names, two for longer ones. Empty when `name` is known.
std::optional<std::string> NearName(std::string_view name, const std::vector<std::string>& known) {
  // Bounds the work for one comparison, which grows with the product of both lengths.
  if (name.size() > 64) return std::nullopt;
  // Names of one or two letters get no suggestion, since a single change would turn "R" into any
  // other one-letter name.
  const std::size_t limit = name.size() <= 2 ? 0 : (name.size() <= 4 ? 1 : 2);
  std::optional<std::string> best;
  // One above the limit, so that the strict comparison below accepts distances up to the limit.
  // Among equally near names the first known one wins.
  std::size_t bestDistance = limit + 1;
  for (const std::string& k : known) {
    // The distance is at least the difference in length, so names that differ too much are skipped
    // without filling a table. The larger size comes first because the subtraction is unsigned.
    const std::size_t gap = k.size() > name.size() ? k.size() - name.size() : name.size() - k.size();
    if (gap > limit) continue;
    const std::size_t distance = NameDistance(name, k);
    // A match in any case ends the search with no suggestion, even if a near name was found before
    // it.
    if (distance == 0) return std::nullopt;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = k;
    }
  }
  return best;
}

}  // namespace

std::string QuotedValue(std::string_view text) {
  // Limits how much of a value a message repeats. Control characters are shown as '?' so that the
  // message stays on one line.
  constexpr std::size_t kShown = 40;
  std::string out;
  for (const char c : text.substr(0, kShown))
    out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
  if (text.size() > kShown) out += "...";
  return out;
}

void ReadKey(const IniFile& ini, const KeyInfo& key, int& value, int fallback, ConfigNotes* notes) {
  value = ReadIntegerKey(ini, key, fallback, notes).value_or(fallback);
}

void ReadKey(const IniFile& ini, const KeyInfo& key, std::int8_t& value, std::int8_t fallback,
             ConfigNotes* notes) {
  // An int8 member that is a flag is read through the bool overload and stored as 0 or 1. Taking
  // the low byte instead would turn 256 into 0, although as a flag it means on.
  if (key.type == KeyType::Flag) {
    bool on = fallback != 0;
    ReadKey(ini, key, on, on, notes);
    value = on ? 1 : 0;
    return;
  }
  // The low 8 bits of the integer.
  const std::int32_t v = ReadIntegerKey(ini, key, fallback, notes).value_or(fallback);
  // 200 is 0xC8 and is stored as -56; 300 is 0x12C and is stored as 44. Masking as unsigned makes
  // negative input work the same way: -1 stays -1.
  value = static_cast<std::int8_t>(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) & 0xFFu));
}

void ReadKey(const IniFile& ini, const KeyInfo& key, bool& value, bool fallback, ConfigNotes* notes) {
  // Any integer other than 0 is true, so 2 and -1 also switch a flag on.
  value = ReadIntegerKey(ini, key, fallback ? 1 : 0, notes).value_or(fallback ? 1 : 0) != 0;
}

void ReadKey(const IniFile& ini, const KeyInfo& key, float& value, float fallback, ConfigNotes* notes) {
  // Single precision: a number beyond the float's range keeps the default.
  value = static_cast<float>(ReadNumberKey(ini, key, fallback, notes).value_or(fallback));
}

void ReadKey(const IniFile& ini, const KeyInfo& key, double& value, double fallback, ConfigNotes* notes) {
  value = ReadNumberKey(ini, key, fallback, notes).value_or(fallback);
}

void ReadKey(const IniFile& ini, const KeyInfo& key, std::string& value, const std::string& fallback,
             ConfigNotes*) {
  // Text is taken as it stands, also when empty; the fallback is used only when the key is
  // missing. Nothing can be wrong with it, so the notes are not used.
  value = ini.ReadString(key.section, key.name).value_or(fallback);
}

// A key whose value is one of a few names: `fromName` reads one, `nameOf` names the
// fallback in the note; `what` says what the names are.
template <class T, class FromName, class NameOf>
void ReadNamedKey(const IniFile& ini, const KeyInfo& key, T& value, T fallback, ConfigNotes* notes,
                  FromName fromName, NameOf nameOf, const char* what) {
  // Set first, so that both a missing key and an unknown name leave the fallback in place.
  value = fallback;
  const auto text = ini.ReadString(key.section, key.name);
  if (!text) return;
  if (const auto named = fromName(*text)) {
    value = *named;
    return;
  }
  Note(notes, ConfigNote::Kind::Warning, Quoted(key, *text) + " is not " + what,
       "read as " + std::string(nameOf(fallback)));
}

void ReadKey(const IniFile& ini, const KeyInfo& key, MatchMethod& value, MatchMethod fallback,
             ConfigNotes* notes) {
  ReadNamedKey(ini, key, value, fallback, notes, MatchMethodFromName, MatchMethodName,
               "a matching method (rgb, ciede2000)");
}

void ReadKey(const IniFile& ini, const KeyInfo& key, ResultFormatKind& value, ResultFormatKind fallback,
             ConfigNotes* notes) {
  ReadNamedKey(ini, key, value, fallback, notes, ResultFormatFromName, ResultFormatName,
               "a result format (tsv, csv)");
}

std::string KeyText(const KeyInfo&, int value) { return std::to_string(value); }

std::string KeyText(const KeyInfo& key, std::int8_t value) {
  // A flag is written as 1 for any value but 0. Other values are written signed: a stored -56
  // gives "-56", which reads back as the same byte.
  if (key.type == KeyType::Flag) return value != 0 ? "1" : "0";
  return std::to_string(value);
}

std::string KeyText(const KeyInfo&, bool value) { return value ? "1" : "0"; }

// The float is widened first, so the text shows the digits of its double: 0.1 held as a float is
// written as 0.100000001490116 and reads back as the same float.
std::string KeyText(const KeyInfo& key, float value) { return KeyText(key, static_cast<double>(value)); }

std::string KeyText(const KeyInfo&, double value) { return IniFile::FloatText(value); }

std::string KeyText(const KeyInfo&, const std::string& value) { return value; }

std::string KeyText(const KeyInfo&, MatchMethod value) { return MatchMethodName(value); }

std::string KeyText(const KeyInfo&, ResultFormatKind value) { return std::string(ResultFormatName(value)); }

void NoteMisspeltNames(const IniFile& ini, const std::vector<KnownSection>& known, ConfigNotes& notes) {
  // A hand-edited file has a few dozen names; past that many, a file is no typing
  // and is not looked through (each name is compared with every known one).
  constexpr std::size_t kNamesLookedAt = 2000;
  // Sections and keys share this one count. When it runs out the search ends, and the notes made
  // so far stay.
  std::size_t looked = 0;
  std::vector<std::string> sectionNames;
  for (const KnownSection& s : known) sectionNames.push_back(s.name);
  for (const std::string& section : ini.SectionNames()) {
    if (++looked > kNamesLookedAt) return;
    const auto own = std::find_if(known.begin(), known.end(),
                                  [&](const KnownSection& s) { return NameDistance(s.name, section) == 0; });
    // The keys of an unknown section are not looked at, as there is no list to compare them with.
    // "[Grid]" is one letter from the file's own "Grig" and so gets that suggestion.
    if (own == known.end()) {
      if (const auto near = NearName(section, sectionNames))
        notes.push_back(
            {ConfigNote::Kind::Warning, "[" + QuotedValue(section) + "]", "did you mean [" + *near + "]?"});
      continue;
    }
    for (const std::string& key : ini.KeyNames(section)) {
      if (++looked > kNamesLookedAt) return;
      // A numbered key is compared with each numbered name followed by its number.
      const std::size_t digits = key.find_last_not_of("0123456789") + 1;
      // A copy for each key, because the numbered names added below carry this key's own number.
      std::vector<std::string> candidates = own->keys;
      if (digits < key.size())
        for (const std::string& name : own->numbered) candidates.push_back(name + key.substr(digits));
      if (const auto near = NearName(key, candidates))
        notes.push_back({ConfigNote::Kind::Warning, "[" + own->name + "] " + QuotedValue(key),
                         "did you mean " + *near + "?"});
    }
  }
}

}  // namespace zs
