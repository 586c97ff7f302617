/*
 * Opens a KDBX 3.1 or 4 file with a password and turns it into a KdbxDatabase. The outer header
 * picks one of two paths; both check the header settings, derive keys, decrypt and, if flagged,
 * inflate the payload, then hand its XML to the same pull parser. That parser fills the database
 * while it walks the document, sharing one inner random stream between all protected values. Since
 * the stream only moves forward, every protected value has to be read once and in document order,
 * even where its result is thrown away. Failures leave as KdbxError exceptions, so a caller gets a
 * complete database or none.
 */
#include "features/passwords/infrastructure/kdbx/kdbx_reader.h"

#include <openssl/crypto.h>

#include <array>
#include <charconv>
#include <map>

#include "features/passwords/infrastructure/kdbx/kdbx_crypto.h"
#include "features/passwords/infrastructure/kdbx/kdbx_error.h"
#include "features/passwords/infrastructure/kdbx/kdbx_format.h"
#include "features/passwords/infrastructure/kdbx/kdbx_time.h"
#include "features/passwords/infrastructure/kdbx/kdbx_xml_reader.h"

using namespace kdbx;

namespace {

// Largest payload the reader inflates (protects against compression bombs).
constexpr std::size_t kMaxPayloadSize = std::size_t(1) << 30;
// Deepest group nesting accepted (protects the recursive parser's stack).
constexpr int kMaxDepth = 256;

// Decodes `text` when it is padded standard Base64 of exactly `size` bytes
// (the 12 characters of a time, the 24 of a UUID) into `out`, as
// QByteArray::fromBase64Encoding would; false for anything else, which the
// caller then reads the general way.
bool decodeBase64Exactly(std::string_view text, unsigned char* out, std::size_t size) {
  // Padding fills the last group of three bytes: 16 bytes leave 1 over, so 2 padding characters
  // and (16 + 2) / 3 * 4 = 24 in total; 8 bytes leave 2 over, so 1 padding character and 12 in
  // total.
  const std::size_t padding = (3 - size % 3) % 3;
  if (text.size() != (size + padding) / 3 * 4) return false;
  for (std::size_t i = 0; i < padding; ++i) {
    if (text[text.size() - 1 - i] != '=') return false;
  }
  const auto sextet = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::uint32_t bits = 0;
  int count = 0;
  std::size_t written = 0;
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    const int v = sextet(text[i]);
    if (v < 0) return false;
    // The accumulator may shift old bits off its top, because only the lowest `count` bits are
    // still waiting to be written. After each 6-bit step at most one whole byte is ready, so a
    // single test per character is enough.
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      if (written == size) return false;
      out[written++] = static_cast<unsigned char>((bits >> count) & 0xFF);
    }
  }
  // Bits left over at the end are dropped: 22 characters carry 132 bits, of which 16 bytes use
  // 128.
  return written == size;
}

KdbxError payloadCorrupt(const QString& detail) {
  return KdbxError(KdbxError::Kind::PayloadCorrupt, QStringLiteral("KDBX 数据已损坏：%1。").arg(detail));
}

// The XML document of the payload. Protected values are decrypted with the
// inner stream strictly in document order, including values inside history
// entries and inside elements the parser does not otherwise use.
// Attachment bodies by index: the inner header's in KDBX 4, the metadata's
// Binaries list in KDBX 3.1.
using BinaryPool = std::map<int, KdbxAttachment>;

// Walks the document with one forward-only reader. Each parse and value method is entered with the
// reader on a start element and consumes that element through its end tag, so a loop must call
// exactly one of them, or skip(), for every child. A branch that reads nothing would make the
// enclosing loop descend into the child, and one that reads twice would swallow a sibling.
class XmlParser {
 public:
  // `expectedHeaderHash`: for KDBX 3.1, the SHA-256 of the outer header that
  // the document's HeaderHash, when present, must repeat.
  XmlParser(const unsigned char* xml, std::size_t size, InnerRandomStream& stream, KdbxDatabase& db, BinaryPool pool,
            const QByteArray& expectedHeaderHash, const KdbxCancellation* cancel)
      : xml_(reinterpret_cast<const char*>(xml), size),
        stream_(stream),
        db_(db),
        pool_(std::move(pool)),
        expectedHeaderHash_(expectedHeaderHash),
        cancel_(cancel) {}

  void parse() {
    // The top level is walked token by token: reading past the end of the
    // document would count as an error.
    bool sawFile = false;
    while (!xml_.atEnd()) {
      const auto token = xml_.readNext();
      if (token == XmlPullReader::Token::EndDocument) break;
      if (token != XmlPullReader::Token::StartElement) continue;
      // Only the first KeePassFile is parsed; a second one is skipped like an unknown element, so
      // it cannot overwrite what the first one filled in.
      if (xml_.name() == "KeePassFile" && !sawFile) {
        sawFile = true;
        parseKeePassFile();
      } else {
        skip();
      }
    }
    // The reader's error is tested before the missing element, so broken XML is reported as
    // invalid XML and not as a document without KeePassFile.
    if (xml_.hasError()) throw payloadCorrupt(QStringLiteral("XML 无效"));
    if (!sawFile) throw payloadCorrupt(QStringLiteral("缺少 KeePassFile 元素"));
  }

  void parseKeePassFile() {
    while (xml_.readNextStartElement()) {
      if (xml_.name() == "Meta") {
        parseMeta();
      } else if (xml_.name() == "Root") {
        parseRoot();
      } else {
        skip();
      }
    }
  }

