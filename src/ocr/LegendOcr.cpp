#include "ocr/LegendOcr.h"

#include <QImage>
#include <QTransform>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "ocr/TessLoader.h"

namespace zs {

namespace {

// Characters of a printed number. A typeset minus (U+2212) is often read as an
// en or em dash, so those count as minus signs too.
constexpr const char* kNumberCharacters = "0123456789.,-+eE\xE2\x88\x92\xE2\x80\x93\xE2\x80\x94";
constexpr std::string_view kDashes[] = {"\xE2\x88\x92", "\xE2\x80\x93", "\xE2\x80\x94"};

// Below this mean confidence (0..100) a label's text is not taken as read.
constexpr int kLeastConfidence = 50;

struct Engine {
  const TessModule* module = nullptr;
  std::unique_ptr<ZsTessEngine, ZsTessDestroy*> api{nullptr, nullptr};
  std::string failure;  // why it could not be set up; empty when it was
};

// Characters of a unit after the number: letters, digits (for "m2", and so that
// a digit mistaken for a unit reads as one), and the signs units are written with.
constexpr const char* kUnitCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789%/\xC2\xB5\xC2\xB0\xCE\xBC";

Engine MakeEngine(const char* characters = kNumberCharacters) {
  Engine e;
  e.module = LoadTessModule(&e.failure);
  if (!e.module) return e;
  // Some of the recogniser's settings (debug_file among them) are process-wide:
  // engines are set up one at a time, never while another thread sets up its own.
  static std::mutex setUp;
  const std::lock_guard<std::mutex> lock(setUp);
  e.api = {e.module->create(characters), e.module->destroy};
  if (!e.api)
    e.failure =
        "the legend's numbers cannot be read: Tesseract's English data is missing (Debian's "
        "tesseract-ocr-eng)";
  return e;
}

Engine& ThreadEngine() {
  thread_local Engine engine = MakeEngine();
  return engine;
}

// Characters of an axis's title: words, numbers and the signs of units and
// symbols ("Depth (mm)", "x [km]", "T / °C").
constexpr const char* kWordCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789()[]/.,:;-+_%^*= \xC2\xB5\xC2\xB0"
    "\xCE\xBC";

// The engine for titles, set up on the first one read.
Engine& ThreadWordEngine() {
  thread_local Engine engine = MakeEngine(kWordCharacters);
  return engine;
}

// The engine for units, set up on the first label with one.
Engine& ThreadUnitEngine() {
  thread_local Engine engine = MakeEngine(kUnitCharacters);
  return engine;
}

// The label's box in grey with a margin (the picture's `margin` pixels around the
// box, white beyond), stretched from the ink's grey to the background's (squared,
// which darkens a faint point or thin stroke), the faint speckle of a JPEG around
// the text made white.
QImage LabelGrey(const PictureBuffer& picture, const LabelBox& box, int margin = 1) {
  const int height = box.bottom - box.top + 1;
  const int pad = std::max(2, height / 3);
  const int w = box.right - box.left + 1 + 2 * pad, h = height + 2 * pad;
  std::vector<int> lum(static_cast<std::size_t>(w) * h);
  // Only the label's own box and a pixel around it for its edges: a tick mark or
  // a neighbour's ink in the margin would be read as a character.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int px = box.left - pad + x, py = box.top - pad + y;
      const bool inside = px >= box.left - margin && px <= box.right + margin && py >= box.top - margin &&
                          py <= box.bottom + margin;
      const TColor c = inside ? picture.ReadPixel(px, py) : clWhite;
      const int l = (299 * RedOf(c) + 587 * GreenOf(c) + 114 * BlueOf(c)) / 1000;
      lum[y * w + x] = box.lightInk && inside ? 255 - l : l;  // dark ink on light paper either way
    }
  std::vector<int> sorted = lum;
  std::sort(sorted.begin(), sorted.end());
  const int ink = sorted[sorted.size() / 50], paper = sorted[sorted.size() * 49 / 50];
  const double range = std::max(1, paper - ink);
  QImage grey(w, h, QImage::Format_Grayscale8);
  for (int y = 0; y < h; ++y) {
    uchar* row = grey.scanLine(y);
    for (int x = 0; x < w; ++x) {
      const double t = std::clamp((lum[y * w + x] - ink) / range, 0.0, 1.0);
      const int v = static_cast<int>(std::lround(t * t * 255));
      row[x] = static_cast<uchar>(v >= 230 ? 255 : v);
    }
  }
  return grey;
}

// The grey label scaled so that its digits stand `digit` pixels high, in a white
// border of its own (text touching the image's edge is read poorly).
QImage Scaled(const QImage& grey, int textHeight, double digit) {
  const double scale = std::clamp(digit / std::max(textHeight, 1), 1.0, 8.0);
  const QImage big = grey.scaled(static_cast<int>(std::lround(grey.width() * scale)),
                                 static_cast<int>(std::lround(grey.height() * scale)), Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
  const int border = 12;
  QImage framed(big.width() + 2 * border, big.height() + 2 * border, QImage::Format_Grayscale8);
  framed.fill(255);
  for (int y = 0; y < big.height(); ++y)
    std::copy_n(big.constScanLine(y), big.width(), framed.scanLine(y + border) + border);
  return framed;
}

struct Reading {
  std::string text;
  int confidence = 0;
};

Reading Recognise(const Engine& engine, const QImage& image, bool block) {
  const TessModule& m = *engine.module;
  std::unique_ptr<char, ZsTessFreeText*> raw(
      m.read(engine.api.get(), image.constBits(), image.width(), image.height(),
             static_cast<int>(image.bytesPerLine()), block),
      m.freeText);
  Reading r;
  r.text = raw ? raw.get() : "";
  r.text.erase(std::remove_if(r.text.begin(), r.text.end(), [](char c) { return c == ' ' || c == '\n'; }),
               r.text.end());
  for (std::string_view dash : kDashes)
    for (std::size_t at; (at = r.text.find(dash)) != std::string::npos;) r.text.replace(at, dash.size(), "-");
  r.confidence = r.text.empty() ? 0 : m.confidence(engine.api.get());
  return r;
}

// The label read at up to five sizes; the recogniser's reading of small print
// swings with the scale, so a text counts only when two sizes give it, at least
// one of them with confidence. At each size it is read as a line of text and, when
// that is doubtful or empty (the layout step takes a lone narrow digit for noise),
// as a block. A text without a point or minus sign that the ink shows ("3.0"
// read as "30") gets no vote. Without an agreed text the label is doubtful: its
// guess is the surest reading, for the fit to mend by the other labels' format.
LegendLabel ReadText(const Engine& engine, const QImage& grey, const LabelBox& box) {
  const int textHeight = box.bottom - box.top + 1;
  const auto fits = [&](const std::string& text) {
    const auto count = [&](std::string_view chars) {
      return static_cast<int>(std::count_if(text.begin(), text.end(),
                                            [&](char c) { return chars.find(c) != std::string_view::npos; }));
    };
    return !text.empty() && count(".,") >= box.dots && count("-") >= box.dashes;
  };
  std::vector<Reading> readings;
  Reading any;  // the surest reading of all, shown when none is agreed on
  for (const double digit : {40.0, 30.0, 52.0, 35.0, 46.0}) {
    const QImage image = Scaled(grey, textHeight, digit);
    Reading r = Recognise(engine, image, false);
    if (r.confidence < kLeastConfidence) {
      const Reading block = Recognise(engine, image, true);
      if (block.confidence > r.confidence) r = block;
    }
    if (any.text.empty() || r.confidence > any.confidence) any = r;
    if (!fits(r.text)) continue;
    for (const Reading& q : readings)
      if (q.text == r.text && std::max(q.confidence, r.confidence) >= kLeastConfidence)
        return {0, r.text, {}};
    readings.push_back(r);
  }
  return {0, any.text + '?', any.text};
}

// The unit's text ("mm"), read as one line; empty when it is not read surely or
// does not start as a unit does (a letter, %, a degree or micro sign).
std::string ReadUnit(const PictureBuffer& picture, const LabelBox& box) {
  const Engine& engine = ThreadUnitEngine();
  if (!engine.api) return {};
  LabelBox unit = box;
  unit.left = box.unitLeft, unit.right = box.unitRight;
  const Reading r =
      Recognise(engine, Scaled(LabelGrey(picture, unit), box.bottom - box.top + 1, 40.0), false);
  const unsigned char first = r.text.empty() ? 0 : static_cast<unsigned char>(r.text[0]);
  const bool unitLike = std::isalpha(first) || first == '%' || first >= 0x80;
  return r.confidence >= kLeastConfidence && unitLike ? r.text : std::string();
}

// A power of ten typeset with a raised exponent, as "10^-1": the base must read
// "10" and the exponent as an integer, else the label is doubtful.
LegendLabel ReadPower(const Engine& engine, const PictureBuffer& picture, const LabelBox& box) {
  LegendLabel base = ReadText(engine, LabelGrey(picture, box), box);
  LabelBox raised = box;
  raised.left = box.exponentLeft, raised.right = box.exponentRight;
  raised.top = box.exponentTop, raised.bottom = box.exponentBottom, raised.dots = 0, raised.dashes = 0;
  // Without the pixel around it: that is the base's last digit's.
  LegendLabel exponent = ReadText(engine, LabelGrey(picture, raised, 0), raised);
  const auto plain = [](const LegendLabel& l) { return l.guess.empty() ? l.text : l.guess; };
  const std::string e = plain(exponent);
  const bool integer = !e.empty() && e.find_first_not_of("0123456789", e[0] == '-') == std::string::npos &&
                       e.size() > static_cast<std::size_t>(e[0] == '-');
  const bool sure = base.guess.empty() && exponent.guess.empty();
  LegendLabel label;
  const std::string text = plain(base) + "^" + e;
  label.text = sure && plain(base) == "10" && integer ? text : text + "?";
  return label;
}

// A label's number, and its unit after a space when it has one; a label whose
// unit does not read as one is read whole.
LegendLabel ReadLabel(const Engine& engine, const PictureBuffer& picture, LabelBox box) {
  if (box.exponentLeft >= 0) return ReadPower(engine, picture, box);
  if (box.unitLeft >= 0) {
    const std::string unit = ReadUnit(picture, box);
    if (!unit.empty()) {
      LegendLabel label = ReadText(engine, LabelGrey(picture, box), box);
      label.text += " " + unit;
      return label;
    }
    box.right = box.unitRight;
  }
  return ReadText(engine, LabelGrey(picture, box), box);
}

// A label's characters as the runs of inked columns of its box (picture
// columns, inclusive), one per character of `text`; none when the two counts
// differ (touching characters).
std::vector<std::pair<int, int>> CharacterColumns(const PictureBuffer& picture, const LabelBox& box,
                                                  const std::string& text) {
  const QImage grey = LabelGrey(picture, box, 0);
  const int pad = std::max(2, (box.bottom - box.top + 1) / 3);
  const int w = box.right - box.left + 1, h = box.bottom - box.top + 1;
  const auto inked = [&](int x) {
    for (int y = 0; y < h; ++y)
      if (grey.constScanLine(pad + y)[pad + x] < 160) return true;
    return false;
  };
  std::vector<std::pair<int, int>> columns;
  for (int x = 0; x < w;) {
    const int first = x;
    while (x < w && inked(x)) ++x;
    if (x > first) columns.emplace_back(box.left + first, box.left + x - 1);
    if (x == first) ++x;
  }
  if (columns.size() != text.size()) return {};
  return columns;
}

// A monospaced font's dotted or slashed zero is read as 8 in a label's context,
// and every label alike, so the progression holds. Each 8 is read a second time
// on its own; one that reads there as nothing or as another digit makes the
// label doubtful.
void CheckEights(const Engine& engine, const PictureBuffer& picture, const std::vector<LabelBox>& boxes,
                 std::vector<LegendLabel>& labels) {
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::string text = labels[i].text;
    if (text.find('8') == std::string::npos || text.back() == '?' || boxes[i].exponentLeft >= 0) continue;
    // A label read whole: its unit's columns too when the unit did not read as one.
    LabelBox whole = boxes[i];
    if (whole.unitLeft >= 0 && text.find(' ') == std::string::npos) whole.right = whole.unitRight;
    const std::string number = text.substr(0, text.find(' '));
    const std::vector<std::pair<int, int>> columns = CharacterColumns(picture, whole, number);
    for (std::size_t at = 0; at < columns.size(); ++at) {
      if (number[at] != '8') continue;
      LabelBox alone = whole;
      alone.left = columns[at].first, alone.right = columns[at].second, alone.dots = 0, alone.dashes = 0;
      const LegendLabel lone = ReadText(engine, LabelGrey(picture, alone, 0), alone);
      std::string seen = lone.guess.empty() ? lone.text : lone.guess;
      if (!seen.empty() && seen.back() == '?') seen.pop_back();
      // A lone digit is read poorly, an 8 too (as ink marks, ".-"): doubtful only
      // when alone it reads as nothing or as another digit.
      const bool otherDigit = seen.find_first_of("012345679") != std::string::npos;
      if (seen != "8" && (seen.empty() || otherDigit)) {
        labels[i].guess = number, labels[i].text = number + '?';
        break;
      }
    }
  }
}

}  // namespace

