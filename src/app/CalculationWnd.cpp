#include "app/CalculationWnd.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressBar>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <exception>
#include <memory>
#include <optional>

#include "app/WindowModel.h"
#include "app/dialogs/ProgressDialog.h"
#include "output/ResultFile.h"
#include "output/ResultFormat.h"

namespace {

QString RunSaveDialog(QWidget* parent, const SaveProposal& proposal) {
  QFileDialog dialog(parent, QStringLiteral("Save calculation results to file"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters({QStringLiteral("%1 (*%2)").arg(proposal.typeName, proposal.extension),
                         QStringLiteral("All files (*)")});
  dialog.setDefaultSuffix(proposal.extension.mid(1));
  if (!proposal.file.isEmpty()) {
    dialog.setDirectory(QFileInfo(proposal.file).absolutePath());
    dialog.selectFile(QFileInfo(proposal.file).fileName());
  }
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? QString() : files.front();
}

// The picture and scale as the window's model holds them at each node; the output
// options as they were at the start, so that one file has one layout whatever the
// options dialog changes meanwhile.
class ModelSources : public zs::RunSources {
 public:
  explicit ModelSources(const WindowModel& model) : model_(model), options_(model.OutputOptions()) {}
  const zs::PictureBuffer& Picture() override {
    // Held until the next node asks: a picture loaded meanwhile does not free the
    // one being read.
    picture_ = model_.SharedPicture();
    return *picture_;
  }
  zs::ScaleSnapshot Scale() override { return model_.Scale(); }
  const zs::TImgToFileOpt& Options() override { return options_; }

 private:
  const WindowModel& model_;
  const zs::TImgToFileOpt options_;
  WindowModel::Picture picture_;
};

// Moves the bar and lets the windows work between values; stops the run when Abort
// was pressed or the main window is closing. Pending events are processed at most
// every few milliseconds: processing them after each of a million values would take
// several times as long as the calculation itself.
class ProgressObserver : public zs::RunObserver {
 public:
  static constexpr qint64 kEventIntervalNs = 5'000'000;
  static constexpr int kValuesPerClockCheck = 16;

  ProgressObserver(ProgressDialog& progress, RunHost& host) : progress_(progress), host_(host) {}

  bool ValueWritten(std::int64_t index, std::int64_t total) override {
    const int percent = static_cast<int>(index * 100 / total);
    if (percent != progress_.ProgressBar->value()) progress_.ProgressBar->setValue(percent);
    if (!EventsDue()) return false;
    QCoreApplication::processEvents();
    sinceEvents_.start();
    return progress_.ModalResult() != 0 || host_.CloseRequested();
  }

 private:
  // After the first value, then every few milliseconds; the clock is read only every
  // few values, since one value takes about a microsecond.
  bool EventsDue() {
    if (!sinceEvents_.isValid()) return true;
    if (++valuesSinceCheck_ < kValuesPerClockCheck) return false;
    valuesSinceCheck_ = 0;
    return sinceEvents_.nsecsElapsed() >= kEventIntervalNs;
  }

  ProgressDialog& progress_;
  RunHost& host_;
  QElapsedTimer sinceEvents_;
  int valuesSinceCheck_ = 0;
};

enum class RunEnd { Success, Abort, Failure };

RunEnd RunToFile(const WindowModel& model, RunHost& host, ProgressDialog& progress, const QString& fileName,
                 zs::FarPixelCount& far) {
  try {
    // The save dialog has asked before an existing file is replaced; the quality
    // file beside it goes with it.
    const std::string path = QFile::encodeName(fileName).toStdString();
    zs::ResultFile file(path, zs::IfExists::Replace);
    const zs::RunParameters params = model.Parameters();
    ProgressObserver observer(progress, host);
    const zs::MatchingOptions matching = model.Matching();
    if (!matching.Accurate()) {
      ModelSources sources(model);
      zs::RunCalculation(params, sources, file, observer, &far);
      if (progress.ModalResult() != 0 || host.CloseRequested()) return RunEnd::Abort;  // file discarded
      file.Commit();
      return RunEnd::Success;
    }
    // The workers read the start's: the window may load another picture meanwhile.
    const WindowModel::Picture picture = model.SharedPicture();
    const zs::ScaleSnapshot scale = model.Scale();
    const zs::TImgToFileOpt options = model.OutputOptions();
    std::optional<zs::ResultFile> quality;
    if (matching.qualityFile)
      quality.emplace(zs::QualityFilePath(path, zs::ResultFormatOf(options)), zs::IfExists::Replace);
    const zs::RunOutcome outcome =
        zs::RunCalculationParallel(params, *picture, scale, options, matching, QThread::idealThreadCount(),
                                   file, quality ? &*quality : nullptr, observer);
    if (outcome == zs::RunOutcome::Stopped || progress.ModalResult() != 0 || host.CloseRequested())
      return RunEnd::Abort;  // files discarded
    file.Commit();
    if (quality) quality->Commit();
    return RunEnd::Success;
  } catch (const std::exception&) {
    return RunEnd::Failure;
  } catch (...) {
    return RunEnd::Failure;
  }
}

}  // namespace

std::function<QString(QWidget* parent, const SaveProposal& proposal)> ChooseResultFileName = RunSaveDialog;

std::function<void(const QString& folder)> OpenResultFolder = [](const QString& folder) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
};

void RunHost::ShowRunRefusal(const QString& text) {
  QMessageBox::critical(HostWindow(), QStringLiteral("Zendrasolt"), text);
}

SaveProposal ProposeResultFile(const QString& picturePath, const zs::TImgToFileOpt& options) {
  const zs::ResultFormat& format = zs::ResultFormatOf(options);
  SaveProposal proposal;
  proposal.typeName =
      QString::fromUtf8(format.TypeName().data(), static_cast<qsizetype>(format.TypeName().size()));
  proposal.extension =
      QString::fromUtf8(format.Extension().data(), static_cast<qsizetype>(format.Extension().size()));
  if (!picturePath.isEmpty()) {
    const QFileInfo picture(picturePath);
    proposal.file = picture.dir().filePath(picture.completeBaseName() + proposal.extension);
  }
  return proposal;
}

QString FarPixelsMessage(const zs::FarPixelCount& far) {
  return QString::fromStdString(
      zs::FarPixelsNote(far, "\"Calculation\" \u2192 \"Matching...\" with a tolerance leaves them out."));
}

void CalculateField(const WindowModel& model, RunHost& host) {
  if (!zs::HasScale(model.Scale())) {
    QString text = QString::fromStdString(zs::EmptyScaleMessage());
    text[0] = text[0].toUpper();
    host.ShowRunRefusal(text);
    return;
  }
  const QString fileName =
      ChooseResultFileName(host.HostWindow(), ProposeResultFile(model.PicturePath(), model.OutputOptions()));
  if (fileName.isEmpty()) return;

  const QString summary = host.StatusSummaryText();
  host.SetStatusSummaryText(QStringLiteral("Running..."));
  host.SetCalculationRunning(true);
  auto progress = std::make_unique<ProgressDialog>(host.HostWindow());
  progress->show();

  zs::FarPixelCount far;
  const RunEnd end = RunToFile(model, host, *progress, fileName, far);
  // The run is over: the final message is not a run any more.
  host.SetStatusSummaryText(summary);
  if (!host.CloseRequested()) {
    switch (end) {
      case RunEnd::Failure:
        progress->ShowFailure(QStringLiteral("Calculation is aborted by error"));
        break;
      case RunEnd::Abort:
        progress->ShowFailure(QStringLiteral("Calculation is aborted by the user"));
        break;
      case RunEnd::Success: {
        // The program's own matching gives every pixel a value: say how many were
        // far from every scale colour (none is counted under accurate matching),
        // beside "saved" and in the status bar after it.
        const QString note = FarPixelsMessage(far);
        const QString file = QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
        const QString folder = QFileInfo(fileName).absolutePath();
        progress->ShowSuccess(QStringLiteral("Results are successfully saved to the file"),
                              note.isEmpty() ? file : file + "\n\n" + note,
                              [folder] { OpenResultFolder(folder); });
        if (!note.isEmpty()) host.ShowStatusMessage(note);
        break;
      }
    }
  }
  host.ResetPictureScrolling();
  progress.reset();
  host.SetCalculationRunning(false);
}
