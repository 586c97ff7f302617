// The notes scan: walks <root>/notes (the live tree and every .trash folder),
// reads each folder's meta.json and each file with its sidecar, and returns
// the four sorted lists. The folders of one depth are listed side by side,
// each file's stats taken as its folder is listed; the file work then runs
// in parallel on a pool bounded by an IoLimiter of 32. With an
// index folder set (NotesScanIndex), a file whose stamp the last run's
// index holds is not read: its facts come from the index.

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/diagnostics/diagnostic_log.h"
#include "core/platform/background_priority.h"
#include "core/platform/heap_release.h"
#include "core/storage/path_utils.h"
#include "core/storage/read_cancellation.h"
#include "core/storage/storage_fs.h"
#include "core/time/clock.h"
#include "core/time/date_time_format.h"
#include "core/time/local_zone.h"
#include "features/notes/infrastructure/notes_module_storage.h"
#include "features/notes/infrastructure/notes_scan_index.h"
#include "features/notes/infrastructure/notes_storage_internal.h"

using namespace notes_storage_internal;

namespace {

// A part of a scan begins on one of the scans' own threads: they yield to
// the window, and while a load runs their heaps may take large pages.
void onScanThread() {
  background_priority::lowerCurrentThread();
  heap_release::useLargePagesOnThisThread();
}

std::int64_t statMicros(const struct timespec& ts) {
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// --- local stamps without a local-time call per note ---
// The scan turns thousands of instants into local "yyyy-MM-dd HH:mm" stamps
// on many threads at once; the C library's local-time conversion takes a
// process-wide lock on every call. The zone's offset is therefore asked
// once per UTC day (LocalZoneCache: a day whose two midnights share the
// offset has that offset throughout), and for a day with a change once per
// 15-minute span of it (zone offsets and their changes fall on quarter
// hours), and kept per thread for the current scan; the date is then
// computed arithmetically. A span in which the offset changes, dates outside
// the years 1970..9999 and any text of another shape take the plain
// conversion, so every stamp is the one the plain conversion gives.

std::atomic<std::uint64_t>& zoneGeneration() {
  static std::atomic<std::uint64_t> generation{0};
  return generation;
}

// The day offsets of the current generation, shared by the scan's threads.
std::shared_ptr<SharedDayStarts> sharedDayStarts(std::uint64_t generation) {
  static std::mutex mutex;
  static std::uint64_t sharedGeneration = 0;
  static std::shared_ptr<SharedDayStarts> shared;
  std::lock_guard lock(mutex);
  if (!shared || sharedGeneration != generation) {
    shared = std::make_shared<SharedDayStarts>();
    sharedGeneration = generation;
  }
  return shared;
}

// The local zone's offset (seconds) over the 15-minute span of UTC holding
// `utcSecs`, or nothing when it changes within that span.
std::optional<int> spanOffset(std::int64_t utcSecs) {
  constexpr std::int64_t kSpan = 900;
  thread_local std::uint64_t generation = 0;
  thread_local std::unordered_map<std::int64_t, std::optional<int>> spans;
  thread_local std::optional<LocalZoneCache> days;
  const std::uint64_t current = zoneGeneration().load(std::memory_order_relaxed);
  if (generation != current || !days || spans.size() > 4096) {
    spans.clear();
    days.emplace(sharedDayStarts(current));
    generation = current;
  }
  // Spans tile UTC days exactly, so a day with one offset gives its spans'.
  if (const auto offset = days->offsetAt(utcSecs)) return offset;
  const std::int64_t span = civil::floorDivide(utcSecs, kSpan);
  if (const auto it = spans.find(span); it != spans.end()) return it->second;
  const std::int64_t first = span * kSpan;
  const int start = QDateTime::fromSecsSinceEpoch(first).offsetFromUtc();
  const int end = QDateTime::fromSecsSinceEpoch(first + kSpan - 1).offsetFromUtc();
  const std::optional<int> offset = start == end ? std::optional<int>(start) : std::nullopt;
  spans.emplace(span, offset);
  return offset;
}

// "yyyy-MM-dd HH:mm" of a year 1000..9999 (the callers' range), written in
// place.
QString stampOf(std::int64_t year, int month, int day, int hour, int minute) {
  QString stamp(16, Qt::Uninitialized);
  char16_t* out = reinterpret_cast<char16_t*>(stamp.data());
  auto put = [&out](std::int64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
      out[i] = static_cast<char16_t>(u'0' + value % 10);
      value /= 10;
    }
    out += width;
  };
  put(year, 4);
  *out++ = u'-';
  put(month, 2);
  *out++ = u'-';
  put(day, 2);
  *out++ = u' ';
  put(hour, 2);
  *out++ = u':';
  put(minute, 2);
  return stamp;
}

// The local stamp of a wall-clock time in seconds since the epoch.
std::optional<QString> stampOfLocalSeconds(std::int64_t local) {
  const std::int64_t days = civil::floorDivide(local, 86400);
  const std::int64_t rest = local - days * 86400;
  const civil::Date date = civil::civilFromDays(days);
  if (date.year < 1970 || date.year > 9999) return std::nullopt;
  return stampOf(date.year, date.month, date.day, static_cast<int>(rest / 3600), static_cast<int>(rest % 3600 / 60));
}

QString localStamp(std::int64_t micros) {
  // The instant as the plain conversion takes it: whole milliseconds.
  const std::int64_t secs = civil::floorDivide(micros / 1000, 1000);
  if (secs >= 0) {
    if (const auto offset = spanOffset(secs)) {
      if (auto stamp = stampOfLocalSeconds(secs + *offset)) return *stamp;
    }
  }
  return formatTaskTimestamp(localDateTimeFromMicros(micros));
}

// "yyyy-MM-ddTHH:mm[:ss[.fraction]]" without a zone (the stored shape), read
// as local time, as its local stamp; nothing for any other text, or when the
// wall time does not exist once in the local zone (a clock change), which
// the plain conversion then handles.
std::optional<QString> zonelessStamp(const QString& text) {
  const qsizetype n = text.size();
  if (n < 16) return std::nullopt;
  auto digits = [&](qsizetype at, qsizetype count) { return fixedDigits(text, at, count); };
  if (text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-') || text.at(10) != QLatin1Char('T') ||
      text.at(13) != QLatin1Char(':')) {
    return std::nullopt;
  }
  const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2), hour = digits(11, 2),
            minute = digits(14, 2);
  int second = 0;
  if (n > 16) {
    if (n < 19 || text.at(16) != QLatin1Char(':')) return std::nullopt;
    second = digits(17, 2);
    if (n > 19) {
      if (text.at(19) != QLatin1Char('.') || n == 20 || n > 29 || digits(20, n - 20) < 0) return std::nullopt;
    }
  }
  if (year < 1971 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return std::nullopt;
  if (!QDate::isValid(year, month, day) || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const std::int64_t wall = civil::daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  // The instant whose local time is the wall time, when there is one.
  for (std::int64_t guess = wall, round = 0; round < 2; ++round) {
    const auto offset = spanOffset(guess);
    if (!offset) return std::nullopt;
    const std::int64_t utc = wall - *offset;
    const auto back = spanOffset(utc);
    if (!back) return std::nullopt;
    if (utc + *back == wall) return stampOf(year, month, day, hour, minute);
    guess = utc;
  }
  return std::nullopt;
}

bool hasZone(const QString& text) {
  static const QRegularExpression re(QStringLiteral(
      R"([T ]\d{2}(?::?\d{2}(?::?\d{2}(?:[.,]\d+)?)?)?\s*(?:Z|z|[+-]\d{2}(?::?\d{2})?)\s*$)"));
  return re.match(text).hasMatch();
}

// The local stamp of a stored ISO time (a zone keeps its own clock time).
std::optional<QString> isoStamp(const QString& text) {
  if (auto stamp = zonelessStamp(text)) return stamp;
  const auto micros = parseIsoDateTimeMicros(text);
  if (!micros) return std::nullopt;
  if (hasZone(text)) {
    const std::int64_t ms = *micros >= 0 ? *micros / 1000 : -((-*micros + 999) / 1000);
    return formatTaskTimestamp(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
  }
  return localStamp(*micros);
}

// A stored time read leniently: its ISO stamp, else the stamp of
// storedTimeMicros.
QString storedStamp(const QString& text) {
  if (const auto stamp = isoStamp(text)) return *stamp;
  return localStamp(notes_storage_internal::storedTimeMicros(text));
}

struct StatResult {
  std::int64_t modified = 0;
  std::int64_t changed = 0;
  NoteFileStamp stamp;
};

std::int64_t statNanos(const struct timespec& ts) {
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

NoteFileStamp stampOf(const struct stat& st) {
  return NoteFileStamp{static_cast<std::int64_t>(st.st_size), statNanos(st.st_mtim), statNanos(st.st_ctim),
                       static_cast<std::uint64_t>(st.st_ino)};
}

StatResult statResultOf(const struct stat& st) { return {statMicros(st.st_mtim), statMicros(st.st_ctim), stampOf(st)}; }

StatResult statOrThrow(const QString& path) {
  struct stat st;
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
    throwOs(QStringLiteral("Cannot read file status"), path, errno);
  }
  return statResultOf(st);
}

// A file's stats taken while its folder was listed, by name relative to the
// open folder: a stat by full path walks every folder of the path again,
// and the scan makes two per note. The same answers as the stats by path
// (links followed): `error` is the errno of the file's own stat.
struct ListedStats {
  int error = 0;
  StatResult file;
  // A native note's sidecar: its stamp when it is a file.
  std::optional<NoteFileStamp> sidecar;
};

ListedStats statsInFolder(int folder, const QString& name) {
  ListedStats out;
  const QByteArray native = QFile::encodeName(name);
  struct stat st;
  if (::fstatat(folder, native.constData(), &st, 0) != 0) {
    out.error = errno;
    return out;
  }
  out.file = statResultOf(st);
  if (NotesModuleStorage::kindForFileName(name) == NoteEntryKind::nativeNote) {
    const QByteArray sidecar = native + ".meta.json";
    if (::fstatat(folder, sidecar.constData(), &st, 0) == 0 && S_ISREG(st.st_mode)) out.sidecar = stampOf(st);
  }
  return out;
}

std::optional<std::int64_t> modifiedIfExists(const QString& path) {
  struct stat st;
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
  return statMicros(st.st_mtim);
}

// Trash label of a record: its "trashedAt" read leniently, else the fallback.
QString trashLabel(const Json& record, std::int64_t fallbackMicros) {
  if (record.is_object()) {
    const auto it = record.find("trashedAt");
    if (it != record.end() && it->is_string()) {
      const QString text = fromStd(it->get<std::string>()).trimmed();
      if (!text.isEmpty()) return storedStamp(text);
    }
  }
  return localStamp(fallbackMicros);
}

QString textField(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return QString();
  if (!it->is_string()) throw JsonTypeError(std::string("'") + key + "' is not text");
  return fromStd(it->get<std::string>()).trimmed();
}

QString isoStampOrThrow(const QString& text) {
  const auto stamp = isoStamp(text);
  if (!stamp) throw std::runtime_error("Invalid date format");
  return *stamp;
}

// Reads a record's file by its id below one data root.
class NoteFileSource final : public NoteBodySource {
 public:
  explicit NoteFileSource(QString root) : root_(std::move(root)) {}
  QString read(const QString& id) const override {
    const QString path = NotesModuleStorage::pathForId(root_, id);
    std::optional<QString> text = StorageFs::readTextFile(path);
    if (!text) throw FileSystemError(QStringLiteral("No such file"), path, ENOENT);
    return *std::move(text);
  }

 private:
  const QString root_;
};

// A stat of the sidecar at `path`: its stamp when it is a file (links
// followed), else nothing.
std::optional<NoteFileStamp> sidecarStamp(const QString& path) {
  struct stat st;
  if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return stampOf(st);
}

// The fields of a sidecar's JSON; throws when it is not the expected object.
NoteSidecarFields parseSidecar(const QByteArray& bytes) {
  const Json meta = Json::parse(bytes.cbegin(), bytes.cend());
  if (!meta.is_object()) throw std::runtime_error("sidecar is not an object");
  NoteSidecarFields fields;
  const auto starredIt = meta.find("starred");
  if (starredIt != meta.end() && !starredIt->is_null()) {
    if (!starredIt->is_boolean()) throw JsonTypeError("'starred' is not a boolean");
    fields.starred = starredIt->get<bool>();
  }
  fields.createdText = textField(meta, "createdAt");
  fields.updatedText = textField(meta, "updatedAt");
  const auto trashedIt = meta.find("trashedAt");
  if (trashedIt != meta.end() && trashedIt->is_string()) {
    const QString text = fromStd(trashedIt->get<std::string>()).trimmed();
    if (!text.isEmpty()) fields.trashedText = text;
  }
  return fields;
}

// Lays a sidecar's fields over the entry; throws (having set what came
// before) when a stored time is not a date.
void applySidecar(NoteEntry& entry, const NoteSidecarFields& fields, std::int64_t sidecarModifiedMicros, bool inTrash) {
  if (!fields.createdText.isEmpty()) entry.createdAt = isoStampOrThrow(fields.createdText);
  if (!fields.updatedText.isEmpty()) entry.updatedAt = isoStampOrThrow(fields.updatedText);
  if (inTrash) {
    entry.trashedAt = fields.trashedText ? storedStamp(*fields.trashedText) : localStamp(sidecarModifiedMicros);
  }
  entry.starred = fields.starred;
}

// The index as one scan uses it: what the last run kept, and from when on
// a write is too recent to keep.
struct IndexUse {
  const NotesScanIndex::Facts* known = nullptr;
  std::int64_t trustBeforeNs = 0;
};

// What a file's entry learned for the index: its facts when they may be
// kept, and whether they all came from the index.
struct Learned {
  std::optional<NoteFileFacts> facts;
  bool fromIndex = false;
};

// `listed`: the stats its folder's listing took, instead of stats now.
NoteEntry readFileEntry(const QString& root, const std::shared_ptr<const NoteBodySource>& source, const QString& path,
                        const QString& name, const QString& folderId, bool inTrash, const IndexUse* index = nullptr,
                        Learned* learned = nullptr, const ListedStats* listed = nullptr) {
  NoteEntry entry;
  entry.fileName = name;
  entry.extension = StorageFs::extensionOf(name);
  // Most files are notes: they share one ".note" rather than each hold one.
  static const QString noteExtension = QStringLiteral(".note");
  if (entry.extension == noteExtension) entry.extension = noteExtension;
  entry.kind = NotesModuleStorage::kindForFileName(name);
  entry.id = idFor(root, path);
  entry.relativePath = entry.id;
  entry.title = name.left(name.size() - entry.extension.size());
  entry.folderId = folderId;
  if (listed && listed->error != 0) throwOs(QStringLiteral("Cannot read file status"), path, listed->error);
  const StatResult stat = listed ? listed->file : statOrThrow(path);
  const QString fileTime = localStamp(stat.modified);

  // The facts the index holds for this very file, if any.
  const NoteFileFacts* known = nullptr;
  if (index && index->known) {
    const auto it = index->known->constFind(entry.id);
    if (it != index->known->constEnd() && it->file == stat.stamp) known = &*it;
  }
  NoteFileFacts facts;
  facts.file = stat.stamp;
  // Facts are kept only when every read gave a definite answer.
  bool keep = learned && index && stat.stamp.changedNs < index->trustBeforeNs;
  bool fromIndex = known != nullptr;

  if (entry.kind != NoteEntryKind::binaryFile) {
    bool decided = false;
    try {
      // The file is checked to be UTF-8 text; the record keeps only where
      // it lies, and the text is read when asked for.
      bool utf8 = true;
      if (known) {
        utf8 = known->utf8;
      } else {
        const std::optional<bool> checked = StorageFs::isUtf8File(path);
        keep = keep && checked.has_value();
        utf8 = checked.value_or(true);
      }
      decided = true;
      facts.utf8 = utf8;
      if (!utf8) throw FileSystemError(QStringLiteral("Failed to decode data using encoding 'utf-8'"), path);
      entry.content = NoteBody::onDisk(source, stat.stamp);
    } catch (const std::exception& e) {
      // Not UTF-8 (another encoding) or unreadable: shown as a binary file,
      // never edited as text, and the rest of the tree still loads.
      if (!decided) keep = false;
      DiagnosticLog::error(QStringLiteral("notes.scan.file"), QString::fromUtf8(e.what()));
      entry.kind = NoteEntryKind::binaryFile;
      entry.content = NoteBody();
    }
  }

  entry.createdAt = fileTime;
  entry.updatedAt = fileTime;
  const QString sidecar = path + QStringLiteral(".meta.json");
  const std::optional<NoteFileStamp> sidecarAt = entry.kind != NoteEntryKind::nativeNote ? std::nullopt
                                                 : listed                                ? listed->sidecar
                                                                                         : sidecarStamp(sidecar);
  if (sidecarAt) {
    facts.sidecar = sidecarAt;
    keep = keep && index && sidecarAt->changedNs < index->trustBeforeNs;
    if (known && known->sidecar == sidecarAt) {
      facts.fields = known->fields;
    } else {
      fromIndex = false;
      std::optional<QByteArray> bytes;
      try {
        bytes = StorageFs::readUtf8File(sidecar);
      } catch (const std::exception&) {
        keep = false;  // unreadable now; read again next time
      }
      if (!bytes) keep = false;  // gone since its stat
      try {
        if (bytes) facts.fields = parseSidecar(*bytes);
      } catch (const std::exception&) {
        facts.fields.reset();  // not the expected JSON: kept as such
      }
    }
    try {
      if (!facts.fields) throw std::runtime_error("sidecar cannot be read");
      applySidecar(entry, *facts.fields, civil::floorDivide(sidecarAt->modifiedNs, 1000), inTrash);
    } catch (const std::exception&) {
      entry.starred = false;
      entry.trashedAt.clear();
    }
  } else {
    if (known && known->sidecar) fromIndex = false;
    if (inTrash) {
      const QString record = path + QStringLiteral(".trashmeta.json");
      if (const auto modified = modifiedIfExists(record)) {
        entry.trashedAt = trashLabel(NotesModuleStorage::readJsonIfExists(record), *modified);
      }
    }
  }
  if (learned) {
    learned->fromIndex = fromIndex;
    if (keep) learned->facts = std::move(facts);
  }
  return entry;
}

// What reading an item gave: made by the thread that reads it.
struct ScanResult {
  std::optional<NoteFolder> folderRecord;
  std::optional<NoteEntry> entry;
  Learned learned;
};

// One item of the walk. The walk lays out every item on one thread before
// any is read, so an item holds only what the walk knows and its result
// behind a pointer: with the records in place an item took 832 bytes, and
// the 10,000 of a large tree made 8 MB of fresh pages on that one thread.
struct ScanItem {
  bool folder = false;
  bool inTrash = false;
  QString path;
  QString name;
  QString folderId;
  std::optional<ListedStats> listed;  // files
  std::unique_ptr<ScanResult> result;
  std::exception_ptr error;
};

enum class EntryType { file, folder, skip };

EntryType entryType(const QString& path, unsigned char dType) {
  if (dType == DT_DIR) return EntryType::folder;
  if (dType == DT_REG) return EntryType::file;
  struct stat st;
  const QByteArray native = QFile::encodeName(path);
  // Links are never followed, to files or to folders: what a link points at
  // may lie outside the data root (or be an ancestor, which would make the
  // walk endless), and nothing outside the root is read, listed or written.
  if (dType == DT_UNKNOWN) {
    if (::lstat(native.constData(), &st) != 0) return EntryType::skip;
    if (S_ISDIR(st.st_mode)) return EntryType::folder;
    if (S_ISREG(st.st_mode)) return EntryType::file;
  }
  return EntryType::skip;
}

// One folder's entries the scan shows (hidden names and what is neither a
// file nor a folder left out), sorted by name (as their paths sort: they
// share the folder's path), with what they are; or the error of listing it.
struct Listing {
  struct Child {
    QString path;
    QString name;
    EntryType type = EntryType::skip;
    std::optional<ListedStats> listed;  // files
  };
  std::vector<Child> children;
  std::exception_ptr error;
};

// A file's stats are taken here, relative to the open folder (ListedStats).
Listing listFolder(const QString& dirPath) {
  Listing listing;
  try {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(QFile::encodeName(dirPath).constData()), &::closedir);
    if (!dir) throwOs(QStringLiteral("Directory listing failed"), dirPath, errno);
    std::vector<std::pair<QString, unsigned char>> names;
    while (dirent* d = ::readdir(dir.get())) {
      const char* raw = d->d_name;
      if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0))) continue;
      QString name = QFile::decodeName(raw);
      if (NotesModuleStorage::isHiddenName(name)) continue;
      names.emplace_back(std::move(name), d->d_type);
    }
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const int folder = ::dirfd(dir.get());
    listing.children.reserve(names.size());
    for (auto& [name, dType] : names) {
      QString path = dirPath + QLatin1Char('/') + name;
      const EntryType type = entryType(path, dType);
      if (type == EntryType::skip) continue;
      std::optional<ListedStats> listed;
      if (type == EntryType::file) listed = statsInFolder(folder, name);
      listing.children.push_back({std::move(path), std::move(name), type, std::move(listed)});
    }
  } catch (...) {
    listing.error = std::current_exception();
  }
  return listing;
}

