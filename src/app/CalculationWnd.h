#pragma once
// The calculation as the window runs it: save dialog, progress window with Abort,
// the final message, the result file.
#include <QString>
#include <functional>

#include "output/CalculationRun.h"
#include "output/ImgToFileOpt.h"
#include "sampling/Matching.h"
#include "sampling/NodeSampling.h"

class QWidget;

class WindowModel;

// What the run needs of the main window besides its model: a parent for its
// windows, the status bar, and the commands that a run excludes.
class RunHost {
 public:
  virtual ~RunHost() = default;
  virtual QWidget* HostWindow() = 0;
  virtual QString StatusSummaryText() = 0;  // status panel 5
  virtual void SetStatusSummaryText(const QString& text) = 0;
  // A line in the status bar's message place (the far pixels' share after a run).
  virtual void ShowStatusMessage(const QString&) {}
  virtual void SetCalculationRunning(bool running) = 0;  // disables what a run excludes
  virtual void ResetPictureScrolling() = 0;              // the scroll box's AutoScroll off and on
  virtual bool CloseRequested() = 0;                     // the window was asked to close: abort
  // A run refused before it starts (an empty scale): an error box unless told.
  virtual void ShowRunRefusal(const QString& text);
};

// The whole run, from asking for the file to the final message, which names the
// file, says what the far pixels' share is, and offers to open the file's folder.
// A scale without two different colours is refused first, with the command line's
// message. The picture and
// scale are read from `model` at each node, the output options once at the start
// (one file, one layout); accurate matching runs on the picture, scale and options
// of the start, on all cores; off (the default), the run is the program's own. The
// save dialog proposes the picture's name.
void CalculateField(const WindowModel& model, RunHost& host);

// The status bar's line on the pixels far from every scale colour (FarPixelsNote
// with the window's way to leave them out); empty when there is nothing to say.
QString FarPixelsMessage(const zs::FarPixelCount& far);

// What the save dialog offers: the file (the picture's name with the result's
// extension, in the picture's folder; empty without a picture) and the result's
// type.
struct SaveProposal {
  QString file;
  QString typeName;   // "Text files"
  QString extension;  // ".txt"
};
SaveProposal ProposeResultFile(const QString& picturePath, const zs::TImgToFileOpt& options);

// Asks for the result file's name, empty when cancelled; the save dialog, opened on
// the proposal, unless a test puts another chooser here.
extern std::function<QString(QWidget* parent, const SaveProposal& proposal)> ChooseResultFileName;

// Opens the folder of a result in the desktop's file manager, unless a test puts
// something else here.
extern std::function<void(const QString& folder)> OpenResultFolder;
