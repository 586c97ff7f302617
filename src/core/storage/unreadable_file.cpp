#include "core/storage/unreadable_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QSet>
#include <algorithm>
#include <sys/stat.h>
#include <cerrno>
#include <mutex>

#include "core/diagnostics/diagnostic_log.h"
#include "core/time/clock.h"
#include "core/storage/storage_fs.h"

namespace unreadable_file {

namespace {

std::optional<QByteArray> bytesOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (!QFileInfo::exists(path)) return std::nullopt;
    throw FileSystemError(QStringLiteral("Cannot open file: ") + file.errorString(), path, EACCES);
  }
  return file.readAll();
}

// An earlier copy of `path` holding exactly `bytes`, if any.
QString existingCopy(const QString& path, const QByteArray& bytes) {
  const QFileInfo info(path);
  const QStringList copies = info.absoluteDir().entryList({info.fileName() + QStringLiteral(".unreadable-*")},
                                                          QDir::Files | QDir::Hidden);
  for (const QString& name : copies) {
    const QString copy = info.absoluteDir().filePath(name);
    if (QFileInfo(copy).size() != bytes.size()) continue;
    if (bytesOf(copy) == bytes) return copy;
  }
  return QString();
}

std::mutex& copiesMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<KeptCopy>& newCopies() {
  static std::vector<KeptCopy> copies;
  return copies;
}

void queueForWindow(std::vector<KeptCopy> copies) {
  if (copies.empty()) return;
  {
    std::lock_guard lock(copiesMutex());
    for (auto& copy : copies) newCopies().push_back(std::move(copy));
  }
  emit Notices::instance().copiesPending();
}

thread_local Collector* currentCollector = nullptr;
thread_local Holding* currentHolding = nullptr;

}  // namespace

// What one keeping tells about the file.
struct Loss {
  bool wholeFile = false;
  int skippedRecords = 0;
  QString resetReason;  // empty: no value was reset
};

struct Collector::Entry {
  KeptCopy copy;
  QSet<QString> resetReasons;

  void add(const Loss& loss) {
    copy.wholeFile = copy.wholeFile || loss.wholeFile;
    // A file read twice in one load reports the same records twice.
    copy.skippedRecords = std::max(copy.skippedRecords, loss.skippedRecords);
    if (!loss.resetReason.isEmpty()) resetReasons.insert(loss.resetReason);
    copy.resetValues = static_cast<int>(resetReasons.size());
  }
};

// One keeping as it was recorded on a helper thread, to be recorded again
// on the reader's thread.
struct HeldKeeps::Keep {
  QString path;
  QString copy;
  bool fresh = false;
  Loss loss;
};

struct CollectorAccess {
  // Records a keeping of `path` as `copy`. `fresh`: the copy was made just
  // now; an earlier copy of the same bytes was told when it was made, so it
  // is told again only to merge with what this load already gathers.
  static void record(const QString& path, const QString& copy, bool fresh, const Loss& loss) {
    Collector* collector = currentCollector;
    if (!collector && currentHolding) {
      // Whether it is told is decided where it is handed over.
      currentHolding->held_.keeps_.push_back({path, copy, fresh, loss});
      return;
    }
    if (!collector) {
      if (!fresh) return;
      Collector::Entry entry{{path, copy, false, 0, 0}, {}};
      entry.add(loss);
      queueForWindow({entry.copy});
      return;
    }
    for (auto& entry : collector->entries_) {
      if (entry.copy.path == path) {
        entry.add(loss);
        return;
      }
    }
    if (!fresh) return;
    Collector::Entry entry{{path, copy, false, 0, 0}, {}};
    entry.add(loss);
    collector->entries_.push_back(std::move(entry));
  }
};

Collector::Collector() : outer_(currentCollector) { currentCollector = this; }

Collector::~Collector() {
  currentCollector = outer_;
  queueForWindow(take());
}

