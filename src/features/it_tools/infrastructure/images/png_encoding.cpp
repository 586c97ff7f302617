#include "features/it_tools/infrastructure/images/png_encoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace png_encoding {

namespace {

// zlib's settings for the image data. Palette rows (few colours, such as
// QR codes) take the full match search. Filtered rows (grey, RGB, RGBA)
// take whichever of two packs a band from the middle of the image smaller:
// rendered text and drawings repeat their shapes, which a quick full
// search (level 3) finds; on scans and photographs, mostly noise to it,
// run-length matching is as small or smaller at a fraction of the time.
struct Settings {
  int level = 6;
  int strategy = Z_DEFAULT_STRATEGY;
};
constexpr Settings kPaletteSettings{6, Z_DEFAULT_STRATEGY};
constexpr Settings kShapeSettings{3, Z_DEFAULT_STRATEGY};
constexpr Settings kNoiseSettings{6, Z_RLE};
constexpr int kSampleRows = 48;

// The image's pixels as 32-bit ARGB rows (not premultiplied); RGB32 rows
// are read with their alpha taken as opaque.
QImage argbRows(const QImage& image) {
  if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32) return image;
  return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// Up to 256 distinct colours with their palette indexes, in the order met.
class ColourTable {
 public:
  ColourTable() { keys_.fill(0); }
  // The colour's index; -1 once a 257th colour turns up.
  int indexOf(QRgb colour) {
    std::uint32_t slot = hash(colour);
    for (;; slot = (slot + 1) & (kSlots - 1)) {
      if (used_[slot] == 0) {
        if (colours_.size() == 256) return -1;
        used_[slot] = 1;
        keys_[slot] = colour;
        indexes_[slot] = static_cast<std::uint8_t>(colours_.size());
        colours_.push_back(colour);
        return indexes_[slot];
      }
      if (keys_[slot] == colour) return indexes_[slot];
    }
  }
  const std::vector<QRgb>& colours() const { return colours_; }

 private:
  static constexpr std::uint32_t kSlots = 1024;
  static std::uint32_t hash(QRgb c) { return (c * 2654435761u) >> 22; }
  std::array<QRgb, kSlots> keys_;
  std::array<std::uint8_t, kSlots> used_{};
  std::array<std::uint8_t, kSlots> indexes_{};
  std::vector<QRgb> colours_;
};

struct Analysis {
  bool opaque = true;
  bool grey = true;
  bool few = true;  // 256 colours or fewer
  ColourTable table;
};

QRgb pixelAt(const QRgb* row, int x, bool forceOpaque) { return forceOpaque ? row[x] | 0xff000000u : row[x]; }

// Row `y` repeats the row above it (blank margins, the rows of one line of
// QR modules): it is read once.
bool sameAsAbove(const QImage& rows, int y) {
  return std::memcmp(rows.constScanLine(y), rows.constScanLine(y - 1), static_cast<std::size_t>(rows.width()) * 4) == 0;
}

void analyse(const QImage& rows, Analysis& a) {
  const bool forceOpaque = rows.format() == QImage::Format_RGB32;
  bool started = false;
  QRgb last = 0;
  const int width = rows.width();
  for (int y = 0; y < rows.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(rows.constScanLine(y));
    if (y > 0 && sameAsAbove(rows, y)) continue;
    for (int x = 0; x < width; ++x) {
      const QRgb p = pixelAt(row, x, forceOpaque);
      if (started && p == last) continue;
      started = true;
      last = p;
      if (qAlpha(p) != 255) a.opaque = false;
      if (a.grey && (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p))) a.grey = false;
      if (a.few && a.table.indexOf(p) < 0) a.few = false;
      // Nothing narrower than RGBA is left to find.
      if (!a.few && !a.grey && !a.opaque) return;
    }
  }
}

Form pick(const Analysis& a) {
  const auto count = a.table.colours().size();
  if (a.few && (count <= 16 || !a.grey || !a.opaque)) {
    const int depth = count <= 2 ? 1 : count <= 4 ? 2 : count <= 16 ? 4 : 8;
    return {3, depth};
  }
  if (a.grey && a.opaque) return {0, 8};
  return a.opaque ? Form{2, 8} : Form{6, 8};
}

void appendBigEndian(QByteArray& out, std::uint32_t value) {
  const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
  out.append(bytes, 4);
}

