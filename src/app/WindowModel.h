#pragma once
// What the window has set up for a run: the picture (shared and never changed in
// place, so that a thread can keep reading the one it was given), the field, the
// grid, the scale, the output options and the matching. The panels, the result
// overlay, the run and the set-up commands read and change it here; each change is
// signalled once, and only when something changed.
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "base/FieldRect.h"
#include "base/PictureBuffer.h"
#include "output/ImgToFileOpt.h"
#include "output/RunParameters.h"
#include "sampling/Matching.h"
#include "sampling/NodeSampling.h"

// The output options' ranges as read from the map's axes: what was read
// (zs::AxesSummary's words), kept beside the options while they hold it.
struct AxesReading {
  std::string summary;
  bool operator==(const AxesReading&) const = default;
};

class WindowModel : public QObject {
  Q_OBJECT

 public:
  using Picture = std::shared_ptr<const zs::PictureBuffer>;

  explicit WindowModel(QObject* parent = nullptr);

  // The picture shown; empty (0 x 0) before one is loaded.
  const zs::PictureBuffer& CurrentPicture() const { return *picture_; }
  Picture SharedPicture() const { return picture_; }
  // Its file; empty when it did not come from one.
  const QString& PicturePath() const { return picturePath_; }
  void SetPicture(zs::PictureBuffer picture, const QString& path = {});
  void SetPicture(Picture picture, const QString& path = {});

  // The grid, node size and field as a run takes them. The field and the grid (the
  // counts and the node size) are set, and signalled, apart.
  const zs::RunParameters& Parameters() const { return run_; }
  const zs::FieldRect& Field() const { return run_.field; }
  void SetField(const zs::FieldRect& field);
  void SetGrid(int nx, int ny, int nodeSize);

  // The scale as a calculation reads it; the scale panel keeps it up to date.
  const zs::ScaleSnapshot& Scale() const { return scale_; }
  void SetScale(const zs::ScaleSnapshot& scale);

  const zs::TImgToFileOpt& OutputOptions() const { return output_; }
  // Options set with their ranges read from the axes (`read`), or else (none): by
  // hand, from a file. A new picture forgets the reading, not the ranges.
  void SetOutputOptions(const zs::TImgToFileOpt& options, std::optional<AxesReading> read = std::nullopt);
  const std::optional<AxesReading>& AxesRead() const { return axesRead_; }
  // The [Matching] section; all off unless the user turns it on.
  const zs::MatchingOptions& Matching() const { return matching_; }
  void SetMatching(const zs::MatchingOptions& matching);

 signals:
  void PictureChanged();
  void FieldChanged();
  void GridChanged();
  void ScaleChanged();
  void OutputOptionsChanged();
  void MatchingChanged();

 private:
  Picture picture_;
  QString picturePath_;
  zs::RunParameters run_;
  zs::ScaleSnapshot scale_;
  zs::TImgToFileOpt output_;
  std::optional<AxesReading> axesRead_;
  zs::MatchingOptions matching_;
};
