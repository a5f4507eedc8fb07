// The fast PNG reader against Qt's reading (LoadPicture with the fast reader off):
// for PNGs of every form, it either hands the file to Qt or gives exactly Qt's
// pixels; damaged files are refused with the shared reasons, before the picture's
// memory is taken.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "decode/PictureDecode.h"
#include "decode/PngDecode.h"

namespace zs {
namespace {

// ---- A small PNG writer: every form, every filter, chunks where a case wants them

void Put32(std::string& s, std::uint32_t v) {
  // Most significant byte first, as PNG stores its integers: 37 becomes 00 00 00 25. The cast to
  // char may give negative values, but the bit patterns are kept.
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// The length counts the body alone, while the checksum covers type and body together, so both are
// joined first. An empty body still gives 12 bytes (length, type, checksum), which is what the
// damage cases cut off to lose the end chunk.
std::string Chunk(const std::string& type, const std::string& body) {
  std::string typed = type + body;
  std::string out;
  Put32(out, static_cast<std::uint32_t>(body.size()));
  out += typed;
  Put32(out, libdeflate_crc32(0, typed.data(), typed.size()));
  return out;
}

// The output starts at the compressor's upper bound for this input, so the stream fits, and is
// then cut to the size really written. The checksum of the raw bytes ends the stream; the adler32
// damage case relies on that.
std::string Zlib(const std::string& raw) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  std::string out(libdeflate_zlib_compress_bound(c, raw.size()), '\0');
  out.resize(libdeflate_zlib_compress(c, raw.data(), raw.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

// The body is 13 bytes, so the whole chunk takes 25, and with the signature 33. The damage cases
// count on this: `good.substr(33)` is everything after the header, and byte 29 is the first byte
// of the header's checksum.
std::string Header(std::uint32_t width, std::uint32_t height, int depth, int colourType, int interlace = 0) {
  std::string body;
  Put32(body, width);
  Put32(body, height);
  // The two zeros are the compression and filter methods, for which PNG defines no other value.
  body += {static_cast<char>(depth), static_cast<char>(colourType), 0, 0, static_cast<char>(interlace)};
  return Chunk("IHDR", body);
}

// The eight bytes hold no zero byte, so building the string from a plain literal keeps them all.
const std::string kSignature = "\x89PNG\r\n\x1a\n";

// Grey (0) and palette (3) fall through to one channel; a palette pixel is a single index, however
// many colours its entry holds.
int Channels(int colourType) { return colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1; }

// Picks the neighbour nearest to a + b - c. Ties go to a, then b, then c, and a decoder must break
// them the same way. With a = 10, b = 20, c = 15 the estimate is 15, the distances are 5, 5 and 0,
// and c is returned.
std::uint8_t PaethOf(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Filters rows of `rowBytes` bytes, row y with filter (y + first) % 5, so that every
// filter meets every form.
std::string Filter(const std::string& rows, std::size_t rowBytes, int bpp, int first = 0) {
  std::string out;
  // A zero row size would divide by zero; it yields no rows and an empty result instead.
  const std::size_t height = rowBytes == 0 ? 0 : rows.size() / rowBytes;
  for (std::size_t y = 0; y < height; ++y) {
    const int filter = static_cast<int>((y + static_cast<std::size_t>(first)) % 5);
    out.push_back(static_cast<char>(filter));
    // Bytes left of the row or above the picture count as 0, as PNG prescribes. The highest size_t
    // value marks "no row above". Going through uint8_t keeps samples at 0 to 255 where plain char
    // may be negative.
    auto at = [&](std::size_t row, std::ptrdiff_t i) -> int {
      if (i < 0 || row == static_cast<std::size_t>(-1)) return 0;
      return static_cast<std::uint8_t>(rows[row * rowBytes + static_cast<std::size_t>(i)]);
    };
    const std::size_t above = y == 0 ? static_cast<std::size_t>(-1) : y - 1;
    for (std::size_t i = 0; i < rowBytes; ++i) {
      const auto k = static_cast<std::ptrdiff_t>(i);
      // The neighbours come from the unfiltered rows, not from the output, because a decoder
      // predicts from bytes it has already restored. a lies one whole pixel to the left (bpp
      // bytes), b above, c above and to the left.
      const int x = at(y, k), a = at(y, k - bpp), b = at(above, k), c = at(above, k - bpp);
      int pred = 0;
      if (filter == 1) pred = a;
      if (filter == 2) pred = b;
      if (filter == 3) pred = (a + b) / 2;
      if (filter == 4) pred = PaethOf(a, b, c);
      // The difference wraps modulo 256: x = 5 with prediction 10 is stored as 251, and a decoder
      // gets 251 + 10 = 261, which is 5 again.
      out.push_back(static_cast<char>((x - pred) & 0xFF));
    }
  }
  return out;
}

// Samples of a picture: smooth runs with noise, every value of every bit depth.
std::string Samples(int width, int height, int depth, int channels, std::uint32_t seed, int indexRange = 0) {
  // Rows are padded to whole bytes: 37 pixels of 1 bit need (37 + 7) / 8 = 5 bytes, with the last
  // three bits left unused.
  const std::size_t rowBytes = (static_cast<std::size_t>(width) * channels * depth + 7) / 8;
  std::string rows(rowBytes * static_cast<std::size_t>(height), '\0');
  // The generator relies on unsigned wrap-around and starts from the seed alone, so the same
  // arguments give the same picture on every run. Tests use this to build one picture in two
  // layouts.
  std::uint32_t state = seed * 2654435761u + 1;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after a short period, so they are dropped before
    // callers take small remainders.
    return state >> 8;
  };
  const unsigned maxValue = depth == 16 ? 65535u : (1u << depth) - 1u;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int ch = 0; ch < channels; ++ch) {
        // About one sample in four is noise, the others follow a slope over x, y and channel. The
        // slope gives the filters something to predict, and the noise keeps the residues from
        // being trivial.
        unsigned v = (next() % 4 == 0) ? next() : static_cast<unsigned>(x * 7 + y * 3 + ch * 50);
        if (channels == 4 && ch == 3 && next() % 3 == 0) v = 255;  // many opaque pixels
        // Brings the value into the sample's range, or for palettes below `indexRange`. Without it
        // a 1-bit sample would spill into its neighbours' bits when it is shifted into place.
        v %= (indexRange > 0 ? static_cast<unsigned>(indexRange) : maxValue + 1u);
        const std::size_t bit = (static_cast<std::size_t>(x) * channels + ch) * depth;
        std::uint8_t* row =
            reinterpret_cast<std::uint8_t*>(rows.data()) + static_cast<std::size_t>(y) * rowBytes;
        if (depth == 16) {
          // 16-bit samples are stored high byte first.
          row[bit / 8] = static_cast<std::uint8_t>(v >> 8);
          row[bit / 8 + 1] = static_cast<std::uint8_t>(v);
        } else if (depth == 8) {
          row[bit / 8] = static_cast<std::uint8_t>(v);
        } else {
          // Samples narrower than a byte are packed from the top bit down: at depth 2, pixel 1
          // starts at bit 2 and is shifted by 8 - 2 - 2 = 4. Or-ing works because `rows` starts
          // out as zeros and each sample has its own bits.
          row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - depth - bit % 8));
        }
      }
    }
  }
  return rows;
}

