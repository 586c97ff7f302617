#include "features/schedule/infrastructure/schedule_module_storage.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "core/storage/json.h"
#include "core/storage/json_fields.h"
#include "core/storage/known_files.h"
#include "core/storage/parallel_reads.h"
#include "core/storage/path_utils.h"
#include "core/storage/storage_fs.h"
#include "core/storage/unreadable_file.h"
#include "core/time/local_zone.h"

namespace {

void ensureFolder(const QString& root) {
  const QString folder = ScheduleModuleStorage::scheduleFolder(root);
  if (!QDir().mkpath(folder)) {
    throw FileSystemError(QStringLiteral("Creation failed"), folder, errno ? errno : EIO);
  }
}

// What the two files of every root held when this process last wrote or
// read them: a persist that would write the same bytes again writes nothing.
std::mutex& knownMutex() {
  static std::mutex mutex;
  return mutex;
}

KnownEntries& known() {
  static KnownEntries entries;
  return entries;
}

void writeKnown(const QString& path, const QString& text) {
  std::lock_guard lock(knownMutex());
  writeKnownFile(known(), path, text.toUtf8());
}

using SharedEvents = std::shared_ptr<const std::vector<ScheduleEvent>>;

// The event list each events file was last written from (the few roots
// used last), held so that its address cannot be reused by another list.
// Under knownMutex().
std::vector<std::pair<QString, SharedEvents>>& writtenLists() {
  static std::vector<std::pair<QString, SharedEvents>> lists;
  return lists;
}

SharedEvents writtenList(const QString& path) {
  for (const auto& [file, list] : writtenLists()) {
    if (file == path) return list;
  }
  return nullptr;
}

void setWrittenList(const QString& path, SharedEvents list) {
  auto& lists = writtenLists();
  std::erase_if(lists, [&](const auto& entry) { return entry.first == path; });
  if (!list) return;
  lists.insert(lists.begin(), {path, std::move(list)});
  constexpr std::size_t kKept = 4;
  if (lists.size() > kKept) lists.pop_back();
}

// The whole file as UTF-8 bytes without a leading byte-order mark, recorded
// as read; nothing when missing.
std::optional<QByteArray> readRecorded(const QString& path) {
  auto file = known_files::readWithStamp(path);
  if (!file) return std::nullopt;
  {
    std::lock_guard lock(knownMutex());
    known().recordRead(path, *file);
  }
  if (!known_files::isUtf8(file->bytes)) {
    throw FileSystemError(QStringLiteral("Failed to decode data using encoding 'utf-8'"), path);
  }
  QByteArray bytes = std::move(file->bytes);
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  return bytes;
}

// The JSON of a file's bytes; a file of white space only is blank (nothing).
std::optional<Json> parseUnlessBlank(const QByteArray& bytes) {
  try {
    return Json::parse(bytes.cbegin(), bytes.cend());
  } catch (const Json::parse_error& e) {
    if (QString::fromUtf8(bytes).trimmed().isEmpty()) return std::nullopt;
    throw JsonParseError(e.what());
  }
}

// What a list file's elements gave: the values read and how many elements
// could not be read (left out).
template <class T>
struct DecodedList {
  T values;
  int skipped = 0;
};

// The shared read rules of both files. `decode` turns the top-level list
// into the module's values, leaving out elements that do not read. Nothing
// when the file is missing (the caller writes the fallback).
// `decodeApart`, when given, may decode the file's bytes without the whole
// document (nothing: the shared rules parse it whole, and report its faults).
// `whole`, when given, is set when every element of a file of elements
// was read (nothing left out, nothing kept aside).
template <class T>
std::optional<T> readList(const QString& path, const std::function<DecodedList<T>(const Json&)>& decode,
                          const T& unreadable,
                          const std::function<std::optional<DecodedList<T>>(const QByteArray&)>& decodeApart = {},
                          bool* whole = nullptr) {
  if (whole) *whole = false;
  if (!QFileInfo::exists(path)) return std::nullopt;
  QString reason;
  try {
    const auto bytes = readRecorded(path);
    if (!bytes) return std::nullopt;
    std::optional<DecodedList<T>> decoded;
    if (decodeApart) decoded = decodeApart(*bytes);
    if (!decoded) {
      const std::optional<Json> parsed = parseUnlessBlank(*bytes);
      if (!parsed) return T{};
      if (parsed->is_array()) decoded = decode(*parsed);
    }
    if (!decoded) {
      reason = QStringLiteral("the top level is not a list");
    } else {
      // The next persist writes the list without them: keep the file.
      if (decoded->skipped > 0) {
        unreadable_file::preserveSkippedRecords(
            path, decoded->skipped, QStringLiteral("%1 unreadable elements left out").arg(decoded->skipped));
      } else if (whole) {
        *whole = true;
      }
      return std::move(decoded->values);
    }
  } catch (const std::exception& e) {
    reason = QString::fromUtf8(e.what());
  }
  // The next persist writes the state over this file: keep its bytes.
  unreadable_file::preserve(path, reason);
  return unreadable;
}

}  // namespace