  // Numbers and flags pass a fallback that applies when the element is there but unreadable; when
  // the element is absent, the field keeps the value KdbxMeta gave it. For example,
  // HistoryMaxItems with the text "abc" gives 10. Unknown elements must still reach skip(), which
  // keeps the inner stream in step.
  void parseMeta() {
    KdbxMeta& m = db_.meta;
    while (xml_.readNextStartElement()) {
      const auto n = xml_.name();
      if (n == "Generator") m.generator = text();
      else if (n == "DatabaseName") m.databaseName = text();
      else if (n == "DatabaseNameChanged") m.databaseNameChanged = time();
      else if (n == "DatabaseDescription") m.databaseDescription = text();
      else if (n == "DatabaseDescriptionChanged") m.databaseDescriptionChanged = time();
      else if (n == "DefaultUserName") m.defaultUserName = text();
      else if (n == "DefaultUserNameChanged") m.defaultUserNameChanged = time();
      else if (n == "MaintenanceHistoryDays") m.maintenanceHistoryDays = static_cast<int>(integer(365));
      else if (n == "Color") m.color = text();
      else if (n == "MasterKeyChanged") m.masterKeyChanged = time();
      else if (n == "MasterKeyChangeRec") m.masterKeyChangeRec = integer(-1);
      else if (n == "MasterKeyChangeForce") m.masterKeyChangeForce = integer(-1);
      else if (n == "MemoryProtection") parseMemoryProtection();
      else if (n == "CustomIcons") parseCustomIcons();
      else if (n == "Binaries") parseMetaBinaries();
      else if (n == "HeaderHash") checkHeaderHash(text());
      else if (n == "SettingsChanged") m.settingsChanged = time();
      else if (n == "RecycleBinEnabled") m.recycleBinEnabled = boolean(true);
      else if (n == "RecycleBinUUID") m.recycleBinUuid = uuid();
      else if (n == "RecycleBinChanged") m.recycleBinChanged = time();
      else if (n == "EntryTemplatesGroup") m.entryTemplatesGroup = uuid();
      else if (n == "EntryTemplatesGroupChanged") m.entryTemplatesGroupChanged = time();
      else if (n == "HistoryMaxItems") m.historyMaxItems = static_cast<int>(integer(10));
      else if (n == "HistoryMaxSize") m.historyMaxSize = integer(6291456);
      else if (n == "LastSelectedGroup") m.lastSelectedGroup = uuid();
      else if (n == "LastTopVisibleGroup") m.lastTopVisibleGroup = uuid();
      else if (n == "CustomData") parseCustomData(m.customData);
      else skip();
    }
  }

  void parseMemoryProtection() {
    KdbxMemoryProtection& p = db_.meta.memoryProtection;
    while (xml_.readNextStartElement()) {
      const auto n = xml_.name();
      if (n == "ProtectTitle") p.protectTitle = boolean(false);
      else if (n == "ProtectUserName") p.protectUserName = boolean(false);
      else if (n == "ProtectPassword") p.protectPassword = boolean(true);
      else if (n == "ProtectURL") p.protectUrl = boolean(false);
      else if (n == "ProtectNotes") p.protectNotes = boolean(false);
      else skip();
    }
  }

  void parseCustomIcons() {
    while (xml_.readNextStartElement()) {
      if (xml_.name() != "Icon") {
        skip();
        continue;
      }
      KdbxCustomIcon icon;
      while (xml_.readNextStartElement()) {
        const auto n = xml_.name();
        // Unlike the UUID, which turns into a null one when unreadable, icon data that is not
        // valid Base64 throws and ends the whole read. Going through text() lets a protected Data
        // element be decoded as well.
        if (n == "UUID") icon.uuid = uuid();
        else if (n == "Data") icon.data = base64(text().toLatin1());
        else if (n == "Name") icon.name = text();
        else if (n == "LastModificationTime") icon.lastModificationTime = time();
        else skip();
      }
      // An icon can only be referred to by its UUID, so one with a null UUID is dropped. Its
      // children have been read by then, and the reader already stands at the end of the element.
      if (!icon.uuid.isNull()) db_.meta.customIcons.push_back(std::move(icon));
    }
  }

  // KDBX 3.1 keeps attachment bodies in the metadata, before the groups
  // that refer to them.
  void parseMetaBinaries() {
    while (xml_.readNextStartElement()) {
      if (xml_.name() != "Binary") {
        skip();
        continue;
      }
      // The attribute has to be read before binaryValue(), which moves the reader past the
      // element.
      const std::optional<int> id = number(xml_.attribute("ID"));
      KdbxAttachment body = binaryValue();
      // The body is read even when the ID is missing, negative or not a number, because a
      // protected body uses up inner stream bytes. If an ID repeats, the later body replaces the
      // earlier one.
      if (id && *id >= 0) pool_[*id] = std::move(body);
    }
  }

  void checkHeaderHash(const QString& stored) {
    // The KDBX 4 path passes an empty hash, which switches this check off; that version compares
    // the header hash before any decryption.
    if (expectedHeaderHash_.isEmpty()) return;
    const auto decoded = QByteArray::fromBase64Encoding(stored.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || !equalBytes(*decoded, expectedHeaderHash_)) {
      throw KdbxError(KdbxError::Kind::HeaderCorrupt, QStringLiteral("KDBX 文件头已损坏：校验值不符。"));
    }
  }

  // Serves the metadata, groups and entries alike. Key, value and time are gathered first and
  // stored after the loop, so their order inside an Item does not matter.
  void parseCustomData(KdbxCustomData& data) {
    while (xml_.readNextStartElement()) {
      if (xml_.name() != "Item") {
        skip();
        continue;
      }
      QString key, value;
      QDateTime modified;
      while (xml_.readNextStartElement()) {
        const auto n = xml_.name();
        if (n == "Key") key = keyText();
        else if (n == "Value") value = text();
        else if (n == "LastModificationTime") modified = time();
        else skip();
      }
      // An item without a key is dropped only after its value was read, so a protected value has
      // still advanced the inner stream.
      if (!key.isEmpty()) data.set(key, value, modified);
    }
  }

