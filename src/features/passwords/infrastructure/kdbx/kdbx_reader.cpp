#include "features/passwords/infrastructure/kdbx/kdbx_reader.h"

#include <QXmlStreamReader>
#include <openssl/crypto.h>

#include "features/passwords/infrastructure/kdbx/kdbx_crypto.h"
#include "features/passwords/infrastructure/kdbx/kdbx_error.h"
#include "features/passwords/infrastructure/kdbx/kdbx_format.h"
#include "features/passwords/infrastructure/kdbx/kdbx_time.h"

using namespace kdbx;

namespace {

// Largest payload the reader inflates (protects against compression bombs).
constexpr std::size_t kMaxPayloadSize = std::size_t(1) << 30;
// Deepest group nesting accepted (protects the recursive parser's stack).
constexpr int kMaxDepth = 256;

KdbxError payloadCorrupt(const QString& detail) {
  return KdbxError(KdbxError::Kind::PayloadCorrupt, QStringLiteral("KDBX 数据已损坏：%1。").arg(detail));
}

// The XML document of the payload. Protected values are decrypted with the
// inner stream strictly in document order, including values inside history
// entries and inside elements the parser does not otherwise use.
class XmlParser {
 public:
  XmlParser(const QByteArray& xml, InnerRandomStream& stream, KdbxDatabase& db)
      : xml_(xml), stream_(stream), db_(db) {}

  void parse() {
    // The top level is walked token by token: reading past the end of the
    // document would count as an error.
    bool sawFile = false;
    while (!xml_.atEnd()) {
      const auto token = xml_.readNext();
      if (token == QXmlStreamReader::EndDocument) break;
      if (token != QXmlStreamReader::StartElement) continue;
      if (xml_.name() == u"KeePassFile" && !sawFile) {
        sawFile = true;
        parseKeePassFile();
      } else {
        skip();
      }
    }
    if (xml_.hasError()) throw payloadCorrupt(QStringLiteral("XML 无效"));
    if (!sawFile) throw payloadCorrupt(QStringLiteral("缺少 KeePassFile 元素"));
  }

  void parseKeePassFile() {
    while (xml_.readNextStartElement()) {
      if (xml_.name() == u"Meta") {
        parseMeta();
      } else if (xml_.name() == u"Root") {
        parseRoot();
      } else {
        skip();
      }
    }
  }

  void parseMeta() {
    KdbxMeta& m = db_.meta;
    while (xml_.readNextStartElement()) {
      const auto n = xml_.name();
      if (n == u"Generator") m.generator = text();
      else if (n == u"DatabaseName") m.databaseName = text();
      else if (n == u"DatabaseNameChanged") m.databaseNameChanged = time();
      else if (n == u"DatabaseDescription") m.databaseDescription = text();
      else if (n == u"DatabaseDescriptionChanged") m.databaseDescriptionChanged = time();
      else if (n == u"DefaultUserName") m.defaultUserName = text();
      else if (n == u"DefaultUserNameChanged") m.defaultUserNameChanged = time();
      else if (n == u"MaintenanceHistoryDays") m.maintenanceHistoryDays = static_cast<int>(integer(365));
      else if (n == u"Color") m.color = text();
      else if (n == u"MasterKeyChanged") m.masterKeyChanged = time();
      else if (n == u"MasterKeyChangeRec") m.masterKeyChangeRec = integer(-1);
      else if (n == u"MasterKeyChangeForce") m.masterKeyChangeForce = integer(-1);
      else if (n == u"MemoryProtection") parseMemoryProtection();
      else if (n == u"RecycleBinEnabled") m.recycleBinEnabled = boolean(true);
      else if (n == u"RecycleBinUUID") m.recycleBinUuid = uuid();
      else if (n == u"RecycleBinChanged") m.recycleBinChanged = time();
      else if (n == u"EntryTemplatesGroup") m.entryTemplatesGroup = uuid();
      else if (n == u"EntryTemplatesGroupChanged") m.entryTemplatesGroupChanged = time();
      else if (n == u"HistoryMaxItems") m.historyMaxItems = static_cast<int>(integer(10));
      else if (n == u"HistoryMaxSize") m.historyMaxSize = integer(6291456);
      else if (n == u"LastSelectedGroup") m.lastSelectedGroup = uuid();
      else if (n == u"LastTopVisibleGroup") m.lastTopVisibleGroup = uuid();
      else if (n == u"CustomData") parseCustomData(m.customData);
      else skip();
    }
  }

