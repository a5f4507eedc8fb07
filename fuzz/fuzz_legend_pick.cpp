// PickLegend on small pictures built from the input: a bar of bands (of one
// length or of random lengths, in colours from the input) on white, grey or a
// dark paper, with or without an outline, then noise and a blur like JPEG's, and
// a drag along it. Checks what holds for every reading: no crash; when read, 2
// to 256 entries, each with its place, a stepped bar's edges one more, every
// place and edge between the ends and in order from the drag's start; and a bar
// drawn with clean cells of one known count (no noise, no blur, neighbours and
// the paper far apart in colour) is never read with another count or as smooth.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/PictureBuffer.h"
#include "colour/Ciede2000.h"
#include "legend/LegendPick.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  int Next() { return at_ < size_ ? data_[at_++] : 0; }
  bool Left() const { return at_ < size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

double DeltaE(zs::TColor a, zs::TColor b) { return zs::DeltaE2000(zs::SrgbToLab(a), zs::SrgbToLab(b)); }

struct Bar {
  zs::PictureBuffer picture;
  zs::PixelPoint from, to;
  int count = 0;
  bool clean = true;  // cells of one length, apart in colour, no noise or blur
};

Bar MakeBar(Bytes& in) {
  Bar bar;
  const int flags = in.Next();
  const bool vertical = flags & 1, outline = flags & 2, uneven = flags & 4, reversed = flags & 8;
  const int paperKind = (flags >> 4) & 3;
  const zs::TColor paper = paperKind == 0   ? zs::clWhite
                           : paperKind == 1 ? zs::MakeColor(229, 229, 229)
                           : paperKind == 2 ? zs::MakeColor(48, 48, 48)
                                            : zs::clBlack;
  const zs::TColor frame = paperKind >= 2 ? zs::clWhite : zs::clBlack;
  bar.count = 2 + in.Next() % 63;
  const int cell = 2 + in.Next() % 11;
  const int noise = in.Next() % 24;
  const int blur = in.Next() % 3;
  std::vector<int> lengths, colours;
  for (int k = 0; k < bar.count; ++k) {
    lengths.push_back(uneven ? 1 + in.Next() % 16 : cell);
    colours.push_back(zs::MakeColor(in.Next(), in.Next(), in.Next()));
  }
  int along = 0;
  for (int l : lengths) along += l;
  if (along > 900) along = 900;
  const int across = 10, margin = 20;
  const int w = vertical ? 2 * margin + across : along + 2 * margin;
  const int h = vertical ? along + 2 * margin : 2 * margin + across;
  zs::PictureBuffer picture(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) picture.SetPixel(x, y, paper);
  int a = margin;
  for (int k = 0; k < bar.count && a < margin + along; ++k)
    for (int i = 0; i < lengths[k] && a < margin + along; ++i, ++a)
      for (int c = margin; c < margin + across; ++c)
        picture.SetPixel(vertical ? c : a, vertical ? a : c, static_cast<zs::TColor>(colours[k]));
  if (outline)  // a one-pixel frame around the bar
    for (int i = margin - 1; i <= margin + along; ++i)
      for (int c = margin - 1; c <= margin + across; ++c)
        if (i == margin - 1 || i == margin + along || c == margin - 1 || c == margin + across)
          picture.SetPixel(vertical ? c : i, vertical ? i : c, frame);
  // Noise, then a box blur `blur` pixels wide on either side.
  for (int y = 0; y < h && noise > 0; ++y)
    for (int x = 0; x < w; ++x) {
      const zs::TColor p = picture.ReadPixel(x, y);
      auto jitter = [&](int v) { return std::clamp(v + in.Next() % (2 * noise + 1) - noise, 0, 255); };
      picture.SetPixel(x, y,
                       zs::MakeColor(jitter(zs::RedOf(p)), jitter(zs::GreenOf(p)), jitter(zs::BlueOf(p))));
    }
  if (blur > 0) {
    zs::PictureBuffer blurred(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int r = 0, g = 0, b = 0, n = 0;
        for (int dy = -blur; dy <= blur; ++dy)
          for (int dx = -blur; dx <= blur; ++dx) {
            const zs::TColor p =
                picture.ReadPixel(std::clamp(x + dx, 0, w - 1), std::clamp(y + dy, 0, h - 1));
            r += zs::RedOf(p);
            g += zs::GreenOf(p);
            b += zs::BlueOf(p);
            ++n;
          }
        blurred.SetPixel(x, y, zs::MakeColor(r / n, g / n, b / n));
      }
    picture = blurred;
  }
  bar.clean = !uneven && noise == 0 && blur == 0 && cell >= 4 && margin + bar.count * cell <= margin + along;
  for (int k = 0; k < bar.count && bar.clean; ++k) {
    const zs::TColor c = static_cast<zs::TColor>(colours[k]);
    if (DeltaE(c, paper) < 10 || DeltaE(c, frame) < 10) bar.clean = false;
    if (k > 0 && DeltaE(c, static_cast<zs::TColor>(colours[k - 1])) < 10) bar.clean = false;
  }
  const int mid = margin + across / 2;
  const int overshoot = in.Next() % 12;
  const zs::PixelPoint low =
      vertical ? zs::PixelPoint{mid, margin - overshoot} : zs::PixelPoint{margin - overshoot, mid};
  const zs::PixelPoint high = vertical ? zs::PixelPoint{mid, margin + along + overshoot}
                                       : zs::PixelPoint{margin + along + overshoot, mid};
  bar.from = reversed ? high : low;
  bar.to = reversed ? low : high;
  bar.picture = std::move(picture);
  return bar;
}

// Where p lies along the drag from its start.
double Along(const zs::PicturePoint& p, const Bar& bar) {
  const double dx = bar.to.x - bar.from.x, dy = bar.to.y - bar.from.y;
  return ((p.x - bar.from.x) * dx + (p.y - bar.from.y) * dy) / std::hypot(dx, dy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  Bytes in(data, size);
  const Bar bar = MakeBar(in);
  for (zs::LegendBar kind : {zs::LegendBar::kDetect, zs::LegendBar::kStepped}) {
    const zs::LegendPickResult r = zs::PickLegend(bar.picture, bar.from, bar.to, kind);
    if (!r.ok) {
      Check(!r.message.empty() && r.colours.empty());
      continue;
    }
    const int n = static_cast<int>(r.colours.size());
    Check(n >= zs::kMinLegendEntries && n <= zs::kMaxLegendEntries && r.message.empty());
    Check(static_cast<int>(r.positions.size()) == n);
    Check(r.continuous ? r.edges.empty() : static_cast<int>(r.edges.size()) == n + 1);
    const double start = Along(r.start, bar), end = Along(r.end, bar);
    Check(end > start);
    double last = start;
    for (const auto& p : r.positions) {
      const double at = Along(p, bar);
      Check(at >= start - 1e-6 && at <= end + 1e-6 && at >= last - 1e-6);
      last = at;
    }
    last = start - 1;
    for (const auto& e : r.edges) {
      const double at = Along(e, bar);
      Check(at >= start - 1e-6 && at <= end + 1e-6 && at > last);
      last = at;
    }
    if (bar.clean) Check(!r.continuous && n == bar.count);
  }
  return 0;
}