// The filtered data of an Adam7-interlaced picture of whole-byte pixels.
std::string Interlaced(const std::string& rows, int width, int height, int bpp) {
  // Both tables hold x first, then y, one pair per pass. In a 37 x 23 picture the first pass takes
  // columns 0, 8, 16, 24, 32 and rows 0, 8, 16: a small picture of 5 x 3.
  static const int kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
  static const int kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
  std::string out;
  for (int pass = 0; pass < 7; ++pass) {
    std::string sub;
    std::size_t subRow = 0;
    for (int y = kStart[pass][1]; y < height; y += kStep[pass][1]) {
      std::string row;
      for (int x = kStart[pass][0]; x < width; x += kStep[pass][0])
        row.append(rows, (static_cast<std::size_t>(y) * width + x) * bpp, static_cast<std::size_t>(bpp));
      subRow = row.size();
      sub += row;
    }
    // A pass without pixels must leave no trace, not even filter bytes. A picture 4 wide has no
    // column for the second pass, which starts at x = 4. Each pass is filtered as a picture of its
    // own, and starting at filter `pass` keeps the short passes from all beginning with filter 0.
    if (subRow != 0) out += Filter(sub, subRow, bpp, pass);
  }
  return out;
}

// Written as {colour type, bit depth} in that order throughout the tests, so {2, 8} is RGB of 8
// bits.
struct Form {
  int colourType;
  int depth;
};

// A whole file: header, palette (palette forms) among the `beforeData` chunks, the data in chunks of `piece`
// bytes, `afterData` chunks, end.
struct PngRecipe {
  Form form{};
  int width = 37;
  int height = 23;
  bool interlaced = false;
  // Feeds both the samples and the palette's colours, so recipes that differ only in layout
  // describe the same picture.
  std::uint32_t seed = 1;
  int paletteSize = -1;  // palette forms: -1 means 1 << depth entries
  int indexRange = 0;    // palette forms: indices drawn from [0, indexRange); 0: the palette's size
  std::vector<std::string> beforeData;
  std::vector<std::string> afterData;
  std::size_t piece = 0;  // 0: one data chunk
};

// The default size is awkward on purpose of coverage: 37 is no multiple of 8, so packed rows end
// in unused bits, and 23 rows run through the five filters more than four times.
PngRecipe Recipe(Form form, int width = 37, int height = 23) {
  PngRecipe recipe;
  recipe.form = form;
  recipe.width = width;
  recipe.height = height;
  return recipe;
}

// Gives the filtered bytes before compression, so that a test can damage a filter byte or drop a
// row and still wrap the result in a valid zlib stream.
std::string RawData(const PngRecipe& s) {
  const int channels = Channels(s.form.colourType);
  int range = s.indexRange;
  // By default the indices stay inside the palette. Only an explicit `indexRange` produces indices
  // past its end.
  if (s.form.colourType == 3 && range == 0) range = s.paletteSize < 0 ? 1 << s.form.depth : s.paletteSize;
  const std::string rows = Samples(s.width, s.height, s.form.depth, channels, s.seed, range);
  // Filters work on whole bytes, so forms with pixels smaller than a byte use a distance of 1; 1 *
  // 4 / 8 would give 0, and each byte would then be predicted from itself.
  const int bpp = std::max(1, channels * s.form.depth / 8);
  // Interlacing copies `bpp` bytes per pixel and cannot pick apart packed pixels, so callers must
  // keep to depths of 8 and 16 here.
  if (s.interlaced) return Interlaced(rows, s.width, s.height, bpp);
  const std::size_t rowBytes = (static_cast<std::size_t>(s.width) * channels * s.form.depth + 7) / 8;
  return Filter(rows, rowBytes, bpp);
}

// With at most 256 entries the blue value 255 - i differs for each of them, so a wrongly read
// index shows up as a wrong colour.
std::string Palette(int entries, std::uint32_t seed) {
  std::string body;
  for (int i = 0; i < entries; ++i) {
    body.push_back(static_cast<char>((i * 37 + static_cast<int>(seed)) & 0xFF));
    body.push_back(static_cast<char>((i * 91 + 13) & 0xFF));
    body.push_back(static_cast<char>(255 - i));
  }
  return Chunk("PLTE", body);
}