  void parseMemoryProtection() {
    KdbxMemoryProtection& p = db_.meta.memoryProtection;
    while (xml_.readNextStartElement()) {
      const auto n = xml_.name();
      if (n == u"ProtectTitle") p.protectTitle = boolean(false);
      else if (n == u"ProtectUserName") p.protectUserName = boolean(false);
      else if (n == u"ProtectPassword") p.protectPassword = boolean(true);
      else if (n == u"ProtectURL") p.protectUrl = boolean(false);
      else if (n == u"ProtectNotes") p.protectNotes = boolean(false);
      else skip();
    }
  }

  void parseCustomData(KdbxCustomData& data) {
    while (xml_.readNextStartElement()) {
      if (xml_.name() != u"Item") {
        skip();
        continue;
      }
      QString key, value;
      QDateTime modified;
      while (xml_.readNextStartElement()) {
        const auto n = xml_.name();
        if (n == u"Key") key = text();
        else if (n == u"Value") value = text();
        else if (n == u"LastModificationTime") modified = time();
        else skip();
      }
      if (!key.isEmpty()) data.set(key, value, modified);
    }
  }

  void parseRoot() {
    while (xml_.readNextStartElement()) {
      if (xml_.name() == u"Group" && !db_.rootGroup()) {
        auto root = std::make_unique<KdbxGroup>();
        parseGroup(*root, 0);
        db_.setRootGroup(std::move(root));
      } else {
        skip();
      }
    }
  }

  void parseTimes(KdbxTimes& t) {
    while (xml_.readNextStartElement()) {
      const auto n = xml_.name();
      if (n == u"CreationTime") t.creationTime = time();
      else if (n == u"LastModificationTime") t.lastModificationTime = time();
      else if (n == u"LastAccessTime") t.lastAccessTime = time();
      else if (n == u"ExpiryTime") t.expiryTime = time();
      else if (n == u"Expires") t.expires = boolean(false);
      else if (n == u"UsageCount") t.usageCount = integer(0);
      else if (n == u"LocationChanged") t.locationChanged = time();
      else skip();
    }
  }

  void parseGroup(KdbxGroup& g, int depth) {
    if (depth > kMaxDepth) throw payloadCorrupt(QStringLiteral("分组嵌套过深"));
    while (xml_.readNextStartElement()) {
      const auto n = xml_.name();
      if (n == u"UUID") g.uuid = uuid();
      else if (n == u"Name") g.name = text();
      else if (n == u"Notes") g.notes = text();
      else if (n == u"IconID") g.iconId = static_cast<int>(integer(KdbxGroup::kFolderIcon));
      else if (n == u"Times") parseTimes(g.times);
      else if (n == u"IsExpanded") g.isExpanded = boolean(true);
      else if (n == u"DefaultAutoTypeSequence") g.defaultAutoTypeSequence = text();
      else if (n == u"EnableAutoType") g.enableAutoType = optionalBoolean();
      else if (n == u"EnableSearching") g.enableSearching = optionalBoolean();
      else if (n == u"LastTopVisibleEntry") g.lastTopVisibleEntry = uuid();
      else if (n == u"CustomData") parseCustomData(g.customData);
      else if (n == u"Tags") g.tags = splitTags(text());
      else if (n == u"Entry") {
        auto e = std::make_unique<KdbxEntry>();
        parseEntry(*e, false, depth + 1);
        g.addEntry(std::move(e));
      } else if (n == u"Group") {
        auto child = std::make_unique<KdbxGroup>();
        parseGroup(*child, depth + 1);
        g.addGroup(std::move(child));
      } else {
        skip();
      }
    }
  }