void appendChunk(QByteArray& out, const char* type, const char* data, std::size_t size) {
  appendBigEndian(out, static_cast<std::uint32_t>(size));
  const qsizetype start = out.size();
  out.append(type, 4);
  if (size > 0) out.append(data, static_cast<qsizetype>(size));
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(out.constData() + start), static_cast<uInt>(size + 4));
  appendBigEndian(out, static_cast<std::uint32_t>(crc));
}

std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The filtered byte's size as PNG encoders measure it: the byte taken as a
// signed number, its absolute value.
unsigned cost(std::uint8_t v) { return v < 128 ? v : 256u - v; }

// Writes `row` filtered by filter `Type` into `out` (filter byte first;
// `previous` is the row above, zeros for the first row) and answers the
// summed cost of the filtered bytes, the usual measure for choosing a
// row's filter.
template <int Type>
std::uint64_t filterRow(const std::uint8_t* row, const std::uint8_t* previous, std::size_t size, std::size_t bpp,
                        std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>(Type);
  ++out;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const int a = i >= bpp ? row[i - bpp] : 0;
    const int b = previous[i];
    std::uint8_t predicted = 0;
    if constexpr (Type == 1) predicted = static_cast<std::uint8_t>(a);
    if constexpr (Type == 2) predicted = static_cast<std::uint8_t>(b);
    if constexpr (Type == 3) predicted = static_cast<std::uint8_t>((a + b) / 2);
    if constexpr (Type == 4) predicted = paeth(a, b, i >= bpp ? previous[i - bpp] : 0);
    const auto v = static_cast<std::uint8_t>(row[i] - predicted);
    out[i] = v;
    sum += cost(v);
  }
  return sum;
}

// Fills `raw` with row `y` in the picked form (no filter byte).
void packRow(const QImage& rows, int y, const Form& form, Analysis& a, std::vector<std::uint8_t>& raw) {
  const bool forceOpaque = rows.format() == QImage::Format_RGB32;
  const auto* row = reinterpret_cast<const QRgb*>(rows.constScanLine(y));
  const int width = rows.width();
  std::uint8_t* out = raw.data();
  switch (form.colourType) {
    case 3: {
      std::memset(out, 0, raw.size());
      const int perByte = 8 / form.bitDepth;
      // Runs of one colour look the index up once.
      QRgb colour = pixelAt(row, 0, forceOpaque);
      int index = a.table.indexOf(colour);
      for (int x = 0; x < width; ++x) {
        const QRgb p = pixelAt(row, x, forceOpaque);
        if (p != colour) {
          colour = p;
          index = a.table.indexOf(p);
        }
        const int shift = 8 - form.bitDepth * (x % perByte + 1);
        out[x / perByte] |= static_cast<std::uint8_t>(index << shift);
      }
      break;
    }
    case 0:
      for (int x = 0; x < width; ++x) out[x] = static_cast<std::uint8_t>(qRed(row[x]));
      break;
    case 2:
      for (int x = 0; x < width; ++x) {
        const QRgb p = row[x];
        out[3 * x] = static_cast<std::uint8_t>(qRed(p));
        out[3 * x + 1] = static_cast<std::uint8_t>(qGreen(p));
        out[3 * x + 2] = static_cast<std::uint8_t>(qBlue(p));
      }
      break;
    default:
      for (int x = 0; x < width; ++x) {
        const QRgb p = row[x];
        out[4 * x] = static_cast<std::uint8_t>(qRed(p));
        out[4 * x + 1] = static_cast<std::uint8_t>(qGreen(p));
        out[4 * x + 2] = static_cast<std::uint8_t>(qBlue(p));
        out[4 * x + 3] = static_cast<std::uint8_t>(qAlpha(p));
      }
  }
}