QString ScheduleModuleStorage::scheduleFolder(const QString& root) {
  return PathUtils::join(root, QStringLiteral("schedule"));
}

QString ScheduleModuleStorage::eventsFile(const QString& root) {
  return PathUtils::join(scheduleFolder(root), QStringLiteral("events.json"));
}

QString ScheduleModuleStorage::categoriesFile(const QString& root) {
  return PathUtils::join(scheduleFolder(root), QStringLiteral("categories.json"));
}

QString ScheduleModuleStorage::eventsText(const std::vector<ScheduleEvent>& events) {
  // The sort reads every date: the zone is asked once per day, not per date.
  const LocalZoneCache::Scope zone;
  Json list = Json::array();
  for (const std::size_t i : scheduleEventOrder(events)) list.push_back(events[i].toJson());
  return prettyJson(list);
}

QString ScheduleModuleStorage::categoriesText(const QStringList& categories) {
  return prettyJson(jsonTextList(normalizeScheduleCategories(categories)));
}

void ScheduleModuleStorage::write(const QString& root, const std::vector<ScheduleEvent>& events) {
  const QString path = eventsFile(root);
  {
    std::lock_guard lock(knownMutex());
    setWrittenList(path, nullptr);
  }
  writeKnown(path, eventsText(events));
}

void ScheduleModuleStorage::writeShared(const QString& root, const SharedEvents& events) {
  const QString path = eventsFile(root);
  {
    std::lock_guard lock(knownMutex());
    // Written from this very list, and nobody changed the file since.
    if (events && writtenList(path) == events && known().unchanged(path)) return;
    setWrittenList(path, nullptr);
  }
  writeKnown(path, eventsText(*events));
  std::lock_guard lock(knownMutex());
  setWrittenList(path, events);
}

bool ScheduleModuleStorage::writtenFrom(const QString& root, const SharedEvents& events) {
  const QString path = eventsFile(root);
  std::lock_guard lock(knownMutex());
  return events && writtenList(path) == events && known().unchanged(path);
}

void ScheduleModuleStorage::primeWrittenList(const QString& root, const SharedEvents& events) {
  if (!events) return;
  const QString path = eventsFile(root);
  {
    std::lock_guard lock(knownMutex());
    if (writtenList(path) == events || !known().unchanged(path)) return;
  }
  const QByteArray text = eventsText(*events).toUtf8();
  const auto file = known_files::readWithStamp(path);
  if (!file || file->bytes != text) return;
  std::lock_guard lock(knownMutex());
  // The bytes compared are the file as this process last read or wrote it
  // (whoever wrote them): writing the list would write them again.
  if (!known().unchanged(path) || known_files::stampOf(path) != file->stamp) return;
  setWrittenList(path, events);
}

void ScheduleModuleStorage::noteReadList(const QString& root, const SharedEvents& events) {
  if (!events) return;
  const QString path = eventsFile(root);
  std::lock_guard lock(knownMutex());
  // The file as the read recorded it: the events are all it holds, so
  // writing them would only give the same data again.
  if (known().unchanged(path)) setWrittenList(path, events);
}

void ScheduleModuleStorage::writeCategories(const QString& root, const QStringList& categories) {
  writeKnown(categoriesFile(root), categoriesText(categories));
}