  void parseRoot() {
    while (xml_.readNextStartElement()) {
      // The root group is set only after it was parsed completely, and this test then sends any
      // further top-level group to skip(). The database therefore keeps the first one.
      if (xml_.name() == "Group" && !db_.rootGroup()) {
        auto root = std::make_unique<KdbxGroup>();
        parseGroup(*root, 0);
        db_.setRootGroup(std::move(root));
      } else if (xml_.name() == "DeletedObjects") {
        parseDeletedObjects();
      } else {
        skip();
      }
    }
  }

  void parseDeletedObjects() {
    while (xml_.readNextStartElement()) {
      if (xml_.name() != "DeletedObject") {
        skip();
        continue;
      }
      KdbxDeletedObject item;
      while (xml_.readNextStartElement()) {
        const auto n = xml_.name();
        if (n == "UUID") item.uuid = uuid();
        else if (n == "DeletionTime") item.deletionTime = time();
        else skip();
      }
      // A deletion record without a readable UUID identifies no object and is left out.
      if (!item.uuid.isNull()) db_.deletedObjects.push_back(item);
    }
  }

  void parseTimes(KdbxTimes& t) {
    while (xml_.readNextStartElement()) {
      const auto n = xml_.name();
      if (n == "CreationTime") t.creationTime = time();
      else if (n == "LastModificationTime") t.lastModificationTime = time();
      else if (n == "LastAccessTime") t.lastAccessTime = time();
      else if (n == "ExpiryTime") t.expiryTime = time();
      else if (n == "Expires") t.expires = boolean(false);
      else if (n == "UsageCount") t.usageCount = integer(0);
      else if (n == "LocationChanged") t.locationChanged = time();
      else skip();
    }
  }

  // Recurses into child groups and entries, each one level deeper, and counts entries and their
  // history in the same depth. The root is at 0. A group at depth 255 can hold an entry at 256,
  // but a history entry of that entry would be at 257 and is refused.
  void parseGroup(KdbxGroup& g, int depth) {
    if (depth > kMaxDepth) throw payloadCorrupt(QStringLiteral("分组嵌套过深"));
    // Cancellation is polled once per group and once per entry, so a large document can be
    // abandoned midway; the exception unwinds the recursion and the partial tree is destroyed with
    // it.
    throwIfCancelled(cancel_);
    while (xml_.readNextStartElement()) {
      const auto n = xml_.name();
      if (n == "UUID") g.uuid = uuid();
      else if (n == "Name") g.name = text();
      else if (n == "Notes") g.notes = text();
      else if (n == "IconID") g.iconId = static_cast<int>(integer(KdbxGroup::kFolderIcon));
      else if (n == "CustomIconUUID") g.customIconUuid = uuid();
      else if (n == "PreviousParentGroup") g.previousParentGroup = uuid();
      else if (n == "Times") parseTimes(g.times);
      else if (n == "IsExpanded") g.isExpanded = boolean(true);
      else if (n == "DefaultAutoTypeSequence") g.defaultAutoTypeSequence = text();
      else if (n == "EnableAutoType") g.enableAutoType = optionalBoolean();
      else if (n == "EnableSearching") g.enableSearching = optionalBoolean();
      else if (n == "LastTopVisibleEntry") g.lastTopVisibleEntry = uuid();
      else if (n == "CustomData") parseCustomData(g.customData);
      else if (n == "Tags") g.tags = splitTags(text());
      else if (n == "Entry") {
        auto e = std::make_unique<KdbxEntry>();
        // The entry is filled in before the group takes ownership, so an exception halfway through
        // never leaves a partial entry in the group.
        parseEntry(*e, false, depth + 1);
        g.addEntry(std::move(e));
      } else if (n == "Group") {
        auto child = std::make_unique<KdbxGroup>();
        parseGroup(*child, depth + 1);
        g.addGroup(std::move(child));
      } else {
        skip();
      }
    }
  }

  // `inHistory` is set for old versions of an entry. A History element inside one of those goes to
  // skip(), so history is never nested, yet protected values within it still advance the inner
  // stream.
  void parseEntry(KdbxEntry& e, bool inHistory, int depth) {
    if (depth > kMaxDepth) throw payloadCorrupt(QStringLiteral("条目嵌套过深"));
    throwIfCancelled(cancel_);
    // Most entries hold the five standard fields.
    e.reserveStrings(5);
    while (xml_.readNextStartElement()) {
      const auto n = xml_.name();
      if (n == "UUID") e.uuid = uuid();
      else if (n == "IconID") e.iconId = static_cast<int>(integer(0));
      else if (n == "CustomIconUUID") e.customIconUuid = uuid();
      else if (n == "QualityCheck") e.qualityCheck = optionalBoolean();
      else if (n == "PreviousParentGroup") e.previousParentGroup = uuid();
      else if (n == "AutoType") parseAutoType(e.autoType);
      else if (n == "ForegroundColor") e.foregroundColor = text();
      else if (n == "BackgroundColor") e.backgroundColor = text();
      else if (n == "OverrideURL") e.overrideUrl = text();
      else if (n == "Tags") e.tags = splitTags(text());
      else if (n == "Times") parseTimes(e.times);
      else if (n == "CustomData") parseCustomData(e.customData);
      else if (n == "String") parseString(e);
      else if (n == "Binary") parseBinaryRef(e);
      else if (n == "History" && !inHistory) parseHistory(e, depth);
      else skip();
    }
  }