class Deflater {
 public:
  explicit Deflater(Settings settings) {
    ok_ = deflateInit2(&stream_, settings.level, Z_DEFLATED, 15, 8, settings.strategy) == Z_OK;
  }
  ~Deflater() {
    if (ok_) deflateEnd(&stream_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  bool add(const std::uint8_t* data, std::size_t size, bool last) {
    if (!ok_) return false;
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    for (;;) {
      if (out_.size() - produced_ < 65536) out_.resize(out_.size() + std::max<std::size_t>(out_.size() / 2, 262144));
      stream_.next_out = out_.data() + produced_;
      stream_.avail_out = static_cast<uInt>(out_.size() - produced_);
      const int status = deflate(&stream_, last ? Z_FINISH : Z_NO_FLUSH);
      produced_ = out_.size() - stream_.avail_out;
      if (status == Z_STREAM_END) return true;
      if (status != Z_OK && status != Z_BUF_ERROR) return ok_ = false;
      if (!last && stream_.avail_in == 0) return true;
    }
  }
  const std::uint8_t* data() const { return out_.data(); }
  std::size_t size() const { return produced_; }

 private:
  z_stream stream_{};
  bool ok_ = false;
  std::vector<std::uint8_t> out_;
  std::size_t produced_ = 0;
};

// The rows of one image, packed and filtered one after another into `best`
// (filter byte first).
class RowFilter {
 public:
  RowFilter(const QImage& rows, const Form& form, Analysis& a, std::size_t rowBytes, std::size_t bpp)
      : rows_(rows), form_(form), a_(a), rowBytes_(rowBytes), bpp_(bpp), raw_(rowBytes), previous_(rowBytes),
        best_(rowBytes + 1), trial_(rowBytes + 1) {}

  // Row `y`; `follows` tells whether row y - 1 was the last one filtered.
  const std::vector<std::uint8_t>& filter(int y, bool follows) {
    if (y > 0 && !follows) packRow(rows_, y - 1, form_, a_, previous_);
    if (y > 0 && sameAsAbove(rows_, y)) {
      // The row above again: "up" leaves only zeros.
      best_[0] = 2;
      std::memset(best_.data() + 1, 0, rowBytes_);
      return best_;
    }
    packRow(rows_, y, form_, a_, raw_);
    if (form_.colourType == 3) {
      // Palette rows go unfiltered, as PNG advises for them.
      best_[0] = 0;
      std::memcpy(best_.data() + 1, raw_.data(), rowBytes_);
    } else {
      // The filter whose output is smallest.
      using Filter = std::uint64_t (*)(const std::uint8_t*, const std::uint8_t*, std::size_t, std::size_t, std::uint8_t*);
      static constexpr Filter filters[] = {filterRow<0>, filterRow<1>, filterRow<2>, filterRow<3>, filterRow<4>};
      std::uint64_t bestSum = UINT64_MAX;
      for (const Filter f : filters) {
        const std::uint64_t sum = f(raw_.data(), previous_.data(), rowBytes_, bpp_, trial_.data());
        if (sum < bestSum) {
          bestSum = sum;
          best_.swap(trial_);
        }
      }
    }
    previous_.swap(raw_);
    return best_;
  }

 private:
  const QImage& rows_;
  const Form& form_;
  Analysis& a_;
  const std::size_t rowBytes_;
  const std::size_t bpp_;
  std::vector<std::uint8_t> raw_;
  std::vector<std::uint8_t> previous_;  // the last row packed (zeros above the first)
  std::vector<std::uint8_t> best_;
  std::vector<std::uint8_t> trial_;
};

std::size_t deflatedSize(const std::vector<std::uint8_t>& data, Settings settings) {
  z_stream stream{};
  if (deflateInit2(&stream, settings.level, Z_DEFLATED, 15, 8, settings.strategy) != Z_OK) return SIZE_MAX;
  std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(data.size())));
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  const std::size_t size = status == Z_STREAM_END ? stream.total_out : SIZE_MAX;
  deflateEnd(&stream);
  return size;
}

Settings settingsFor(const QImage& rows, const Form& form, Analysis& a, std::size_t rowBytes, std::size_t bpp) {
  if (form.colourType == 3) return kPaletteSettings;
  const int first = std::max(0, rows.height() / 2 - kSampleRows / 2);
  const int end = std::min(rows.height(), first + kSampleRows);
  RowFilter filter(rows, form, a, rowBytes, bpp);
  std::vector<std::uint8_t> band;
  band.reserve(static_cast<std::size_t>(end - first) * (rowBytes + 1));
  for (int y = first; y < end; ++y) {
    const auto& row = filter.filter(y, y > first);
    band.insert(band.end(), row.begin(), row.end());
  }
  return deflatedSize(band, kShapeSettings) < deflatedSize(band, kNoiseSettings) ? kShapeSettings : kNoiseSettings;
}

// The signature and the IHDR chunk.
void appendHeader(QByteArray& out, int width, int height, const Form& form) {
  out.append("\x89PNG\r\n\x1a\n", 8);
  std::uint8_t header[13];
  const auto putBigEndian = [](std::uint8_t* at, std::uint32_t v) {
    at[0] = std::uint8_t(v >> 24), at[1] = std::uint8_t(v >> 16), at[2] = std::uint8_t(v >> 8), at[3] = std::uint8_t(v);
  };
  putBigEndian(header, static_cast<std::uint32_t>(width));
  putBigEndian(header + 4, static_cast<std::uint32_t>(height));
  header[8] = static_cast<std::uint8_t>(form.bitDepth);
  header[9] = static_cast<std::uint8_t>(form.colourType);
  header[10] = header[11] = header[12] = 0;
  appendChunk(out, "IHDR", reinterpret_cast<const char*>(header), sizeof header);
}

