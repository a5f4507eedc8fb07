/*
 * Keeps the last folder and the recent pictures in QSettings, reading them afresh at each call, so
 * no second copy in memory has to be kept in step.
 */
#include "app/UserState.h"

#include <QFileInfo>

namespace {

constexpr const char* kLastFolderKey = "LastFolder";
constexpr const char* kRecentKey = "RecentPictures";

}  // namespace

UserState::UserState() : settings_(QSettings::NativeFormat, QSettings::UserScope, "zendrasolt", "window") {}

QString UserState::LastFolder() const { return settings_.value(kLastFolderKey).toString(); }

QStringList UserState::RecentPictures() const { return settings_.value(kRecentKey).toStringList(); }

void UserState::PictureOpened(const QString& path) {
  const QFileInfo file(path);
  const QString absolute = file.absoluteFilePath();
  settings_.setValue(kLastFolderKey, file.absolutePath());
  QStringList recent = RecentPictures();
  // Removing before prepending keeps a path in the list once: opening B in A, B, C gives B, A, C.
  recent.removeAll(absolute);
  recent.prepend(absolute);
  while (recent.size() > kMaxRecent) recent.removeLast();
  settings_.setValue(kRecentKey, recent);
}

void UserState::Forget(const QString& path) {
  QStringList recent = RecentPictures();
  // PictureOpened stores absolute paths, so a relative one is made absolute to match.
  recent.removeAll(QFileInfo(path).absoluteFilePath());
  settings_.setValue(kRecentKey, recent);
}
