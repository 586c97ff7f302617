#include "features/notes/infrastructure/notes_scan_index.h"

#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include <QCryptographicHash>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>

#include "core/diagnostics/diagnostic_log.h"
#include "core/storage/path_utils.h"
#include "core/storage/private_folder.h"
#include "core/storage/serial_queue.h"
#include "core/storage/storage_fs.h"

namespace {

// "ONSX", then the format's version; a file of another version is no index.
constexpr quint32 kMagic = 0x4F4E5358;
constexpr quint32 kVersion = 1;
// The smallest entry: an empty id and a stamp, the text flag and no sidecar.
constexpr qsizetype kLeastEntryBytes = 4 + 32 + 1 + 1;

enum SidecarState : quint8 { noSidecar = 0, sidecarWithoutFields = 1, sidecarWithFields = 2 };

QMutex& folderMutex() {
  static QMutex mutex;
  return mutex;
}

QString& configuredFolder() {
  static QString folder;
  return folder;
}

// The index is little-endian binary, written and read by hand: a file of
// ten thousand entries is read on the scan's way, and a generic stream
// reader took longer than the files it saves reading. Texts are a count of
// UTF-16 units and the units.
class Writer {
 public:
  explicit Writer(QByteArray& out) : out_(out) {}
  template <class T>
  void number(T value) {
    char raw[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i)
      raw[i] = static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF);
    out_.append(raw, sizeof(T));
  }
  void text(const QString& value) {
    number<quint32>(static_cast<quint32>(value.size()));
    const qsizetype at = out_.size();
    out_.resize(at + 2 * value.size());
    char* raw = out_.data() + at;
    for (const QChar c : value) {
      *raw++ = static_cast<char>(c.unicode() & 0xFF);
      *raw++ = static_cast<char>(c.unicode() >> 8);
    }
  }
  void stamp(const NoteFileStamp& value) {
    number<qint64>(value.size);
    number<qint64>(value.modifiedNs);
    number<qint64>(value.changedNs);
    number<quint64>(value.inode);
  }

 private:
  QByteArray& out_;
};

// Reads what Writer wrote; any read past the end fails the whole index.
class Reader {
 public:
  Reader(const char* data, qsizetype size) : at_(data), end_(data + size) {}
  bool ok() const { return ok_; }
  bool atEnd() const { return at_ == end_; }
  template <class T>
  T number() {
    if (!take(sizeof(T))) return T{};
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
      value |= std::uint64_t(static_cast<unsigned char>(at_[i - sizeof(T)])) << (8 * i);
    return static_cast<T>(value);
  }
  QString text() {
    const quint32 units = number<quint32>();
    if (!ok_ || units > static_cast<quint64>(end_ - at_) / 2) {
      ok_ = false;
      return QString();
    }
    if (units == 0) return QString();
    QString value(static_cast<qsizetype>(units), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(value.data());
    for (quint32 i = 0; i < units; ++i) {
      out[i] = static_cast<char16_t>(static_cast<unsigned char>(at_[2 * i]) |
                                     (static_cast<unsigned char>(at_[2 * i + 1]) << 8));
    }
    at_ += 2 * static_cast<qsizetype>(units);
    return value;
  }
  NoteFileStamp stamp() {
    NoteFileStamp value;
    value.size = number<qint64>();
    value.modifiedNs = number<qint64>();
    value.changedNs = number<qint64>();
    value.inode = number<quint64>();
    return value;
  }
  bool flag() {
    const quint8 value = number<quint8>();
    if (value > 1) ok_ = false;
    return value == 1;
  }

 private:
  // Moves past `bytes` bytes (the caller reads them just behind at_).
  bool take(std::size_t bytes) {
    if (!ok_ || static_cast<std::size_t>(end_ - at_) < bytes) {
      ok_ = false;
      return false;
    }
    at_ += bytes;
    return true;
  }
  const char* at_;
  const char* const end_;
  bool ok_ = true;
};

quint32 checksum(const char* data, qsizetype size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes lengths as uInt: feed it in pieces that fit.
  while (size > 0) {
    const uInt piece = static_cast<uInt>(std::min<qsizetype>(size, 1 << 30));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data), piece);
    data += piece;
    size -= piece;
  }
  return static_cast<quint32>(crc);
}

std::atomic<std::int64_t> trustMarginNs{NotesScanIndex::kTrustMarginNs};

}  // namespace

void NotesScanIndex::setTrustMargin(std::int64_t ns) { trustMarginNs.store(ns); }

std::int64_t NotesScanIndex::trustMargin() { return trustMarginNs.load(); }

void NotesScanIndex::setFolder(const QString& folder) {
  QMutexLocker lock(&folderMutex());
  configuredFolder() = folder;
}

QString NotesScanIndex::folder() {
  QMutexLocker lock(&folderMutex());
  return configuredFolder();
}

QString NotesScanIndex::defaultFolder() {
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (cache.isEmpty()) return QString();
  return PathUtils::join(cache, QStringLiteral("Ombrix/notes-index"));
}

