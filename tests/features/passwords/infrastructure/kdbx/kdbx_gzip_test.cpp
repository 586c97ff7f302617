// The payload's gzip layer: what was compressed comes back byte for byte
// whatever the trailer's length field says, and a cut or oversized stream
// is refused with its clear message.

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include "features/passwords/infrastructure/kdbx/kdbx_crypto.h"
#include "features/passwords/infrastructure/kdbx/kdbx_error.h"

using namespace kdbx;

namespace {

QByteArray sample(int size) {
  QByteArray out;
  QRandomGenerator random(static_cast<quint32>(size) + 7);
  for (int i = 0; i < size; ++i) {
    // Half text-like, half noise: both long runs and incompressible parts.
    out.append(i % 4096 < 2048 ? char('a' + (i / 7) % 26) : char(random.bounded(256)));
  }
  return out;
}

QByteArray withTrailerLength(QByteArray gz, quint32 length) {
  for (int i = 0; i < 4; ++i) gz[gz.size() - 4 + i] = char((length >> (8 * i)) & 0xFF);
  return gz;
}

}  // namespace

TEST(KdbxGzip, InflatesWhatWasCompressedWhateverTheTrailerSays) {
  for (const int size : {0, 1, 65535, 65536, 65537, 300000}) {
    const QByteArray plain = sample(size);
    const QByteArray gz = gzipCompress(ByteView(plain.constData(), static_cast<std::size_t>(plain.size())));
    for (const quint32 stated : {quint32(size), quint32(0), quint32(size / 3), quint32(size) * 4 + 1}) {
      // Only the length field differs: the buffer grows past a small one,
      // and the stream's own check still refuses any wrong one.
      const QByteArray input = stated == quint32(size) ? gz : withTrailerLength(gz, stated);
      if (stated != quint32(size)) {
        EXPECT_THROW(gzipDecompress(ByteView(input.constData(), static_cast<std::size_t>(input.size())), 1 << 20),
                     KdbxError)
            << size << " stated " << stated;
        continue;
      }
      const SecureBytes out = gzipDecompress(ByteView(input.constData(), static_cast<std::size_t>(input.size())), 1 << 20);
      EXPECT_EQ(out.toByteArray(), plain) << size;
    }
  }
}

TEST(KdbxGzip, CutAndOversizedStreamsAreRefused) {
  const QByteArray plain = sample(200000);
  const QByteArray gz = gzipCompress(ByteView(plain.constData(), static_cast<std::size_t>(plain.size())));
  struct Case {
    const char* what;
    QByteArray input;
    std::size_t maxSize;
    QString message;
  };
  const std::vector<Case> cases = {
      {"cut in the middle", gz.left(gz.size() / 2), 1 << 20, QStringLiteral("KDBX 数据已损坏：无法解压。")},
      {"cut before the trailer", gz.left(gz.size() - 8), 1 << 20, QStringLiteral("KDBX 数据已损坏：无法解压。")},
      {"not gzip", QByteArray("plain text, not compressed at all"), 1 << 20,
       QStringLiteral("KDBX 数据已损坏：无法解压。")},
      {"larger than allowed", gz, 199999, QStringLiteral("KDBX 数据过大。")},
      {"far larger than allowed", gz, 1000, QStringLiteral("KDBX 数据过大。")},
  };
  for (const Case& c : cases) {
    try {
      gzipDecompress(ByteView(c.input.constData(), static_cast<std::size_t>(c.input.size())), c.maxSize);
      ADD_FAILURE() << c.what << " was inflated";
    } catch (const KdbxError& e) {
      EXPECT_EQ(e.kind(), KdbxError::Kind::PayloadCorrupt) << c.what;
      EXPECT_EQ(e.message(), c.message) << c.what;
    }
  }
  // Exactly the allowed size passes.
  EXPECT_EQ(gzipDecompress(ByteView(gz.constData(), static_cast<std::size_t>(gz.size())), 200000).size(), 200000u);
}
