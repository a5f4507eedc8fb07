/*
 * Draws results as QImages: node squares coloured from the scale, masked pixels, and a preview
 * that joins them with the picture and a legend. RenderResultPreview paints back to front with one
 * painter: picture, half-transparent squares, legend, then marks. The painter's opacity and clip
 * carry over from step to step, so the order of those calls matters. Squares and swatches both
 * take their colours from the scale, so a square can be looked up in the legend.
 */
#include "render/ResultPicture.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/NumberText.h"
#include "render/QtColor.h"

namespace zs {

namespace {

// The legend's texts in a 3 x 5 pixel font of its own, drawn as rectangles: the
// command line has no font database (it runs without a display), and a fixed font
// gives the same picture on every machine.
struct Glyph {
  char c;
  // Top row first; '#' is a filled font pixel, and DrawText reads exactly three characters from
  // each row.
  const char* rows[5];
};
constexpr Glyph kGlyphs[] = {
    {'0', {"###", "#.#", "#.#", "#.#", "###"}}, {'1', {".#.", "##.", ".#.", ".#.", "###"}},
    {'2', {"###", "..#", "###", "#..", "###"}}, {'3', {"###", "..#", "###", "..#", "###"}},
    {'4', {"#.#", "#.#", "###", "..#", "..#"}}, {'5', {"###", "#..", "###", "..#", "###"}},
    {'6', {"###", "#..", "###", "#.#", "###"}}, {'7', {"###", "..#", ".#.", ".#.", ".#."}},
    {'8', {"###", "#.#", "###", "#.#", "###"}}, {'9', {"###", "#.#", "###", "..#", "###"}},
    {'.', {"...", "...", "...", "...", ".#."}}, {'-', {"...", "...", "###", "...", "..."}},
    {'+', {"...", ".#.", "###", ".#.", "..."}}, {'E', {"###", "#..", "##.", "#..", "###"}},
};
constexpr int kDot = 2;             // screen pixels per font pixel
constexpr int kAdvance = 4 * kDot;  // glyph and gap
constexpr int kTextHeight = 5 * kDot;

// (x, y) is the top left corner of the first glyph. A character that kGlyphs lacks draws nothing
// but still advances x, so it shows as a gap and the rest keeps its place.
void DrawText(QPainter& p, int x, int y, const std::string& text, const QColor& colour) {
  for (char c : text) {
    for (const Glyph& g : kGlyphs) {
      if (g.c != c) continue;
      for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 3; ++col)
          if (g.rows[row][col] == '#') p.fillRect(x + col * kDot, y + row * kDot, kDot, kDot, colour);
    }
    x += kAdvance;
  }
}

// The gap after the last glyph is not counted: "0.5" takes 3 * 8 - 2 = 22 pixels.
int TextWidth(const std::string& text) {
  return text.empty() ? 0 : static_cast<int>(text.size()) * kAdvance - kDot;
}

std::string LegendText(float value) { return FormatGeneral(value, 6); }

// Legend layout.
constexpr int kMargin = 6;
constexpr int kSwatch = 14;
constexpr int kRow = 18;
constexpr int kGap = 6;

}  // namespace

TColor ValueColour(const ScaleSnapshot& scale, float value) {
  if (scale.colours.empty()) return clWhite;
  int best = 0;
  double bestDistance = INFINITY;
  for (int i = 0; i < scale.Size(); ++i) {
    const double d = std::fabs(static_cast<double>(scale.values[i]) - value);
    // Strictly less, so the first of equally near entries stays. A NaN value makes each comparison
    // false and leaves entry 0.
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return scale.colours[best] & 0xFFFFFF;
}

QImage PictureImage(const PictureBuffer& picture) {
  QImage image(picture.Width(), picture.Height(), QImage::Format_RGB32);
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* src = picture.Row(y);
    auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
    // The buffer holds blue, green, red per pixel, hence the reversed indices.
    for (int x = 0; x < picture.Width(); ++x, src += 3) dst[x] = qRgb(src[2], src[1], src[0]);
  }
  return image;
}