  void parseEntry(KdbxEntry& e, bool inHistory, int depth) {
    if (depth > kMaxDepth) throw payloadCorrupt(QStringLiteral("条目嵌套过深"));
    while (xml_.readNextStartElement()) {
      const auto n = xml_.name();
      if (n == u"UUID") e.uuid = uuid();
      else if (n == u"IconID") e.iconId = static_cast<int>(integer(0));
      else if (n == u"ForegroundColor") e.foregroundColor = text();
      else if (n == u"BackgroundColor") e.backgroundColor = text();
      else if (n == u"OverrideURL") e.overrideUrl = text();
      else if (n == u"Tags") e.tags = splitTags(text());
      else if (n == u"Times") parseTimes(e.times);
      else if (n == u"CustomData") parseCustomData(e.customData);
      else if (n == u"String") parseString(e);
      else if (n == u"Binary") parseBinaryRef(e);
      else if (n == u"History" && !inHistory) parseHistory(e, depth);
      else skip();
    }
  }

  void parseHistory(KdbxEntry& e, int depth) {
    while (xml_.readNextStartElement()) {
      if (xml_.name() == u"Entry") {
        KdbxEntry item;
        parseEntry(item, true, depth + 1);
        e.history.push_back(std::move(item));
      } else {
        skip();
      }
    }
  }

  void parseString(KdbxEntry& e) {
    QString key, value;
    bool isProtected = false;
    while (xml_.readNextStartElement()) {
      const auto n = xml_.name();
      if (n == u"Key") {
        key = text();
      } else if (n == u"Value") {
        const auto attrs = xml_.attributes();
        isProtected = isTrue(attrs.value(QLatin1String("Protected"))) || isTrue(attrs.value(QLatin1String("ProtectInMemory")));
        value = text();
      } else {
        skip();
      }
    }
    if (!key.isEmpty()) e.setString(key, value, isProtected);
  }

  void parseBinaryRef(KdbxEntry& e) {
    KdbxAttachmentRef ref;
    while (xml_.readNextStartElement()) {
      const auto n = xml_.name();
      if (n == u"Key") {
        ref.name = text();
      } else if (n == u"Value") {
        bool ok = false;
        const int index = xml_.attributes().value(QLatin1String("Ref")).toInt(&ok);
        if (ok) ref.binaryIndex = index;
        text();
      } else {
        skip();
      }
    }
    e.attachments.push_back(ref);
  }

  // --- values ---

  static bool isTrue(QStringView v) { return v.compare(u"True", Qt::CaseInsensitive) == 0; }

  // The element's text; a protected value is decoded with the inner stream.
  QString text() {
    const bool isProtected = isTrue(xml_.attributes().value(QLatin1String("Protected")));
    QString raw = xml_.readElementText();
    if (xml_.hasError()) throw payloadCorrupt(QStringLiteral("XML 无效"));
    if (!isProtected) return raw;
    return unprotect(raw);
  }

  QString unprotect(const QString& base64) {
    const auto decoded =
        QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw payloadCorrupt(QStringLiteral("受保护的值无效"));
    QByteArray bytes = *decoded;
    stream_.apply(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<std::size_t>(bytes.size()));
    QString value = QString::fromUtf8(bytes);
    OPENSSL_cleanse(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return value;
  }

  // Skips the current element and everything inside it, still consuming the
  // inner stream for every protected value so that later values decode right.
  void skip() {
    int depth = 1;
    if (isTrue(xml_.attributes().value(QLatin1String("Protected")))) {
      unprotect(xml_.readElementText(QXmlStreamReader::SkipChildElements));
      return;
    }
    while (depth > 0 && !xml_.atEnd()) {
      const auto token = xml_.readNext();
      if (token == QXmlStreamReader::StartElement) {
        if (isTrue(xml_.attributes().value(QLatin1String("Protected")))) {
          unprotect(xml_.readElementText(QXmlStreamReader::SkipChildElements));
        } else {
          ++depth;
        }
      } else if (token == QXmlStreamReader::EndElement) {
        --depth;
      }
    }
    if (xml_.hasError()) throw payloadCorrupt(QStringLiteral("XML 无效"));
  }

  qint64 integer(qint64 fallback) {
    bool ok = false;
    const qint64 v = text().trimmed().toLongLong(&ok);
    return ok ? v : fallback;
  }

  bool boolean(bool fallback) {
    const QString t = text().trimmed();
    if (t.compare(u"True", Qt::CaseInsensitive) == 0) return true;
    if (t.compare(u"False", Qt::CaseInsensitive) == 0) return false;
    return fallback;
  }

  std::optional<bool> optionalBoolean() {
    const QString t = text().trimmed();
    if (t.compare(u"True", Qt::CaseInsensitive) == 0) return true;
    if (t.compare(u"False", Qt::CaseInsensitive) == 0) return false;
    return std::nullopt;
  }

  KdbxUuid uuid() { return KdbxUuid::fromBase64(text()).value_or(KdbxUuid()); }

  QDateTime time() { return kdbxTimeFromText(text()); }

  static QStringList splitTags(const QString& t) {
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= t.size(); ++i) {
      if (i == t.size() || t[i] == QLatin1Char(';') || t[i] == QLatin1Char(',')) {
        const QString tag = t.mid(start, i - start).trimmed();
        if (!tag.isEmpty()) out.append(tag);
        start = i + 1;
      }
    }
    return out;
  }