WordsRead ReadWords(const PictureBuffer& picture, const LabelBox& box, int quarterTurns) {
  const Engine& engine = ThreadWordEngine();
  if (!engine.api) return {};
  QImage grey = LabelGrey(picture, box);
  if (quarterTurns % 4 != 0) grey = grey.transformed(QTransform().rotate(90.0 * (quarterTurns % 4)));
  const int textHeight = quarterTurns % 2 != 0 ? box.right - box.left + 1 : box.bottom - box.top + 1;
  const QImage image = Scaled(grey, textHeight, 40.0);
  const TessModule& m = *engine.module;
  std::unique_ptr<char, ZsTessFreeText*> raw(
      m.read(engine.api.get(), image.constBits(), image.width(), image.height(),
             static_cast<int>(image.bytesPerLine()), 0),
      m.freeText);
  WordsRead r;
  // Runs of blanks (and line ends) as one space, none at either end.
  for (const char* c = raw ? raw.get() : ""; *c; ++c) {
    const bool blank = *c == ' ' || *c == '\n' || *c == '\t';
    if (!blank)
      r.text.push_back(*c);
    else if (!r.text.empty() && r.text.back() != ' ')
      r.text.push_back(' ');
  }
  while (!r.text.empty() && r.text.back() == ' ') r.text.pop_back();
  r.confidence = r.text.empty() ? 0 : m.confidence(engine.api.get());
  return r;
}