// The tree below `notes` in the order of a depth-first walk of sorted
// folders: the live tree, with every ".trash" folder walked as trash. The
// folders of one depth are listed in parallel, a depth at a time; the items
// are then laid out in walk order, so a listing that failed is reported
// where the walk meets it first.
std::vector<ScanItem> listTree(const QString& root, const QString& notes, QThreadPool* pool,
                               const ReadCancellation* cancel) {
  // Every folder is listed (trash or not, the listing is the same); the
  // walk below decides what each one is.
  QHash<QString, Listing> listings;
  std::size_t total = 0;
  // Each folder's listing is made in its slot: a mapped result would be
  // copied into the list of results, child by child, one folder at a time.
  struct Slot {
    QString folder;
    Listing listing;
  };
  std::vector<Slot> level(1);
  level.front().folder = notes;
  while (!level.empty()) {
    if (cancel) cancel->throwIfCancelled();
    QThread* const caller = QThread::currentThread();
    QtConcurrent::blockingMap(pool, level, [caller](Slot& slot) {
      if (QThread::currentThread() != caller) onScanThread();
      slot.listing = listFolder(slot.folder);
    });
    std::vector<Slot> next;
    for (Slot& slot : level) {
      for (const Listing::Child& child : slot.listing.children) {
        if (child.type == EntryType::folder) next.push_back({child.path, {}});
      }
      total += slot.listing.children.size();
      listings.insert(slot.folder, std::move(slot.listing));
    }
    level = std::move(next);
  }

  std::vector<ScanItem> items;
  items.reserve(total);
  auto walk = [&](auto&& self, const QString& dirPath, const QString& folderId, bool inTrash) -> void {
    if (cancel) cancel->throwIfCancelled();
    const Listing& listing = listings[dirPath];
    if (listing.error) std::rethrow_exception(listing.error);
    for (const Listing::Child& child : listing.children) {
      if (!inTrash && child.name == QLatin1String(".trash")) {
        if (child.type == EntryType::folder) self(self, child.path, kNotesRootId, true);
        continue;
      }
      ScanItem& item = items.emplace_back();
      item.folder = child.type == EntryType::folder;
      item.inTrash = inTrash;
      item.path = child.path;
      item.name = child.name;
      item.folderId = folderId;
      item.listed = child.listed;
      if (child.type == EntryType::folder) self(self, child.path, idFor(root, child.path), inTrash);
    }
  };
  walk(walk, notes, kNotesRootId, false);
  return items;
}

