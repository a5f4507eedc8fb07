#pragma once
// What the window remembers for its user between sessions: the folder of the last
// picture and the recent pictures. It is kept where the desktop keeps a user's
// settings (QSettings' user scope: $XDG_CONFIG_HOME/zendrasolt/window.conf), never
// in the working folder's configuration file, which holds the set-up.
#include <QSettings>
#include <QString>
#include <QStringList>

class UserState {
 public:
  static constexpr int kMaxRecent = 8;

  UserState();

  // Where the open dialogs start: the last picture's folder, empty at first.
  QString LastFolder() const;
  // The pictures opened, the last one first.
  QStringList RecentPictures() const;
  // A picture was opened: its folder is the last, it heads the list.
  void PictureOpened(const QString& path);
  // A picture that is gone leaves the list.
  void Forget(const QString& path);

 private:
  QSettings settings_;
};