// Takes the compressed stream from the caller rather than making it, so that damaged, cut or
// foreign streams can be placed in a file whose chunks and checksums are otherwise sound.
std::string Assemble(const PngRecipe& s, const std::string& zlibStream) {
  std::string file =
      kSignature + Header(static_cast<std::uint32_t>(s.width), static_cast<std::uint32_t>(s.height),
                          s.form.depth, s.form.colourType, s.interlaced ? 1 : 0);
  // Chunks that must come after a palette do; the others (gamma, colour space, ...) before it.
  auto afterPalette = [](const std::string& c) {
    // The type follows the four length bytes, hence offset 4. An entry made of several joined
    // chunks moves as one and is placed by the type of its first chunk.
    return c.compare(4, 4, "tRNS") == 0 || c.compare(4, 4, "bKGD") == 0;
  };
  for (const std::string& c : s.beforeData)
    if (!afterPalette(c)) file += c;
  if (s.form.colourType == 3) file += Palette(s.paletteSize < 0 ? 1 << s.form.depth : s.paletteSize, s.seed);
  for (const std::string& c : s.beforeData)
    if (afterPalette(c)) file += c;
  // One more than the stream's size makes the loop run exactly once and keeps the step above zero.
  // An empty stream gives no data chunk at all, which the "no data" case uses.
  const std::size_t piece = s.piece == 0 ? zlibStream.size() + 1 : s.piece;
  for (std::size_t at = 0; at < zlibStream.size(); at += piece)
    file += Chunk("IDAT", zlibStream.substr(at, piece));
  for (const std::string& c : s.afterData) file += c;
  return file + Chunk("IEND", "");
}

std::string Build(const PngRecipe& s) { return Assemble(s, Zlib(RawData(s))); }

// Transparent colours are stored as two bytes per sample whatever the bit depth, so {0x10, 0x20,
// 0x30} becomes 00 10 00 20 00 30 even for an 8-bit picture.
std::string Be16s(std::initializer_list<unsigned> values) {
  std::string s;
  for (unsigned v : values) s += {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
  return s;
}

// ---- Running both readers ----------------------------------------------------------

struct Outcome {
  // Pixels, a refusal, or neither. The last means the fast reader left the file to Qt, and is not
  // a failure in itself.
  std::optional<PictureBuffer> picture;
  std::string error;  // empty: pixels or declined
};

// Stops at the first differing pixel, so that a broken picture gives one message and not
// thousands. Different sizes return false without a message of their own; the caller's expectation
// reports them.
bool SamePixels(const PictureBuffer& a, const PictureBuffer& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.ReadPixel(x, y) != b.ReadPixel(x, y)) {
        ADD_FAILURE() << "first difference at (" << x << ", " << y << "): " << std::hex << a.ReadPixel(x, y)
                      << " against Qt's " << b.ReadPixel(x, y);
        return false;
      }
  return true;
}

class PngDecodeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { AllowLargePictures(); }
  // The switch outlives the fixture. Qt() turns it back on itself, but an exception other than
  // PictureLoadError would leave that function early, and later tests would then run with the fast
  // reader off.
  void TearDown() override { SetPngFastPathEnabled(true); }

  // Files written under the same name replace one another, so a test that needs two at once must
  // name the second. The QFile closes on return, so the bytes are written out before the path is
  // used.
  QString Write(const std::string& bytes, const QString& name = QStringLiteral("picture.png")) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
  }

  // Gives the reference result: the ordinary loader with the fast reader switched off, on one
  // thread. A refusal is caught, so that the switch is turned on again on that way out too.
  static Outcome Qt(const QString& path) {
    SetPngFastPathEnabled(false);
    Outcome out;
    try {
      out.picture = LoadPicture(path, 1);
    } catch (const PictureLoadError& e) {
      out.error = e.what();
    }
    SetPngFastPathEnabled(true);
    return out;
  }

  // Calls the fast reader directly, not through LoadPicture, so that a file it declines stays
  // visible as an empty picture instead of being read by Qt.
  static Outcome Fast(const QString& path, int threads = 1) {
    Outcome out;
    try {
      out.picture = TryLoadPngFast(path, threads);
    } catch (const PictureLoadError& e) {
      out.error = e.what();
    }
    return out;
  }

  // Both readers on the file; returns whether the fast reader took it. Fails when
  // it gives other pixels than Qt, or pixels where Qt refuses.
  bool SameAsQt(const std::string& bytes, const std::string& what, int threads = 1) {
    // Meant for sound files only: a refusal by the fast reader fails here even if Qt refuses as
    // well. When the fast reader declines, the result is false and Qt's outcome is not looked at.
    const QString path = Write(bytes);
    const Outcome qt = Qt(path);
    const Outcome fast = Fast(path, threads);
    if (fast.picture) {
      EXPECT_TRUE(qt.picture.has_value())
          << what << ": Qt refuses (" << qt.error << "), the fast reader does not";
      // The expectation above does not stop the test, so the picture must be checked again before
      // it is dereferenced.
      if (qt.picture) {
        EXPECT_TRUE(SamePixels(*fast.picture, *qt.picture)) << what << ": other pixels than Qt's";
      }
      return true;
    }
    EXPECT_TRUE(fast.error.empty()) << what << ": refused a sound file: " << fast.error;
    return false;
  }

  // The file name must stay the default one of Write, since the expected text quotes the full
  // path.
  std::string Message(const std::string& reason) const {
    return "Cannot load picture \"" + dir_.filePath(QStringLiteral("picture.png")).toStdString() +
           "\": " + reason;
  }

  // Each test gets a fresh fixture and with it a fresh directory, which is removed with its files
  // when the test ends.
  QTemporaryDir dir_;
};