NoteFolder readFolderRecord(const QString& root, const ScanItem& item) {
  const Json meta = NotesModuleStorage::readJsonIfExists(PathUtils::join(item.path, QStringLiteral("meta.json")));
  const StatResult st = statOrThrow(item.path);
  NoteFolder folder;
  folder.id = idFor(root, item.path);
  folder.name = item.name;
  if (item.folderId != kNotesRootId) folder.parentId = item.folderId;
  QString created;
  const auto it = meta.find("createdAt");
  if (it != meta.end() && it->is_string()) created = fromStd(it->get<std::string>()).trimmed();
  folder.createdAt = created.isEmpty() ? localStamp(st.changed) : storedStamp(created);
  if (item.inTrash) folder.trashedAt = trashLabel(meta, st.changed);
  return folder;
}

// The positions 0..count-1, stably sorted by `less` on positions.
template <class Less>
std::vector<std::uint32_t> sortedPositions(std::size_t count, Less less) {
  std::vector<std::uint32_t> order(count);
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), less);
  return order;
}

// The records `from` points at, moved into a list in the order `order`
// gives by position (position k takes the record at from[order[k]]). The
// order is worked out on the pointers, so each record is moved once,
// straight into its place: records are large, and moving them in every
// step of a sort cost more than the comparisons.
template <class T>
std::vector<T> takeInOrder(const std::vector<T*>& from, const std::vector<std::uint32_t>& order) {
  std::vector<T> list;
  list.reserve(from.size());
  for (const std::uint32_t at : order) list.push_back(std::move(*from[at]));
  return list;
}

