// The window's answer to input over a large picture: the time of one mouse move
// over a 4000 x 3000 picture of noise with node size 100 (the status bar's
// position, colour and thickness of the square under the cursor), and of one blink
// repaint of the view in a 1920 x 1080 window.
//
//   bench_window_input
//
// Prints the median, the 95th percentile and the longest of each; run two builds
// one after the other to compare them.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/ColorSwatch.h"
#include "app/ControlPanel.h"
#include "app/MainWindow.h"
#include "app/PictureScrollArea.h"
#include "app/PictureView.h"
#include "app/ScalePanel.h"
#include "app/SpinEdit.h"
#include "app/WindowModel.h"
#include "base/PictureBuffer.h"

namespace {

void Report(const char* what, std::vector<qint64> ns) {
  std::sort(ns.begin(), ns.end());
  std::printf("%s: median %.3f ms, 95%% %.3f ms, max %.3f ms over %zu\n", what, ns[ns.size() / 2] / 1e6,
              ns[ns.size() * 95 / 100] / 1e6, ns.back() / 1e6, ns.size());
}

// A picture of pseudo-random colours, the same at every run.
zs::PictureBuffer NoisePicture() {
  zs::PictureBuffer picture(4000, 3000);
  std::uint32_t seed = 12345;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      picture.SetPixel(x, y, static_cast<zs::TColor>(seed >> 8));
    }
  return picture;
}

void SetUpWindow(MainWindow& form) {
  form.Model().SetPicture(NoisePicture());
  form.View()->SetPicture(form.Model().CurrentPicture());
  ScalePanel* scale = form.Controls()->scale;
  for (int i = 0; i < 16; ++i) {
    scale->Entries[i].Shape->SetBrushColor(zs::MakeColor(i * 16, 255 - i * 16, (i * 37) % 256));
    scale->Entries[i].Edit->setText(QString::number(i * 0.5));
  }
  form.Controls()->nodeSize->SetValue(100);
  form.Controls()->fieldLeft->SetValue(100);
  form.Controls()->fieldTop->SetValue(100);
  form.Controls()->fieldRight->SetValue(3900);
  form.Controls()->fieldBottom->SetValue(2900);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  // No configuration and no per-user state of the one running it.
  QTemporaryDir dir;
  QDir::setCurrent(dir.path());
  setenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()).constData(), 1);

  MainWindow form;
  form.BlinkTimer()->stop();  // the blink is driven here
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) {
    std::fprintf(stderr, "the window was not shown\n");
    return 1;
  }
  SetUpWindow(form);

  std::vector<qint64> moves;
  QElapsedTimer timer;
  for (int i = 0; i < 500; ++i) {
    const int x = 60 + (i * 37) % 3880;
    const int y = 60 + (i * 53) % 2880;
    timer.start();
    form.onPictureMouseMove(Qt::NoButton, {}, x, y);
    moves.push_back(timer.nsecsElapsed());
  }
  Report("mouse move, node size 100", moves);

  form.resize(1920, 1080);
  QApplication::processEvents();
  std::printf("visible part of the view: %d x %d\n", form.ScrollArea()->viewport()->width(),
              form.ScrollArea()->viewport()->height());
  std::vector<qint64> repaints;
  for (int i = 0; i < 200; ++i) {
    timer.start();
    form.onBlinkTimer();
    form.View()->repaint();
    repaints.push_back(timer.nsecsElapsed());
  }
  Report("blink repaint", repaints);
  form.close();
  return 0;
}