bool LegendOcrAvailable(std::string* why) {
  const Engine& e = ThreadEngine();
  if (why) *why = e.failure;
  return e.api != nullptr;
}

LegendLabelsRead ReadLegendLabels(const PictureBuffer& picture, PicturePoint from, PicturePoint to) {
  LegendLabelsRead r;
  const double dx = to.x - from.x, dy = to.y - from.y;
  const double length = std::hypot(dx, dy);
  if (length < 10 || (std::abs(dx) > 0.1 * std::abs(dy) && std::abs(dy) > 0.1 * std::abs(dx))) {
    r.message = "the legend's numbers are read beside an upright or a level bar only";
    return r;
  }
  Engine& engine = ThreadEngine();
  if (!engine.api) {
    r.message = engine.failure;
    return r;
  }
  const bool upright = std::abs(dy) >= std::abs(dx);
  // Along the bar from `from`: the label's place in picture pixels projected on the line.
  const double direction = upright ? dy / std::abs(dy) : dx / std::abs(dx);
  const std::vector<std::vector<LabelBox>> sides = FindLabelBoxSides(picture, from, to);
  for (std::size_t side = 0; side < sides.size() && side < 2; ++side) {
    std::vector<LegendLabel>& labels = side == 0 ? r.labels : r.otherSide;
    double across = 0;
    for (const LabelBox& box : sides[side])
      across += upright ? (box.left + box.right) / 2.0 : (box.top + box.bottom) / 2.0;
    (side == 0 ? r.labelsAcross : r.otherAcross) = across / std::max<std::size_t>(1, sides[side].size());
    for (const LabelBox& box : sides[side]) {
      LegendLabel label = ReadLabel(engine, picture, box);
      label.position = (box.along - (upright ? from.y : from.x)) * direction;
      labels.push_back(label);
    }
    CheckEights(engine, picture, sides[side], labels);
    std::sort(labels.begin(), labels.end(),
              [](const LegendLabel& p, const LegendLabel& q) { return p.position < q.position; });
  }
  r.ok = true;
  return r;
}

