// FindMap and FindBar on small pictures built from the input: a background, then
// rectangles of one colour, maps (colours changing both ways), bars (changing
// along one way), outlines, noise and checkerboards. Whatever is found must make
// sense: a field inside the picture and at least the finder's shortest side, a
// bar inside the picture, off the field, its line inside it; a refusal says why.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/PictureBuffer.h"
#include "geometry/MapFinder.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Reading past the end gives 0 instead of failing, so a shape whose bytes run out halfway is still
// drawn, its remaining values taken as 0.
struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  int Next() { return at < size ? data[at++] : 0; }
  bool More() const { return at < size; }
};

// All four bounds are inclusive and clipped to the picture, so callers may pass a right or bottom
// edge beyond it. The colour function gets coordinates counted from (l, t), not from the picture's
// corner.
void Fill(zs::PictureBuffer& p, int l, int t, int r, int b, auto colour) {
  for (int y = std::max(0, t); y <= std::min(p.Height() - 1, b); ++y)
    for (int x = std::max(0, l); x <= std::min(p.Width() - 1, r); ++x) p.SetPixel(x, y, colour(x - l, y - t));
}

zs::PictureBuffer Picture(Bytes& in) {
  // The added 1 keeps both sides nonzero, which the remainders by w and h below rely on.
  const int w = 1 + in.Next() % 240, h = 1 + in.Next() % 180;
  zs::PictureBuffer p(w, h);
  const int g = in.Next();
  Fill(p, 0, 0, w - 1, h - 1, [&](int, int) { return zs::MakeColor(g, g, g); });
  // Each pass takes at least one byte, so the loop ends. A full shape takes six: with 64 bytes,
  // three go to the size and background, and the other 61 make ten full shapes and one padded with
  // zeros.
  while (in.More()) {
    const int kind = in.Next() % 6, l = in.Next() % w, t = in.Next() % h;
    const int r = l + in.Next() % w, b = t + in.Next() % h, c = in.Next();
    const zs::TColor solid = zs::MakeColor(c, (c * 7) % 256, (c * 13) % 256);
    switch (kind) {
      case 0:
        Fill(p, l, t, r, b, [&](int, int) { return solid; });
        break;
      case 1:
        Fill(p, l, t, r, b,
             [&](int x, int y) { return zs::MakeColor((x * 3 + c) % 256, (y * 5) % 256, 120); });
        break;
      case 2:
        Fill(p, l, t, r, b, [&](int x, int y) {
          // An odd c makes the colours run downwards, an even one across. They stop changing at v
          // = 64, where 256 is cut to 255 and -1 to 0.
          const int v = (c & 1) ? y : x;
          return zs::MakeColor(std::min(255, v * 4), 60, std::max(0, 255 - v * 4));
        });
        break;
      case 3:
        Fill(p, l, t, r, t, [&](int, int) { return solid; });
        Fill(p, l, b, r, b, [&](int, int) { return solid; });
        Fill(p, l, t, l, b, [&](int, int) { return solid; });
        Fill(p, r, t, r, b, [&](int, int) { return solid; });
        break;
      case 4: {
        // Unsigned arithmetic wraps, so the same input byte gives the same noise on every run.
        unsigned state = static_cast<unsigned>(c) * 2654435761u + 1;
        Fill(p, l, t, r, b, [&](int, int) {
          state = state * 1103515245u + 12345u;
          return zs::MakeColor(state >> 24, (state >> 16) & 255, (state >> 8) & 255);
        });
        break;
      }
      default:
        Fill(p, l, t, r, b, [&](int x, int y) { return ((x + y) & 1) ? solid : zs::clWhite; });
    }
  }
  return p;
}

bool InPicture(const zs::PictureBuffer& p, const zs::FieldRect& r) {
  return r.left >= 0 && r.top >= 0 && r.right < p.Width() && r.bottom < p.Height() && r.left <= r.right &&
         r.top <= r.bottom;
}

// Edges are inclusive: rectangles sharing one column overlap, while right = 10 beside left = 11
// does not.
bool Overlap(const zs::FieldRect& a, const zs::FieldRect& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

void CheckBar(const zs::PictureBuffer& p, const zs::MapFindResult& r) {
  Check(r.ok == r.message.empty());
  if (!r.ok || !r.bar) return;
  const zs::FoundBar& bar = *r.bar;
  Check(InPicture(p, bar.rect));
  Check(!Overlap(bar.rect, r.field));
  for (const zs::PixelPoint q : {bar.from, bar.to})
    Check(q.x >= bar.rect.left && q.x <= bar.rect.right && q.y >= bar.rect.top && q.y <= bar.rect.bottom);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in{data, std::min<std::size_t>(size, 64)};
  const zs::PictureBuffer p = Picture(in);
  const zs::MapFindResult field = zs::FindMap(p, false);
  Check(field.ok == field.message.empty());
  if (field.ok) {
    Check(InPicture(p, field.field));
    // With inclusive edges, a difference of 15 means at least 16 pixels a side.
    Check(field.field.right - field.field.left >= 15 && field.field.bottom - field.field.top >= 15);
  }
  const zs::MapFindResult both = zs::FindMap(p, true);
  CheckBar(p, both);
  // This holds one way only: a field found alone may still be refused once a bar is wanted too.
  if (both.ok) {
    Check(field.ok);
    Check(both.bar.has_value());
    Check(both.field.left == field.field.left && both.field.top == field.field.top &&
          both.field.right == field.field.right && both.field.bottom == field.field.bottom);
  }
  // This field lies inside a picture of any size: 240 wide gives columns 60 to 120, 1 wide gives
  // column 0 alone.
  const zs::FieldRect given{p.Width() / 4, p.Height() / 4, p.Width() / 2, p.Height() / 2};
  const zs::MapFindResult bar = zs::FindBar(p, given);
  CheckBar(p, bar);
  if (bar.ok) Check(bar.bar.has_value());
  return 0;
}