  // History entries are parsed by the same method as live ones and kept in document order. They
  // have to be read in place, since their protected values share the one inner stream with the
  // rest of the file.
  void parseHistory(KdbxEntry& e, int depth) {
    while (xml_.readNextStartElement()) {
      if (xml_.name() == "Entry") {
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
      if (n == "Key") {
        key = keyText();
      } else if (n == "Value") {
        // The attributes belong to the start element, so they are read before text() moves past
        // it. Either one marks the field as protected, but only Protected makes text() run the
        // value through the inner stream; a value with ProtectInMemory alone is stored as plain
        // text in the XML.
        isProtected = isTrue(xml_.attribute("Protected")) || isTrue(xml_.attribute("ProtectInMemory"));
        value = text();
      } else {
        skip();
      }
    }
    // A field without a key is dropped here and not earlier, because its value must be read first
    // to keep the inner stream in step.
    if (!key.isEmpty()) e.setString(key, value, isProtected);
  }

  void parseAutoType(KdbxAutoType& a) {
    while (xml_.readNextStartElement()) {
      const auto n = xml_.name();
      if (n == "Enabled") a.enabled = boolean(true);
      else if (n == "DataTransferObfuscation") a.dataTransferObfuscation = static_cast<int>(integer(0));
      else if (n == "DefaultSequence") a.defaultSequence = text();
      else if (n == "Association") {
        KdbxAutoTypeAssociation item;
        while (xml_.readNextStartElement()) {
          const auto m = xml_.name();
          if (m == "Window") item.window = text();
          else if (m == "KeystrokeSequence") item.sequence = text();
          else skip();
        }
        // An association is kept even when one or both of its texts are missing; those stay as
        // KdbxAutoTypeAssociation initialises them.
        a.associations.push_back(std::move(item));
      } else {
        skip();
      }
    }
  }

  // An entry's attachment: a reference into the pool, or (in old files) the
  // body inline. A reference to no body leaves nothing to keep.
  void parseBinaryRef(KdbxEntry& e) {
    QString name;
    std::optional<KdbxAttachment> body;
    while (xml_.readNextStartElement()) {
      const auto n = xml_.name();
      if (n == "Key") {
        name = text();
      } else if (n == "Value") {
        const auto ref = xml_.attribute("Ref");
        // Without a Ref the element holds the body itself. binaryValue() consumes the element to
        // its end tag, so the loop goes straight on to the next child.
        if (!ref) {
          body = binaryValue();
          continue;
        }
        const std::optional<int> index = number(ref);
        // The text of a reference is not used, but it has to be read: this moves the reader past
        // the element and, should it be marked Protected, consumes its share of the inner stream.
        text();
        const auto it = index ? pool_.find(*index) : pool_.end();
        // The attachment is copied and not moved out of the pool, since several entries, or an
        // entry and its history, may refer to the same index.
        if (it != pool_.end()) body = it->second;
      } else {
        skip();
      }
    }
    if (!body) return;
    // The name is set after the loop because Key may come before or after Value, and because the
    // pooled body serves entries that each give it their own name.
    body->name = name;
    e.attachments.push_back(std::move(*body));
  }

  // --- values ---

  static std::string_view trimmed(std::string_view v) {
    while (!v.empty() && static_cast<unsigned char>(v.front()) <= ' ') v.remove_prefix(1);
    while (!v.empty() && static_cast<unsigned char>(v.back()) <= ' ') v.remove_suffix(1);
    return v;
  }

  // Only `v` is lowered, so `word` must be given in lower case: "True" matches "true", while a
  // `word` of "True" would match nothing.
  static bool equalsNoCase(std::string_view v, std::string_view word) {
    if (v.size() != word.size()) return false;
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(v[i])) != word[i]) return false;
    }
    return true;
  }

  // A missing attribute counts as false. The value is not trimmed, so "True" and "TRUE" are
  // accepted but " true" is not.
  static bool isTrue(std::optional<std::string_view> v) { return v && equalsNoCase(*v, "true"); }

  // A whole decimal number, optionally signed and set in white space.
  template <typename T = int>
  static std::optional<T> number(std::optional<std::string_view> v) {
    if (!v) return std::nullopt;
    std::string_view t = trimmed(*v);
    // std::from_chars accepts a leading minus but neither a plus nor white space, so both are
    // removed beforehand.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    T out{};
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    // Requiring the parse to reach the end rejects trailing characters: "12" gives 12, while "12a"
    // stops after two characters and gives nothing. A number too large for T sets `ec` and also
    // gives nothing, so the caller's fallback applies instead of a wrapped value.
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return out;
  }

  // The element's text; a protected value is decoded with the inner stream.
  QString text() {
    // The attribute must be read first, because readElementText() leaves the start element behind.
    const bool isProtected = isTrue(xml_.attribute("Protected"));
    const std::string_view raw = xml_.readElementText();
    if (xml_.hasError()) throw payloadCorrupt(QStringLiteral("XML 无效"));
    if (!isProtected) return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
    return unprotect(raw);
  }

  // A key's text: the keys of string fields and custom data repeat in
  // every entry, so each distinct key is made once per document and shared.
  QString keyText() {
    // A protected key takes the normal path and is not cached: its raw text is masked, so equal
    // keys look different in the file, and each one must draw its own bytes from the inner stream.
    if (isTrue(xml_.attribute("Protected"))) return text();
    const std::string_view raw = xml_.readElementText();
    if (xml_.hasError()) throw payloadCorrupt(QStringLiteral("XML 无效"));
    const auto known = keys_.find(raw);
    if (known != keys_.end()) return known->second;
    QString key = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
    // Once the table is full, further distinct keys are still returned correctly but are built
    // anew each time. This bounds the table for documents with very many different keys.
    if (keys_.size() < kMaxSharedKeys) keys_.emplace(std::string(raw), key);
    return key;
  }

  QString unprotect(std::string_view base64) {
    const std::string_view t = trimmed(base64);
    auto decoded = QByteArray::fromBase64Encoding(
        QByteArray::fromRawData(t.data(), static_cast<qsizetype>(t.size())), QByteArray::AbortOnBase64DecodingErrors);
    // Bad Base64 has to end the read: without the decoded length it is unknown how far to advance
    // the inner stream, and every later protected value would decode to garbage.
    if (!decoded) throw payloadCorrupt(QStringLiteral("受保护的值无效"));
    // The decoded buffer itself is unmasked and wiped: no second copy.
    QByteArray bytes = std::move(decoded.decoded);
    // Unmasks in place and advances the stream by exactly the decoded length; 8 Base64 characters
    // without padding use up 6 stream bytes. The buffer was moved out of the result because a
    // QByteArray that shares its data would detach here, leaving a second copy that is not wiped.
    stream_.apply(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<std::size_t>(bytes.size()));
    QString value = QString::fromUtf8(bytes);
    // An ordinary memset on a buffer that is about to be freed may be optimised away;
    // OPENSSL_cleanse is not. The returned QString still holds the clear text.
    OPENSSL_cleanse(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return value;
  }

  // Skips the current element and everything inside it, still consuming the
  // inner stream for every protected value so that later values decode right.
  void skip() {
    // Counts open elements, starting with the current one. A protected child is read through its
    // end tag at once, so it does not raise the count: for an unprotected A holding a protected B,
    // the depth stays 1 across B and drops to 0 at the end of A.
    int depth = 1;
    if (isTrue(xml_.attribute("Protected"))) {
      // The decoded value is thrown away; the call is made for its effect on the inner stream.
      unprotect(xml_.readElementText(XmlPullReader::TextMode::SkipChildElements));
      return;
    }
    while (depth > 0 && !xml_.atEnd()) {
      const auto token = xml_.readNext();
      if (token == XmlPullReader::Token::StartElement) {
        if (isTrue(xml_.attribute("Protected"))) {
          unprotect(xml_.readElementText(XmlPullReader::TextMode::SkipChildElements));
        } else {
          ++depth;
        }
      } else if (token == XmlPullReader::Token::EndElement) {
        --depth;
      }
    }
    if (xml_.hasError()) throw payloadCorrupt(QStringLiteral("XML 无效"));
  }

  // Plain values (numbers, flags, UUIDs, times) are read from the bytes; a
  // protected one goes through text() like any other.
  std::string_view plainText(QString& protectedText) {
    // A protected value comes back in `protectedText` with an empty view, a plain one as the view
    // with `protectedText` left null. Callers tell the two apart by testing the QString for null,
    // so it must be passed in default-constructed.
    if (isTrue(xml_.attribute("Protected"))) {
      protectedText = text();
      return {};
    }
    const std::string_view raw = xml_.readElementText();
    if (xml_.hasError()) throw payloadCorrupt(QStringLiteral("XML 无效"));
    return raw;
  }

  // Gives `fallback` for anything that is not a whole number in range, on both the protected and
  // the plain route. With a fallback of 365, "30" gives 30, while an empty text or "abc" gives
  // 365.
  qint64 integer(qint64 fallback) {
    QString prot;
    const std::string_view raw = plainText(prot);
    if (!prot.isNull()) {
      bool ok = false;
      const qint64 v = prot.trimmed().toLongLong(&ok);
      return ok ? v : fallback;
    }
    return number<qint64>(raw).value_or(fallback);
  }

  // Any text other than true or false, in whatever case, gives no value: "null" or an empty
  // element yields nullopt. Three-state fields store that as it is, while boolean() replaces it
  // with its fallback.
  std::optional<bool> optionalBoolean() {
    QString prot;
    const std::string_view raw = plainText(prot);
    if (!prot.isNull()) {
      const QString t = prot.trimmed();
      if (t.compare(u"True", Qt::CaseInsensitive) == 0) return true;
      if (t.compare(u"False", Qt::CaseInsensitive) == 0) return false;
      return std::nullopt;
    }
    const std::string_view t = trimmed(raw);
    if (equalsNoCase(t, "true")) return true;
    if (equalsNoCase(t, "false")) return false;
    return std::nullopt;
  }

  bool boolean(bool fallback) { return optionalBoolean().value_or(fallback); }

  // Never throws for an unreadable UUID but returns a null one. Callers rely on this: icons and
  // deletion records with a null UUID are dropped, while other fields simply hold the null value.
  KdbxUuid uuid() {
    QString prot;
    const std::string_view raw = plainText(prot);
    if (!prot.isNull()) return KdbxUuid::fromBase64(prot).value_or(KdbxUuid());
    const std::string_view t = trimmed(raw);
    // The usual form, 24 characters for 16 bytes, is decoded in place.
    std::array<unsigned char, 16> bytes{};
    if (decodeBase64Exactly(t, bytes.data(), bytes.size())) {
      return *KdbxUuid::fromBytes(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), 16));
    }
    // Reached when the text lacks the exact 24-character form. Whatever decodes here must still be
    // accepted by KdbxUuid::fromBytes, or the result is a null UUID.
    const auto decoded = QByteArray::fromBase64Encoding(
        QByteArray::fromRawData(t.data(), static_cast<qsizetype>(t.size())), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return KdbxUuid();
    return KdbxUuid::fromBytes(*decoded).value_or(KdbxUuid());
  }

  static QByteArray base64(const QByteArray& text) {
    return base64(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
  }

  static QByteArray base64(std::string_view text) {
    // Trimmed first because the strict decoding below fails on any character outside the alphabet,
    // including the line breaks and indentation that may surround the text.
    const std::string_view t = trimmed(text);
    const auto decoded = QByteArray::fromBase64Encoding(
        QByteArray::fromRawData(t.data(), static_cast<qsizetype>(t.size())), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw payloadCorrupt(QStringLiteral("Base64 数据无效"));
    return *decoded;
  }

  // A binary element's body: Base64, XOR-ed with the inner stream when
  // Protected, gzip-compressed when Compressed.
  KdbxAttachment binaryValue() {
    // Both attributes are read before the text, which moves the reader on. The steps then undo the
    // encoding from the outside in: Base64, inner stream, gzip. Inflating before unmasking would
    // feed masked bytes to gzip.
    const bool isProtected = isTrue(xml_.attribute("Protected"));
    const bool compressed = isTrue(xml_.attribute("Compressed"));
    const std::string_view raw = xml_.readElementText(XmlPullReader::TextMode::SkipChildElements);
    if (xml_.hasError()) throw payloadCorrupt(QStringLiteral("XML 无效"));
    KdbxAttachment out;
    out.isProtected = isProtected;
    out.data = base64(raw);
    if (isProtected) {
      stream_.apply(reinterpret_cast<unsigned char*>(out.data.data()), static_cast<std::size_t>(out.data.size()));
    }
    if (compressed) {
      // The limit applies to each attachment by itself, separately from the one on the whole
      // payload, since a small compressed body can inflate to a great size.
      const SecureBytes inflated = gzipDecompress(out.data, kMaxPayloadSize);
      out.data = inflated.toByteArray();
    }
    return out;
  }

  // A time: the base64 of the seconds since year 1 as most files write it,
  // or an ISO 8601 text.
  QDateTime time() {
    QString prot;
    const std::string_view raw = plainText(prot);
    if (!prot.isNull()) return kdbxTimeFromText(prot);
    const std::string_view t = trimmed(raw);
    // Eight bytes take 12 characters, and the bytes are read as a little-endian count:
    // "AQAAAAAAAAA=" decodes to 1 followed by seven zeros, which is 1 second. An ISO text such as
    // "2024-01-01T00:00:00Z" has 20 characters, fails the length test and is read as text below.
    if (std::array<unsigned char, 8> seconds{}; decodeBase64Exactly(t, seconds.data(), seconds.size())) {
      return kdbxTimeFromSeconds(static_cast<qint64>(readLe64(seconds.data())));
    }
    if (t.size() == 12 && t.find('-') == std::string_view::npos) {
      const auto decoded = QByteArray::fromBase64Encoding(
          QByteArray::fromRawData(t.data(), static_cast<qsizetype>(t.size())), QByteArray::AbortOnBase64DecodingErrors);
      // readLe64 reads 8 bytes, so a shorter result must not get past this test.
      if (decoded && (*decoded).size() == 8) {
        return kdbxTimeFromSeconds(
            static_cast<qint64>(readLe64(reinterpret_cast<const unsigned char*>((*decoded).constData()))));
      }
    }
    return kdbxTimeFromText(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())));
  }

  static QStringList splitTags(const QString& t) {
    QStringList out;
    qsizetype start = 0;
    // Runs one step past the last character so that the end of the text closes the final tag like
    // a separator. "a; b,,c" gives a, b and c: the blank before b is trimmed and the empty piece
    // between the commas is dropped.
    for (qsizetype i = 0; i <= t.size(); ++i) {
      if (i == t.size() || t[i] == QLatin1Char(';') || t[i] == QLatin1Char(',')) {
        const QString tag = t.mid(start, i - start).trimmed();
        if (!tag.isEmpty()) out.append(tag);
        start = i + 1;
      }
    }
    return out;
  }

  // Distinct keys shared per document, at most this many.
  static constexpr std::size_t kMaxSharedKeys = 256;

  XmlPullReader xml_;
  // std::less<> lets keyText() look up a string_view directly, so a std::string is built only when
  // a new key is stored.
  std::map<std::string, QString, std::less<>> keys_;
  // The stream and the database are held by reference and must outlive the parser; the stream's
  // position is the state that ties all protected values together.
  InnerRandomStream& stream_;
  KdbxDatabase& db_;
  BinaryPool pool_;
  QByteArray expectedHeaderHash_;
  const KdbxCancellation* cancel_;
};

