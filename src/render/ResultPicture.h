#pragma once
// Pictures of a result: each node's square in the colour of its value, the pixels
// that the matching leaves out, and the preview that joins them with the picture and
// a legend. One place for the window's overlay and the command line's --preview, so
// that both show the same squares, the run's own (NodeResults::Square).
#include <QImage>
#include <QRgb>
#include <array>
#include <optional>

#include "base/Color.h"
#include "base/PictureBuffer.h"
#include "geometry/PictureGeometry.h"
#include "legend/LegendPick.h"
#include "output/NodeResults.h"
#include "sampling/NodeSampling.h"
#include "sampling/PixelMask.h"

namespace zs {

// How strongly the squares cover the picture in the overlay and the preview.
inline constexpr double kSquareOpacity = 0.5;
// The colour of masked pixels.
inline constexpr QRgb kMaskedColour = 0xFFFF00FF;

// The colour of a value: the scale colour of the nearest scale value, the first
// entry among equally near ones. Every colour shown is one of the legend's, as on a
// stepped map; NaN (no data) has none and gives the first entry's.
TColor ValueColour(const ScaleSnapshot& scale, float value);

// The picture as a QImage (RGB32).
QImage PictureImage(const PictureBuffer& picture);

// Between the squares of the overlay and the preview: a white veil, so that the
// squares stand out where their colour is the picture's own.
inline constexpr QRgb kBetweenSquares = 0xA0FFFFFF;

// `width` x `height` filled with `between` (ARGB, not premultiplied), with every
// node's square filled opaquely in its value's colour, in source order (a later
// square covers an earlier one where they overlap); a node without data is white
// with black diagonal hatching.
QImage RenderNodeSquares(const NodeResults& results, const ScaleSnapshot& scale, int width, int height,
                         QRgb between = 0);

// The picture's size, transparent, with the masked pixels of `field` (inclusive
// edges, clipped to the picture) in kMaskedColour.
QImage RenderMaskedPixels(const PictureBuffer& picture, FieldRect field, const PixelMaskRule& rule);

// What was found in the picture rather than given, drawn over the preview in
// kFoundColour so that a batch set up on its own is checked by eye: the field's
// outline, one pixel outside its inclusive edges, and the colour bar's line.
inline constexpr QRgb kFoundColour = 0xFFFF00FF;
struct PreviewMarks {
  std::optional<FieldRect> field;
  std::optional<std::array<PixelPoint, 2>> barLine;
};

// The picture with the node squares (kBetweenSquares between them) over it at
// kSquareOpacity, as the window's overlay shows them, and to its right on
// white the scale's entries, each a swatch and its value; then the marks.
QImage RenderResultPreview(const PictureBuffer& picture, const NodeResults& results,
                           const ScaleSnapshot& scale, const PreviewMarks& marks = {});

}  // namespace zs