// The records, stably sorted by `less`.
template <class T, class Less>
std::vector<T> takeSorted(const std::vector<T*>& from, Less less) {
  return takeInOrder(
      from, sortedPositions(from.size(), [&](std::uint32_t a, std::uint32_t b) { return less(*from[a], *from[b]); }));
}

// The number a "yyyy-MM-dd HH:mm" stamp spells (yyyyMMddHHmm): two stamps
// of this shape sort as their numbers do. Nothing for any other text.
std::optional<std::int64_t> stampNumber(const QString& text) {
  if (text.size() != 16) return std::nullopt;
  std::int64_t number = 0;
  for (qsizetype i = 0; i < 16; ++i) {
    const char16_t c = text.at(i).unicode();
    if (i == 4 || i == 7) {
      if (c != u'-') return std::nullopt;
    } else if (i == 10) {
      if (c != u' ') return std::nullopt;
    } else if (i == 13) {
      if (c != u':') return std::nullopt;
    } else {
      if (c < u'0' || c > u'9') return std::nullopt;
      number = number * 10 + (c - u'0');
    }
  }
  return number;
}

// The records by the stamp under `key`, latest first, in the order they
// came for equal stamps. When every stamp has the usual shape they are
// compared as numbers (the same order as the texts'), else as texts.
template <class T>
std::vector<T> takeDescending(const std::vector<T*>& from, QString T::*key) {
  std::vector<std::int64_t> numbers;
  numbers.reserve(from.size());
  for (const T* record : from) {
    const auto number = stampNumber(record->*key);
    if (!number) return takeSorted(from, [key](const T& a, const T& b) { return a.*key > b.*key; });
    numbers.push_back(*number);
  }
  return takeInOrder(from, sortedPositions(from.size(), [&numbers](std::uint32_t a, std::uint32_t b) {
                       return numbers[a] > numbers[b];
                     }));
}

