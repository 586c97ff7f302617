#pragma once

#include <QByteArray>
#include <QString>

// Keeping what a reader could not use. Before a reader falls back to other
// data (which the next persist writes over the file), the file's bytes are
// copied to "<name>.unreadable-<microseconds>" beside it, so nothing the user
// wrote is lost silently. An earlier copy is never overwritten.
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

}  // namespace unreadable_file