// The fifteen pairs of colour type and bit depth that PNG permits.
const Form kForms[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                       {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};

// What the fast reader must take itself: every form of up to 8 bits, not interlaced.
bool Taken(Form f, bool interlaced) { return f.depth <= 8 && !interlaced; }

TEST_F(PngDecodeTest, EveryFormWithAndWithoutAncillaryChunksGivesQtsPixelsOrGoesToQt) {
  // The value is gamma times 100000: 0xAFC8 is 45000, or 0.45. Bodies with zero bytes need their
  // length given, because a plain literal would end at the first zero.
  const std::string gama = Chunk("gAMA", std::string("\0\0\xaf\xc8", 4));          // 1/2.2... as 0.45
  const std::string gamaStrong = Chunk("gAMA", std::string("\0\x01\x86\xa0", 4));  // 1.0
  const std::string srgb = Chunk("sRGB", std::string("\0", 1));
  std::string chrmBody;
  for (std::uint32_t v : {31270u, 32900u, 64000u, 33000u, 30000u, 60000u, 15000u, 6000u}) Put32(chrmBody, v);
  const std::string chrm = Chunk("cHRM", chrmBody);
  const std::string iccp = Chunk("iCCP", std::string("icc\0\0", 5) + Zlib(std::string(200, '\x11')));
  const std::string text = Chunk("tEXt", std::string("Comment\0made by the test", 24)) +
                           Chunk("zTXt", std::string("Title\0\0", 7) + Zlib("a title")) +
                           Chunk("iTXt", std::string("Author\0\0\0\0\0someone", 18));
  const std::string misc = Chunk("pHYs", std::string("\0\0\x0b\x13\0\0\x0b\x13\x01", 9)) +
                           Chunk("tIME", std::string("\x07\xea\x0c\x18\x0c\x00\x00", 7)) +
                           Chunk("bKGD", std::string(6, '\x10'));
  int taken = 0;
  for (const Form& form : kForms) {
    const int channels = Channels(form.colourType);
    const bool hasAlpha = form.colourType == 4 || form.colourType == 6;
    // Palette pictures count significant bits of the palette's colours, which have 8 bits each in
    // three channels, not of the indices.
    const int sampleDepth = form.colourType == 3 ? 8 : form.depth;
    const std::string sbit =
        Chunk("sBIT", std::string(static_cast<std::size_t>(form.colourType == 3 ? 3 : channels),
                                  static_cast<char>(std::max(1, sampleDepth - 1))));
    std::vector<std::pair<std::string, std::vector<std::string>>> variants = {{"plain", {}},
                                                                              {"gAMA", {gama}},
                                                                              {"gAMA 1.0", {gamaStrong}},
                                                                              {"iCCP", {iccp}},
                                                                              {"sRGB cHRM", {srgb, chrm}},
                                                                              {"sBIT", {sbit}},
                                                                              {"text", {text}},
                                                                              {"misc", {misc}}};
    // PNG allows no transparency chunk beside an alpha channel. That combination has its own test
    // among the unusual layouts.
    if (!hasAlpha) {
      std::string trns;
      if (form.colourType == 0)
        trns = Chunk("tRNS", Be16s({form.depth == 16 ? 300u : (1u << form.depth) / 2}));
      if (form.colourType == 2) trns = Chunk("tRNS", Be16s({44, 80, 100}));  // a colour of the pictures
      // The chunk may not list more entries than the palette has: at depth 1 the palette has two
      // colours, so two of the five alpha values are used.
      if (form.colourType == 3)
        trns = Chunk("tRNS", std::string("\x00\x80\xff\x10\x20", std::min(5, 1 << form.depth)));
      variants.push_back({"tRNS", {trns}});
      variants.push_back({"tRNS gAMA text", {gama, trns, text}});
    }
    for (bool interlaced : {false, true}) {
      if (interlaced && form.depth < 8) continue;  // the test's writer interlaces whole bytes
      for (const auto& [name, chunks] : variants) {
        PngRecipe recipe = Recipe(form);
        recipe.interlaced = interlaced;
        recipe.beforeData = chunks;
        recipe.seed = static_cast<std::uint32_t>(form.depth * 7 + form.colourType);
        if (form.colourType == 2 && name.rfind("tRNS", 0) == 0) {
          // Pixels of exactly the transparent colour, where the samples run smoothly.
          recipe.seed = 3;
        }
        const std::string what = "colour type " + std::to_string(form.colourType) + ", " +
                                 std::to_string(form.depth) + " bits" +
                                 (interlaced ? ", interlaced, " : ", ") + name;
        if (form.colourType == 2 && form.depth == 16 && name.rfind("tRNS", 0) == 0) {
          // Qt reads these with shifted channels: the fast reader takes them (their
          // pixels are checked against the truth in SixteenBitPictures...), the
          // interlaced ones with the pixels of the same picture not interlaced.
          const Outcome fast = Fast(Write(Build(recipe)));
          ASSERT_TRUE(fast.picture.has_value()) << what << ": " << fast.error;
          PngRecipe plain = recipe;
          plain.interlaced = false;
          const Outcome rows = Fast(Write(Build(plain), QStringLiteral("plain.png")));
          ASSERT_TRUE(rows.picture.has_value()) << what;
          EXPECT_TRUE(SamePixels(*fast.picture, *rows.picture)) << what;
          continue;
        }
        const bool took = SameAsQt(Build(recipe), what);
        taken += took;
        // Checked both ways: a form the fast reader should take must not slip away to Qt, where
        // the comparison would prove nothing, and one it should leave must not be taken.
        if (Taken(form, interlaced))
          EXPECT_TRUE(took) << what << ": handed to Qt";
        else
          EXPECT_FALSE(took) << what << ": taken";
      }
    }
  }
  // Guards against a run in which everything went to Qt and no pixels were compared.
  EXPECT_GT(taken, 0);
}

// 16-bit RGB and grey pictures with a transparent colour, whose true pixels are
// known (tests/data/png16/make_png16.py): the nearest 8-bit values, the colour that
// matches the key in all 16 bits white. The same samples without the key, which Qt
// reads right, give the same values.
TEST_F(PngDecodeTest, SixteenBitPicturesWithATransparentColourGiveTheirTruePixels) {
  const std::string data = std::string(ZS_TEST_DATA_DIR) + "/png16/";
  for (const char* name : {"rgb16-trns", "rgb16-trns-interlaced", "grey16-trns", "rgb16-opaque"}) {
    SCOPED_TRACE(name);
    std::ifstream truth(data + name + ".txt");
    std::vector<TColor> want;
    // One hexadecimal RRGGBB value per pixel, row by row: 102030 becomes red 0x10, green 0x20,
    // blue 0x30. If the file cannot be read, `want` stays empty and the size check below fails.
    for (std::string cell; truth >> cell;) {
      const unsigned rgb = static_cast<unsigned>(std::stoul(cell, nullptr, 16));
      want.push_back(MakeColor(static_cast<int>(rgb >> 16), static_cast<int>(rgb >> 8 & 0xFF),
                               static_cast<int>(rgb & 0xFF)));
    }
    const QString path = QString::fromStdString(data + name + ".png");
    // Qt reads the grey one right, and keeps it.
    EXPECT_EQ(Fast(path).picture.has_value(), std::string(name).rfind("rgb16-trns", 0) == 0);
    for (const int threads : {1, 3, 0}) {  // 0: one thread, inflated a row at a time
      // A limit of 0 forces the inflation by rows. The limit belongs to the decoder and not to the
      // test, so it goes back to 64 MiB right after the load, before an assertion can leave the
      // test.
      SetPngOneCallLimit(threads == 0 ? 0 : std::size_t{64} << 20);
      // Goes through the full loader, so the pictures the fast reader declines are held to the
      // same true values.
      const PictureBuffer picture = LoadPicture(path, std::max(threads, 1));
      SetPngOneCallLimit(std::size_t{64} << 20);
      ASSERT_EQ(static_cast<std::size_t>(picture.Width()) * static_cast<std::size_t>(picture.Height()),
                want.size());
      for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
          EXPECT_EQ(picture.ReadPixel(x, y), want[static_cast<std::size_t>(y * picture.Width() + x)])
              << std::hex << "at " << std::dec << x << ", " << y;
    }
  }
}

TEST_F(PngDecodeTest, KeyedRgbPixelsBecomeWhiteAsInQt) {
  // The transparent colour occurs: a plain 8-bit RGB picture made of few colours.
  std::string rows;
  // The key colour comes at every third pixel, starting with pixel 0. As 40 is no multiple of 3,
  // its columns shift from row to row.
  for (int i = 0; i < 40 * 20; ++i)
    rows += (i % 3 == 0) ? std::string("\x10\x20\x30") : std::string("\x50\x60\x70");
  PngRecipe recipe = Recipe({2, 8}, 40, 20);
  recipe.beforeData = {Chunk("tRNS", Be16s({0x10, 0x20, 0x30}))};
  const std::string file = Assemble(recipe, Zlib(Filter(rows, 40 * 3, 3)));
  ASSERT_TRUE(SameAsQt(file, "keyed RGB"));
  // The same bytes were taken just above, so the picture is present and may be dereferenced
  // without a check.
  const Outcome fast = Fast(Write(file));
  EXPECT_EQ(fast.picture->ReadPixel(0, 0), MakeColor(255, 255, 255));
  EXPECT_EQ(fast.picture->ReadPixel(1, 0), MakeColor(0x50, 0x60, 0x70));
}

TEST_F(PngDecodeTest, OpaqueRowsWithSingleTranslucentPixelsMatchQt) {
  // Opaque rows take a shortcut: one translucent pixel at the start, in the middle
  // or at the end of a row must still be composed.
  const int width = 33, height = 16;
  std::string rows;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Every fourth row stays fully opaque for comparison; the others have one pixel of alpha 90
      // at x = 0, 16 or 32.
      const bool translucent =
          (y % 4 == 1 && x == 0) || (y % 4 == 2 && x == width / 2) || (y % 4 == 3 && x == width - 1);
      rows += {static_cast<char>(x * 7 + y), static_cast<char>(200 - x), static_cast<char>(y * 9),
               static_cast<char>(translucent ? 90 : 255)};
    }
  // Row kinds repeat every 4 rows and filters every 5, which makes 20 pairings, more than 16 rows
  // can hold. Starting from each filter in turn covers them all.
  for (int first = 0; first < 5; ++first)
    EXPECT_TRUE(SameAsQt(Assemble(Recipe({6, 8}, width, height), Zlib(Filter(rows, width * 4, 4, first))),
                         "opaque rows, filters from " + std::to_string(first)));
}