// Frees a large value on a pool thread: thousands of small blocks made on
// the scan's threads are slow to free, and the caller waits for the scan.
template <class T>
void freeOffThread(T&& value) {
  auto holder = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
  QThreadPool::globalInstance()->start([holder]() mutable { holder.reset(); });
}

// At most this many files of one scan are open at once.
constexpr int kScanOpenFiles = 32;

// The scans' own threads, kept from one scan to the next. They lower their
// priority for good, so they serve scans only. A scan that made and ended
// its own threads waited, before it returned, for each to be scheduled and
// end, behind every thread of normal priority: 5-8 ms at start-up, while
// the window waited for the scan. Idle threads end after the pool's expiry.
// Never destroyed: no scan runs once the workspaces are gone, and idle
// threads do not outlive the process.
QThreadPool& scanPool() {
  static QThreadPool* const pool = [] {
    auto* created = new QThreadPool();
    created->setMaxThreadCount(std::min(kScanOpenFiles, std::max(2, QThread::idealThreadCount())));
    return created;
  }();
  return *pool;
}

std::int64_t wallClockNanos() {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return statNanos(now);
}

// Writes the scan's facts as the root's next index (on the index's own
// thread), unless they are the index as it was (every entry taken from it,
// none added or gone). A failure costs only the next start's speed.
void keepIndex(const QString& folder, const QString& root, const NotesScanIndex::Facts& known,
               std::vector<ScanItem>& items) {
  qsizetype files = 0;
  bool same = true;
  for (const ScanItem& item : items) {
    if (item.folder) continue;
    ++files;
    same = same && item.result && item.result->learned.fromIndex && item.result->learned.facts;
  }
  if (same && files == known.size()) return;
  NotesScanIndex::Facts next;
  next.reserve(files);
  for (ScanItem& item : items) {
    if (item.folder || !item.result) continue;
    ScanResult& result = *item.result;
    if (result.entry && result.learned.facts) next.insert(result.entry->id, *std::move(result.learned.facts));
  }
  NotesScanIndex::saveLater(folder, root, std::move(next));
}

}  // namespace