QImage RenderNodeSquares(const NodeResults& results, const ScaleSnapshot& scale, int width, int height,
                         QRgb between) {
  QImage image(std::max(width, 0), std::max(height, 0), QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor::fromRgba(between));
  // A zero or negative width or height gives a null image, which a QPainter cannot paint on.
  if (image.isNull()) return image;
  QPainter p(&image);
  // Black diagonals on white, 3 pixels apart: every square of 2 x 2 pixels or more
  // shows some of both.
  QImage tile(3, 3, QImage::Format_RGB32);
  tile.fill(Qt::white);
  for (int i = 0; i < 3; ++i) tile.setPixel(i, 2 - i, qRgb(0, 0, 0));
  const QBrush hatch(tile);
  for (int Y = 0; Y < results.geometry.ny; ++Y) {
    for (int X = 0; X < results.geometry.nx; ++X) {
      const FieldRect r = results.Square(X, Y);
      // FieldRect edges are inclusive: a QRect of that size covers exactly its pixels.
      const QRect square(r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1);
      // Squares wholly outside the image are skipped before their value is looked up; partly
      // visible ones are cut by the painter.
      if (!square.intersects(image.rect())) continue;
      const float value = results.Value(X, Y);
      if (std::isnan(value)) {
        p.fillRect(square, hatch);
      } else {
        p.fillRect(square, ToQColor(ValueColour(scale, value)));
      }
    }
  }
  return image;
}

QImage RenderMaskedPixels(const PictureBuffer& picture, FieldRect field, const PixelMaskRule& rule) {
  QImage image(picture.Width(), picture.Height(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // The edges may come in either order; sorted here, they give the loops below a positive width
  // and an ascending range.
  if (field.right < field.left) std::swap(field.left, field.right);
  if (field.bottom < field.top) std::swap(field.top, field.bottom);
  const std::vector<std::uint8_t> mask = MaskPixels(picture, field, rule);
  const int w = field.right - field.left + 1;
  for (int y = field.top; y <= field.bottom && w > 0; ++y) {
    // Pixels are written straight into premultiplied storage. That works because kMaskedColour is
    // fully opaque, where the premultiplied and the plain value are the same.
    auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y)) + field.left;
    // The mask has w bytes per row and starts at the field's top left corner, not the picture's:
    // with w = 10, row field.top + 2 starts at byte 20.
    const std::uint8_t* m = mask.data() + static_cast<std::size_t>(y - field.top) * w;
    for (int x = 0; x < w; ++x)
      if (m[x]) dst[x] = kMaskedColour;
  }
  return image;
}

QImage RenderResultPreview(const PictureBuffer& picture, const NodeResults& results,
                           const ScaleSnapshot& scale, const PreviewMarks& marks) {
  int textWidth = 0;
  for (float v : scale.values) textWidth = std::max(textWidth, TextWidth(LegendText(v)));
  // The widest value text sets the width: with 30 pixels of text it is 6 + 14 + 6 + 30 + 6 = 62.
  const int legendWidth = kMargin + kSwatch + kGap + textWidth + kMargin;
  // The last row goes without the 4 pixels that separate swatches: three entries need 6 + 54 - 4 +
  // 6 = 62 pixels.
  const int legendHeight = kMargin + scale.Size() * kRow - (kRow - kSwatch) + kMargin;
  QImage image(picture.Width() + legendWidth, std::max(picture.Height(), legendHeight), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.drawImage(0, 0, PictureImage(picture));
  // This multiplies the alpha that the squares' image already has: the squares cover at 0.5, the
  // veil between them (160 of 255) at about 0.31. It must be back at 1 before the legend, or the
  // swatches would look paler than their colours.
  p.setOpacity(kSquareOpacity);
  p.drawImage(0, 0, RenderNodeSquares(results, scale, picture.Width(), picture.Height(), kBetweenSquares));
  p.setOpacity(1);
  const int left = picture.Width() + kMargin;
  for (int i = 0; i < scale.Size(); ++i) {
    const int top = kMargin + i * kRow;
    // A black square with the colour inset by one pixel leaves a frame, so that a white swatch
    // still shows on the white ground.
    p.fillRect(left, top, kSwatch, kSwatch, Qt::black);
    p.fillRect(left + 1, top + 1, kSwatch - 2, kSwatch - 2, ToQColor(scale.colours[i] & 0xFFFFFF));
    DrawText(p, left + kSwatch + kGap, top + (kSwatch - kTextHeight) / 2, LegendText(scale.values[i]),
             Qt::black);
  }
  p.setPen(QPen(QColor::fromRgba(kFoundColour), 1));
  // Keeps marks that reach past the picture out of the legend. Set only now, since it would cut
  // off the legend itself.
  p.setClipRect(0, 0, picture.Width(), picture.Height());
  if (marks.field) {
    const FieldRect& f = *marks.field;
    // With a one pixel pen drawRect's far edge falls at x + width: a field from 10 to 20 gives x =
    // 9 and width 12, so lines at 9 and 21. min and abs allow edges in either order.
    p.drawRect(std::min(f.left, f.right) - 1, std::min(f.top, f.bottom) - 1, std::abs(f.right - f.left) + 2,
               std::abs(f.bottom - f.top) + 2);
  }
  if (marks.barLine) {
    const auto& [from, to] = *marks.barLine;
    p.drawLine(from.x, from.y, to.x, to.y);
  }
  return image;
}

}  // namespace zs