TEST_F(PngDecodeTest, PalettesShorterThanTheIndicesAndPartialTransparencyMatchQt) {
  for (int depth : {1, 2, 4, 8}) {
    for (int entries : {1, 3, 200}) {
      // A palette may not exceed what the depth can index, so depth 1 runs with one entry only and
      // 200 entries need depth 8.
      if (entries > (1 << depth)) continue;
      PngRecipe recipe = Recipe({3, depth});
      recipe.paletteSize = entries;
      // With 3 entries at depth 2, for example, index 3 occurs and has no colour.
      recipe.indexRange = 1 << depth;  // indices past the palette too
      // The result is ignored because either taking the file or declining it is acceptable;
      // SameAsQt still fails on different pixels or on a refusal.
      SameAsQt(Build(recipe),
               "palette of " + std::to_string(entries) + ", " + std::to_string(depth) + " bits");
      recipe.beforeData = {Chunk("tRNS", std::string(static_cast<std::size_t>(entries), '\x40'))};
      SameAsQt(Build(recipe), "translucent palette of " + std::to_string(entries));
    }
  }
}

TEST_F(PngDecodeTest, PicturesWrittenByQtGiveQtsPixels) {
  QImage rgb(61, 45, QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) rgb.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) & 0xFF));
  QImage argb = rgb.convertToFormat(QImage::Format_ARGB32);
  // Alpha runs over the columns as x * 9 modulo 256: 0 at x = 0, 252 at x = 28, 5 at x = 29. The
  // rows therefore hold transparent, translucent and nearly opaque pixels side by side.
  for (int y = 0; y < argb.height(); ++y)
    for (int x = 0; x < argb.width(); ++x)
      argb.setPixel(x, y, (argb.pixel(x, y) & 0xFFFFFF) | ((x * 9u & 0xFF) << 24));
  QImage indexed = rgb.convertToFormat(QImage::Format_Indexed8);
  // Gives the indexed picture one translucent colour, so that the palette is not opaque
  // throughout.
  indexed.setColor(1, qRgba(10, 20, 30, 128));
  const QImage images[] = {rgb,
                           argb,
                           rgb.convertToFormat(QImage::Format_Grayscale8),
                           indexed,
                           rgb.convertToFormat(QImage::Format_Mono),
                           rgb.convertToFormat(QImage::Format_RGB888),
                           argb.convertToFormat(QImage::Format_RGBA64),
                           rgb.convertToFormat(QImage::Format_Grayscale16)};
  for (const QImage& image : images) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setText(QStringLiteral("Description"), QStringLiteral("written by Qt"));
    ASSERT_TRUE(writer.write(image));
    SameAsQt(bytes.toStdString(), "Qt's format " + std::to_string(image.format()));
  }
}