InnerRandomStream::Algorithm innerStreamAlgorithm(std::uint32_t id) {
  // The check also guards the cast below, which takes the file's number as the enumerator's value;
  // the Algorithm enumerators must therefore keep the values 2 and 3.
  if (id != 2 && id != 3) {
    throw KdbxError(KdbxError::Kind::UnsupportedFeature,
                    QStringLiteral("不支持的内部随机流（仅支持 ChaCha20 和 Salsa20）。"));
  }
  return static_cast<InnerRandomStream::Algorithm>(id);
}

// Parses the XML document in `p`..`p + n` where it lies (the decrypted
// payload, wiped by its owner).
KdbxDatabase parseDocument(const unsigned char* p, std::size_t n, InnerRandomStream& stream, BinaryPool pool,
                           const QByteArray& expectedHeaderHash, const KdbxCancellation* cancel) {
  // Filled through a reference during the parse and returned only when that succeeds; an exception
  // discards whatever was read so far.
  KdbxDatabase db;
  XmlParser(p, n, stream, db, std::move(pool), expectedHeaderHash, cancel).parse();
  return db;
}

// The KDBX 4 payload: inner header (stream, attachment bodies), then XML.
KdbxDatabase parseDecryptedPayload(ByteView payload, KdbxFileInfo* info, const KdbxCancellation* cancel) {
  const unsigned char* p = payload.data;
  const std::size_t n = payload.size;
  std::size_t pos = 0;
  std::optional<std::uint32_t> streamId;
  SecureBytes streamKey;
  BinaryPool pool;
  int nextBinary = 0;
  for (;;) {
    // Each field starts with a 1-byte id and a 4-byte little-endian length, so a field with 32
    // bytes of data takes 37. `pos` never exceeds `n`, which keeps the unsigned subtraction from
    // wrapping.
    if (n - pos < 5) throw payloadCorrupt(QStringLiteral("内部文件头不完整"));
    const std::uint8_t id = p[pos];
    const auto size = static_cast<std::int32_t>(readLe32(p + pos + 1));
    pos += 5;
    // The size is compared with the bytes that remain, not added to `pos` first, so a huge value
    // cannot overflow the sum. This check is what makes `data` readable for `size` bytes in the
    // cases below.
    if (size < 0 || static_cast<std::size_t>(size) > n - pos) throw payloadCorrupt(QStringLiteral("内部文件头不完整"));
    const unsigned char* data = p + pos;
    pos += static_cast<std::size_t>(size);
    // The end field's own data has been stepped over already, so `pos` now points at the first
    // byte of the XML.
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
        // The first byte holds flags, with bit 0 marking the attachment as protected, and the body
        // is the rest. A size of 1 is thus a valid empty attachment, while 0 has no flag byte to
        // read.
        if (size < 1) throw payloadCorrupt(QStringLiteral("附件无效"));
        KdbxAttachment b;
        b.isProtected = (data[0] & 0x01) != 0;
        b.data = QByteArray(reinterpret_cast<const char*>(data + 1), size - 1);
        // Attachments are numbered from 0 in the order they appear, and entries refer to them by
        // that number. Leaving one out without counting it would shift every later reference to
        // the wrong body.
        pool[nextBinary++] = std::move(b);
        break;
      }
      default:
        break;  // unknown inner fields carry nothing the reader needs
    }
  }
  // The two stream fields may come in any order, so their presence is checked only after the loop;
  // if one repeats, the last one counts.
  if (!streamId || streamKey.empty()) throw payloadCorrupt(QStringLiteral("缺少内部随机流"));
  const auto algorithm = innerStreamAlgorithm(*streamId);
  if (info) {
    info->innerRandomStreamId = *streamId;
    info->innerRandomStreamKeySize = static_cast<int>(streamKey.size());
  }
  InnerRandomStream stream(algorithm, streamKey);
  // The empty hash turns off the HeaderHash check in the parser.
  return parseDocument(p + pos, n - pos, stream, std::move(pool), QByteArray(), cancel);
}

