/*
 * Builds a complete KDBX 4.1 file in memory. KdbxWriter::save settles the outer header and derives
 * the keys from it, then fills a payload with the inner header fields and the XML document, packs
 * and encrypts that, and places the header, its hash, its HMAC and the encrypted blocks one after
 * another. BinaryPool numbers the attachment bodies before XmlBuilder refers to them, so both have
 * to see the same unchanged database. One cipher stream runs through the protected values of the
 * document, which ties each encrypted value to its position in the XML.
 */
#include "features/passwords/infrastructure/kdbx/kdbx_writer.h"

#include <QHash>
#include <QXmlStreamWriter>
#include <openssl/crypto.h>

#include "features/passwords/infrastructure/kdbx/kdbx_error.h"
#include "features/passwords/infrastructure/kdbx/kdbx_format.h"
#include "features/passwords/infrastructure/kdbx/kdbx_time.h"

using namespace kdbx;

namespace {

// Overwrites the bytes before letting go of them, since clear() alone would leave them in freed
// memory. data() detaches an array that shares its buffer, so the common bytes are overwritten
// once the last holder is wiped.
void wipe(QByteArray& b) {
  if (!b.isEmpty()) OPENSSL_cleanse(b.data(), static_cast<std::size_t>(b.size()));
  b.clear();
}

// XML 1.0 cannot carry most control characters; they are dropped rather
// than producing a file no reader can open.
QString xmlSafe(const QString& s) {
  // The first pass only looks, so a string with nothing to drop is returned without building a
  // copy.
  bool clean = true;
  for (QChar c : s) {
    const char16_t u = c.unicode();
    // Tab, line feed and carriage return are the control characters below 0x20 that XML allows.
    // Surrogate units pass, so a character stored as a pair keeps both halves. The copying loop
    // below has to use this same test.
    if ((u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF) {
      clean = false;
      break;
    }
  }
  if (clean) return s;
  QString out;
  out.reserve(s.size());
  for (QChar c : s) {
    const char16_t u = c.unicode();
    if ((u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF) continue;
    out.append(c);
  }
  return out;
}

// The distinct attachment bodies of a database, each stored once in the
// inner header; entries and history items refer to them by index.
class BinaryPool {
 public:
  // Walks entries and their history items, the same set that writeEntry puts in the document. An
  // entry left out here would lose its attachments there, because their lookup would give -1. A
  // database without a root group leaves the pool empty.
  explicit BinaryPool(const KdbxDatabase& db) {
    if (!db.rootGroup()) return;
    for (const KdbxEntry* e : db.rootGroup()->allEntries()) {
      add(*e);
      for (const KdbxEntry& h : e->history) add(h);
    }
  }

  const std::vector<const KdbxAttachment*>& bodies() const { return bodies_; }
  // Looks up by content and protection flag, not by name, so two attachments with different names
  // and equal bytes share an index. Gives -1 for a body that was not pooled.
  int indexOf(const KdbxAttachment& a) const {
    return (a.isProtected ? protectedIndex_ : plainIndex_).value(a.data, -1);
  }

 private:
  void add(const KdbxEntry& e) {
    for (const KdbxAttachment& a : e.attachments) {
      // Equal bytes are kept apart when their protection differs, because the flag is stored with
      // the body. Plain "abc", protected "abc" and plain "abc" again give the indexes 0, 1 and 0.
      QHash<QByteArray, int>& index = a.isProtected ? protectedIndex_ : plainIndex_;
      if (index.contains(a.data)) continue;
      // The size before the push is the position the body is about to take, so the index and
      // bodies_ stay in step.
      index.insert(a.data, static_cast<int>(bodies_.size()));
      bodies_.push_back(&a);
    }
  }

  // Borrowed pointers into the database, which must outlive the pool and keep its attachment lists
  // unchanged meanwhile. The order is the order of the Binary fields in the inner header.
  std::vector<const KdbxAttachment*> bodies_;
  QHash<QByteArray, int> plainIndex_;
  QHash<QByteArray, int> protectedIndex_;
};

// Writes the XML document in one forward pass. It holds the stream and the pool by reference, so
// both must outlive it, and the order of its calls decides which part of the key stream each
// protected value gets.
class XmlBuilder {
 public:
  XmlBuilder(QByteArray& out, InnerRandomStream& stream, const BinaryPool& pool, const QDateTime& now,
             const QString& generator)
      : xml_(&out), stream_(stream), pool_(pool), now_(now), generator_(generator) {}

  void write(const KdbxDatabase& db) {
    // No indentation: it adds a third to the document and to the reader's work.
    xml_.writeStartDocument(QStringLiteral("1.0"), true);
    xml_.writeStartElement(QStringLiteral("KeePassFile"));
    writeMeta(db);
    xml_.writeStartElement(QStringLiteral("Root"));
    // Without a root group, Root holds nothing but the deleted objects.
    if (db.rootGroup()) writeGroup(*db.rootGroup());
    writeDeletedObjects(db.deletedObjects);
    xml_.writeEndElement();  // Root
    xml_.writeEndElement();  // KeePassFile
    xml_.writeEndDocument();
  }

 private:
  // Plain element text goes through here, so control characters are dropped in one place for
  // names, notes and custom data alike.
  void text(const QString& name, const QString& value) {
    const QString safe = xmlSafe(value);
    if (!safe.contains(QLatin1Char('\r'))) {
      xml_.writeTextElement(name, safe);
      return;
    }
    // XML readers turn a raw CR (and CR LF) into LF; a character reference
    // keeps it.
    xml_.writeStartElement(name);
    const QStringList parts = safe.split(QLatin1Char('\r'));
    // Each gap between parts stands for one CR. The text "a", CR, "b" splits into two parts and is
    // written as a, the reference #13, b. A CR at the start gives an empty first part, which is
    // skipped while its reference is still written.
    for (qsizetype i = 0; i < parts.size(); ++i) {
      if (i > 0) xml_.writeEntityReference(QStringLiteral("#13"));
      if (!parts[i].isEmpty()) xml_.writeCharacters(parts[i]);
    }
    xml_.writeEndElement();
  }
  void boolean(const QString& name, bool v) { text(name, v ? QStringLiteral("True") : QStringLiteral("False")); }
  // An unset value is written as "null" so that it stays distinct from an explicit False.
  void optionalBoolean(const QString& name, const std::optional<bool>& v) {
    text(name, !v ? QStringLiteral("null") : (*v ? QStringLiteral("True") : QStringLiteral("False")));
  }
  void integer(const QString& name, qint64 v) { text(name, QString::number(v)); }
  // A missing time becomes now_, which is taken once per save, so the gaps in a file share one
  // timestamp. Callers that would rather leave the element out check isValid() first.
  void time(const QString& name, const QDateTime& t) { text(name, kdbxTimeToText(t.isValid() ? t : now_)); }
  void uuid(const QString& name, const KdbxUuid& u) { text(name, u.toBase64()); }

  // Encrypts the UTF-8 bytes in place and writes them as Base64. Each call moves the shared stream
  // on by the length of the value, so protected values have to be decrypted in document order;
  // reordering or skipping one would garble those after it.
  void protectedValue(const QString& value) {
    // Control characters are dropped here too, although Base64 could carry them, so a protected
    // string keeps the same characters as a plain one.
    QByteArray bytes = xmlSafe(value).toUtf8();
    stream_.apply(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<std::size_t>(bytes.size()));
    xml_.writeStartElement(QStringLiteral("Value"));
    xml_.writeAttribute(QStringLiteral("Protected"), QStringLiteral("True"));
    xml_.writeCharacters(QString::fromLatin1(bytes.toBase64()));
    xml_.writeEndElement();
    wipe(bytes);
  }

  void writeMeta(const KdbxDatabase& db) {
    const KdbxMeta& m = db.meta;
    xml_.writeStartElement(QStringLiteral("Meta"));
    // A generator named in the database wins over the one from the settings.
    text(QStringLiteral("Generator"), m.generator.isEmpty() ? generator_ : m.generator);
    text(QStringLiteral("DatabaseName"), m.databaseName);
    time(QStringLiteral("DatabaseNameChanged"), m.databaseNameChanged);
    text(QStringLiteral("DatabaseDescription"), m.databaseDescription);
    time(QStringLiteral("DatabaseDescriptionChanged"), m.databaseDescriptionChanged);
    text(QStringLiteral("DefaultUserName"), m.defaultUserName);
    time(QStringLiteral("DefaultUserNameChanged"), m.defaultUserNameChanged);
    integer(QStringLiteral("MaintenanceHistoryDays"), m.maintenanceHistoryDays);
    text(QStringLiteral("Color"), m.color);
    time(QStringLiteral("MasterKeyChanged"), m.masterKeyChanged);
    integer(QStringLiteral("MasterKeyChangeRec"), m.masterKeyChangeRec);
    integer(QStringLiteral("MasterKeyChangeForce"), m.masterKeyChangeForce);
    xml_.writeStartElement(QStringLiteral("MemoryProtection"));
    boolean(QStringLiteral("ProtectTitle"), m.memoryProtection.protectTitle);
    boolean(QStringLiteral("ProtectUserName"), m.memoryProtection.protectUserName);
    boolean(QStringLiteral("ProtectPassword"), m.memoryProtection.protectPassword);
    boolean(QStringLiteral("ProtectURL"), m.memoryProtection.protectUrl);
    boolean(QStringLiteral("ProtectNotes"), m.memoryProtection.protectNotes);
    xml_.writeEndElement();
    writeCustomIcons(m.customIcons);
    boolean(QStringLiteral("RecycleBinEnabled"), m.recycleBinEnabled);
    uuid(QStringLiteral("RecycleBinUUID"), m.recycleBinUuid);
    time(QStringLiteral("RecycleBinChanged"), m.recycleBinChanged);
    uuid(QStringLiteral("EntryTemplatesGroup"), m.entryTemplatesGroup);
    time(QStringLiteral("EntryTemplatesGroupChanged"), m.entryTemplatesGroupChanged);
    integer(QStringLiteral("HistoryMaxItems"), m.historyMaxItems);
    integer(QStringLiteral("HistoryMaxSize"), m.historyMaxSize);
    uuid(QStringLiteral("LastSelectedGroup"), m.lastSelectedGroup);
    uuid(QStringLiteral("LastTopVisibleGroup"), m.lastTopVisibleGroup);
    // Guarded because time() would otherwise put the moment of saving in place of an unknown
    // change time.
    if (m.settingsChanged.isValid()) time(QStringLiteral("SettingsChanged"), m.settingsChanged);
    // True asks for an empty CustomData element even when there is no item; groups and entries
    // pass false and leave it out.
    writeCustomData(m.customData, true);
    xml_.writeEndElement();
  }

  void writeCustomIcons(const std::vector<KdbxCustomIcon>& icons) {
    if (icons.empty()) {
      xml_.writeEmptyElement(QStringLiteral("CustomIcons"));
      return;
    }
    xml_.writeStartElement(QStringLiteral("CustomIcons"));
    for (const auto& icon : icons) {
      xml_.writeStartElement(QStringLiteral("Icon"));
      uuid(QStringLiteral("UUID"), icon.uuid);
      text(QStringLiteral("Data"), QString::fromLatin1(icon.data.toBase64()));
      if (!icon.name.isEmpty()) text(QStringLiteral("Name"), icon.name);
      // Left out when unknown, since time() would fill in the current save time.
      if (icon.lastModificationTime.isValid()) time(QStringLiteral("LastModificationTime"), icon.lastModificationTime);
      xml_.writeEndElement();
    }
    xml_.writeEndElement();
  }

  // An empty list still writes an empty element. An item without a valid deletion time is dated to
  // this save.
  void writeDeletedObjects(const std::vector<KdbxDeletedObject>& items) {
    if (items.empty()) {
      xml_.writeEmptyElement(QStringLiteral("DeletedObjects"));
      return;
    }
    xml_.writeStartElement(QStringLiteral("DeletedObjects"));
    for (const auto& item : items) {
      xml_.writeStartElement(QStringLiteral("DeletedObject"));
      uuid(QStringLiteral("UUID"), item.uuid);
      time(QStringLiteral("DeletionTime"), item.deletionTime);
      xml_.writeEndElement();
    }
    xml_.writeEndElement();
  }

  // `always` matters only for empty data: it chooses between an empty element and none.
  void writeCustomData(const KdbxCustomData& data, bool always) {
    if (data.isEmpty() && !always) return;
    if (data.isEmpty()) {
      xml_.writeEmptyElement(QStringLiteral("CustomData"));
      return;
    }
    xml_.writeStartElement(QStringLiteral("CustomData"));
    for (const auto& item : data.items()) {
      xml_.writeStartElement(QStringLiteral("Item"));
      text(QStringLiteral("Key"), item.key);
      text(QStringLiteral("Value"), item.value);
      if (item.lastModificationTime.isValid()) time(QStringLiteral("LastModificationTime"), item.lastModificationTime);
      xml_.writeEndElement();
    }
    xml_.writeEndElement();
  }

  void writeTimes(const KdbxTimes& t) {
    xml_.writeStartElement(QStringLiteral("Times"));
    time(QStringLiteral("CreationTime"), t.creationTime);
    time(QStringLiteral("LastModificationTime"), t.lastModificationTime);
    time(QStringLiteral("LastAccessTime"), t.lastAccessTime);
    time(QStringLiteral("ExpiryTime"), t.expiryTime);
    boolean(QStringLiteral("Expires"), t.expires);
    integer(QStringLiteral("UsageCount"), t.usageCount);
    time(QStringLiteral("LocationChanged"), t.locationChanged);
    xml_.writeEndElement();
  }

  // Writes a group before its children and its entries before its subgroups, recursing once per
  // nesting level. This order also sets the order in which protected strings take up the key
  // stream.
  void writeGroup(const KdbxGroup& g) {
    xml_.writeStartElement(QStringLiteral("Group"));
    uuid(QStringLiteral("UUID"), g.uuid);
    text(QStringLiteral("Name"), g.name);
    text(QStringLiteral("Notes"), g.notes);
    integer(QStringLiteral("IconID"), g.iconId);
    if (!g.customIconUuid.isNull()) uuid(QStringLiteral("CustomIconUUID"), g.customIconUuid);
    writeTimes(g.times);
    boolean(QStringLiteral("IsExpanded"), g.isExpanded);
    text(QStringLiteral("DefaultAutoTypeSequence"), g.defaultAutoTypeSequence);
    optionalBoolean(QStringLiteral("EnableAutoType"), g.enableAutoType);
    optionalBoolean(QStringLiteral("EnableSearching"), g.enableSearching);
    uuid(QStringLiteral("LastTopVisibleEntry"), g.lastTopVisibleEntry);
    writeCustomData(g.customData, false);
    // The list is flattened into one text: the tags "work" and "mail" give "work;mail". An
    // untagged group gets no element, while an untagged entry gets an empty one.
    if (!g.tags.isEmpty()) text(QStringLiteral("Tags"), g.tags.join(QLatin1Char(';')));
    if (!g.previousParentGroup.isNull()) uuid(QStringLiteral("PreviousParentGroup"), g.previousParentGroup);
    for (const auto& e : g.entries()) writeEntry(*e, false);
    for (const auto& child : g.groups()) writeGroup(*child);
    xml_.writeEndElement();
  }

  // Writes one entry, current or historical. `inHistory` leaves out the History element, so the
  // recursion ends after one level; BinaryPool goes exactly as deep.
  void writeEntry(const KdbxEntry& e, bool inHistory) {
    xml_.writeStartElement(QStringLiteral("Entry"));
    uuid(QStringLiteral("UUID"), e.uuid);
    integer(QStringLiteral("IconID"), e.iconId);
    if (!e.customIconUuid.isNull()) uuid(QStringLiteral("CustomIconUUID"), e.customIconUuid);
    text(QStringLiteral("ForegroundColor"), e.foregroundColor);
    text(QStringLiteral("BackgroundColor"), e.backgroundColor);
    text(QStringLiteral("OverrideURL"), e.overrideUrl);
    // Unlike the group switches, an unset value here writes no element at all.
    if (e.qualityCheck) boolean(QStringLiteral("QualityCheck"), *e.qualityCheck);
    text(QStringLiteral("Tags"), e.tags.join(QLatin1Char(';')));
    if (!e.previousParentGroup.isNull()) uuid(QStringLiteral("PreviousParentGroup"), e.previousParentGroup);
    writeTimes(e.times);
    writeCustomData(e.customData, false);
    for (const auto& s : e.strings()) {
      xml_.writeStartElement(QStringLiteral("String"));
      text(QStringLiteral("Key"), s.key);
      // The flag of the string itself decides, not the MemoryProtection settings in the metadata.
      if (s.isProtected) {
        protectedValue(s.value);
      } else {
        text(QStringLiteral("Value"), s.value);
      }
      xml_.writeEndElement();
    }
    for (const auto& a : e.attachments) {
      // Only the index goes into the XML; the bytes are in the inner header.
      const int index = pool_.indexOf(a);
      if (index < 0) continue;
      xml_.writeStartElement(QStringLiteral("Binary"));
      text(QStringLiteral("Key"), a.name);
      xml_.writeStartElement(QStringLiteral("Value"));
      xml_.writeAttribute(QStringLiteral("Ref"), QString::number(index));
      xml_.writeEndElement();
      xml_.writeEndElement();
    }
    writeAutoType(e.autoType);
    if (!inHistory) {
      xml_.writeStartElement(QStringLiteral("History"));
      // History items come after the strings of the entry itself, so their protected values use
      // the key stream after those.
      for (const auto& h : e.history) writeEntry(h, true);
      xml_.writeEndElement();
    }
    xml_.writeEndElement();
  }

  void writeAutoType(const KdbxAutoType& a) {
    xml_.writeStartElement(QStringLiteral("AutoType"));
    boolean(QStringLiteral("Enabled"), a.enabled);
    integer(QStringLiteral("DataTransferObfuscation"), a.dataTransferObfuscation);
    if (!a.defaultSequence.isEmpty()) text(QStringLiteral("DefaultSequence"), a.defaultSequence);
    for (const auto& item : a.associations) {
      xml_.writeStartElement(QStringLiteral("Association"));
      text(QStringLiteral("Window"), item.window);
      text(QStringLiteral("KeystrokeSequence"), item.sequence);
      xml_.writeEndElement();
    }
    xml_.writeEndElement();
  }

  // Writes straight into the caller's byte array, which must stay in place until the document is
  // finished.
  QXmlStreamWriter xml_;
  // Carries its position from one protected value to the next, so nothing else may draw from it
  // during the write.
  InnerRandomStream& stream_;
  const BinaryPool& pool_;
  QDateTime now_;
  QString generator_;
};

}  // namespace

// Runs in a fixed order: the header before the keys, because they depend on its seed and KDF
// settings, the pool before the XML, and encryption before the block HMACs, which cover the
// encrypted bytes.
QByteArray KdbxWriter::save(const KdbxDatabase& db, const QString& password, const KdbxWriterSettings& settings) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // One flag chooses the cipher id, the IV length and the encryption call, which have to agree for
  // the file to open.
  const bool aes = settings.cipher == KdbxWriterSettings::Cipher::Aes256;

  OuterHeader header;
  header.versionMajor = 4;
  header.versionMinor = 1;
  header.cipherId = aes ? cipherAes256Id() : cipherChaCha20Id();
  header.compressionFlags = settings.gzip ? 1 : 0;
  header.masterSeed = randomBytes(32);
  // AES-CBC takes a 16-byte IV, one cipher block; ChaCha20 takes a 12-byte nonce.
  header.encryptionIv = randomBytes(aes ? 16 : 12);
  // The same dictionary is stored in the header and passed to transformKey. A setting used for
  // only one of them would make a file whose password no longer leads to its keys.
  VariantDictionary kdf;
  if (settings.kdf == KdbxWriterSettings::Kdf::AesKdf) {
    kdf.setBytes(QStringLiteral("$UUID"), kdfAesId());
    kdf.setUInt64(QStringLiteral("R"), settings.aesKdfRounds);
    kdf.setBytes(QStringLiteral("S"), randomBytes(32));
  } else {
    kdf.setBytes(QStringLiteral("$UUID"),
                 settings.kdf == KdbxWriterSettings::Kdf::Argon2id ? kdfArgon2idId() : kdfArgon2dId());
    kdf.setBytes(QStringLiteral("S"), randomBytes(32));
    kdf.setUInt32(QStringLiteral("P"), settings.argon2Parallelism);
    kdf.setUInt64(QStringLiteral("M"), settings.argon2MemoryBytes);
    kdf.setUInt64(QStringLiteral("I"), settings.argon2Iterations);
    kdf.setUInt32(QStringLiteral("V"), 0x13);
  }
  header.kdfParameters = kdf.serialize();
  // Serialized once: the hash, the HMAC and the output below use these exact bytes. A change to
  // `header` after this point would not reach the file.
  const QByteArray headerBytes = serializeOuterHeader(header);

  PayloadKeys keys;
  {
    // The inner scope releases both intermediate keys as soon as the payload keys exist.
    const SecureBytes composite = passwordCompositeKey(password);
    const SecureBytes transformed = transformKey(composite, kdf);
    keys = derivePayloadKeys(header.masterSeed, transformed);
  }

  // Inner header, then the XML document.
  QByteArray innerKeyBytes = randomBytes(64);
  // The key moves into SecureBytes, and the plain array it came from is wiped at once.
  const SecureBytes innerKey(innerKeyBytes.constData(), 64);
  wipe(innerKeyBytes);
  QByteArray payload;
  // A field is one id byte, a 32-bit little-endian length and the data. The stream id with its 4
  // data bytes therefore takes 1 + 4 + 4 = 9 bytes.
  const auto innerField = [&payload](InnerHeaderField id, const QByteArray& data) {
    payload.append(static_cast<char>(id));
    appendLe32(payload, static_cast<std::uint32_t>(data.size()));
    payload.append(data);
  };
  QByteArray streamId;
  appendLe32(streamId, static_cast<std::uint32_t>(settings.innerStream));
  innerField(InnerHeaderField::InnerRandomStreamId, streamId);
  {
    // The field writer needs a QByteArray, so a short-lived copy is made and wiped after it has
    // been appended.
    QByteArray key = innerKey.toByteArray();
    innerField(InnerHeaderField::InnerRandomStreamKey, key);
    wipe(key);
  }
  const BinaryPool pool(db);
  // The file stores no number for a body: its place among the Binary fields is the index the XML
  // refers to. This loop must keep the order of the pool.
  for (const KdbxAttachment* b : pool.bodies()) {
    QByteArray data;
    data.reserve(b->data.size() + 1);
    // The first byte of the field is the protection flag, so a 10-byte attachment makes an 11-byte
    // field.
    data.append(static_cast<char>(b->isProtected ? 1 : 0));
    data.append(b->data);
    innerField(InnerHeaderField::Binary, data);
  }
  // Closes the inner header; what follows is read as XML, so no field may be added after it.
  innerField(InnerHeaderField::End, QByteArray());
  {
    // A fresh stream for this one document, starting where a reader with the same key starts.
    InnerRandomStream stream(settings.innerStream, innerKey);
    QByteArray xml;
    // The stream writer appends in small pieces; room up front saves the
    // copies of repeated growth.
    const std::size_t entryCount = db.rootGroup() ? db.rootGroup()->allEntries().size() : 0;
    // An estimate, not a limit: 10 entries reserve 32768 + 30720 = 63488 bytes, and a longer
    // document still grows.
    xml.reserve(static_cast<qsizetype>(32768 + 3072 * entryCount));
    XmlBuilder(xml, stream, pool, now, settings.generator).write(db);
    payload.append(xml);
    wipe(xml);
  }

  QByteArray encrypted;
  {
    // Compression comes before encryption, because encrypted bytes hardly compress. Without gzip
    // both names share one buffer: wiping `payload` detaches it and leaves `packed` whole, and the
    // later wipe of `packed` overwrites the original bytes.
    QByteArray packed = settings.gzip ? gzipCompress(payload) : payload;
    wipe(payload);
    encrypted = aes ? aes256CbcEncrypt(keys.cipherKey, header.encryptionIv, packed)
                    : chacha20Apply(keys.cipherKey, header.encryptionIv, packed).toByteArray();
    wipe(packed);
  }

  QByteArray out = headerBytes;
  // The plain hash can be checked without the password; the HMAC after it needs the derived key.
  // Both cover the header bytes just written.
  out.append(sha256({headerBytes}).toByteArray());
  out.append(headerHmac(headerBytes, keys.hmacKey));
  out.append(writeHmacBlocks(encrypted, keys.hmacKey));
  return out;
}
