#include "ocr/LegendOcr.h"

#include <tesseract/baseapi.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace zs {

namespace {

// Characters of a printed number; U+2212 is the typeset minus.
constexpr const char* kNumberCharacters = "0123456789.,-+eE\xE2\x88\x92";

// Below this mean confidence (0..100) a label's text is not taken as read.
constexpr int kLeastConfidence = 50;

struct Engine {
  std::unique_ptr<tesseract::TessBaseAPI> api;
  std::string failure;  // why it could not be set up; empty when it was
};

Engine MakeEngine() {
  Engine e;
  e.api = std::make_unique<tesseract::TessBaseAPI>();
  // The word lists help with words, not numbers; leaving them out saves time.
  std::vector<std::string> names{"load_system_dawg", "load_freq_dawg"};
  std::vector<std::string> values{"0", "0"};
  if (e.api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0) {
    e.api.reset();
    e.failure =
        "the legend's numbers cannot be read: Tesseract's English data is missing (Debian's "
        "tesseract-ocr-eng)";
    return e;
  }
  e.api->SetVariable("tessedit_char_whitelist", kNumberCharacters);
  e.api->SetVariable("debug_file", "/dev/null");
  e.api->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  return e;
}

Engine& ThreadEngine() {
  thread_local Engine engine = MakeEngine();
  return engine;
}

// The label's box in grey, with a margin, scaled so that its digits stand about
// 30 pixels high, where the recogniser reads best.
QImage LabelImage(const PictureBuffer& picture, const LabelBox& box) {
  const int height = box.bottom - box.top + 1;
  const int pad = std::max(2, height / 3);
  const int w = box.right - box.left + 1 + 2 * pad, h = height + 2 * pad;
  std::vector<int> lum(static_cast<std::size_t>(w) * h);
  // Only the label's own box and a pixel around it for its edges: a tick mark or
  // a neighbour's ink in the margin would be read as a character.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int px = box.left - pad + x, py = box.top - pad + y;
      const bool inside =
          px >= box.left - 1 && px <= box.right + 1 && py >= box.top - 1 && py <= box.bottom + 1;
      const TColor c = inside ? picture.ReadPixel(px, py) : clWhite;
      lum[y * w + x] = (299 * RedOf(c) + 587 * GreenOf(c) + 114 * BlueOf(c)) / 1000;
    }
  // Stretched from the ink's grey to the background's, so that the faint speckle
  // of a JPEG around the text turns white.
  std::vector<int> sorted = lum;
  std::sort(sorted.begin(), sorted.end());
  const int ink = sorted[sorted.size() / 50], paper = sorted[sorted.size() * 49 / 50];
  const int range = std::max(1, paper - ink);
  QImage grey(w, h, QImage::Format_Grayscale8);
  for (int y = 0; y < h; ++y) {
    uchar* row = grey.scanLine(y);
    for (int x = 0; x < w; ++x) {
      const int v = (lum[y * w + x] - ink) * 255 / range;
      row[x] = static_cast<uchar>(v >= 230 ? 255 : std::clamp(v, 0, 255));
    }
  }
  const double scale = std::clamp(30.0 / std::max(height, 1), 1.0, 6.0);
  QImage big = grey.scaled(static_cast<int>(std::lround(w * scale)), static_cast<int>(std::lround(h * scale)),
                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // A white border of its own: text touching the image's edge is read poorly.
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

Reading Recognise(tesseract::TessBaseAPI& api, const QImage& image, tesseract::PageSegMode mode) {
  api.SetPageSegMode(mode);
  api.SetImage(image.constBits(), image.width(), image.height(), 1, static_cast<int>(image.bytesPerLine()));
  api.SetSourceResolution(300);
  std::unique_ptr<char[]> raw(api.GetUTF8Text());
  Reading r;
  r.text = raw ? raw.get() : "";
  r.text.erase(std::remove_if(r.text.begin(), r.text.end(), [](char c) { return c == ' ' || c == '\n'; }),
               r.text.end());
  r.confidence = r.text.empty() ? 0 : api.MeanTextConf();
  return r;
}

// The label read as a line of text; one that the line reader doubts or drops (its
// layout step takes a lone narrow digit for noise) is read again as a raw line,
// without layout, and the surer reading kept.
std::string ReadText(tesseract::TessBaseAPI& api, const QImage& image) {
  Reading r = Recognise(api, image, tesseract::PSM_SINGLE_LINE);
  if (r.confidence < kLeastConfidence) {
    const Reading word = Recognise(api, image, tesseract::PSM_RAW_LINE);
    if (word.confidence > r.confidence) r = word;
  }
  if (r.confidence < kLeastConfidence) r.text += '?';
  return r.text;
}

}  // namespace

bool LegendOcrAvailable(std::string* why) {
  const Engine& e = ThreadEngine();
  if (why) *why = e.failure;
  return e.api != nullptr;
}

LegendLabelsRead ReadLegendLabels(const PictureBuffer& picture, BarPoint from, BarPoint to) {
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
  for (const LabelBox& box : FindLabelBoxes(picture, from, to)) {
    LegendLabel label;
    label.position = (box.along - (upright ? from.y : from.x)) * direction;
    label.text = ReadText(*engine.api, LabelImage(picture, box));
    r.labels.push_back(label);
  }
  std::sort(r.labels.begin(), r.labels.end(),
            [](const LegendLabel& p, const LegendLabel& q) { return p.position < q.position; });
  r.ok = true;
  return r;
}

}  // namespace zs