LegendBarLayout PickLayout(const LegendPickResult& pick) {
  const double dx = pick.end.x - pick.start.x, dy = pick.end.y - pick.start.y;
  const double length = std::max(std::hypot(dx, dy), 1e-9);
  auto along = [&](const PicturePoint& p) {
    return ((p.x - pick.start.x) * dx + (p.y - pick.start.y) * dy) / length;
  };
  LegendBarLayout bar;
  bar.smooth = pick.continuous;
  for (const PicturePoint& p : pick.continuous ? pick.positions : pick.edges)
    (pick.continuous ? bar.positions : bar.edges).push_back(along(p));
  return bar;
}

// Whether labels standing `across` (LegendLabelsRead) lie between the bar and the
// map's field, where the map's own axis numbers stand; false without a field.
static bool BetweenBarAndField(const LegendPickResult& pick, const FieldRect& field, double across) {
  if (field.right - field.left < 16 || field.bottom - field.top < 16) return false;
  const bool upright = std::abs(pick.end.y - pick.start.y) >= std::abs(pick.end.x - pick.start.x);
  const double bar = upright ? (pick.start.x + pick.end.x) / 2 : (pick.start.y + pick.end.y) / 2;
  const double low = upright ? field.left : field.top, high = upright ? field.right : field.bottom;
  return (bar < low && across > bar && across < low) || (bar > high && across < bar && across > high);
}

