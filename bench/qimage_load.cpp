// The yardstick of the command line's picture reading: a program that only loads
// a picture with QImage and converts it to 24-bit RGB.
//   qimage_load PICTURE
#include <QImage>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qimage_load PICTURE\n");
    return 2;
  }
  const QImage image = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB888);
  if (image.isNull()) {
    std::fprintf(stderr, "cannot load %s\n", argv[1]);
    return 1;
  }
  std::printf("%d x %d\n", image.width(), image.height());
  return 0;
}
