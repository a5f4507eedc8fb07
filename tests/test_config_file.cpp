#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/NumberText.h"
#include "settings/ConfigFile.h"

namespace zs {
namespace {

// The file a first start leaves behind: both writers on an empty file.
const std::string kFirstStartText =
    "[Scale]\r\n"
    "Color0=16777215\r\nDepth0=0\r\nColor1=16777215\r\nDepth1=0\r\n"
    "Color2=16777215\r\nDepth2=0\r\nColor3=16777215\r\nDepth3=0\r\n"
    "Color4=16777215\r\nDepth4=0\r\nColor5=16777215\r\nDepth5=0\r\n"
    "Color6=16777215\r\nDepth6=0\r\nColor7=16777215\r\nDepth7=0\r\n"
    "Color8=16777215\r\nDepth8=0\r\nColor9=16777215\r\nDepth9=0\r\n"
    "Color10=16777215\r\nDepth10=0\r\nColor11=16777215\r\nDepth11=0\r\n"
    "Color12=16777215\r\nDepth12=0\r\nColor13=16777215\r\nDepth13=0\r\n"
    "Color14=16777215\r\nDepth14=0\r\nColor15=16777215\r\nDepth15=0\r\n"
    "[Grig]\r\n"
    "Width=100\r\nHeight=100\r\nNodeSize=5\r\n"
    "[Field]\r\n"
    "Left=0\r\nRight=100\r\nTop=0\r\nBottom=100\r\n"
    "[Transformations]\r\n"
    "Rotation=0\r\nFlipH=0\r\nFlipV=0\r\nInOneCol=0\r\n"
    "[Labels]\r\n"
    "Enable=0\r\nStyle=0\r\n"
    "[Plate]\r\n"
    "Xmin=0\r\nXmax=1\r\nYmin=0\r\nYmax=1\r\n"
    "[Cilinder]\r\n"
    "R=1\r\nFImin=0\r\nFImax=360\r\nZmin=0\r\nZmax=1\r\n";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string WriteBoth(IniFile ini, const MainSettings& s, const TImgToFileOpt& o) {
  WriteMainSettings(ini, s);
  WriteOutputOptions(ini, o);
  return ini.Text();
}

TEST(ConfigFile, FirstStartWritesTheDefaultsInOrder) {
  const IniFile none;
  const MainSettings s = ReadMainSettings(none);
  const TImgToFileOpt o = ReadOutputOptions(none);
  EXPECT_EQ(s, MainSettings());
  EXPECT_EQ(o, TImgToFileOpt());
  EXPECT_EQ(WriteBoth(none, s, o), kFirstStartText);
}

TEST(ConfigFile, EndToEndThroughTheFile) {
  char templ[] = "/tmp/zs-config-XXXXXX";
  ASSERT_NE(::mkdtemp(templ), nullptr);
  const std::string path = std::string(templ) + "/" + kConfigFileName;

  IniFile ini = IniFile::Load(path);
  WriteMainSettings(ini, ReadMainSettings(ini));
  WriteOutputOptions(ini, ReadOutputOptions(ini));
  ini.Save(path, kConfigDisplayName);
  EXPECT_EQ(IniFile::Load(path).Text(), kFirstStartText);

  try {
    ini.Save(std::string(templ) + "/gone/" + kConfigFileName, kConfigDisplayName);
    ADD_FAILURE() << "no error";
  } catch (const IniWriteError& e) {
    EXPECT_STREQ(e.what(), "Unable to write to ./Zendrasolt.cfg");
  }
  std::system(("rm -rf '" + std::string(templ) + "'").c_str());
}

TEST(ConfigFile, EveryKeyRoundTrips) {
  MainSettings s;
  const double depths[] = {2.5, -0.125, 0.1, 1e-7, 123456.789, 0.333333333333333, 0, 1e15, 99.99, -7, 0.0001,
                           3,   4,      5,   6,    1e-300};
  for (int n = 0; n < kDefaultScaleSize; ++n) {
    s.colours[n] = n * 0x10101 - 8;  // starts negative
    s.depths[n] = depths[n];
  }
  s.colours[15] = -2147483647 - 1;
  s.run.nx = 1;
  s.run.ny = 10000;
  s.run.s = 100;
  s.run.field.left = 10000;
  s.run.field.right = 1;
  s.run.field.top = 3;
  s.run.field.bottom = 4;

  TImgToFileOpt o;
  o.Rotation = -1;
  o.FlipH = true;
  o.FlipV = true;
  o.InOneCol = true;
  o.LabelsEnable = true;
  o.LabelsStyle = 1;
  o.Xmin = 0.1f;
  o.Xmax = -0.1f;
  o.Ymin = 1e-20f;
  o.Ymax = 3.4e38f;
  o.R = 0;
  o.FImin = -720;
  o.FImax = 1.0f / 3;
  o.Zmin = 0.0001f;
  o.Zmax = 16777217.0f;
  o.Format = ResultFormatKind::Csv;

  const std::string text = WriteBoth(IniFile(), s, o);
  EXPECT_NE(text.find("\r\nFormat=csv\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nXmin=0.100000001490116\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nColor0=-8\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nRotation=-1\r\n"), std::string::npos);
  const IniFile back(text);
  EXPECT_EQ(ReadMainSettings(back), s);
  EXPECT_EQ(ReadOutputOptions(back), o);
  EXPECT_EQ(WriteBoth(back, s, o), text);  // writing again changes nothing

  // A depth keeps the 15 digits of its text.
  s.depths[0] = 1.0 / 3;
  EXPECT_EQ(ReadMainSettings(IniFile(WriteBoth(IniFile(), s, o))).depths[0], 0.333333333333333);
}

TEST(ConfigFile, OtherLinesSurviveAndNamesMatchInAnyCase) {
  const std::string before =
      "; my notes\r\n"
      "[Other]\r\nfoo=bar\r\n"
      "[scale]\r\ncolor0=255\r\n# hand-edited\r\n"
      "[GRIG]\r\nnodesize=7\r\n\r\n"
      "[labels]\r\nENABLE=1\r\n";
  const IniFile ini(before);
  MainSettings s = ReadMainSettings(ini);
  TImgToFileOpt o = ReadOutputOptions(ini);
  EXPECT_EQ(s.colours[0], 255);
  EXPECT_EQ(s.run.s, 7);
  EXPECT_TRUE(o.LabelsEnable);

  s.colours[0] = 1;
  const std::string after = WriteBoth(ini, s, o);
  EXPECT_EQ(after.rfind("; my notes\r\n[Other]\r\nfoo=bar\r\n[scale]\r\ncolor0=1\r\nDepth0=0\r\n", 0), 0u);
  EXPECT_NE(
      after.find("Depth15=0\r\n# hand-edited\r\n[GRIG]\r\nnodesize=7\r\nWidth=100\r\nHeight=100\r\n\r\n"),
      std::string::npos);
  EXPECT_NE(after.find("[labels]\r\nENABLE=1\r\nStyle=0\r\n[Field]\r\n"), std::string::npos);
  EXPECT_EQ(ReadMainSettings(IniFile(after)), s);
}

TEST(ConfigFile, ReadingOddValues) {
  const IniFile ini(
      "[Scale]\nColor0=0xFF\nColor1=red\nColor2=-1\nDepth0=abc\nDepth1=0,5\nDepth2= 2.5 \nDepth3=0.000\n"
      "[Grig]\nWidth=0\nHeight=99999\nNodeSize=500\n"
      "[Field]\nLeft=-1\nRight=0\nTop=20000\nBottom=0x10\n"
      "[Transformations]\nRotation=257\nFlipH=2\nFlipV=yes\nInOneCol=-1\n"
      "[Labels]\nEnable=0x0\nStyle=2\n"
      "[Plate]\nXmin=1E300\nXmax=0,5\nYmin=\nYmax=-1E-50\n"
      "[Cilinder]\nR=2\nFImax=\n");
  const MainSettings s = ReadMainSettings(ini);
  EXPECT_EQ(s.colours[0], 255);
  EXPECT_EQ(s.colours[1], clWhite);
  EXPECT_EQ(s.colours[2], -1);
  EXPECT_EQ(s.depths[0], 0);
  EXPECT_EQ(s.depths[1], 0);
  EXPECT_EQ(s.depths[2], 2.5);
  EXPECT_EQ(s.depths[3], 0);
  EXPECT_EQ(s.run.nx, 1);
  EXPECT_EQ(s.run.ny, 10000);
  EXPECT_EQ(s.run.s, 100);
  EXPECT_EQ(s.run.field.left, 0);
  EXPECT_EQ(s.run.field.right, 1);
  EXPECT_EQ(s.run.field.top, 10000);
  EXPECT_EQ(s.run.field.bottom, 16);

  const TImgToFileOpt o = ReadOutputOptions(ini);
  EXPECT_EQ(o.Rotation, 1);
  EXPECT_TRUE(o.FlipH);
  EXPECT_FALSE(o.FlipV);
  EXPECT_TRUE(o.InOneCol);
  EXPECT_FALSE(o.LabelsEnable);
  EXPECT_EQ(o.LabelsStyle, 1);
  EXPECT_EQ(o.Xmin, 0);  // beyond the float range: the default
  EXPECT_EQ(o.Xmax, 1);
  EXPECT_EQ(o.Ymin, 0);
  EXPECT_EQ(o.Ymax, 0);  // underflows to zero, which is a value
  EXPECT_EQ(o.R, 2);
  EXPECT_EQ(o.FImax, 360);

  EXPECT_EQ(ReadOutputOptions(IniFile("[Transformations]\nRotation=200\n")).Rotation, -56);
  EXPECT_EQ(ReadOutputOptions(IniFile("[Transformations]\nRotation=-129\n")).Rotation, 127);
}

TEST(ConfigFile, GarbageGivesTheDefaults) {
  std::mt19937 rng(777);
  std::vector<std::string> inputs = {
      std::string(1 << 20, '7'),
      "Scale\r\nColor0=5\r\nGrig\r\nWidth=3\r\n",
      "[Scale\r\nColor0=5\r\nGrig]\r\nWidth=3\r\n",
      std::string("[Sc\0ale]\nColor0=5\n", 19),
  };
  for (int n = 0; n < 20; ++n) {
    std::string s(static_cast<std::size_t>(rng() % 20000), '\0');
    for (auto& c : s) c = static_cast<char>(rng() % 256);
    inputs.push_back(s);
  }
  for (const auto& in : inputs) {
    const IniFile ini(in);
    EXPECT_EQ(ReadMainSettings(ini), MainSettings());
    EXPECT_EQ(ReadOutputOptions(ini), TImgToFileOpt());
  }
}

// A depth so near the largest double that its 15-digit text lies beyond it: saved, it
// reads back as the same value, whose run fails as before the restart.
TEST(ConfigFile, DepthsNearTheLargestDoubleReadBack) {
  const double largest = std::numeric_limits<double>::max();
  std::vector<double> depths;
  for (double d = largest; d > 1.797693134862315e308; d = std::nextafter(d, 0.0)) depths.push_back(d);
  ASSERT_EQ(depths.size(), 4u);
  for (const double d : depths) {
    SCOPED_TRACE(FormatGeneral(d, 18));
    for (const double depth : {d, -d}) {
      MainSettings s;
      s.depths[4] = depth;
      IniFile ini;
      WriteMainSettings(ini, s);
      const MainSettings back = ReadMainSettings(IniFile(ini.Text()));
      EXPECT_EQ(back.depths[4], depth);
      EXPECT_TRUE(std::isinf(ScaleFromSettings(back).values[4]));
    }
  }
  MainSettings s;
  s.depths[0] = largest;
  s.depths[1] = 1.797693134862315e308;  // the largest double whose 15-digit text fits
  IniFile ini;
  WriteMainSettings(ini, s);
  EXPECT_EQ(ini.ReadString("Scale", "Depth0"), "1.7976931348623157E308");
  EXPECT_EQ(ini.ReadString("Scale", "Depth1"), "1.79769313486231E308");  // as before
  EXPECT_EQ(ReadMainSettings(ini).depths[1], 1.79769313486231e308);      // rounded, as before
}

TEST(ConfigFile, DepthTextAndScale) {
  EXPECT_EQ(DepthText(2.5), "2.5");
  EXPECT_EQ(DepthText(0), "0");
  EXPECT_EQ(DepthText(0.1), "0.1");
  EXPECT_EQ(DepthText(1.0 / 3), "0.333333333333333");
  EXPECT_EQ(DepthText(0.00001), "1E-5");

  MainSettings s;
  s.colours[3] = -5;
  s.depths[0] = 2.5;
  s.depths[1] = 1.0 / 3;
  // Just above the midpoint between the floats 1 and 1 + 2^-23: the double rounds up to
  // the next float, but the edit's 15-digit text lies below the midpoint and gives 1.
  s.depths[2] = std::nextafter(1.0 + std::ldexp(1.0, -24), 2.0);
  ASSERT_NE(static_cast<float>(s.depths[2]), 1.0f);
  const ScaleSnapshot scale = ScaleFromSettings(s);
  EXPECT_EQ(scale.colours, s.colours);
  EXPECT_EQ(scale.values[0], 2.5f);
  EXPECT_EQ(scale.values[1], 0.333333333333333f);
  EXPECT_EQ(scale.values[2], 1.0f);
  EXPECT_EQ(scale.values[15], 0.0f);
}

// Everything reading a file notes, in the order of the sections' readers.
ConfigNotes NotesOf(const std::string& text) {
  const IniFile ini(text);
  ConfigNotes notes;
  ReadMainSettings(ini, &notes);
  ReadOutputOptions(ini, &notes);
  ReadMatchingOptions(ini, &notes);
  NoteMisspeltNames(ini, KnownSections(), notes);
  return notes;
}

// Values that would silently become something else are told: warnings for what is
// read as something else, refusals for what the command line must not run on.
TEST(ConfigFile, ValuesThatDoNotReadAreNoted) {
  using Kind = ConfigNote::Kind;
  struct Case {
    std::string file;
    Kind kind;
    std::string message;
  };
  const Case cases[] = {
      {"[Scale]\nDepth3=1,375\n", Kind::Warning, "[Scale] Depth3=1,375 is not a number: read as 0"},
      {"[Scale]\nColor1=red\n", Kind::Warning, "[Scale] Color1=red is not a number: read as 16777215"},
      {"[Grig]\nWidth=abc\n", Kind::Warning, "[Grig] Width=abc is not a number: read as 100"},
      {"[Grig]\nNodeSize=500\n", Kind::Warning, "[Grig] NodeSize=500 is out of range 1..100: read as 100"},
      {"[Field]\nLeft=\n", Kind::Warning, "[Field] Left= is not a number: read as 0"},
      {"[Transformations]\nFlipV=yes\n", Kind::Warning,
       "[Transformations] FlipV=yes is not a number: read as 0"},
      {"[Plate]\nXmin=1E300\n", Kind::Warning, "[Plate] Xmin=1E300 is too large for the value: read as 0"},
      {"[Matching]\nMethod=lab\n", Kind::Warning,
       "[Matching] Method=lab is not a matching method (rgb, ciede2000): read as rgb"},
      {"[Transformations]\nFormat=xls\n", Kind::Warning,
       "[Transformations] Format=xls is not a result format (tsv, csv): read as tsv"},
      {"[Grid]\nWidth=3\n", Kind::Warning, "[Grid]: did you mean [Grig]?"},
      {"[cylinder]\nR=3\n", Kind::Warning, "[cylinder]: did you mean [Cilinder]?"},
      {"[Scale]\nColour3=255\n", Kind::Warning, "[Scale] Colour3: did you mean Color3?"},
      {"[Scale]\nColor16=255\n", Kind::Warning,
       "[Scale] Color16 lies past the scale's 16 entries: not read (Count gives the number of entries)"},
      {"[Matching]\nToleranceValu=2\n", Kind::Warning,
       "[Matching] ToleranceValu: did you mean ToleranceValue?"},
      {"[Scale]\nDepth1=\x01\x02zz\n", Kind::Warning, "[Scale] Depth1=??zz is not a number: read as 0"},
      {"[Matching]\nToleranceValue=nan\n", Kind::Refusal,
       "[Matching] ToleranceValue=nan is not a number of 0 or more: the default 5 is used"},
      {"[Matching]\nToleranceValue=inf\n", Kind::Refusal,
       "[Matching] ToleranceValue=inf is not a number of 0 or more: the default 5 is used"},
      {"[Matching]\nToleranceValue=-0.5\n", Kind::Refusal,
       "[Matching] ToleranceValue=-0.5 is not a number of 0 or more: the default 5 is used"},
      {"[Matching]\nToleranceValue=1E400\n", Kind::Refusal,
       "[Matching] ToleranceValue=1E400 is not a number of 0 or more: the default 5 is used"},
      {"[Scale]\nCount=257\n", Kind::Refusal,
       "[Scale] Count=257 is not a count of 2..256 entries: the scale is not read"},
      {"[Scale]\nCount=1\nColor0=5\n", Kind::Refusal,
       "[Scale] Count=1 is not a count of 2..256 entries: the scale is not read"},
      {"[Scale]\nCount=many\n", Kind::Refusal,
       "[Scale] Count=many is not a count of 2..256 entries: the scale is not read"},
      {"[Scale]\nCount=3\nColor0=1\nColor2=3\n", Kind::Refusal,
       "[Scale] Count=3 but Color1 is missing: the scale is not read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ConfigNotes notes = NotesOf(c.file);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].kind, c.kind);
    EXPECT_EQ(notes[0].Message(), c.message);
  }
  // What the program writes itself, and names far from every known one, are not noted.
  MatchingOptions on;
  on.toleranceOn = true;
  IniFile written(kFirstStartText + "[MyTool]\nGrid=1\n[Other]\nx=1\n");
  WriteMatchingOptions(written, on);
  EXPECT_TRUE(NotesOf(written.Text()).empty());
  EXPECT_TRUE(NotesOf(ReadAll(std::string(ZS_TEST_DATA_DIR) + "/cli-map.cfg")).empty());
}

// Keys that are missing from a stored scale, or given twice, read as they always
// have (stored files rely on it), and each is named in a warning.
TEST(ConfigFile, MissingAndRepeatedKeysReadAsBeforeAndAreNamed) {
  // A scale of two entries, each line given; `drop` leaves lines out, `add` adds some.
  auto scale = [](const std::vector<std::string>& drop, const std::string& add = "") {
    std::string text = "[Scale]\r\n";
    for (const std::string line :
         {"Count=3", "Color0=255", "Depth0=1.5", "Color1=65280", "Depth1=2.5", "Color2=7", "Depth2=4"})
      if (std::find(drop.begin(), drop.end(), line.substr(0, line.find('='))) == drop.end())
        text += line + "\r\n";
    return text + add;
  };
  struct Case {
    std::string file;
    std::vector<std::string> messages;
    std::vector<TColor> colours;  // what is read, as before
    std::vector<double> depths;
  };
  const Case cases[] = {
      {scale({"Depth1"}), {"[Scale] Depth1 is missing: read as 0"}, {255, 65280, 7}, {1.5, 0, 4}},
      {scale({"Depth0", "Depth1", "Depth2"}),
       {"[Scale] Depth0..Depth2 are missing: read as 0"},
       {255, 65280, 7},
       {0, 0, 0}},
      // Without Count a colour may be missing: white, with the depth the file gives.
      {scale({"Count", "Color1"}),
       {"[Scale] Color1 is missing: read as white (16777215) with the depth given",
        "[Scale] Color3..Color15 and Depth3..Depth15 are missing: read as white (16777215) and 0"},
       {},
       {}},
      {scale({}, "Depth1=9\r\nColor0=1\r\n"),
       {"[Scale] Color0 is given 2 times: the first, 255, is read",
        "[Scale] Depth1 is given 2 times: the first, 2.5, is read"},
       {255, 65280, 7},
       {1.5, 2.5, 4}},
      {scale({"Depth2"}, "[Grig]\r\nWidth=7\r\n[Scale]\r\nDepth2=8\r\n[grig]\r\nwidth=9\r\n"),
       {"[Scale] Depth2 is missing: read as 0",
        "[Scale] Depth2 lies under a second [Scale] header: not read (only the first one is)",
        "[Grig] Width is given 2 times: the first, 7, is read"},
       {255, 65280, 7},
       {1.5, 2.5, 0}},
      {"[Transformations]\r\nFlipH=1\r\nFlipH=0\r\n[Matching]\r\nNoData=-\r\nnodata=x\r\n",
       {"[Transformations] FlipH is given 2 times: the first, 1, is read",
        "[Matching] NoData is given 2 times: the first, -, is read"},
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> messages;
    for (const ConfigNote& note : NotesOf(c.file)) {
      EXPECT_EQ(note.kind, ConfigNote::Kind::Warning);
      messages.push_back(note.Message());
    }
    EXPECT_EQ(messages, c.messages);
    const MainSettings s = ReadMainSettings(IniFile(c.file));
    if (!c.colours.empty()) {
      EXPECT_EQ(s.colours, c.colours);
      EXPECT_EQ(s.depths, c.depths);
    }
  }
  // Without Count, a missing colour is white and keeps its depth; the rest as before.
  const MainSettings noCount = ReadMainSettings(IniFile(scale({"Count", "Color1"})));
  ASSERT_EQ(noCount.colours.size(), 16u);
  EXPECT_EQ(noCount.colours[1], clWhite);
  EXPECT_EQ(noCount.depths[1], 2.5);
  EXPECT_EQ(ReadOutputOptions(IniFile(cases[5].file)).FlipH, 1);
  // A file without [Scale] keeps the default scale without a word.
  EXPECT_TRUE(NotesOf("[Grig]\r\nWidth=7\r\n").empty());
}

// A refused value leaves the default for itself alone: the rest of the file is read.
TEST(ConfigFile, RefusedValuesKeepTheDefaults) {
  const IniFile ini(
      "[Scale]\nCount=300\nColor0=255\nDepth0=2\n[Grig]\nWidth=7\n"
      "[Matching]\nTolerance=1\nToleranceValue=nan\nMethod=ciede2000\n");
  bool scaleRefused = false;
  const MainSettings s = ReadMainSettings(ini, nullptr, &scaleRefused);
  EXPECT_TRUE(scaleRefused);
  EXPECT_EQ(s.colours, MainSettings().colours);
  EXPECT_EQ(s.depths, MainSettings().depths);
  EXPECT_EQ(s.run.nx, 7);
  const MatchingOptions m = ReadMatchingOptions(ini);
  EXPECT_EQ(m.tolerance, kDefaultTolerance);
  EXPECT_TRUE(m.toleranceOn);
  EXPECT_EQ(m.method, MatchMethod::Ciede2000);
  ReadMainSettings(IniFile(kFirstStartText), nullptr, &scaleRefused);
  EXPECT_FALSE(scaleRefused);
}

// A byte order mark before the first section is no part of its name, and stays.
TEST(ConfigFile, AByteOrderMarkIsSkipped) {
  const std::string text = "\xEF\xBB\xBF[Grig]\r\nWidth=7\r\n";
  IniFile ini(text);
  EXPECT_EQ(ReadMainSettings(ini).run.nx, 7);
  EXPECT_TRUE(NotesOf(text).empty());
  EXPECT_EQ(ini.Text(), text);
  WriteMainSettings(ini, ReadMainSettings(ini));
  EXPECT_EQ(ini.Text().rfind("\xEF\xBB\xBF[Grig]\r\nWidth=7\r\nHeight=100\r\n", 0), 0u);
}

// A scale of N entries: Count only when N is not 16, every entry's colour and depth;
// it reads back the same, and writing again changes nothing.
TEST(ConfigFile, ScalesOfAnyCountRoundTrip) {
  for (const int count : {2, 9, 16, 256}) {
    SCOPED_TRACE(count);
    MainSettings s;
    s.colours.resize(static_cast<std::size_t>(count));
    s.depths.resize(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) {
      s.colours[n] = MakeColor(n, 255 - n, n * 7);
      s.depths[n] = 0.25 * n - 1;
    }
    IniFile ini;
    WriteMainSettings(ini, s);
    const std::string text = ini.Text();
    EXPECT_EQ(text.find("Count="), count == 16 ? std::string::npos : std::string("[Scale]\r\n").size());
    EXPECT_NE(text.find("\r\nColor" + std::to_string(count - 1) + "="), std::string::npos);
    EXPECT_EQ(text.find("\r\nColor" + std::to_string(count) + "="), std::string::npos);
    ConfigNotes notes;
    const MainSettings back = ReadMainSettings(IniFile(text), &notes);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(back, s);
    IniFile again(text);
    WriteMainSettings(again, back);
    EXPECT_EQ(again.Text(), text);
  }
  // A scale made smaller leaves no entries past its count behind.
  MainSettings large;
  large.colours.assign(20, 1);
  large.depths.assign(20, 2.0);
  IniFile shrunk("; mine\r\n[Scale]\r\n");
  WriteMainSettings(shrunk, large);
  MainSettings small;
  small.colours.assign(9, 3);
  small.depths.assign(9, 4.0);
  WriteMainSettings(shrunk, small);
  IniFile fresh("; mine\r\n[Scale]\r\n");
  WriteMainSettings(fresh, small);
  EXPECT_EQ(shrunk.Text(), fresh.Text());
  EXPECT_TRUE(NotesOf(shrunk.Text()).empty());

  // A file whose Count goes back to 16 says so, so that it does not read as before.
  IniFile ini("[Scale]\r\nCount=2\r\nColor0=1\r\nColor1=2\r\n");
  WriteMainSettings(ini, MainSettings());
  EXPECT_EQ(ReadMainSettings(ini).colours.size(), 16u);
  EXPECT_EQ(ini.ReadString("Scale", "Count"), "16");
}

// The manual page of the file names every section and key the program reads.
TEST(ConfigFile, TheManualPageDocumentsEveryKey) {
  const std::string page = ReadAll(std::string(ZS_TEST_DATA_DIR) + "/../../packaging/zendrasolt.cfg.5");
  ASSERT_FALSE(page.empty());
  for (const KnownSection& section : KnownSections()) {
    SCOPED_TRACE(section.name);
    EXPECT_NE(page.find(".SS [" + section.name + "]"), std::string::npos);
    std::vector<std::string> names = section.keys;
    names.insert(names.end(), section.numbered.begin(), section.numbered.end());
    for (const std::string& name : names) EXPECT_NE(page.find(name), std::string::npos) << name;
  }
}

// A key written only when it is not its default: absent from a file that never had
// it, and written back to its default when the file has it, so that it reads back.
TEST(ConfigFile, AKeyWrittenOnlyWhenNotDefaultReadsBackAsWritten) {
  struct Options {
    int level = 1;
    std::string room;  // a table's members may be of any of its types
    bool operator==(const Options&) const = default;
  };
  const KeyRow<Options> keys[] = {
      {{"Section", "Level", KeyType::Integer, {0, 9}, OutOfRange::Clamp, WriteRule::WhenNotDefault},
       &Options::level}};
  IniFile ini("[Section]\r\nOther=1\r\n");
  WriteKeys<Options>(ini, keys, Options{});
  EXPECT_EQ(ini.Text(), "[Section]\r\nOther=1\r\n");
  WriteKeys<Options>(ini, keys, Options{7, {}});
  EXPECT_EQ(ini.Text(), "[Section]\r\nOther=1\r\nLevel=7\r\n");
  WriteKeys<Options>(ini, keys, Options{});
  EXPECT_EQ(ini.Text(), "[Section]\r\nOther=1\r\nLevel=1\r\n");
  Options back{5, {}};
  ReadKeys<Options>(ini, keys, back, nullptr);
  EXPECT_EQ(back, Options{});
}

}  // namespace
}  // namespace zs