std::int64_t notes_storage_internal::storedTimeMicros(const QString& text) {
  if (const auto micros = parseIsoDateTimeMicros(text)) return *micros;
  const QStringList parts = text.trimmed().split(QLatin1Char(' '));
  if (parts.size() == 2) {
    if (const auto micros = parseIsoDateTimeMicros(parts[0] + QLatin1Char('T') + parts[1] + QStringLiteral(":00"))) {
      return *micros;
    }
  }
  return nowMicros();
}

std::optional<QString> NotesModuleStorage::formatIsoTimestamp(const QString& text) {
  zoneGeneration().fetch_add(1, std::memory_order_relaxed);
  return isoStamp(text);
}

QString NotesModuleStorage::readStoredTime(const QString& text) {
  zoneGeneration().fetch_add(1, std::memory_order_relaxed);
  return storedStamp(text);
}

std::optional<NoteEntry> NotesModuleStorage::readNoteEntry(const QString& root, const QString& id,
                                                           const QString& folderId, bool inTrash) {
  zoneGeneration().fetch_add(1, std::memory_order_relaxed);
  const QString path = pathForId(root, id);
  if (!isFile(path)) return std::nullopt;
  return readFileEntry(root, std::make_shared<NoteFileSource>(root), path, StorageFs::entityName(path), folderId,
                       inTrash);
}

