/*
 * Holds the window's set-up and tells listeners about changes by signals. Each setter stores its
 * values before it emits, so a directly connected slot that reads the model back finds the new
 * state. The field, grid and scale setters return early when given what they already hold.
 */
#include "app/WindowModel.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// Bit for bit: -0 and 0 write different texts, and a NaN is a change too.
bool SameValues(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) return false;
  return true;
}

}  // namespace

WindowModel::WindowModel(QObject* parent)
    : QObject(parent), picture_(std::make_shared<const zs::PictureBuffer>()) {}

void WindowModel::SetPicture(zs::PictureBuffer picture, const QString& path) {
  SetPicture(std::make_shared<const zs::PictureBuffer>(std::move(picture)), path);
}

void WindowModel::SetPicture(Picture picture, const QString& path) {
  // A null pointer becomes an empty picture, because CurrentPicture dereferences picture_ without
  // a check.
  picture_ = picture ? std::move(picture) : std::make_shared<const zs::PictureBuffer>();
  picturePath_ = path;
  emit PictureChanged();
  // The reading described the former picture's axes; listeners to the options hear of its loss
  // only if there was one.
  if (axesRead_) {
    axesRead_.reset();
    emit OutputOptionsChanged();
  }
}

void WindowModel::SetField(const zs::FieldRect& field) {
  if (field == run_.field) return;
  run_.field = field;
  emit FieldChanged();
}

void WindowModel::SetGrid(int nx, int ny, int nodeSize) {
  if (nx == run_.nx && ny == run_.ny && nodeSize == run_.s) return;
  run_.nx = nx;
  run_.ny = ny;
  run_.s = nodeSize;
  emit GridChanged();
}

void WindowModel::SetScale(const zs::ScaleSnapshot& scale) {
  // The values are compared by bits, since with == a NaN would differ from itself and signal at
  // every call.
  if (scale.colours == scale_.colours && SameValues(scale.values, scale_.values)) return;
  scale_ = scale;
  emit ScaleChanged();
}

void WindowModel::SetOutputOptions(const zs::TImgToFileOpt& options, std::optional<AxesReading> read) {
  output_ = options;
  axesRead_ = std::move(read);
  emit OutputOptionsChanged();
}

void WindowModel::SetMatching(const zs::MatchingOptions& matching) {
  matching_ = matching;
  emit MatchingChanged();
}