TEST_F(PngDecodeTest, ATallPictureSplitsOverThreadsWithTheSamePixels) {
  PngRecipe recipe = Recipe({6, 8}, 301, 1100);
  recipe.piece = 8192;  // many data chunks
  const std::string file = Build(recipe);
  // Every thread count is compared with Qt's reading on one thread, so a seam between two threads'
  // rows would show as a differing pixel.
  for (int threads : {1, 3, 8}) EXPECT_TRUE(SameAsQt(file, std::to_string(threads) + " threads", threads));
  PngRecipe grey = Recipe({0, 8}, 77, 900);
  for (int threads : {1, 5})
    EXPECT_TRUE(SameAsQt(Build(grey), "grey, " + std::to_string(threads) + " threads", threads));
}

TEST_F(PngDecodeTest, OtherPicturesAndUnusualLayoutsGoToQt) {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bmp;
  QBuffer buffer(&bmp);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  // The name ends in .png but the bytes are a BMP: the content must decide, not the extension.
  EXPECT_FALSE(Fast(Write(bmp.toStdString())).picture);
  EXPECT_FALSE(Fast(dir_.filePath(QStringLiteral("missing.png"))).picture);

  PngRecipe recipe = Recipe({2, 8});
  const std::string stream = Zlib(RawData(recipe));
  std::string badText = Chunk("tEXt", std::string("Comment\0x", 9));
  // The chunk ends with its checksum, so flipping a bit of the last byte breaks the checksum and
  // leaves the text intact.
  badText[badText.size() - 1] ^= 1;
  const std::pair<std::string, std::vector<std::string>> unusual[] = {
      {"ancillary chunk with a wrong checksum", {badText}},
      {"two tRNS chunks", {Chunk("tRNS", Be16s({1, 2, 3})), Chunk("tRNS", Be16s({1, 2, 3}))}},
      {"tRNS of a wrong length", {Chunk("tRNS", Be16s({1, 2}))}},
      {"tRNS out of the 8-bit range", {Chunk("tRNS", Be16s({300, 2, 3}))}},
      {"suggested palette of a wrong length", {Chunk("PLTE", "ab")}},
  };
  for (const auto& [what, chunks] : unusual) {
    PngRecipe s = recipe;
    s.beforeData = chunks;
    // SameAsQt also fails on a refusal, so each of these must be declined quietly and not reported
    // as damaged.
    EXPECT_FALSE(SameAsQt(Assemble(s, stream), what)) << what;
  }
  PngRecipe late = recipe;
  late.afterData = {Chunk("tRNS", Be16s({1, 2, 3}))};
  EXPECT_FALSE(SameAsQt(Assemble(late, stream), "tRNS after the data"));
  PngRecipe alpha = Recipe({6, 8});
  alpha.beforeData = {Chunk("tRNS", Be16s({1, 2, 3}))};
  EXPECT_FALSE(SameAsQt(Build(alpha), "tRNS with an alpha channel"));
  PngRecipe greyPalette = Recipe({0, 8});
  greyPalette.beforeData = {Palette(4, 1)};
  EXPECT_FALSE(SameAsQt(Build(greyPalette), "palette in a grey picture"));
}

// ---- Damaged files ------------------------------------------------------------------

std::string WithCrcFixed(std::string file, std::size_t chunkAt) {
  // `chunkAt` is the offset of the chunk's length field. The checksum is taken over type and body
  // (length + 4 bytes) and written behind them, at chunkAt + 8 + length. Damage inside the body
  // thus passes the chunk check and reaches the decompressor.
  std::uint32_t length = 0;
  for (int k = 0; k < 4; ++k) length = length << 8 | static_cast<std::uint8_t>(file[chunkAt + k]);
  const std::uint32_t crc = libdeflate_crc32(0, file.data() + chunkAt + 4, length + 4);
  for (int k = 0; k < 4; ++k) file[chunkAt + 8 + length + k] = static_cast<char>(crc >> (24 - 8 * k));
  return file;
}

std::size_t PeakVirtualKb() {
  // The kernel's high-water mark of the process's address space, in kB. It never falls, so memory
  // taken and already released again during a load still counts. Without such a line the result is
  // 0.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmPeak:", 0) == 0) return std::stoul(line.substr(7));
  return 0;
}

struct DamageCase {
  const char* what;
  std::string file;
  std::string reason;
};