NotesSnapshot NotesModuleStorage::read(const QString& root, const ReadCancellation* cancel) {
  NotesSnapshot snapshot;
  DiagnosticLog::measure(
      QStringLiteral("notes.scan"),
      [&]() {
        // Offsets of the local zone are asked anew for every scan (and every
        // single-note read).
        zoneGeneration().fetch_add(1, std::memory_order_relaxed);
        const QString notes = notesDirectory(root);
        makeFolder(notes);
        if (cancel) cancel->throwIfCancelled();
        seedDefaultContentIfEmpty(root);

        IoLimiter limiter(kScanOpenFiles);
        QThreadPool& pool = scanPool();

        // The index of the last run is read beside the walk. Writes since
        // shortly before this moment are not kept in the next index.
        const QString indexFolder = NotesScanIndex::folder();
        IndexUse index;
        index.trustBeforeNs = wallClockNanos() - NotesScanIndex::trustMargin();
        NotesScanIndex::Facts known;
        QFuture<void> loading;
        if (!indexFolder.isEmpty()) {
          loading = QtConcurrent::run(&pool, [&known, &indexFolder, &root] {
            onScanThread();
            known = NotesScanIndex::load(indexFolder, root);
          });
        }
        std::vector<ScanItem> items;
        try {
          items = listTree(root, notes, &pool, cancel);
        } catch (...) {
          loading.waitForFinished();
          throw;
        }
        loading.waitForFinished();
        if (!indexFolder.isEmpty()) index.known = &known;
        const IndexUse* const indexUse = indexFolder.isEmpty() ? nullptr : &index;
        // The scan's own threads yield to the UI thread: at start-up the
        // window's first frame is drawn while the scan runs. The calling
        // thread also takes items; it may belong to a shared pool and
        // keeps its priority.
        QThread* const caller = QThread::currentThread();
        const std::shared_ptr<const NoteBodySource> source = std::make_shared<NoteFileSource>(root);
        // Each thread has at most one file of an item open at a time: with
        // no more threads than the limit (the scan's own and the caller),
        // the limit holds by itself, and the limiter, whose every call takes
        // a lock all the threads share, is left out.
        const bool limited = pool.maxThreadCount() + 1 > limiter.maxConcurrent();
        QtConcurrent::blockingMap(
            &pool, items, [&root, &source, &limiter, limited, caller, cancel, indexUse](ScanItem& item) {
              if (QThread::currentThread() != caller) onScanThread();
              // Once cancelled, the items left are passed over.
              if (cancel && cancel->isCancelled()) return;
              try {
                auto read = [&]() {
                  auto result = std::make_unique<ScanResult>();
                  if (item.folder) {
                    result->folderRecord = readFolderRecord(root, item);
                  } else {
                    result->entry =
                        readFileEntry(root, source, item.path, item.name, item.folderId, item.inTrash, indexUse,
                                      indexUse ? &result->learned : nullptr, item.listed ? &*item.listed : nullptr);
                  }
                  item.result = std::move(result);
                };
                if (limited) {
                  limiter.run(read);
                } else {
                  read();
                }
              } catch (...) {
                item.error = std::current_exception();
              }
            });
        if (cancel) cancel->throwIfCancelled();
        for (const auto& item : items) {
          if (item.error) std::rethrow_exception(item.error);
        }

        if (indexUse) keepIndex(indexFolder, root, known, items);

        std::vector<NoteFolder*> liveFolders;
        std::vector<NoteFolder*> trashFolders;
        std::vector<NoteEntry*> liveNotes;
        std::vector<NoteEntry*> trashNotes;
        liveNotes.reserve(items.size());
        for (auto& item : items) {
          if (!item.result) continue;
          ScanResult& result = *item.result;
          if (result.folderRecord) {
            (item.inTrash ? trashFolders : liveFolders).push_back(&*result.folderRecord);
          } else if (result.entry) {
            if (!item.inTrash) {
              liveNotes.push_back(&*result.entry);
            } else if (!result.entry->trashedAt.isEmpty()) {
              trashNotes.push_back(&*result.entry);
            }
          }
        }
        snapshot.folders =
            takeSorted(liveFolders, [](const NoteFolder& a, const NoteFolder& b) { return a.name < b.name; });
        snapshot.notes = takeDescending(liveNotes, &NoteEntry::updatedAt);
        snapshot.trashFolders = takeDescending(trashFolders, &NoteFolder::trashedAt);
        snapshot.trashNotes = takeDescending(trashNotes, &NoteEntry::trashedAt);
        freeOffThread(std::move(items));
        freeOffThread(std::move(known));
      },
      [&snapshot]() {
        Json fields = Json::object();
        fields["notes"] = snapshot.notes.size();
        fields["folders"] = snapshot.folders.size();
        fields["trashNotes"] = snapshot.trashNotes.size();
        fields["trashFolders"] = snapshot.trashFolders.size();
        return fields;
      });
  return snapshot;
}

// --- first-run samples ---