  QXmlStreamReader xml_;
  InnerRandomStream& stream_;
  KdbxDatabase& db_;
};

KdbxDatabase parseDecryptedPayload(ByteView payload, KdbxFileInfo* info) {
  const unsigned char* p = payload.data;
  const std::size_t n = payload.size;
  std::size_t pos = 0;
  std::optional<std::uint32_t> streamId;
  SecureBytes streamKey;
  KdbxDatabase db;
  for (;;) {
    if (n - pos < 5) throw payloadCorrupt(QStringLiteral("内部文件头不完整"));
    const std::uint8_t id = p[pos];
    const auto size = static_cast<std::int32_t>(readLe32(p + pos + 1));
    pos += 5;
    if (size < 0 || static_cast<std::size_t>(size) > n - pos) throw payloadCorrupt(QStringLiteral("内部文件头不完整"));
    const unsigned char* data = p + pos;
    pos += static_cast<std::size_t>(size);
    if (id == static_cast<std::uint8_t>(InnerHeaderField::End)) break;
    switch (static_cast<InnerHeaderField>(id)) {
      case InnerHeaderField::InnerRandomStreamId:
        if (size != 4) throw payloadCorrupt(QStringLiteral("内部流标识无效"));
        streamId = readLe32(data);
        break;
      case InnerHeaderField::InnerRandomStreamKey:
        streamKey = SecureBytes(data, static_cast<std::size_t>(size));
        break;
      case InnerHeaderField::Binary: {
        if (size < 1) throw payloadCorrupt(QStringLiteral("附件无效"));
        KdbxBinary b;
        b.isProtected = (data[0] & 0x01) != 0;
        b.data = QByteArray(reinterpret_cast<const char*>(data + 1), size - 1);
        db.binaries.push_back(std::move(b));
        break;
      }
      default:
        break;  // unknown inner fields carry nothing the reader needs
    }
  }
  if (!streamId || streamKey.empty()) throw payloadCorrupt(QStringLiteral("缺少内部随机流"));
  if (*streamId != 2 && *streamId != 3) {
    throw KdbxError(KdbxError::Kind::UnsupportedFeature,
                    QStringLiteral("不支持的内部随机流（仅支持 ChaCha20 和 Salsa20）。"));
  }
  if (info) {
    info->innerRandomStreamId = *streamId;
    info->innerRandomStreamKeySize = static_cast<int>(streamKey.size());
  }
  InnerRandomStream stream(static_cast<InnerRandomStream::Algorithm>(*streamId), streamKey);
  QByteArray xml(reinterpret_cast<const char*>(p + pos), static_cast<qsizetype>(n - pos));
  try {
    XmlParser(xml, stream, db).parse();
  } catch (...) {
    OPENSSL_cleanse(xml.data(), static_cast<std::size_t>(xml.size()));
    throw;
  }
  OPENSSL_cleanse(xml.data(), static_cast<std::size_t>(xml.size()));
  return db;
}

}  // namespace

KdbxDatabase KdbxReader::parsePayload(const QByteArray& payload, KdbxFileInfo* info) {
  return parseDecryptedPayload(payload, info);
}

