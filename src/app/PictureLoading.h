#pragma once
// Loading a picture for the window without holding it up: the file is decoded, and
// the image the view paints made, on a thread of their own while the window's
// events go on.
#include <QImage>
#include <QPointer>
#include <QString>
#include <QThread>
#include <optional>

#include "base/PictureBuffer.h"

struct LoadedPicture {
  zs::PictureBuffer buffer;
  QImage image;  // as the picture view paints it
};

// Returns the picture once it is decoded. Throws what zs::LoadPicture throws.
// Returns nothing when the event loops are left meanwhile (the program ends);
// `thread` is then the decoding one, still to be waited for.
std::optional<LoadedPicture> LoadPictureInBackground(const QString& fileName, QPointer<QThread>& thread);

// The filter of the open dialog: every kind Qt's reader knows, each kind alone, and
// all files.
QString PictureFileFilter();