HeldKeeps::HeldKeeps() = default;
HeldKeeps::HeldKeeps(HeldKeeps&&) noexcept = default;
HeldKeeps& HeldKeeps::operator=(HeldKeeps&&) noexcept = default;
// Keeps nobody handed over (a part of a read that failed, or one the
// reader never took) are handed over where they are let go.
HeldKeeps::~HeldKeeps() { handOver(std::move(*this)); }

// A holding is the innermost sink of its thread: a collector around it
// gathers nothing of it (a collector made inside it still does).
Holding::Holding() : outerHolding_(currentHolding), outerCollector_(currentCollector) {
  currentHolding = this;
  currentCollector = nullptr;
}

Holding::~Holding() {
  currentHolding = outerHolding_;
  currentCollector = outerCollector_;
  handOver(take());
}

HeldKeeps Holding::take() {
  HeldKeeps out;
  out.keeps_.swap(held_.keeps_);
  return out;
}

void handOver(HeldKeeps&& keeps) {
  std::vector<HeldKeeps::Keep> all;
  all.swap(keeps.keeps_);
  for (const auto& keep : all) CollectorAccess::record(keep.path, keep.copy, keep.fresh, keep.loss);
}

std::vector<KeptCopy> Collector::take() {
  std::vector<KeptCopy> out;
  out.reserve(entries_.size());
  for (auto& entry : entries_) out.push_back(std::move(entry.copy));
  entries_.clear();
  return out;
}

namespace {

QString keep(const QString& path, const QString& reason, const Loss& loss) {
  const auto bytes = bytesOf(path);
  if (!bytes) return QString();
  const QString earlier = existingCopy(path, *bytes);
  if (!earlier.isEmpty()) {
    CollectorAccess::record(path, earlier, false, loss);
    return earlier;
  }
  // QFile::copy never replaces an existing file, so a name already taken
  // moves on to a later stamp.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const QString copy = path + QStringLiteral(".unreadable-") + QString::number(MicrosIdSource::next());
    if (QFileInfo::exists(copy)) continue;
    QFile source(path);
    // The copy holds what the file holds (a runtime file may keep secrets):
    // it gets exactly the file's permission bits, whatever the copy made.
    // (QFile's permissions describe this user's access, not the mode.)
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
      StorageFs::throwOsError(QStringLiteral("Cannot keep a copy of an unreadable file"), path, errno);
    }
    if (source.copy(copy)) {
      if (::chmod(QFile::encodeName(copy).constData(), info.st_mode & 0777) != 0) {
        const int code = errno;
        QFile::remove(copy);
        StorageFs::throwOsError(QStringLiteral("Cannot set the permissions of a kept copy"), copy, code);
      }
      DiagnosticLog::error(QStringLiteral("storage.unreadable"),
                           QStringLiteral("%1: %2 (kept as %3)").arg(path, reason, copy));
      CollectorAccess::record(path, copy, true, loss);
      return copy;
    }
    if (QFileInfo::exists(copy)) continue;
    throw FileSystemError(QStringLiteral("Cannot keep a copy of an unreadable file: ") + source.errorString(), path,
                          EIO);
  }
  throw FileSystemError(QStringLiteral("Cannot keep a copy of an unreadable file: no free name"), path, EEXIST);
}

}  // namespace

Notices& Notices::instance() {
  static Notices* notices = new Notices();  // lives for the process
  return *notices;
}

std::vector<KeptCopy> takeNewCopies() {
  std::lock_guard lock(copiesMutex());
  std::vector<KeptCopy> out;
  out.swap(newCopies());
  return out;
}

QString preserve(const QString& path, const QString& reason) { return keep(path, reason, {.wholeFile = true}); }

QString preserveSkippedRecords(const QString& path, int count, const QString& reason) {
  return keep(path, reason, {.skippedRecords = count});
}

QString preserveResetValue(const QString& path, const QString& reason) {
  return keep(path, reason, {.resetReason = reason});
}

bool writeIfChanged(const QString& path, const QByteArray& utf8) { return StorageFs::writeUtf8IfChanged(path, utf8); }

}  // namespace unreadable_file