// PLTE, and tRNS up to the last colour that is not opaque.
void appendPalette(QByteArray& out, const std::vector<QRgb>& colours) {
  std::vector<char> palette;
  std::vector<char> alphas;
  std::size_t lastTranslucent = 0;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    palette.push_back(char(qRed(colours[i])));
    palette.push_back(char(qGreen(colours[i])));
    palette.push_back(char(qBlue(colours[i])));
    alphas.push_back(char(qAlpha(colours[i])));
    if (qAlpha(colours[i]) != 255) lastTranslucent = i + 1;
  }
  appendChunk(out, "PLTE", palette.data(), palette.size());
  if (lastTranslucent > 0) appendChunk(out, "tRNS", alphas.data(), lastTranslucent);
}

// A 1-bit image with its two colours (QImage::Format_Mono): its rows are
// already PNG's 1-bit palette rows, most significant bit first, and go in
// as they are, with no pass over the pixels to learn the colours.
bool isBitmap(const QImage& image) { return image.format() == QImage::Format_Mono && image.colorCount() == 2; }

QByteArray encodeBitmap(const QImage& image) {
  QByteArray out;
  appendHeader(out, image.width(), image.height(), Form{3, 1});
  const QList<QRgb> table = image.colorTable();
  appendPalette(out, std::vector<QRgb>(table.begin(), table.end()));
  const std::size_t rowBytes = (static_cast<std::size_t>(image.width()) + 7) / 8;
  // The bits past the last pixel of a row are left as zeros.
  const int spare = static_cast<int>(rowBytes * 8) - image.width();
  const auto lastByteMask = static_cast<std::uint8_t>(0xffu << spare);
  std::vector<std::uint8_t> row(rowBytes + 1);
  std::vector<std::uint8_t> above(rowBytes);
  Deflater deflater(kPaletteSettings);
  for (int y = 0; y < image.height(); ++y) {
    const std::uint8_t* bits = image.constScanLine(y);
    std::memcpy(row.data() + 1, bits, rowBytes);
    row[rowBytes] &= lastByteMask;
    if (y > 0 && std::memcmp(row.data() + 1, above.data(), rowBytes) == 0) {
      // The row above again: "up" leaves only zeros.
      row[0] = 2;
      std::memset(row.data() + 1, 0, rowBytes);
    } else {
      row[0] = 0;
      std::memcpy(above.data(), row.data() + 1, rowBytes);
    }
    if (!deflater.add(row.data(), rowBytes + 1, y + 1 == image.height())) return {};
  }
  appendChunk(out, "IDAT", reinterpret_cast<const char*>(deflater.data()), deflater.size());
  appendChunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace

Form formOf(const QImage& image) {
  if (image.isNull()) return {};
  if (isBitmap(image)) return {3, 1};
  Analysis a;
  analyse(argbRows(image), a);
  return pick(a);
}

QByteArray encode(const QImage& image) {
  if (image.isNull()) return {};
  if (isBitmap(image)) return encodeBitmap(image);
  const QImage rows = argbRows(image);
  Analysis a;
  analyse(rows, a);
  const Form form = pick(a);
  const int channels = form.colourType == 2 ? 3 : form.colourType == 6 ? 4 : 1;
  const std::size_t rowBytes =
      form.colourType == 3 ? (static_cast<std::size_t>(rows.width()) * form.bitDepth + 7) / 8
                           : static_cast<std::size_t>(rows.width()) * channels;
  const std::size_t bpp = static_cast<std::size_t>(channels);

  QByteArray out;
  appendHeader(out, rows.width(), rows.height(), form);
  if (form.colourType == 3) appendPalette(out, a.table.colours());

  Deflater deflater(settingsFor(rows, form, a, rowBytes, bpp));
  RowFilter filter(rows, form, a, rowBytes, bpp);
  for (int y = 0; y < rows.height(); ++y) {
    if (!deflater.add(filter.filter(y, true).data(), rowBytes + 1, y + 1 == rows.height())) return {};
  }
  appendChunk(out, "IDAT", reinterpret_cast<const char*>(deflater.data()), deflater.size());
  appendChunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace png_encoding