namespace {

// A large events file is parsed and read in a few runs of its elements side
// by side (each run parses its elements one by one, with a zone cache of
// its own, and takes each event's sort key); the events keep the file's
// order before they are sorted by those keys, and an
// element that is no event is left out as in the whole read. Nothing when
// the file is small, not shaped as one list, or holds an element that is
// not JSON: the whole read then parses it (and names the fault).
std::optional<DecodedList<std::vector<ScheduleEvent>>> decodeEventsApart(const QByteArray& bytes) {
  constexpr std::size_t kApartFrom = 512;
  const std::string_view text(bytes.constData(), std::size_t(bytes.size()));
  const auto spans = jsonArrayElementSpans(text);
  if (!spans || spans->size() < kApartFrom) return std::nullopt;
  const std::size_t runs = parallel_reads::threadsForOneRead();
  const std::size_t perRun = (spans->size() + runs - 1) / runs;
  struct Run {
    std::vector<ScheduleEvent> events;
    // Each event's sort key, taken while the event is at hand.
    std::vector<ScheduleEventSortKey> keys;
    int skipped = 0;
    bool parsed = true;
  };
  auto readRun = [&text, &spans](std::size_t first, std::size_t last) {
    const LocalZoneCache::Scope zone;
    ScheduleEventSortKeys keysOf;
    ScheduleEventReadMemo memo;
    Run run;
    run.events.reserve(last - first);
    run.keys.reserve(last - first);
    for (std::size_t i = first; i < last; ++i) {
      const auto [begin, end] = (*spans)[i];
      const std::string_view element = text.substr(begin, end - begin);
      // Events as the program writes them are read straight from their
      // text; any other element is parsed first.
      if (auto plain = ScheduleEvent::fromPlainJsonText(element, memo)) {
        run.events.push_back(std::move(*plain));
        run.keys.push_back(keysOf.of(run.events.back()));
        continue;
      }
      std::optional<Json> item = parseJsonText(element);
      if (!item) {
        run.parsed = false;
        return run;
      }
      try {
        run.events.push_back(ScheduleEvent::fromJson(*item));
        run.keys.push_back(keysOf.of(run.events.back()));
      } catch (const std::exception&) {
        ++run.skipped;
      }
    }
    return run;
  };
  std::vector<Run> done =
      parallel_reads::byIndex((spans->size() + perRun - 1) / perRun, runs, [&readRun, &spans, perRun](std::size_t r) {
        return readRun(r * perRun, std::min((r + 1) * perRun, spans->size()));
      });
  // The keys in the runs' order and where each event lies: the events move
  // once, from their run to their place in the order (a list of them all
  // in read order first was one more block of megabytes to fill).
  std::vector<ScheduleEventSortKey> keys;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> at;
  keys.reserve(spans->size());
  at.reserve(spans->size());
  DecodedList<std::vector<ScheduleEvent>> out;
  for (std::size_t r = 0; r < done.size(); ++r) {
    const Run& run = done[r];
    if (!run.parsed) return std::nullopt;
    keys.insert(keys.end(), run.keys.begin(), run.keys.end());
    for (std::size_t k = 0; k < run.events.size(); ++k) {
      at.emplace_back(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(k));
    }
    out.skipped += run.skipped;
  }
  out.values.reserve(keys.size());
  for (const std::size_t i : scheduleEventOrder(keys)) {
    out.values.push_back(std::move(done[at[i].first].events[at[i].second]));
  }
  return out;
}

}  // namespace

std::vector<ScheduleEvent> ScheduleModuleStorage::read(const QString& root, const std::vector<ScheduleEvent>& fallback) {
  return readStored(root, fallback).events;
}

ScheduleModuleStorage::StoredEvents ScheduleModuleStorage::readStored(const QString& root,
                                                                     const std::vector<ScheduleEvent>& fallback) {
  ensureFolder(root);
  // Every event's dates are read (and sorted by): the zone is asked once
  // per day, not per date.
  const LocalZoneCache::Scope zone;
  const std::vector<ScheduleEvent> sortedFallback = sortScheduleEvents(fallback);
  // An element that is not an event object, or one of whose values has the
  // wrong type, is left out; the others load.
  const std::function<DecodedList<std::vector<ScheduleEvent>>(const Json&)> decode = [](const Json& list) {
    DecodedList<std::vector<ScheduleEvent>> out;
    for (const Json& item : list) {
      try {
        out.values.push_back(ScheduleEvent::fromJson(item));
      } catch (const std::exception&) {
        ++out.skipped;
      }
    }
    out.values = sortScheduleEvents(std::move(out.values));
    return out;
  };
  const std::function<std::optional<DecodedList<std::vector<ScheduleEvent>>>(const QByteArray&)> apart =
      decodeEventsApart;
  bool whole = false;
  auto stored = readList(eventsFile(root), decode, sortedFallback, apart, &whole);
  if (stored) return {std::move(*stored), whole};
  write(root, sortedFallback);
  return {sortedFallback, false};
}

QStringList ScheduleModuleStorage::readCategories(const QString& root, const QStringList& fallback) {
  ensureFolder(root);
  const QStringList normalizedFallback = normalizeScheduleCategories(fallback);
  const std::function<DecodedList<QStringList>(const Json&)> decode = [](const Json& list) {
    QStringList texts;
    for (const Json& item : list) texts.push_back(json_fields::valueText(item));
    return DecodedList<QStringList>{normalizeScheduleCategories(texts)};
  };
  const auto stored = readList(categoriesFile(root), decode, normalizedFallback);
  if (stored) return *stored;
  writeCategories(root, normalizedFallback);
  return normalizedFallback;
}
