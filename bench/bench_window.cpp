// The window with an 8000 x 6000 picture: how long it takes until the loaded
// picture is shown, and the longest time the GUI thread is busy meanwhile (the
// lateness of a 5 ms timer, that is how long the window does not answer), while
// the picture loads, while the result overlay of a 2000 x 2000 grid is made, and
// while the masked pixels are found.
//
//   bench_window PICTURE   (an 8000 x 6000 PNG map with a 4620-pixel legend bar,
//                           made when missing)
//
// It runs in a temporary folder with a configuration of the map's 16 colours;
// bench/bench_window.sh runs two builds side by side.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "app/ControlPanel.h"
#include "app/MainWindow.h"
#include "app/PictureScrollArea.h"
#include "app/PictureView.h"
#include "app/WindowModel.h"

namespace {

constexpr int kWidth = 8000;
constexpr int kHeight = 6000;
constexpr int kBarLeft = 1690;
constexpr int kBarLength = 4620;
constexpr int kBarTop = 5880;
constexpr int kBarHeight = 60;
constexpr int kMapBottom = 5800;

constexpr std::array<QRgb, 16> kLegend = {
    0x00008F, 0x0000CF, 0x0010FF, 0x0050FF, 0x008FFF, 0x00CFFF, 0x10FFEF, 0x50FFAF,
    0x8FFF70, 0xCFFF30, 0xFFEF00, 0xFFAF00, 0xFF7000, 0xFF3000, 0xDF0000, 0x9F0000,
};

int Level(double u, double v) {
  double t = 0.35 + 0.25 * u;
  t += 0.45 * std::exp(-((u - 0.3) * (u - 0.3) + (v - 0.35) * (v - 0.35)) / 0.02);
  t += 0.30 * std::exp(-((u - 0.72) * (u - 0.72) + (v - 0.7) * (v - 0.7)) / 0.03);
  t -= 0.30 * std::exp(-((u - 0.65) * (u - 0.65) + (v - 0.25) * (v - 0.25)) / 0.01);
  return std::clamp(static_cast<int>(t * 16), 0, 15);
}

bool MakePicture(const QString& path) {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  for (int y = 0; y < kMapBottom; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < kWidth; ++x)
      row[x] = 0xFF000000 | kLegend[Level((x + 0.5) / kWidth, (y + 0.5) / kMapBottom)];
  }
  for (int y = kBarTop; y < kBarTop + kBarHeight; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = kBarLeft; x < kBarLeft + kBarLength; ++x)
      row[x] = 0xFF000000 | kLegend[(x - kBarLeft) * 16 / kBarLength];
  }
  return image.save(path, "PNG");
}

void WriteConfig() {
  QFile file("Zendrasolt.cfg");
  if (!file.open(QIODevice::WriteOnly)) std::exit(1);
  QByteArray text = "[Scale]\r\n";
  for (int n = 0; n < 16; ++n) {
    const QRgb c = kLegend[n];
    const int colour = qRed(c) | qGreen(c) << 8 | qBlue(c) << 16;
    text += QByteArray("Color") + QByteArray::number(n) + "=" + QByteArray::number(colour) + "\r\n";
    text += QByteArray("Depth") + QByteArray::number(n) + "=" + QByteArray::number(0.5 + 0.25 * n) + "\r\n";
  }
  text += "[Grig]\r\nWidth=2000\r\nHeight=2000\r\nNodeSize=2\r\n";
  text += "[Field]\r\nLeft=0\r\nRight=7999\r\nTop=0\r\nBottom=5799\r\n";
  file.write(text);
}

// The longest wait between two timeouts of a 5 ms timer beyond the 5 ms.
class BusyProbe : public QObject {
 public:
  static constexpr int kIntervalMs = 5;

  BusyProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kIntervalMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
  }
  void Start() {
    longest_ = 0;
    clock_.start();
    last_ = 0;
    timer_.start();
  }
  // Seconds; the wait still going on counts too.
  double LongestBusy() const {
    const qint64 longest = std::max(longest_, clock_.nsecsElapsed() - last_);
    return std::max<qint64>(0, longest - kIntervalMs * 1'000'000) / 1e9;
  }
  void Stop() { timer_.stop(); }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
};

// Starts `action` from the event loop and waits until `done`; prints the time and
// the longest busy stretch of the GUI thread.
void Phase(const char* name, BusyProbe& probe, const std::function<void()>& action,
           const std::function<bool()>& done) {
  probe.Start();
  QElapsedTimer wall;
  wall.start();
  QTimer::singleShot(0, action);
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  poll.start(1);
  loop.exec();
  const double seconds = wall.nsecsElapsed() / 1e9;
  // A few more timeouts, so that a stretch at the very end is measured too.
  QEventLoop settle;
  QTimer::singleShot(50, &settle, &QEventLoop::quit);
  settle.exec();
  probe.Stop();
  std::printf("%-28s %7.3f s   GUI thread busy at most %6.3f s\n", name, seconds, probe.LongestBusy());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_window PICTURE\n");
    return 2;
  }
  const QString picture = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
  if (!QFileInfo::exists(picture) && !MakePicture(picture)) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  QTemporaryDir dir;
  QDir::setCurrent(dir.path());
  // The window's per-user state (recent pictures) stays in the temporary folder.
  setenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()).constData(), 1);
  WriteConfig();

  BusyProbe probe;
  MainWindow form;
  form.BlinkTimer()->stop();  // the frame's blink
  form.show();
  const QSize size(kWidth, kHeight);
  Phase(
      "load and show the picture", probe, [&] { form.LoadPicture(picture); },
      [&] { return form.Model().CurrentPicture().Width() == kWidth && form.View()->PictureSize() == size; });
  Phase(
      "overlay, 4 million nodes", probe, [&] { form.Actions().resultOverlay->setChecked(true); },
      [&] { return !form.View()->Overlay().isNull(); });
  const qint64 overlayKey = form.View()->Overlay().cacheKey();
  Phase(
      "masked pixels", probe, [&] { form.Actions().maskedPixels->setChecked(true); },
      [&] { return !form.View()->Overlay().isNull() && form.View()->Overlay().cacheKey() != overlayKey; });
  form.close();
  return 0;
}
