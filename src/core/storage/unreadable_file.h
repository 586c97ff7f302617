#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <vector>

// Keeping what a reader could not use. Before a reader falls back to other
// data (which the next persist writes over the file), the file's bytes are
// copied to "<name>.unreadable-<microseconds>" beside it, so nothing the user
// wrote is lost silently. An earlier copy is never overwritten. A copy has
// the permission bits of its file (an owner-only file stays owner-only).
//
// A reader keeps a file aside for one of three reasons: it could use none of
// it (the module's defaults take its place), it left some records out (the
// others load and the next save keeps them), or it read some values of the
// wrong type as absent (their defaults). What was left out is told to the
// user once per copy: during a state load it is gathered by a `Collector`
// and handed on with the loaded state; anywhere else it is queued for the
// window (`takeNewCopies`).
namespace unreadable_file {

// A file that was kept aside, for the message that tells the user.
struct KeptCopy {
  QString path;
  QString copy;
  // Nothing of the file was used.
  bool wholeFile = true;
  // Records the reader left out.
  int skippedRecords = 0;
  // Values of the wrong type read as their defaults.
  int resetValues = 0;

  friend bool operator==(const KeptCopy&, const KeptCopy&) = default;
};

// Copies `path` aside and logs the copy with `reason` under
// "storage.unreadable": the reader uses none of the file. When a copy with
// exactly these bytes already lies beside the file, no second one is made
// (and nothing is told again). Returns the copy's path. Throws
// FileSystemError when the copy cannot be made: the caller must not go on
// to overwrite the file then.
QString preserve(const QString& path, const QString& reason);
// The same for a reader that left `count` records of the file out and read
// the others.
QString preserveSkippedRecords(const QString& path, int count, const QString& reason);
// The same for a reader that read one value of the file as absent because
// its type is wrong; `reason` names the value (one reason counts once).
QString preserveResetValue(const QString& path, const QString& reason);

// Writes `utf8` unless the file already holds exactly these bytes. A
// current file that is not valid UTF-8 (edited by hand in another encoding)
// is kept aside first. Returns whether it wrote.
bool writeIfChanged(const QString& path, const QByteArray& utf8);

// Copies made since the last call outside any collector, oldest first; each
// copy is handed out once. Copies are made on worker threads, so the window
// takes them when it is ready and whenever `Notices::copiesPending` fires.
std::vector<KeptCopy> takeNewCopies();

// While a collector lives, what its thread keeps aside is gathered in it
// (one entry per file, in the order first kept) instead of being queued for
// the window. The state load runs its reads under one, so the loaded state
// carries what they left out. Collectors nest (the innermost gathers).
// Entries not taken when it ends are queued for the window.
class Collector {
 public:
  Collector();
  ~Collector();
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;

  std::vector<KeptCopy> take();

 private:
  friend struct CollectorAccess;
  struct Entry;
  std::vector<Entry> entries_;
  Collector* outer_ = nullptr;
};

// A reader that spreads its work over helper threads runs each helper's
// part under a `Holding`: what the helper keeps aside is held, in order,
// and `handOver` records it on the reader's own thread, in the order the
// reader chooses, exactly as if it had been kept there (a collector there
// gathers it, merging with what it already holds for the same file).
// Keeps never handed over are handed over on the thread that ends the
// holding, or that lets go of the HeldKeeps taken from it (a part of a read
// that failed), so nothing is lost.
class HeldKeeps {
 public:
  HeldKeeps();
  HeldKeeps(HeldKeeps&&) noexcept;
  HeldKeeps& operator=(HeldKeeps&&) noexcept;
  ~HeldKeeps();

 private:
  friend struct CollectorAccess;
  friend class Holding;
  friend void handOver(HeldKeeps&&);
  struct Keep;
  std::vector<Keep> keeps_;
};

class Holding {
 public:
  Holding();
  ~Holding();
  Holding(const Holding&) = delete;
  Holding& operator=(const Holding&) = delete;

  HeldKeeps take();

 private:
  friend struct CollectorAccess;
  HeldKeeps held_;
  Holding* outerHolding_ = nullptr;
  Collector* outerCollector_ = nullptr;
};

void handOver(HeldKeeps&& keeps);

// Fires (on the thread that made the copy) after a new copy was queued.
class Notices : public QObject {
  Q_OBJECT
 public:
  static Notices& instance();

 signals:
  void copiesPending();
};

}  // namespace unreadable_file