KdbxDatabase KdbxReader::open(const QByteArray& bytes, const QString& password, KdbxFileInfo* info) {
  const OuterHeader header = parseOuterHeader(bytes);
  const std::size_t n = static_cast<std::size_t>(bytes.size());
  if (n - header.endOffset < 64) {
    throw KdbxError(KdbxError::Kind::Truncated, QStringLiteral("KDBX 文件不完整（可能已被截断）。"));
  }
  const auto* stored = reinterpret_cast<const unsigned char*>(bytes.constData()) + header.endOffset;
  if (!equalBytes(sha256({header.rawBytes}), ByteView(stored, 32))) {
    throw KdbxError(KdbxError::Kind::HeaderCorrupt, QStringLiteral("KDBX 文件头已损坏：校验值不符。"));
  }

  const bool aes = header.cipherId == cipherAes256Id();
  const bool chacha = header.cipherId == cipherChaCha20Id();
  if (!aes && !chacha) {
    QString name = QStringLiteral("未知算法");
    if (header.cipherId == cipherTwofishId()) name = QStringLiteral("Twofish");
    if (header.cipherId == cipherAes128Id()) name = QStringLiteral("AES-128");
    throw KdbxError(KdbxError::Kind::UnsupportedCipher,
                    QStringLiteral("不支持的加密算法：%1（仅支持 AES-256 和 ChaCha20）。").arg(name));
  }
  if (header.encryptionIv.size() != (aes ? 16 : 12)) {
    throw KdbxError(KdbxError::Kind::HeaderCorrupt, QStringLiteral("KDBX 文件头已损坏：初始向量长度无效。"));
  }
  if (header.compressionFlags > 1) {
    throw KdbxError(KdbxError::Kind::UnsupportedFeature, QStringLiteral("不支持的压缩方式（仅支持无压缩和 gzip）。"));
  }
  const VariantDictionary kdf = VariantDictionary::parse(header.kdfParameters);
  if (info) {
    info->versionMajor = header.versionMajor;
    info->versionMinor = header.versionMinor;
    info->cipherId = header.cipherId;
    info->compressionFlags = header.compressionFlags;
    info->kdfId = kdf.bytes(QStringLiteral("$UUID")).value_or(QByteArray());
    info->argon2Memory = kdf.unsignedValue(QStringLiteral("M")).value_or(0);
    info->argon2Iterations = kdf.unsignedValue(QStringLiteral("I")).value_or(0);
    info->argon2Parallelism = kdf.unsignedValue(QStringLiteral("P")).value_or(0);
    info->argon2Version = kdf.unsignedValue(QStringLiteral("V")).value_or(0);
    info->argon2SaltSize = static_cast<int>(kdf.bytes(QStringLiteral("S")).value_or(QByteArray()).size());
    info->aesKdfRounds = kdf.unsignedValue(QStringLiteral("R")).value_or(0);
    info->masterSeedSize = static_cast<int>(header.masterSeed.size());
    info->encryptionIvSize = static_cast<int>(header.encryptionIv.size());
  }

  PayloadKeys keys;
  {
    const SecureBytes composite = passwordCompositeKey(password);
    const SecureBytes transformed = transformKey(composite, kdf);
    keys = derivePayloadKeys(header.masterSeed, transformed);
  }
  if (!equalBytes(headerHmac(header.rawBytes, keys.hmacKey), ByteView(stored + 32, 32))) {
    // A password-only key cannot tell a wrong password from a file that also
    // needs a key file; both are named.
    throw KdbxError(KdbxError::Kind::WrongPassword,
                    QStringLiteral("密码错误，或该文件还需要密钥文件（不支持密钥文件）。"));
  }

  const SecureBytes encrypted = readHmacBlocks(bytes, header.endOffset + 64, keys.hmacKey);
  SecureBytes plain = aes ? aes256CbcDecrypt(keys.cipherKey, header.encryptionIv, encrypted)
                          : chacha20Apply(keys.cipherKey, header.encryptionIv, encrypted);
  if (header.compressionFlags == 1) plain = gzipDecompress(plain, kMaxPayloadSize);
  return parseDecryptedPayload(plain, info);
}
