#include <gtest/gtest.h>

#include "geometry/PictureGeometry.h"

namespace {

using zs::FieldEdge;
using zs::FieldRect;

TEST(PictureGeometry, HitTestPrecedenceNearCornersAndOnNarrowFields) {
  struct {
    FieldRect field;
    int x, y;
    FieldEdge edge;
  } cases[] = {
      // The first rule that holds wins: right, bottom, left, top.
      {{10, 10, 100, 100}, 98, 12, FieldEdge::Right},
      {{10, 10, 100, 100}, 12, 12, FieldEdge::Left},
      {{10, 10, 100, 100}, 12, 98, FieldEdge::Bottom},
      {{10, 10, 100, 100}, 10, 10, FieldEdge::None},   // corner
      {{10, 10, 14, 100}, 12, 50, FieldEdge::Right},   // narrow: right beats left
      {{10, 10, 100, 14}, 50, 12, FieldEdge::Bottom},  // low: bottom beats top
      {{10, 10, 100, 100}, 50, 8, FieldEdge::Top},
      {{10, 10, 100, 100}, 50, 7, FieldEdge::None},
  };
  for (const auto& c : cases) EXPECT_EQ(zs::HitTestFieldEdge(c.field, c.x, c.y), c.edge) << c.x << "," << c.y;
}

TEST(PictureGeometry, BlankMarginsAreTrimmedTopLeftBottomRight) {
  // Black margins: 5 columns left, 7 rows top, 3 rows bottom; red inside.
  zs::PictureBuffer picture(60, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x)
      picture.SetPixel(x, y, (x < 5 || y < 7 || y >= 37) ? zs::clBlack : zs::MakeColor(200, 10, 10));
  const FieldRect f = zs::TrimBlankMargins(picture, {0, 0, 59, 39});
  EXPECT_EQ((std::array{f.left, f.top, f.right, f.bottom}), (std::array{5, 7, 59, 36}));

  // Outside the picture pixels read white: a field reaching out keeps its edges.
  const FieldRect out = zs::TrimBlankMargins(picture, {5, 7, 70, 36});
  EXPECT_EQ(out.right, 70);

  // All black: the edges run past each other, unclamped.
  zs::PictureBuffer black(8, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) black.SetPixel(x, y, zs::clBlack);
  const FieldRect b = zs::TrimBlankMargins(black, {0, 0, 7, 5});
  EXPECT_EQ((std::array{b.left, b.top, b.right, b.bottom}), (std::array{8, 6, 0, 0}));
}

TEST(PictureGeometry, CursorSquareIsCentredOnTheCursor) {
  const zs::FieldRect odd = zs::CursorSquare(10, 20, 5);
  EXPECT_EQ((std::array{odd.left, odd.top, odd.right, odd.bottom}), (std::array{8, 18, 12, 22}));
  const zs::FieldRect even = zs::CursorSquare(10, 20, 4);
  EXPECT_EQ((std::array{even.left, even.top, even.right, even.bottom}), (std::array{8, 18, 11, 21}));
}

}  // namespace
