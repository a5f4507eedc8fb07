// Decoding times of one PNG by each way at hand, each beside Qt's reading:
//   bench_png_decode PICTURE.png [RUNS]
// The best of RUNS runs (default 7) of each, in one process, so that the ratios are
// side by side. Qt's path is LoadPicture with the fast reader off: Qt's reader and
// the conversion to the 24-bit buffer.
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <png.h>
#include <spng.h>
#include <zlib.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/PictureBuffer.h"
#include "decode/PictureDecode.h"
#include "decode/PngDecode.h"

namespace {

// Keeps the shortest run, since interference from the rest of the system only adds time. The start
// value of 1e30 is returned unchanged for zero runs, so main passes at least 1.
double Best(int runs, const std::function<void()>& work) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// PNG stores its integers most significant byte first. Widening each byte before the shift keeps a
// high first byte from overflowing a signed int. The bytes 00 00 0F A0 give 15 * 256 + 160 = 4000.
std::uint32_t Be32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_png_decode PICTURE.png [RUNS]\n");
    return 2;
  }
  const QString path = QString::fromLocal8Bit(argv[1]);
  // atoi gives 0 for text that is not a number, which the max turns into one run.
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  zs::AllowLargePictures();

  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  const QByteArray bytes = file.readAll();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
  const std::size_t size = static_cast<std::size_t>(bytes.size());
  // 33 bytes are the 8-byte signature and the whole IHDR chunk: 4 of length, 4 of type, 13 of data
  // and 4 of CRC. That puts the type at offset 12, the width at 16 and the height at 20.
  if (size < 33 || std::memcmp(data + 12, "IHDR", 4) != 0) {
    std::fprintf(stderr, "not a PNG\n");
    return 1;
  }
  const std::uint32_t width = Be32(data + 16);
  const std::uint32_t height = Be32(data + 20);
  // One zlib stream may be split over several IDAT chunks, so their data is joined here for the
  // inflaters that are timed alone. A chunk takes 12 bytes besides its data; one with 8192 data
  // bytes moves the position on by 8204.
  std::string idat;
  for (std::size_t at = 8; at + 12 <= size;) {
    const std::uint32_t length = Be32(data + at);
    if (std::memcmp(data + at + 4, "IDAT", 4) == 0) idat.append(bytes.constData() + at + 8, length);
    at += 12 + std::size_t{length};
  }
  std::printf("%s: %u x %u, %zu bytes, %zu of them compressed picture data; best of %d runs\n", argv[1],
              width, height, size, idat.size(), runs);

  // The switch outlasts the call, so it must be on again before the LoadPicture lines that time
  // the fast reader. The reference picture is decoded once outside the timing.
  zs::SetPngFastPathEnabled(false);
  const zs::PictureBuffer qtPicture = zs::LoadPicture(path, 1);
  const double qtPath = Best(runs, [&] { zs::LoadPicture(path, 1); });
  zs::SetPngFastPathEnabled(true);
  const std::optional<zs::PictureBuffer> fastPicture = zs::TryDecodePngFast(data, size, path, cores);
  bool same =
      fastPicture && fastPicture->Width() == qtPicture.Width() && fastPicture->Height() == qtPicture.Height();
  // The sizes were compared first, so each row exists in both pictures; the loop ends at the first
  // row that differs.
  for (int y = 0; same && y < qtPicture.Height(); ++y)
    same = std::memcmp(fastPicture->Row(y), qtPicture.Row(y), qtPicture.RowBytes()) == 0;
  std::printf("  fast reader: %s\n", !fastPicture ? "hands this file to Qt"
                                     : same       ? "the same pixels as Qt's path"
                                                  : "OTHER PIXELS THAN QT'S PATH");
  // The ratio divides by qtPath, so that has to be measured before the first call. 0.05 s beside
  // 0.2 s prints 0.250, and less than 1 is faster than Qt.
  auto line = [&](const char* what, double seconds) {
    std::printf("  %-46s %8.4f s  %6.3f x Qt's path\n", what, seconds, seconds / qtPath);
  };
  line("Qt's path (QImageReader + 24-bit conversion)", qtPath);
  line("Qt's reader alone (QImage of the file)", Best(runs, [&] {
         QImage image;
         QImageReader(path).read(&image);
       }));
  line("libpng, simplified interface, to BGRA", Best(runs, [&] {
         png_image image{};
         image.version = PNG_IMAGE_VERSION;
         if (!png_image_begin_read_from_memory(&image, data, size)) return;
         // Reading the header fills in the file's own format, so BGRA is set after it and before
         // PNG_IMAGE_SIZE, which depends on the format.
         image.format = PNG_FORMAT_BGRA;
         std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
         png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
         png_image_free(&image);
       }));
  line("libspng, to RGBA8", Best(runs, [&] {
         spng_ctx* ctx = spng_ctx_new(0);
         spng_set_png_buffer(ctx, data, size);
         std::size_t n = 0;
         spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &n);
         std::vector<unsigned char> pixels(n);
         spng_decode_image(ctx, pixels.data(), n, SPNG_FMT_RGBA8, 0);
         spng_ctx_free(ctx);
       }));
  // In progressive mode spng_decode_image only prepares the decoding and needs no output buffer.
  // Each spng_decode_row then overwrites the same row until it returns something other than 0, as
  // it does after the last one. For 4000 x 3000 in 8-bit RGB, n is 36,000,000 and a row 12,000
  // bytes.
  line("libspng, rows as stored, one row buffer", Best(runs, [&] {
         spng_ctx* ctx = spng_ctx_new(0);
         spng_set_png_buffer(ctx, data, size);
         std::size_t n = 0;
         spng_decoded_image_size(ctx, SPNG_FMT_PNG, &n);
         std::vector<unsigned char> row(n / height + 1);
         spng_decode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_DECODE_PROGRESSIVE);
         while (spng_decode_row(ctx, row.data(), row.size()) == 0) {
         }
         spng_ctx_free(ctx);
       }));
  // Each row has one filter byte before its pixels: 4000 x 3000 gives 3000 * 32,001 = 96,003,000
  // bytes. The vector zeroes them, so the page faults fall outside the timings below.
  const std::size_t rawSize = std::size_t{height} * (std::size_t{width} * 8 + 1);  // room for any 8-bit form
  std::vector<unsigned char> raw(rawSize);
  line("zlib inflation alone, warm output buffer", Best(runs, [&] {
         // Capacity on the way in, bytes produced on the way out, so it is set afresh in each run.
         uLongf n = raw.size();
         uncompress(raw.data(), &n, reinterpret_cast<const Bytef*>(idat.data()), idat.size());
       }));
  line("libdeflate inflation alone, warm output buffer", Best(runs, [&] {
         libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
         std::size_t produced = 0;
         // With a place for the produced size, libdeflate accepts output shorter than the buffer;
         // with null it would demand an exact fit.
         libdeflate_zlib_decompress(inflater, idat.data(), idat.size(), raw.data(), raw.size(), &produced);
         libdeflate_free_decompressor(inflater);
       }));
  // The streaming inflater of the banded path, in one call: whether it could serve
  // the one-call path too.
  line("ISA-L inflation alone, one call, warm buffer", Best(runs, [&] {
         inflate_state state;
         isal_inflate_init(&state);
         state.next_in = reinterpret_cast<std::uint8_t*>(idat.data());
         state.avail_in = static_cast<std::uint32_t>(idat.size());
         state.next_out = raw.data();
         state.avail_out = static_cast<std::uint32_t>(raw.size());
         // Set after isal_inflate_init, which clears it; it makes the inflater expect the zlib
         // header and trailer around the deflate data.
         state.crc_flag = ISAL_ZLIB;
         isal_inflate_stateless(&state);
       }));
  // Starts from the bytes already read, while the LoadPicture lines start from the path and so
  // include getting at the file.
  line("fast reader, 1 thread, from memory", Best(runs, [&] { zs::TryDecodePngFast(data, size, path, 1); }));
  line("fast reader, 1 thread, LoadPicture", Best(runs, [&] { zs::LoadPicture(path, 1); }));
  const std::string all = "fast reader, " + std::to_string(cores) + " threads, LoadPicture";
  line(all.c_str(), Best(runs, [&] { zs::LoadPicture(path, cores); }));

  // The cost of first touching a fresh buffer of the picture's 24-bit size.
  const std::size_t pictureBytes = std::size_t{width} * height * 3;
  // new[] without an initialiser leaves the bytes unwritten, so memset is the first to touch them.
  // Reading one back keeps the compiler from dropping the block and the write.
  const double plain = Best(runs, [&] {
    std::unique_ptr<unsigned char[]> block(new unsigned char[pictureBytes]);
    std::memset(block.get(), 1, pictureBytes);
    if (block[pictureBytes / 2] != 1) std::abort();
  });
  const double large = Best(runs, [&] {
    void* block = zs::AllocateLargeBlock(pictureBytes);
    std::memset(block, 1, pictureBytes);
    if (static_cast<unsigned char*>(block)[pictureBytes / 2] != 1) std::abort();
    zs::FreeLargeBlock(block, pictureBytes);
  });
  std::printf("  first write of a fresh %.1f MB buffer: new[] %.4f s, AllocateLargeBlock %.4f s (%.2f x)\n",
              pictureBytes / 1e6, plain, large, large / plain);
  return 0;
}