// Damaged files and the reason each is refused with.
std::vector<DamageCase> DamageCases() {
  PngRecipe recipe = Recipe({6, 8}, 50, 30);
  const std::string raw = RawData(recipe);
  const std::string stream = Zlib(raw);
  const std::string good = Assemble(recipe, stream);
  // Where the data chunk begins: its length field stands four bytes before the type. The
  // compressed stream itself starts at dataAt + 8.
  const std::size_t dataAt = good.find("IDAT") - 4;
  // One filter byte and 50 pixels of 4 bytes: 201 bytes per row.
  const std::size_t rowBytes = 50 * 4 + 1;

  std::string badHeaderCrc = good;
  // Byte 29 lies in the stored checksum, so the header's fields stay valid and only the check can
  // fail.
  badHeaderCrc[29] ^= 0x40;
  std::string badDataCrc = good;
  badDataCrc[dataAt + 20] ^= 0x01;
  std::string badAdler = good;
  // The last byte of the stream belongs to its Adler-32. The chunk's checksum is then made right
  // again, otherwise the file would be refused for that and never reach the decompressor.
  badAdler[dataAt + 8 + stream.size() - 1] ^= 0x01;
  badAdler = WithCrcFixed(badAdler, dataAt);
  std::string badFilter = raw;
  // The first byte of row 7, at 201 * 7 = 1407, is its filter type; 0 to 4 are the valid ones.
  badFilter[rowBytes * 7] = 5;
  std::string unknownCritical = good;
  // An upper-case first letter marks a chunk as critical: a reader that does not know it may not
  // skip it, as it could an ancillary one.
  unknownCritical.insert(dataAt, Chunk("QXYZ", "whatever"));
  std::string split;
  {
    PngRecipe s = recipe;
    s.piece = stream.size() / 2;
    const std::string twoPieces = Assemble(s, stream);
    // The search starts past the first type name, and stepping back four bytes lands on the second
    // chunk's length, so the text chunk goes exactly between two data chunks.
    const std::size_t second = twoPieces.find("IDAT", twoPieces.find("IDAT") + 4) - 4;
    split = twoPieces.substr(0, second) + Chunk("tEXt", std::string("a\0b", 3)) + twoPieces.substr(second);
  }
  // Four rows of one filter byte and four indices make 20 bytes, so the data fits the 4 x 4
  // picture and only the missing palette is wrong.
  std::string noPalette =
      kSignature + Header(4, 4, 8, 3) + Chunk("IDAT", Zlib(std::string(20, '\0'))) + Chunk("IEND", "");
  std::string twoPalettes = kSignature + Header(4, 4, 8, 3) + Palette(2, 1) + Palette(2, 1) +
                            Chunk("IDAT", Zlib(std::string(20, '\0'))) + Chunk("IEND", "");

  // A file that ends early is truncated, while a stream that ends early inside intact chunks is
  // damaged, hence different reasons for the cuts. The last case announces 10000 x 10000 x 4 = 400
  // million bytes with data for 30 rows, and shows whether memory is taken before the data is
  // checked.
  return {
      {"header checksum", badHeaderCrc, DamagedReason("the checksum of the IHDR chunk is wrong")},
      {"data checksum", badDataCrc, DamagedReason("the checksum of the IDAT chunk is wrong")},
      {"adler32", badAdler, DamagedReason("the picture data cannot be decompressed")},
      {"cut in the data", good.substr(0, dataAt + 40), TruncatedReason()},
      {"cut before the end chunk", good.substr(0, good.size() - 12), TruncatedReason()},
      {"cut in the signature's wake", good.substr(0, 8), TruncatedReason()},
      {"stream cut short", Assemble(recipe, stream.substr(0, stream.size() / 2)),
       DamagedReason("the picture data cannot be decompressed")},
      {"a row too many", Assemble(recipe, Zlib(raw + raw.substr(0, rowBytes))),
       DamagedReason("the picture data is longer than the picture")},
      {"a row too few", Assemble(recipe, Zlib(raw.substr(0, raw.size() - rowBytes))),
       DamagedReason("the picture data is shorter than the picture")},
      {"bytes after the stream", Assemble(recipe, stream + "junk"),
       DamagedReason("data follows the end of the compressed picture data")},
      {"filter type 5", Assemble(recipe, Zlib(badFilter)), DamagedReason("unknown filter type 5 in row 7")},
      {"unknown critical chunk", unknownCritical, DamagedReason("unknown critical chunk QXYZ")},
      {"data split by another chunk", split, DamagedReason("the picture data is split by other chunks")},
      {"no data", Assemble(recipe, ""), DamagedReason("the picture data is missing")},
      {"palette missing", noPalette, DamagedReason("the palette is missing")},
      {"palette twice", twoPalettes, DamagedReason("the palette appears twice")},
      {"no header first", kSignature + Chunk("tEXt", std::string("a\0b", 3)) + good.substr(8),
       DamagedReason("the file does not begin with its header chunk")},
      {"zero width", kSignature + Header(0, 5, 8, 2) + good.substr(33),
       DamagedReason("the picture size in the header is invalid")},
      {"RGB of 4 bits", kSignature + Header(5, 5, 4, 2) + good.substr(33),
       DamagedReason("colour type 2 with bit depth 4 is not a PNG form")},
      {"tiny data for the largest picture", kSignature + Header(10000, 10000, 8, 6) + good.substr(33),
       DamagedReason("the picture data is shorter than the picture")},
  };
}

TEST_F(PngDecodeTest, DamagedFilesAreRefusedWithTheSharedReasons) {
  for (const DamageCase& c : DamageCases()) {
    // Must be read before the load, as the baseline for the growth. The allowance of 64 * 1024 kB
    // is 64 MiB, far below the 400 million bytes that the largest announced picture would need.
    const std::size_t peakBefore = PeakVirtualKb();
    const Outcome fast = Fast(Write(c.file));
    EXPECT_FALSE(fast.picture) << c.what;
    EXPECT_EQ(fast.error, Message(c.reason)) << c.what;
    EXPECT_LT(PeakVirtualKb(), peakBefore + 64 * 1024) << c.what << ": a large allocation";
  }
}

