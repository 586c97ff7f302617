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
namespace unreadable_file {

// Copies `path` aside and logs the copy with `reason` under
// "storage.unreadable". When a copy with exactly these bytes already lies
// beside the file, no second one is made. Returns the copy's path. Throws
// FileSystemError when the copy cannot be made: the caller must not go on
// to overwrite the file then.
QString preserve(const QString& path, const QString& reason);

// Writes `utf8` unless the file already holds exactly these bytes. A
// current file that is not valid UTF-8 (edited by hand in another encoding)
// is kept aside first. Returns whether it wrote.
bool writeIfChanged(const QString& path, const QByteArray& utf8);

// A file that was kept aside, for the message that tells the user.
struct KeptCopy {
  QString path;
  QString copy;
};

// Copies made since the last call, oldest first; each copy is handed out
// once. Copies are made on worker threads and during the load, before any
// window exists, so the window takes them when it is ready and whenever
// `Notices::copiesPending` fires.
std::vector<KeptCopy> takeNewCopies();

// Fires (on the thread that made the copy) after a new copy was recorded.
class Notices : public QObject {
  Q_OBJECT
 public:
  static Notices& instance();

 signals:
  void copiesPending();
};

}  // namespace unreadable_file
