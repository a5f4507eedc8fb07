/*
 * Moves settings between an ini file and the structs that hold them, in both directions. Plain
 * sections are driven by tables that tie a key's name, type, range and write rule to a struct
 * member; the same tables feed ReadKeys, WriteKeys, the check for repeated keys and the list of
 * known sections, so a new row reaches them together. [Scale] has numbered entries and is handled
 * by hand: its count is settled first, and the entries are read only if it holds. What a reader
 * cannot take as written goes to the caller's ConfigNotes, where null means that nobody wants to
 * be told.
 */
#include "settings/ConfigFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

#include "base/NumberText.h"
#include "settings/IniFile.h"

namespace zs {

namespace {

// Section names as the files hold them. "Grig" and "Cilinder" are misspelt, but every
// configuration written so far has them so: the names on disk stay, and what the
// user sees (dialogs, messages about keys) calls them grid and cylinder only where
// the file's own name is not needed.
constexpr const char* kScale = "Scale";
constexpr const char* kGrid = "Grig";
constexpr const char* kField = "Field";
constexpr const char* kTransformations = "Transformations";
constexpr const char* kLabels = "Labels";
constexpr const char* kPlate = "Plate";
constexpr const char* kCylinder = "Cilinder";
constexpr const char* kMatching = "Matching";

// Doubles hold 32-bit integers exactly, so integer limits can share the ValueRange type with the
// number keys without shifting.
constexpr ValueRange Range(IntRange r) { return {static_cast<double>(r.min), static_cast<double>(r.max)}; }
constexpr ValueRange kAnyInteger{-2147483648.0, 2147483647.0};
constexpr ValueRange kAnySingle{-kLargestFloat, kLargestFloat};
constexpr ValueRange kAnyDouble{-kLargestDouble, kLargestDouble};

using K = KeyType;
using O = OutOfRange;

// [Grig] and then [Field], each in the order the files have always had; the field's
// defaults are the run's (RunParameters{}.field), not FieldRect{}.
const KeyRow<RunParameters> kGridKeys[] = {
    {{kGrid, "Width", K::Integer, Range(kGridRange), O::Clamp}, &RunParameters::nx},
    {{kGrid, "Height", K::Integer, Range(kGridRange), O::Clamp}, &RunParameters::ny},
    {{kGrid, "NodeSize", K::Integer, Range(kNodeSizeRange), O::Clamp}, &RunParameters::s},
};
// A row's member pointer belongs to one struct, so the nested field needs a table apart from
// kGridKeys, and its callers pass run.field itself.
const KeyRow<FieldRect> kFieldKeys[] = {
    {{kField, "Left", K::Integer, Range(kLeftTopRange), O::Clamp}, &FieldRect::left},
    {{kField, "Right", K::Integer, Range(kRightBottomRange), O::Clamp}, &FieldRect::right},
    {{kField, "Top", K::Integer, Range(kLeftTopRange), O::Clamp}, &FieldRect::top},
    {{kField, "Bottom", K::Integer, Range(kRightBottomRange), O::Clamp}, &FieldRect::bottom},
};

using Opt = TImgToFileOpt;
// One struct spread over four sections. Rows of a section need not be adjacent: Format stands
// last, yet belongs to [Transformations] with Rotation.
const KeyRow<Opt> kOutputKeys[] = {
    {{kTransformations, "Rotation", K::Integer, kAnyInteger, O::LowByte}, &Opt::Rotation},
    {{kTransformations, "FlipH", K::Flag, kAnyInteger, O::Clamp}, &Opt::FlipH},
    {{kTransformations, "FlipV", K::Flag, kAnyInteger, O::Clamp}, &Opt::FlipV},
    {{kTransformations, "InOneCol", K::Flag, kAnyInteger, O::Clamp}, &Opt::InOneCol},
    {{kLabels, "Enable", K::Flag, kAnyInteger, O::Clamp}, &Opt::LabelsEnable},
    {{kLabels, "Style", K::Flag, kAnyInteger, O::Clamp}, &Opt::LabelsStyle},
    {{kPlate, "Xmin", K::Number, kAnySingle, O::Default}, &Opt::Xmin},
    {{kPlate, "Xmax", K::Number, kAnySingle, O::Default}, &Opt::Xmax},
    {{kPlate, "Ymin", K::Number, kAnySingle, O::Default}, &Opt::Ymin},
    {{kPlate, "Ymax", K::Number, kAnySingle, O::Default}, &Opt::Ymax},
    // Written only when on: files without logarithmic axes keep their lines.
    {{kPlate, "XLog", K::Flag, kAnyInteger, O::Clamp, WriteRule::WhenNotDefault}, &Opt::XLog},
    {{kPlate, "YLog", K::Flag, kAnyInteger, O::Clamp, WriteRule::WhenNotDefault}, &Opt::YLog},
    {{kCylinder, "R", K::Number, kAnySingle, O::Default}, &Opt::R},
    {{kCylinder, "FImin", K::Number, kAnySingle, O::Default}, &Opt::FImin},
    {{kCylinder, "FImax", K::Number, kAnySingle, O::Default}, &Opt::FImax},
    {{kCylinder, "Zmin", K::Number, kAnySingle, O::Default}, &Opt::Zmin},
    {{kCylinder, "Zmax", K::Number, kAnySingle, O::Default}, &Opt::Zmax},
    {{kCylinder, "ZLog", K::Flag, kAnyInteger, O::Clamp, WriteRule::WhenNotDefault}, &Opt::ZLog},
    {{kTransformations, "Format", K::Format, kAnyInteger, O::Default, WriteRule::WhenNotDefault},
     &Opt::Format},
};

using Mo = MatchingOptions;
// MatchingKey finds these rows by name and throws for a name that is not here, so renaming a row
// also affects the callers that ask for it.
const KeyRow<Mo> kMatchingKeys[] = {
    {{kMatching, "Method", K::Method, kAnyInteger, O::Default}, &Mo::method},
    {{kMatching, "Tolerance", K::Flag, kAnyInteger, O::Clamp}, &Mo::toleranceOn},
    {{kMatching, "ToleranceValue", K::Number, {0, kLargestDouble}, O::Refuse}, &Mo::tolerance},
    {{kMatching, "Continuous", K::Flag, kAnyInteger, O::Clamp}, &Mo::continuous},
    {{kMatching, "NoData", K::Text, kAnyInteger, O::Default}, &Mo::noDataText},
    {{kMatching, "QualityFile", K::Flag, kAnyInteger, O::Clamp}, &Mo::qualityFile},
    // Written only when on: a [Matching] section of older files keeps its lines.
    {{kMatching, "ReadLegendValues", K::Flag, kAnyInteger, O::Clamp, WriteRule::WhenNotDefault},
     &Mo::readLegendValues},
    {{kMatching, "LeaveOutLines", K::Flag, kAnyInteger, O::Clamp, WriteRule::WhenNotDefault},
     &Mo::leaveOutLines},
    {{kMatching, "ReadAxes", K::Flag, kAnyInteger, O::Clamp, WriteRule::WhenNotDefault}, &Mo::readAxes},
};

// [Scale]: Count, then ColorN and DepthN for each entry n.
constexpr KeyInfo kCountKey{kScale,           "Count",   K::Integer,
                            kScaleCountRange, O::Refuse, WriteRule::WhenNotDefault};
// These two serve as the stems of numbered keys and, in KnownSections, as prefixes. Numbering
// starts at 0, so a scale of 16 runs from Color0 to Color15.
constexpr const char* kColorKey = "Color";  // followed by the entry's number
constexpr const char* kDepthKey = "Depth";
std::string ColorKey(int n) { return kColorKey + std::to_string(n); }
std::string DepthKey(int n) { return kDepthKey + std::to_string(n); }

// The two outputs are independent: a caller without notes still learns of the refusal through the
// flag, and the other way round.
void RefuseScale(ConfigNotes* notes, bool* refused, std::string text) {
  if (refused != nullptr) *refused = true;
  if (notes != nullptr)
    notes->push_back({ConfigNote::Kind::Refusal, std::move(text), "the scale is not read"});
}

// The count of entries, 16 without a Count; nullopt when the scale is refused.
std::optional<int> ReadScaleCount(const IniFile& ini, ConfigNotes* notes, bool* refused) {
  const auto text = ini.ReadString(kScale, kCountKey.name);
  // Without a Count no colour is required; gaps are filled with defaults later and only warned
  // about.
  if (!text) return kDefaultScaleSize;
  const auto count = ParseInteger(*text);
  // The range is checked before the number is used, so the loops and the vectors sized from it
  // stay within kScaleCountRange.
  if (!count || !kScaleCountRange.Contains(*count)) {
    RefuseScale(notes, refused,
                "[Scale] Count=" + QuotedValue(*text) + " is not a count of " +
                    FloatToStr(kScaleCountRange.min) + ".." + FloatToStr(kScaleCountRange.max) + " entries");
    return std::nullopt;
  }
  // A written Count is a promise that each colour exists. Count=3 with only Color0 and Color2 is
  // refused, naming Color1, the first gap. Depths are not checked here, as a missing one is merely
  // warned about.
  for (int n = 0; n < *count; ++n) {
    if (!ini.ReadString(kScale, ColorKey(n))) {
      RefuseScale(notes, refused,
                  "[Scale] Count=" + std::to_string(*count) + " but " + ColorKey(n) + " is missing");
      return std::nullopt;
    }
  }
  return *count;
}

bool SameName(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal takes its length from a alone and would
  // otherwise read past a shorter b. The cast to unsigned char is needed because tolower is
  // undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// "Depth3", or "Depth3..Depth9" for entries in a row, joined by ", ".
std::string EntryNames(const std::vector<int>& entries, std::string (*key)(int)) {
  std::string out;
  // Expects ascending numbers. For {1, 3, 4, 5} the first pass finds no neighbour and gives
  // "Color1"; the second moves j from 1 to 3 and gives "Color3..Color5"; i then becomes 4 and the
  // loop ends.
  for (std::size_t i = 0; i < entries.size();) {
    std::size_t j = i;
    while (j + 1 < entries.size() && entries[j + 1] == entries[j] + 1) ++j;
    if (!out.empty()) out += ", ";
    out += key(entries[i]) + (j > i ? ".." + key(entries[j]) : std::string());
    i = j + 1;
  }
  return out;
}

// The entries of a read scale whose keys are missing, which read as the default
// entry's white and 0 (stored files rely on that), each told by name: a depth
// missing beside its colour, a colour missing beside its depth (possible only
// without Count), and both missing where other entries read cleanly. An entry
// already noted for a value that does not read is not noted again.
void NoteMissingEntries(const IniFile& ini, int count, const std::vector<bool>& noted, ConfigNotes& notes) {
  std::vector<int> noDepth, noColour, neither;
  bool anyClean = false;
  for (int n = 0; n < count; ++n) {
    const bool colour = ini.ReadString(kScale, ColorKey(n)).has_value();
    const bool depth = ini.ReadString(kScale, DepthKey(n)).has_value();
    // Skipped before anyClean is set, so an entry whose value did not read does not count as a
    // clean one.
    if (noted[static_cast<std::size_t>(n)]) continue;
    if (colour || depth) anyClean = true;
    if (colour && !depth) noDepth.push_back(n);
    if (!colour && depth) noColour.push_back(n);
    if (!colour && !depth) neither.push_back(n);
  }
  auto verb = [](const std::vector<int>& v) { return v.size() == 1 ? " is missing" : " are missing"; };
  const std::string white = "white (" + std::to_string(clWhite) + ")";
  if (!noDepth.empty())
    notes.push_back(
        {ConfigNote::Kind::Warning, "[Scale] " + EntryNames(noDepth, DepthKey) + verb(noDepth), "read as 0"});
  if (!noColour.empty())
    notes.push_back({ConfigNote::Kind::Warning, "[Scale] " + EntryNames(noColour, ColorKey) + verb(noColour),
                     "read as " + white + " with the depth given"});
  // If no entry read cleanly, the missing pairs go unmentioned, so a bare [Scale] header gives no
  // warning. With entries 0 to 7 complete and no Count, the note names Color8..Color15 and
  // Depth8..Depth15.
  if (anyClean && !neither.empty())
    notes.push_back({ConfigNote::Kind::Warning,
                     "[Scale] " + EntryNames(neither, ColorKey) + " and " + EntryNames(neither, DepthKey) +
                         " are missing",
                     "read as " + white + " and 0"});
}

// Keys that this reader reads (`owns`) given twice or under a second header of their
// section: the first line's value is the one read, as always, and the user is told.
template <class Owns>
void NoteRepeatedKeys(const IniFile& ini, ConfigNotes* notes, Owns owns) {
  if (notes == nullptr) return;
  for (const IniFile::RepeatedKey& k : ini.RepeatedKeys()) {
    // Several readers may go over the same ini; without this filter each would also report the
    // repeats that belong to the others.
    if (!owns(k.section, k.key)) continue;
    const std::string name = "[" + QuotedValue(k.section) + "] " + QuotedValue(k.key);
    if (k.inFirst)
      notes->push_back(
          {ConfigNote::Kind::Warning, name + " is given " + std::to_string(k.times) + " times",
           "the first, " + QuotedValue(ini.ReadString(k.section, k.key).value_or("")) + ", is read"});
    else
      notes->push_back({ConfigNote::Kind::Warning,
                        name + " lies under a second [" + QuotedValue(k.section) + "] header",
                        "not read (only the first one is)"});
  }
}

template <class S, std::size_t N>
bool TableOwns(const KeyRow<S> (&keys)[N], std::string_view section, std::string_view name) {
  // Compares without regard to case, section and key both, so "[grig] WIDTH" counts as the Width
  // row.
  return std::any_of(std::begin(keys), std::end(keys), [&](const KeyRow<S>& key) {
    return SameName(key.info.section, section) && SameName(key.info.name, name);
  });
}

// Ownership ends with the count: for 16 entries Color15 is owned and Color16 is not. The number
// must be spelt as ColorKey spells it, so "Color03" is no match for Color3.
bool ScaleOwns(int count, std::string_view section, std::string_view name) {
  if (!SameName(section, kScale)) return false;
  if (SameName(name, kCountKey.name)) return true;
  for (int n = 0; n < count; ++n)
    if (SameName(name, ColorKey(n)) || SameName(name, DepthKey(n))) return true;
  return false;
}

void ReadScaleEntries(const IniFile& ini, MainSettings& s, ConfigNotes* notes, bool* refused) {
  const auto count = ReadScaleCount(ini, notes, refused);
  // A refused scale leaves colours and depths as MainSettings created them; nothing has been
  // assigned yet.
  if (!count) return;
  // Only the first entry past the end is looked up, for example Color4 with Count=4, so a long
  // leftover tail gives one warning instead of many.
  if (notes != nullptr && ini.ReadString(kScale, ColorKey(*count)))
    notes->push_back(
        {ConfigNote::Kind::Warning,
         "[Scale] " + ColorKey(*count) + " lies past the scale's " + std::to_string(*count) + " entries",
         "not read (Count gives the number of entries)"});
  // Both vectors get the same length here, which the indexing below relies on.
  s.colours.assign(static_cast<std::size_t>(*count), clWhite);
  s.depths.assign(static_cast<std::size_t>(*count), 0.0);
  std::vector<bool> noted(static_cast<std::size_t>(*count), false);
  for (int n = 0; n < *count; ++n) {
    const std::string colour = ColorKey(n);
    const std::string depth = DepthKey(n);
    // Growth of the note list is the sign that one of the two values did not read as written.
    // NoteMissingEntries then leaves that entry out, so the user is not told twice.
    const std::size_t before = notes != nullptr ? notes->size() : 0;
    ReadKey(ini, {kScale, colour.c_str(), K::Integer, kAnyInteger, O::Clamp}, s.colours[n], clWhite, notes);
    ReadKey(ini, {kScale, depth.c_str(), K::Number, kAnyDouble, O::Default}, s.depths[n], 0.0, notes);
    noted[static_cast<std::size_t>(n)] = notes != nullptr && notes->size() != before;
  }
  // A file without [Scale] simply gets the default white entries of depth 0, with no warnings.
  if (notes == nullptr || !ini.HasSection(kScale)) return;
  NoteMissingEntries(ini, *count, noted, *notes);
  NoteRepeatedKeys(ini, notes, [&](std::string_view section, std::string_view name) {
    return ScaleOwns(*count, section, name);
  });
}

void WriteScaleEntries(IniFile& ini, std::span<const TColor> colours, const std::vector<double>* depths) {
  const int count = static_cast<int>(colours.size());
  // A Count the file has already is kept true, also when it goes back to 16; the
  // entries past it, left from a larger scale, go.
  if (count != kDefaultScaleSize || ini.ReadString(kScale, kCountKey.name)) {
    // Going from 20 entries back to 16 in a file with a Count writes Count=16 and removes
    // Color16..Color19 and their depths. Left in place, Color16 would bring a warning on the next
    // read. A 16-entry file that never had a Count gets none.
    ini.WriteInteger(kScale, kCountKey.name, count);
    for (int n = count; n < kMaxScaleSize; ++n) {
      ini.RemoveKey(kScale, ColorKey(n));
      ini.RemoveKey(kScale, DepthKey(n));
    }
  }
  for (int n = 0; n < count; ++n) {
    ini.WriteInteger(kScale, ColorKey(n), colours[n]);
    // Null depths leave the DepthN keys untouched. A list shorter than the colours is filled up
    // with 0, so each colour still gets its depth.
    if (depths != nullptr)
      ini.WriteFloat(kScale, DepthKey(n), n < static_cast<int>(depths->size()) ? (*depths)[n] : 0.0);
  }
}

template <class S, std::size_t N>
void AddKnown(std::vector<KnownSection>& known, const KeyRow<S> (&keys)[N]) {
  for (const KeyRow<S>& key : keys) {
    // Looked up by section, so rows from separate places in a table gather under one entry, in the
    // order the sections first appear.
    auto it = std::find_if(known.begin(), known.end(),
                           [&](const KnownSection& s) { return s.name == key.info.section; });
    // insert returns an iterator to the new element, which stays usable even if the vector had to
    // reallocate; the old one would not.
    if (it == known.end()) it = known.insert(known.end(), KnownSection{key.info.section, {}, {}});
    it->keys.emplace_back(key.info.name);
  }
}

}  // namespace

MainSettings ReadMainSettings(const IniFile& ini, ConfigNotes* notes, bool* scaleRefused) {
  MainSettings s;
  // Cleared first because RefuseScale only sets the flag, and the caller's variable may hold an
  // earlier result. A refusal does not stop the grid and field from being read.
  if (scaleRefused != nullptr) *scaleRefused = false;
  ReadScaleEntries(ini, s, notes, scaleRefused);
  ReadKeys<RunParameters>(ini, kGridKeys, s.run, notes);
  ReadKeys<FieldRect>(ini, kFieldKeys, s.run.field, notes, RunParameters{}.field);
  // Repeats in [Scale] are left out here: ReadScaleEntries reports them itself, as only it knows
  // the count that decides which keys are read.
  NoteRepeatedKeys(ini, notes, [](std::string_view section, std::string_view name) {
    return TableOwns(kGridKeys, section, name) || TableOwns(kFieldKeys, section, name);
  });
  return s;
}

void WriteMainSettings(IniFile& ini, const MainSettings& settings, bool withScale) {
  // With withScale false the [Scale] section stays as the ini holds it, so the other settings can
  // be saved over a scale that was refused on reading.
  if (withScale) WriteScaleEntries(ini, settings.colours, &settings.depths);
  WriteKeys<RunParameters>(ini, kGridKeys, settings.run);
  WriteKeys<FieldRect>(ini, kFieldKeys, settings.run.field, RunParameters{}.field);
}

TImgToFileOpt ReadOutputOptions(const IniFile& ini, ConfigNotes* notes) {
  TImgToFileOpt o;
  ReadKeys<Opt>(ini, kOutputKeys, o, notes);
  NoteRepeatedKeys(ini, notes, [](std::string_view section, std::string_view name) {
    return TableOwns(kOutputKeys, section, name);
  });
  return o;
}

void WriteOutputOptions(IniFile& ini, const TImgToFileOpt& o) { WriteKeys<Opt>(ini, kOutputKeys, o); }

std::string ScaleSectionText(std::span<const TColor> colours, const std::vector<double>* depths) {
  // Starting from an empty ini means no Count is found there, so one is written only for sizes
  // other than 16. Five colours give Count=5 and Color0..Color4, plus the depths if they are
  // passed.
  IniFile ini;
  WriteScaleEntries(ini, colours, depths);
  return ini.Text();
}

const std::vector<KnownSection>& KnownSections() {
  // Built once, on the first call, and kept until the program ends, so callers may hold on to the
  // reference.
  static const std::vector<KnownSection> known = [] {
    std::vector<KnownSection> k{{kScale, {kCountKey.name}, {kColorKey, kDepthKey}}};
    AddKnown(k, kGridKeys);
    AddKnown(k, kFieldKeys);
    AddKnown(k, kOutputKeys);
    AddKnown(k, kMatchingKeys);
    return k;
  }();
  return known;
}

// The match is exact, case included, unlike the comparison in TableOwns. The reference points into
// the static table and stays valid.
const KeyInfo& MatchingKey(std::string_view name) {
  for (const KeyRow<Mo>& key : kMatchingKeys)
    if (name == key.info.name) return key.info;
  throw std::out_of_range("no matching key " + std::string(name));
}

// These words are what MatchMethodFromName accepts; change both together, or a written name will
// no longer read back.
const char* MatchMethodName(MatchMethod method) {
  return method == MatchMethod::Ciede2000 ? "ciede2000" : "rgb";
}

std::optional<MatchMethod> MatchMethodFromName(std::string_view name) {
  // Only name is lowered, so word must be given in lower case. "RGB" matches "rgb", while "rgb "
  // with a trailing blank fails on size.
  auto equals = [&](std::string_view word) {
    if (name.size() != word.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(name[i])) != word[i]) return false;
    return true;
  };
  if (equals("rgb")) return MatchMethod::Rgb;
  if (equals("ciede2000")) return MatchMethod::Ciede2000;
  return std::nullopt;
}

MatchingOptions ReadMatchingOptions(const IniFile& ini, ConfigNotes* notes) {
  MatchingOptions o;
  // Without the section the defaults stand and no note is made.
  if (!ini.HasSection(kMatching)) return o;
  ReadKeys<Mo>(ini, kMatchingKeys, o, notes);
  NoteRepeatedKeys(ini, notes, [](std::string_view section, std::string_view name) {
    return TableOwns(kMatchingKeys, section, name);
  });
  return o;
}

void WriteMatchingOptions(IniFile& ini, const MatchingOptions& o) {
  // Default options do not add a [Matching] section to a file that lacks one. If the section
  // exists it is written even for defaults, since otherwise the former values would stay and be
  // read again.
  if (!ini.HasSection(kMatching) && o == MatchingOptions{}) return;
  WriteKeys<Mo>(ini, kMatchingKeys, o);
}

std::string DepthText(double depth) { return FloatToStr(depth); }

// The same conversion as the window's thickness edits, so both give the same scale.
ScaleSnapshot ScaleFromSettings(const MainSettings& settings) {
  // Depths go through text on purpose: whatever FloatToStr does to the digits reaches the snapshot
  // too. The texts keep the order of the entries, so each stays at its colour's index.
  std::vector<std::string> texts;
  texts.reserve(settings.depths.size());
  for (const double depth : settings.depths) texts.push_back(DepthText(depth));
  return ReadScale(settings.colours, texts);
}

}  // namespace zs