LegendValues ReadLegendValues(const PictureBuffer& picture, const LegendPickResult& pick,
                              const FieldRect& field) {
  const LegendLabelsRead read = ReadLegendLabels(picture, pick.start, pick.end);
  if (!read.ok) {
    LegendValues refused;
    refused.message = read.message;
    return refused;
  }
  const LegendBarLayout bar = PickLayout(pick);
  const LegendValues fit = FitLegendValues(read.labels, bar);
  if (read.otherSide.empty()) return fit;
  // Numbers on both sides: a stepped bar's own stand at its bands' edges or
  // middles; else the bar's side has half as many labels again as the other (a
  // map's axis beside it has few).
  const LegendValues other = FitLegendValues(read.otherSide, bar);
  const auto outnumbers = [](const LegendValues& p, const LegendValues& q) {
    return 2 * p.labels >= 3 * q.labels;
  };
  std::string seen;
  if (fit.ok && other.ok) {
    if (fit.onBands != other.onBands) return fit.onBands ? fit : other;
    if (outnumbers(fit, other)) return fit;
    if (outnumbers(other, fit)) return other;
    // The side facing the map, between the two, holds the map's axis.
    const bool nearIsAxis = BetweenBarAndField(pick, field, read.labelsAcross);
    const bool otherIsAxis = BetweenBarAndField(pick, field, read.otherAcross);
    if (nearIsAxis != otherIsAxis) return nearIsAxis ? other : fit;
    seen = "the numbers on both sides of the bar fit it (" + LegendValuesSummary(fit, bar) + "; " +
           LegendValuesSummary(other, bar) + ")";
  } else if (other.ok) {
    // The farther side alone only at the bands: else as likely a map's axis.
    return other.onBands ? other : fit;
  } else if (fit.ok) {
    // More labels on the other side, one at each band or edge, that do not read
    // are as likely the bar's: the numbers that do may be a map's axis whose ticks
    // happen to meet every other edge.
    const int bands = bar.smooth ? 0 : static_cast<int>(bar.edges.size()) - 1;
    const bool otherAtEach =
        bands > 0 && other.labels > fit.labels && (other.labels == bands || other.labels == bands + 1);
    if ((fit.onBands && !otherAtEach) || outnumbers(fit, other)) return fit;
    seen = "the numbers on one side of the bar fit it (" + LegendValuesSummary(fit, bar) +
           "), its other side's " + other.message.substr(0, other.message.find(':'));
  } else {
    return fit;
  }
  LegendValues refused;
  refused.labels = fit.labels;
  refused.message = seen + ": which are the bar's is not settled";
  return refused;
}

}  // namespace zs
