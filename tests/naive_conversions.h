/*
 * Copies pictures, scales and options between the two sets of types, the overloads of ToOurs and
 * FromOurs being chosen by argument type; a job's grid and field go one way only, through
 * ParamsOf. The last two functions convert their inputs and call the reference's node figures on
 * them. The pixels are copied too, so a later change on one side does not reach the other.
 */
#pragma once
// The naive reference's inputs turned into the production code's types and back,
// so that both run one job. Only here do the two meet.
#include <cstring>

#include "base/PictureBuffer.h"
#include "naive_reference.h"
#include "output/CalculationRun.h"
#include "output/ImgToFileOpt.h"
#include "sampling/NodeSampling.h"

namespace naive {

inline zs::PictureBuffer ToOurs(const naive::Picture& p) {
  // An empty picture becomes a default buffer, without asking for one of zero size.
  if (p.width == 0 || p.height == 0) return zs::PictureBuffer();
  zs::PictureBuffer b(p.width, p.height);
  // The reference packs its rows at width * 3 bytes; the buffer's are reached through Row, so no
  // spacing between them is assumed.
  for (int y = 0; y < p.height; ++y)
    std::memcpy(b.Row(y), p.bgr.data() + static_cast<std::size_t>(y) * p.width * 3,
                static_cast<std::size_t>(p.width) * 3);
  return b;
}

inline zs::ScaleSnapshot ToOurs(const naive::Scale& s) {
  zs::ScaleSnapshot o;
  for (int i = 0; i < 16; ++i) {
    // A plain cast with no swap of channels: both sides must keep the same channel order in a
    // colour.
    o.colours[static_cast<std::size_t>(i)] = static_cast<zs::TColor>(s.colours[i]);
    o.values[static_cast<std::size_t>(i)] = s.values[i];
  }
  return o;
}

// Only these settings cross; whatever else TImgToFileOpt holds keeps its default.
inline zs::TImgToFileOpt ToOurs(const naive::Options& n) {
  zs::TImgToFileOpt o;
  o.Rotation = n.rotation;
  o.FlipH = n.flipH;
  o.FlipV = n.flipV;
  o.InOneCol = n.inOneCol;
  o.LabelsEnable = n.labelsEnable;
  o.LabelsStyle = n.labelsStyle;
  o.Xmin = n.xmin;
  o.Xmax = n.xmax;
  o.Ymin = n.ymin;
  o.Ymax = n.ymax;
  o.R = n.r;
  o.FImin = n.fimin;
  o.FImax = n.fimax;
  o.Zmin = n.zmin;
  o.Zmax = n.zmax;
  return o;
}

inline zs::RunParameters ParamsOf(const naive::Job& j) {
  zs::RunParameters p;
  p.nx = j.nx;
  p.ny = j.ny;
  p.s = j.nodeSize;
  p.field.left = j.left;
  p.field.top = j.top;
  p.field.right = j.right;
  p.field.bottom = j.bottom;
  return p;
}

inline Picture FromOurs(const zs::PictureBuffer& b) {
  Picture p;
  p.width = b.Width();
  p.height = b.Height();
  // Widened before multiplying, so that the byte count of a large picture does not overflow int.
  p.bgr.resize(static_cast<std::size_t>(p.width) * p.height * 3);
  for (int y = 0; y < p.height; ++y)
    std::memcpy(p.bgr.data() + static_cast<std::size_t>(y) * p.width * 3, b.Row(y),
                static_cast<std::size_t>(p.width) * 3);
  return p;
}

// The first 16 entries: the reference's scale has 16.
inline Scale FromOurs(const zs::ScaleSnapshot& o) {
  Scale s{};
  for (int i = 0; i < 16; ++i) {
    s.colours[i] = static_cast<Colour>(o.colours[static_cast<std::size_t>(i)]);
    s.values[i] = o.values[static_cast<std::size_t>(i)];
  }
  return s;
}

inline Options FromOurs(const zs::TImgToFileOpt& o) {
  Options n;
  // Narrowed to eight bits: a value outside -128..127 would not survive the trip.
  n.rotation = static_cast<std::int8_t>(o.Rotation);
  n.flipH = o.FlipH;
  n.flipV = o.FlipV;
  n.inOneCol = o.InOneCol;
  n.labelsEnable = o.LabelsEnable;
  n.labelsStyle = static_cast<std::int8_t>(o.LabelsStyle);
  n.xmin = o.Xmin;
  n.xmax = o.Xmax;
  n.ymin = o.Ymin;
  n.ymax = o.Ymax;
  n.r = o.R;
  n.fimin = o.FImin;
  n.fimax = o.FImax;
  n.zmin = o.Zmin;
  n.zmax = o.Zmax;
  return n;
}

// The reference's node figures on the production code's picture, scale and square.
inline long double RefNodeThickness(const zs::PictureBuffer& p, const zs::ScaleSnapshot& s,
                                    const zs::FieldRect& r) {
  // Picture and scale are converted anew on each call, so the cost follows the whole picture's
  // size, not the square's.
  return NodeThickness(FromOurs(p), FromOurs(s), r.left, r.top, r.right, r.bottom);
}

inline zs::TColor RefNodeAverageColor(const zs::PictureBuffer& p, const zs::FieldRect& r) {
  return static_cast<zs::TColor>(NodeAverageColor(FromOurs(p), r.left, r.top, r.right, r.bottom));
}

}  // namespace naive
