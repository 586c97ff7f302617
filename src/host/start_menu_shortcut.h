#pragma once

// The desktop entry that carries the notifications' application identity
// ("ombrix", matching the desktop-entry hint): ombrix.desktop in the user's
// applications folder ($XDG_DATA_HOME/applications, by default
// ~/.local/share/applications), started with the running program.

#include <QString>

inline const QString kDesktopEntryId = QStringLiteral("ombrix");

// $XDG_DATA_HOME/applications/ombrix.desktop (HOME/.local/share when unset).
QString userDesktopEntryPath();

// Quotes a program path for the Exec key of a desktop entry (quoting rules
// of the Exec key, then the escapes of a string value).
QString desktopEntryExecArgument(const QString& programPath);

// Ensures the desktop entry exists: true when it already exists (left
// untouched, whatever it holds) or was written; false when the program path
// is empty or the file cannot be written.
bool ensureStartMenuShortcut(const QString& entryPath, const QString& programPath);
// With the default entry path and the running program.
bool ensureStartMenuShortcut();
