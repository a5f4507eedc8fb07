/*
 * Decodes a picture on another thread while a local event loop keeps the caller's events going,
 * then hands back the result or rethrows the error from decoding. Also builds the open dialog's
 * filter text.
 */
#include "app/PictureLoading.h"

#include <QEventLoop>
#include <QImageReader>
#include <QStringList>
#include <exception>
#include <utility>

#include "app/BackgroundTask.h"
#include "decode/PictureDecode.h"
#include "render/ResultPicture.h"

QString PictureFileFilter() {
  QStringList patterns;
  QStringList kinds;
  for (const QByteArray& format : QImageReader::supportedImageFormats()) {
    const QString suffix = QString::fromLatin1(format).toLower();
    // The format "png" adds "*.png" to the joined list and "PNG (*.png)" as an entry of its own.
    patterns << "*." + suffix;
    kinds << QString("%1 (*.%2)").arg(suffix.toUpper(), suffix);
  }
  QStringList filters;
  filters << QString("All pictures (%1)").arg(patterns.join(' '));
  filters << kinds;
  filters << "All files (*)";
  return filters.join(";;");
}

std::optional<LoadedPicture> LoadPictureInBackground(const QString& fileName, QPointer<QThread>& thread) {
  // This and the loop are declared before the receiver, so they are destroyed after it: the
  // callback below holds references to both.
  std::optional<TaskOutcome<LoadedPicture>> outcome;
  QEventLoop loop;
  // The receiver of the outcome ends with this call: an outcome that comes later
  // (the loop was left early) goes nowhere.
  QObject receiver;
  thread = RunInBackground(
      &receiver,
      [fileName] {
        LoadedPicture loaded;
        loaded.buffer = zs::LoadPicture(fileName, QThread::idealThreadCount());
        loaded.image = zs::PictureImage(loaded.buffer);
        return loaded;
      },
      [&outcome, &loop](TaskOutcome<LoadedPicture> done) {
        outcome = std::move(done);
        loop.quit();
      });
  // Events handled here can call back into the window before this function returns.
  loop.exec();
  if (!outcome) return std::nullopt;
  if (outcome->error) std::rethrow_exception(outcome->error);
  return std::move(outcome->value);
}
