/*
 * Locates the installed README and shows it as rendered Markdown in a separate window, built on
 * the first successful call and found again by its object name on later ones.
 */
#include "app/Manual.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

QString FindManual() {
  const QDir programDir(QCoreApplication::applicationDirPath());
  // The first folder that holds the file wins, so the list's order is the precedence. An empty
  // entry would give "/README.md", a path at the file system's root, so such entries are skipped.
  for (const QString& dir : QString(ZS_MANUAL_DIRS).split(':', Qt::SkipEmptyParts)) {
    const QString path = QDir::cleanPath(programDir.filePath(dir + "/README.md"));
    if (QFileInfo(path).isFile()) return path;
  }
  return {};
}

bool ShowManual(QWidget* parent) {
  const QString path = FindManual();
  if (path.isEmpty()) return false;
  auto* window = parent->findChild<QDialog*>("manualWindow");
  // Closing the dialog only hides it; it lives as long as its parent.
  if (!window) {
    window = new QDialog(parent, Qt::Window);
    window->setObjectName("manualWindow");
    window->setWindowTitle("Zendrasolt manual");
    window->resize(760, 640);
    auto* browser = new QTextBrowser(window);
    browser->setObjectName("manualText");
    browser->setOpenExternalLinks(true);
    // Markdown as Qt renders it; its pictures are found beside the file.
    browser->setSearchPaths({QFileInfo(path).absolutePath()});
    browser->setSource(QUrl::fromLocalFile(path), QTextDocument::MarkdownResource);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser);
  }
  window->show();
  window->raise();
  window->activateWindow();
  return true;
}