// The result of checkOuterSettings: false stands for ChaCha20, as every other cipher has been
// refused by then.
struct OuterCipher {
  bool aes = false;
};

// Checks the cipher, IV and compression settings shared by both versions.
OuterCipher checkOuterSettings(const OuterHeader& header) {
  const bool aes = header.cipherId == cipherAes256Id();
  const bool chacha = header.cipherId == cipherChaCha20Id();
  if (!aes && !chacha) {
    QString name = QStringLiteral("未知算法");
    if (header.cipherId == cipherTwofishId()) name = QStringLiteral("Twofish");
    if (header.cipherId == cipherAes128Id()) name = QStringLiteral("AES-128");
    throw KdbxError(KdbxError::Kind::UnsupportedCipher,
                    QStringLiteral("不支持的加密算法：%1（仅支持 AES-256 和 ChaCha20）。").arg(name));
  }
  // The IV length depends on the cipher: AES-256 in CBC mode needs one 16-byte block, ChaCha20 a
  // 12-byte nonce.
  if (header.encryptionIv.size() != (aes ? 16 : 12)) {
    throw KdbxError(KdbxError::Kind::HeaderCorrupt, QStringLiteral("KDBX 文件头已损坏：初始向量长度无效。"));
  }
  if (header.compressionFlags > 1) {
    throw KdbxError(KdbxError::Kind::UnsupportedFeature, QStringLiteral("不支持的压缩方式（仅支持无压缩和 gzip）。"));
  }
  return {aes};
}

