#pragma once

// Helpers shared by the notes storage's source files.

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace notes_storage_internal {

enum class PathKind { none, file, folder, other };

// What lies at `path`, links followed; `none` when nothing (or a broken link).
PathKind pathKind(const QString& path);
bool isSymlink(const QString& path);
bool isFile(const QString& path);
bool isFolder(const QString& path);

[[noreturn]] void throwOs(const QString& what, const QString& path, int code);
void makeFolder(const QString& path);
void renamePath(const QString& from, const QString& to);
// Renames without replacing: fails (EEXIST) when anything lies at `to`.
void renameNoReplace(const QString& from, const QString& to);
// Whether any entry (a file, folder, or link, broken or not) lies at `path`.
bool entryExists(const QString& path);
// Deletes a file; a missing one is no failure.
void removeFile(const QString& path);
// Deletes a folder with everything in it (a link: only the link).
void removeTree(const QString& path);
void writeBytesSynced(const QString& path, const QByteArray& bytes);
void copyFile(const QString& from, const QString& to);
QString parentPath(const QString& path);
QString idFor(const QString& root, const QString& path);
std::int64_t nowMicros();
// The stored-time reader: ISO-8601, else "<date> <time>" + ":00", else now.
std::int64_t storedTimeMicros(const QString& text);

}  // namespace notes_storage_internal