namespace {

Json headingBlock(const char* id, const char* text) {
  Json block = Json::object();
  block["id"] = id;
  block["type"] = "heading";
  block["level"] = 1;
  block["text"] = text;
  return block;
}

Json paragraphBlock(const char* id, const char* text) {
  Json first = Json::object();
  first["insert"] = text;
  Json newline = Json::object();
  newline["insert"] = "\n";
  Json block = Json::object();
  block["id"] = id;
  block["type"] = "paragraph";
  block["delta"] = Json::array({first, newline});
  return block;
}

QString sampleDocument(std::initializer_list<Json> blocks) {
  Json doc = Json::object();
  doc["format"] = "blocks_v1";
  doc["version"] = 1;
  doc["blocks"] = Json::array();
  for (const auto& block : blocks) doc["blocks"].push_back(block);
  return prettyJson(doc);
}

}  // namespace

void NotesModuleStorage::seedDefaultContentIfEmpty(const QString& root) {
  const QString notes = notesDirectory(root);
  DIR* dir = ::opendir(QFile::encodeName(notes).constData());
  if (!dir) throwOs(QStringLiteral("Directory listing failed"), notes, errno);
  bool visible = false;
  while (dirent* d = ::readdir(dir)) {
    const char* raw = d->d_name;
    if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0))) continue;
    if (!isHiddenName(QFile::decodeName(raw))) {
      visible = true;
      break;
    }
  }
  ::closedir(dir);
  if (visible) return;

  const std::int64_t now = nowMicros();
  constexpr std::int64_t s = 1000000;
  const QString inbox = createFolder(root, QStringLiteral("收集箱"), std::nullopt);
  const QString projects = createFolder(root, QStringLiteral("项目"), std::nullopt);
  const QString planning = createFolder(root, QStringLiteral("版本规划"), projects);
  const QString meetings = createFolder(root, QStringLiteral("会议记录"), std::nullopt);
  const QString knowledge = createFolder(root, QStringLiteral("知识库"), std::nullopt);
  const QString kavren = createFolder(root, QStringLiteral("Kavren"), knowledge);

  createSeedNativeNote(root, QStringLiteral("从这里开始"),
                       sampleDocument({
                           headingBlock("welcome-h1", "收集箱使用建议"),
                           paragraphBlock("welcome-p1", "这里会按本地目录保存笔记，你可以先把临时想法、会议要点和待整理资料放进收集箱。"),
                           paragraphBlock("welcome-p2", "后续再把内容移动到项目、会议记录或知识库，目录结构会更稳定。"),
                           paragraphBlock("welcome-p3", "这些示例内容只是占位，直接删改即可。"),
                       }),
                       now - 1080 * s, inbox, now, true);
  createSeedNativeNote(root, QStringLiteral("本周推进示例"),
                       sampleDocument({
                           headingBlock("project-h1", "本周推进示例"),
                           paragraphBlock("project-p1", "目标：把笔记管理从“能用”推进到“默认就好用”。"),
                           paragraphBlock("project-p2", "本周重点：补默认目录、补示例笔记、补空状态引导。"),
                           paragraphBlock("project-p3", "验收标准：首次进入笔记模块时，左侧目录树不是空白，用户能立刻看懂怎么开始。"),
                       }),
                       now - 97200 * s, planning, now - 28800 * s);
  createSeedNativeNote(root, QStringLiteral("周会纪要模板"),
                       sampleDocument({
                           headingBlock("meeting-h1", "周会纪要模板"),
                           paragraphBlock("meeting-p1", "时间：填写会议时间"),
                           paragraphBlock("meeting-p2", "参与人：填写参会成员"),
                           paragraphBlock("meeting-p3", "结论：记录本次会议确认的事项和风险"),
                           paragraphBlock("meeting-p4", "下一步：补充负责人、截止时间和后续动作"),
                       }),
                       now - 180000 * s, meetings, now - 100800 * s);
  createSeedNativeNote(root, QStringLiteral("Kavren 笔记结构说明"),
                       sampleDocument({
                           headingBlock("knowledge-h1", "Kavren 笔记结构说明"),
                           paragraphBlock("knowledge-p1", "原生笔记使用 blocks_v1 结构保存，适合后续继续扩展富文本、附件和嵌入内容。"),
                           paragraphBlock("knowledge-p2", "目录结构建议保持稳定：收集箱负责快速落地，项目目录负责推进中的内容，知识库负责长期沉淀。"),
                           paragraphBlock("knowledge-p3", "当一篇笔记从临时记录变成长期资料时，再移动到更明确的主题目录里。"),
                       }),
                       now - 259200 * s, kavren, now - 194400 * s);
}

QString NotesModuleStorage::createSeedNativeNote(const QString& root, const QString& title, const QString& documentText,
                                                 std::int64_t createdMicros, const QString& folderId,
                                                 std::int64_t updatedMicros, bool starred) {
  const QString folder = directoryPathForFolder(root, folderId);
  makeFolder(folder);
  const QString name = nextAvailableName(folder, sanitizeFileSystemName(title, nativeNoteSuffixBytes()) + QStringLiteral(".note"), false);
  const QString path = PathUtils::join(folder, name);
  atomicWriteText(path, documentText);
  writeNativeMeta(path + QStringLiteral(".meta.json"), createdMicros, starred, updatedMicros);
  return idFor(root, path);
}
