// The main window's set-up kept in a file of the user's choice ("Save set-up
// as...", "Open set-up..."): the configuration file's format, read and written
// through WindowSettings as the working folder's Zendrasolt.cfg is, so that
// zendrasolt-cli -c reads it; the pictures opened before, and one dropped on the
// window.
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "app/MainWindow.h"
#include "app/ScalePanel.h"
#include "app/StatusPanels.h"
#include "app/UserState.h"
#include "app/WindowModel.h"
#include "app/WindowSettings.h"

namespace {

constexpr const char* kSetUpFilter = "Set-ups (*.cfg);;All files (*)";

// The first local file of a drag, empty when there is none.
QString DroppedFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return url.toLocalFile();
  return {};
}

std::string FileNameOf(const QString& path) {
  return QFile::encodeName(QFileInfo(path).fileName()).toStdString();
}

}  // namespace

QString MainWindow::AskSetUpFileName(bool forSaving) {
  const QString folder = userState_->LastFolder();
  return forSaving ? QFileDialog::getSaveFileName(this, "Save set-up as", folder, kSetUpFilter)
                   : QFileDialog::getOpenFileName(this, "Open set-up", folder, kSetUpFilter);
}

void MainWindow::onSaveSetUp() {
  const QString path = AskSetUpFileName(true);
  if (path.isEmpty()) return;
  const WindowSettings file(QFile::encodeName(path).toStdString(), FileNameOf(path));
  if (!file.Savable()) {
    ShowErrorMessage(QString::fromStdString(file.StartMessages().front()));
    return;
  }
  if (const auto error = file.Save({CurrentSettings(), model_->OutputOptions(), model_->Matching()})) {
    ShowErrorMessage(QString::fromStdString(*error));
    return;
  }
  statusPanels_->ShowMessage(QString("Set-up saved to %1").arg(QFileInfo(path).fileName()));
}

void MainWindow::onOpenSetUp() {
  if (running_) return;
  const QString path = AskSetUpFileName(false);
  if (path.isEmpty()) return;
  QFile check(path);
  if (!check.open(QIODevice::ReadOnly)) {
    ShowErrorMessage(QString("Cannot read the set-up \"%1\": %2").arg(path, check.errorString()));
    return;
  }
  check.close();
  const WindowSettings file(QFile::encodeName(path).toStdString(), FileNameOf(path));
  if (!file.Savable()) {
    ShowErrorMessage(QString::fromStdString(file.StartMessages().front()));
    return;
  }
  ShowSettings(file.Loaded().main);
  model_->SetOutputOptions(file.Loaded().output);
  model_->SetMatching(file.Loaded().matching);
  ShowSummary();
  // Values the file held out of range were taken as their defaults: said as at start.
  for (const std::string& message : file.StartMessages()) ShowErrorMessage(QString::fromStdString(message));
  statusPanels_->ShowMessage(QString("Set-up read from %1").arg(QFileInfo(path).fileName()));
}

void MainWindow::FillRecentMenu(QMenu* menu) {
  menu->clear();
  const QStringList recent = userState_->RecentPictures();
  for (const QString& path : recent) {
    QAction* item = menu->addAction(QFileInfo(path).fileName());
    item->setToolTip(path);
    item->setStatusTip(path);
    item->setEnabled(!running_ && !loading_);
    connect(item, &QAction::triggered, this, [this, path] {
      if (!QFileInfo::exists(path)) userState_->Forget(path);
      LoadPicture(path);
    });
  }
  if (recent.isEmpty()) menu->addAction("(none)")->setEnabled(false);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!running_ && !loading_ && !DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QString file = DroppedFile(event->mimeData());
  if (file.isEmpty() || running_ || loading_) return;
  event->acceptProposedAction();
  // Loaded once the drop has ended: the load's events go on meanwhile.
  QTimer::singleShot(0, this, [this, file] { LoadPicture(file); });
}