// A large picture is inflated a band of rows at a time (here: bands of one row, and
// of a few rows) through another inflater: the same pixels and the same reasons.
TEST_F(PngDecodeTest, PicturesInflatedInBandsGiveTheSamePixelsAndReasons) {
  // At 0 the bands shrink to single rows. A row of the widest form takes about 29 * 8 = 232 bytes,
  // so 1000 bytes hold four of them.
  for (const std::size_t limit : {std::size_t{0}, std::size_t{1000}}) {
    SCOPED_TRACE("bands of at most " + std::to_string(limit) + " bytes");
    SetPngOneCallLimit(limit);
    for (const Form& form : kForms) {
      PngRecipe recipe = Recipe(form, 29, 41);
      recipe.piece = 97;  // many data chunks, cut anywhere
      SameAsQt(Build(recipe), "form " + std::to_string(form.colourType) + "/" + std::to_string(form.depth));
    }
    for (const DamageCase& c : DamageCases()) {
      const Outcome fast = Fast(Write(c.file));
      EXPECT_FALSE(fast.picture) << c.what;
      EXPECT_EQ(fast.error, Message(c.reason)) << c.what;
    }
  }
  // The limit stays set in the decoder, so the tests that follow need it back at 64 MiB.
  SetPngOneCallLimit(std::size_t{64} << 20);
}

TEST_F(PngDecodeTest, TooLargePicturesAreRefusedWithQtsReasonBeforeAnyAllocation) {
  for (const auto& [width, height] : {std::pair{10001u, 5u}, std::pair{5u, 20000u}}) {
    // The data is no picture at all: the size must be refused first, or the error would speak of
    // the data. Each pair exceeds the limit in one direction only.
    const std::string file =
        kSignature + Header(width, height, 8, 2) + Chunk("IDAT", Zlib("x")) + Chunk("IEND", "");
    const QString path = Write(file);
    const std::size_t peakBefore = PeakVirtualKb();
    const Outcome fast = Fast(path);
    // Checked before Qt reads the file, so that memory Qt takes is not charged to the fast reader.
    EXPECT_LT(PeakVirtualKb(), peakBefore + 64 * 1024);
    const Outcome qt = Qt(path);
    EXPECT_FALSE(fast.picture);
    EXPECT_THAT(fast.error, ::testing::HasSubstr("at most 10000 x 10000 are allowed"));
    EXPECT_EQ(fast.error, qt.error);
  }
}

// A picture cut short by another process while it is read is refused, never a
// fault: read through a mapping, such a file killed the process with SIGBUS. A
// PNG past the size that is read whole (32 MiB: read a piece at a time) and a JPEG
// (whose blocks are walked before Qt decodes), cut at moments spread over the read.
TEST_F(PngDecodeTest, APictureThatShrinksWhileItIsReadIsRefusedOrRead) {
  // Gives 3500 * (3500 * 3 + 1) = 36,753,500 raw bytes, above the 33,554,432 of 32 MiB.
  const int side = 3500;
  std::string raw;
  std::uint32_t state = 7;
  for (int y = 0; y < side; ++y) {
    raw.push_back('\0');
    for (int i = 0; i < side * 3; ++i)
      raw.push_back(static_cast<char>((state = state * 1664525u + 1013904223u) >> 24));
  }
  // Level 0 stores the data without compressing it, so the file stays as large as the raw picture.
  libdeflate_compressor* stored = libdeflate_alloc_compressor(0);
  std::string stream(libdeflate_zlib_compress_bound(stored, raw.size()), '\0');
  stream.resize(libdeflate_zlib_compress(stored, raw.data(), raw.size(), stream.data(), stream.size()));
  libdeflate_free_compressor(stored);
  const std::string png = Assemble(Recipe({2, 8}, side, side), stream);
  // Below this size the picture would not be read in pieces and the test would miss its subject,
  // so it stops here.
  ASSERT_GT(png.size(), std::size_t{32} << 20);
  QImage noise(side, side, QImage::Format_RGB32);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) noise.setPixel(x, y, (state = state * 1664525u + 1013904223u) >> 8);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && noise.save(&buffer, "JPEG", 100));

  for (const auto& [name, bytes] : {std::pair{"big.png", png}, std::pair{"big.jpg", jpeg.toStdString()}}) {
    for (int round = 0; round < 8; ++round) {
      SCOPED_TRACE(std::string(name) + ", cut after " + std::to_string(round * 8) + " ms");
      // Written anew in every round, since the previous round left only a third of it.
      const QString path = Write(bytes, QString::fromLatin1(name));
      const std::string native = QFile::encodeName(path).toStdString();
      // The thread refers to this round's variables, so it must be joined before they go out of
      // scope.
      std::thread cutter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(round * 8));
        // A third is left: the beginning of the file stays readable, and the reader finds the loss
        // only further on.
        ASSERT_EQ(::truncate(native.c_str(), static_cast<off_t>(bytes.size() / 3)), 0);
      });
      try {
        const PictureBuffer picture = LoadPicture(path, 4);
        // The read may finish before the cut; then the picture must be whole. Both outcomes are
        // accepted, because the timing differs from run to run.
        EXPECT_EQ(picture.Width(), side);
      } catch (const PictureLoadError& e) {
        EXPECT_THAT(e.what(), ::testing::AnyOf(::testing::HasSubstr("the file changed while it was read"),
                                               ::testing::HasSubstr(TruncatedReason()),
                                               ::testing::HasSubstr(DamagedReason(""))));
      }
      cutter.join();
    }
  }
}

TEST_F(PngDecodeTest, FilesThatQtRefusesAreRefused) {
  // Whatever the fast reader refuses for damage, Qt refuses too here.
  PngRecipe recipe = Recipe({2, 8}, 20, 10);
  const std::string raw = RawData(recipe);
  std::string badFilter = raw;
  // The first raw byte is the filter type of row 0.
  badFilter[0] = 9;
  for (const std::string& file : {Assemble(recipe, Zlib(badFilter)),
                                  Assemble(recipe, Zlib(raw.substr(0, 100))), Assemble(recipe, "")}) {
    const QString path = Write(file);
    // Only the fact of the refusal is compared: each reader must report an error, but the two
    // texts need not agree.
    EXPECT_FALSE(Qt(path).error.empty());
    EXPECT_FALSE(Fast(path).error.empty());
  }
}

}  // namespace
}  // namespace zs