// Reports the header and key derivation settings when the caller asked for them. Parameters that
// the dictionary does not hold become 0 or empty, so values for one derivation function are simply
// zero when the file uses another. Both open paths call it before deriving keys, so the details
// are there even if the password turns out wrong.
void fillInfo(KdbxFileInfo* info, const OuterHeader& header, const VariantDictionary& kdf) {
  if (!info) return;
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

KdbxDatabase openKdbx4(const QByteArray& bytes, const OuterHeader& header, const QString& password,
                       KdbxFileInfo* info, const KdbxCancellation* cancel) {
  const std::size_t n = static_cast<std::size_t>(bytes.size());
  // The header is followed by 32 bytes of SHA-256 and 32 bytes of HMAC, with the data blocks after
  // them. The subtraction is unsigned and relies on endOffset lying within the file.
  if (n - header.endOffset < 64) {
    throw KdbxError(KdbxError::Kind::Truncated, QStringLiteral("KDBX 文件不完整（可能已被截断）。"));
  }
  const auto* stored = reinterpret_cast<const unsigned char*>(bytes.constData()) + header.endOffset;
  // This hash needs no key, so a damaged header is reported as such before the password comes into
  // play. Anything that fails at the HMAC below can then be put down to the key.
  if (!equalBytes(sha256({header.rawBytes}), ByteView(stored, 32))) {
    throw KdbxError(KdbxError::Kind::HeaderCorrupt, QStringLiteral("KDBX 文件头已损坏：校验值不符。"));
  }
  const OuterCipher cipher = checkOuterSettings(header);
  const VariantDictionary kdf = kdfParametersOf(header);
  // Before any derivation: a file past the limits is refused at once.
  checkKdfLimits(kdf);
  fillInfo(info, header, kdf);

  PayloadKeys keys;
  {
    // The scope ends the life of the composite and transformed keys as soon as the payload keys
    // exist; only `keys` is needed further down.
    const SecureBytes composite = passwordCompositeKey(password);
    const SecureBytes transformed = transformKey(composite, kdf, cancel);
    keys = derivePayloadKeys(header.masterSeed, transformed);
  }
  // Tests the password before any data block is read or decrypted, by recomputing the header's
  // HMAC with the derived key and comparing it with the second 32 stored bytes.
  if (!equalBytes(headerHmac(header.rawBytes, keys.hmacKey), ByteView(stored + 32, 32))) {
    // A password-only key cannot tell a wrong password from a file that also
    // needs a key file; both are named.
    throw KdbxError(KdbxError::Kind::WrongPassword,
                    QStringLiteral("密码错误，或该文件还需要密钥文件（不支持密钥文件）。"));
  }

  const SecureBytes encrypted = readHmacBlocks(bytes, header.endOffset + 64, keys.hmacKey, cancel);
  SecureBytes plain = cipher.aes ? aes256CbcDecrypt(keys.cipherKey, header.encryptionIv, encrypted)
                                 : chacha20Apply(keys.cipherKey, header.encryptionIv, encrypted);
  throwIfCancelled(cancel);
  // Compression was applied before encryption, so inflating comes after decryption. The inner
  // header lies inside the compressed data and can only be parsed after this step.
  if (header.compressionFlags == 1) plain = gzipDecompress(plain, kMaxPayloadSize);
  return parseDecryptedPayload(plain, info, cancel);
}

// KDBX 3.1: no header HMAC; the key is checked by the stream start bytes at
// the head of the decrypted payload, the header by the document's
// HeaderHash, and the payload by the SHA-256 of every block.
KdbxDatabase openKdbx31(const QByteArray& bytes, const OuterHeader& header, const QString& password,
                        KdbxFileInfo* info, const KdbxCancellation* cancel) {
  const OuterCipher cipher = checkOuterSettings(header);
  // This version keeps the inner stream's id and key in the outer header. Checking the id here
  // refuses an unsupported file before the costly key derivation.
  const auto algorithm = innerStreamAlgorithm(header.innerRandomStreamId);
  const VariantDictionary kdf = kdfParametersOf(header);
  checkKdfLimits(kdf);
  fillInfo(info, header, kdf);
  if (info) {
    info->innerRandomStreamId = header.innerRandomStreamId;
    info->innerRandomStreamKeySize = static_cast<int>(header.protectedStreamKey.size());
  }
  const std::size_t n = static_cast<std::size_t>(bytes.size());
  const ByteView encrypted(bytes.constData() + header.endOffset, n - header.endOffset);
  // AES in CBC mode produces whole 16-byte blocks, so any other length means that bytes are
  // missing. ChaCha20 output can have any length and is only checked for being empty.
  if (encrypted.size == 0 || (cipher.aes && encrypted.size % 16 != 0)) {
    throw KdbxError(KdbxError::Kind::Truncated, QStringLiteral("KDBX 文件不完整（可能已被截断）。"));
  }

  SecureBytes cipherKey;
  {
    const SecureBytes composite = passwordCompositeKey(password);
    const SecureBytes transformed = transformKey(composite, kdf, cancel);
    cipherKey = derivePayloadKeys(header.masterSeed, transformed).cipherKey;
  }
  const auto wrongKey = [] {
    return KdbxError(KdbxError::Kind::WrongPassword,
                     QStringLiteral("密码错误，或该文件还需要密钥文件（不支持密钥文件），或文件已损坏。"));
  };
  SecureBytes plain;
  if (cipher.aes) {
    try {
      plain = aes256CbcDecrypt(cipherKey, header.encryptionIv, encrypted);
    } catch (const KdbxError& e) {
      // Without an HMAC, a wrong key shows as bad padding.
      if (e.kind() == KdbxError::Kind::PayloadCorrupt) throw wrongKey();
      throw;
    }
  } else {
    plain = chacha20Apply(cipherKey, header.encryptionIv, encrypted);
  }
  // A wrong key can produce valid padding by chance, and ChaCha20 has no padding at all, so this
  // comparison settles whether the key is right. The size is tested first because the view covers
  // 32 bytes.
  if (plain.size() < 32 || !equalBytes(ByteView(plain.data(), 32), header.streamStartBytes)) throw wrongKey();
  throwIfCancelled(cancel);
  // Reading starts at offset 32, just past the start bytes compared above. The hashed blocks wrap
  // the compressed data, so they are taken apart before inflating.
  SecureBytes blocks = readHashedBlocks(plain, 32, cancel);
  plain.clear();
  if (header.compressionFlags == 1) blocks = gzipDecompress(blocks, kMaxPayloadSize);
  InnerRandomStream stream(algorithm, header.protectedStreamKey);
  // The pool starts empty because the parser fills it from the Binaries list in the metadata. The
  // header hash can only be compared during the parse, since its stored copy is inside the
  // document.
  return parseDocument(blocks.data(), blocks.size(), stream, BinaryPool(), sha256({header.rawBytes}).toByteArray(),
                       cancel);
}

}  // namespace

// Takes a KDBX 4 payload that is already decrypted and inflated, beginning with the inner header.
// Only the inner stream fields of `info` are filled in, and the parse cannot be cancelled.
KdbxDatabase KdbxReader::parsePayload(const QByteArray& payload, KdbxFileInfo* info) {
  return parseDecryptedPayload(payload, info, nullptr);
}

KdbxDatabase KdbxReader::open(const QByteArray& bytes, const QString& password, KdbxFileInfo* info,
                              const KdbxCancellation* cancel) {
  throwIfCancelled(cancel);
  const OuterHeader header = parseOuterHeader(bytes);
  // Major version 3 takes the KDBX 3.1 path and any other version that parseOuterHeader returns
  // takes the KDBX 4 path, so support for a further version has to be added here too.
  if (header.versionMajor == 3) return openKdbx31(bytes, header, password, info, cancel);
  return openKdbx4(bytes, header, password, info, cancel);
}