QString NotesScanIndex::fileFor(const QString& folder, const QString& root) {
  const QByteArray digest = QCryptographicHash::hash(root.toUtf8(), QCryptographicHash::Sha256).toHex();
  return PathUtils::join(folder, QString::fromLatin1(digest.left(32)) + QStringLiteral(".index"));
}

QByteArray NotesScanIndex::encode(const QString& root, const Facts& facts) {
  QByteArray bytes;
  bytes.reserve(64 + facts.size() * 200);
  Writer out(bytes);
  out.number<quint32>(kMagic);
  out.number<quint32>(kVersion);
  out.text(root);
  out.number<quint32>(static_cast<quint32>(facts.size()));
  for (auto it = facts.cbegin(); it != facts.cend(); ++it) {
    const NoteFileFacts& f = it.value();
    out.text(it.key());
    out.stamp(f.file);
    out.number<quint8>(f.utf8 ? 1 : 0);
    const quint8 state = !f.sidecar ? noSidecar : f.fields ? sidecarWithFields : sidecarWithoutFields;
    out.number<quint8>(state);
    if (f.sidecar) out.stamp(*f.sidecar);
    if (f.sidecar && f.fields) {
      out.number<quint8>(f.fields->starred ? 1 : 0);
      out.text(f.fields->createdText);
      out.text(f.fields->updatedText);
      out.number<quint8>(f.fields->trashedText ? 1 : 0);
      if (f.fields->trashedText) out.text(*f.fields->trashedText);
    }
  }
  out.number<quint32>(checksum(bytes.constData(), bytes.size()));
  return bytes;
}

std::optional<NotesScanIndex::Facts> NotesScanIndex::decode(const QString& root, const QByteArray& bytes) {
  if (bytes.size() < 4) return std::nullopt;
  const qsizetype body = bytes.size() - 4;
  Reader trailer(bytes.constData() + body, 4);
  // The checksum is checked before anything is parsed: lengths inside a
  // damaged file are never trusted.
  if (checksum(bytes.constData(), body) != trailer.number<quint32>()) return std::nullopt;
  Reader in(bytes.constData(), body);
  if (in.number<quint32>() != kMagic || in.number<quint32>() != kVersion || !in.ok()) return std::nullopt;
  if (in.text() != root) return std::nullopt;
  const quint32 count = in.number<quint32>();
  if (!in.ok() || count > body / kLeastEntryBytes) return std::nullopt;
  Facts facts;
  facts.reserve(static_cast<qsizetype>(count));
  for (quint32 i = 0; i < count; ++i) {
    QString id = in.text();
    NoteFileFacts f;
    f.file = in.stamp();
    f.utf8 = in.flag();
    const quint8 state = in.number<quint8>();
    if (state > sidecarWithFields) return std::nullopt;
    if (state != noSidecar) f.sidecar = in.stamp();
    if (state == sidecarWithFields) {
      NoteSidecarFields fields;
      fields.starred = in.flag();
      fields.createdText = in.text();
      fields.updatedText = in.text();
      if (in.flag()) fields.trashedText = in.text();
      f.fields = std::move(fields);
    }
    if (!in.ok()) return std::nullopt;
    facts.emplace(std::move(id), std::move(f));
  }
  if (!in.atEnd()) return std::nullopt;
  return facts;
}

NotesScanIndex::Facts NotesScanIndex::load(const QString& folder, const QString& root) {
  if (folder.isEmpty()) return {};
  QFile file(fileFor(folder, root));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  if (auto facts = decode(root, bytes)) return *std::move(facts);
  DiagnosticLog::error(
      QStringLiteral("notes.scanIndex.load"),
      QStringLiteral("the index of %1 in %2 cannot be used; every file is read").arg(root, file.fileName()));
  return {};
}

void NotesScanIndex::save(const QString& folder, const QString& root, const Facts& facts) {
  ensurePrivateFolder(folder);
  // Written beside and renamed over, not flushed: an index is only a cache,
  // and one that a crash left damaged fails its checksum.
  // One name per root for the part written: a save cut off by the end of
  // the process leaves one file, which the next save writes over.
  const QString target = fileFor(folder, root);
  const QString temp = target + QStringLiteral(".part");
  try {
    StorageFs::writeBytesUnsynced(temp, encode(root, facts), StorageFs::FileAccess::ownerOnly);
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
      StorageFs::throwOsError(QStringLiteral("Cannot rename file to '%1'").arg(target), temp, errno);
    }
  } catch (...) {
    ::unlink(QFile::encodeName(temp).constData());
    throw;
  }
}

namespace {

// Saves run one after another in the order they were asked, so the last
// scan's index is the one left.
SerialQueue& saveQueue() {
  static SerialQueue queue;
  return queue;
}

}  // namespace

void NotesScanIndex::saveLater(const QString& folder, const QString& root, Facts facts) {
  saveQueue().enqueue([folder, root, facts = std::move(facts)] {
    try {
      save(folder, root, facts);
    } catch (const std::exception& e) {
      DiagnosticLog::error(QStringLiteral("notes.scanIndex.save"), QString::fromUtf8(e.what()));
    }
  });
}

void NotesScanIndex::waitForSaves() { saveQueue().waitForIdle(); }
