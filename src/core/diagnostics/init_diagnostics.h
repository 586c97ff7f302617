#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <optional>

// The log folder: <APPDATA>/Ombrix/diagnostics when APPDATA is set, else
// $XDG_DATA_HOME/Ombrix/diagnostics, else <home>/.local/share/Ombrix/
// diagnostics; without a home folder the application-support folder.
std::optional<QString> defaultDiagnosticsDirectory();

// Verbose mode: OMBRIX_DIAGNOSTIC_VERBOSE (1, true or yes in any case) when
// set and not blank, else the `verbose` marker file in the folder.
bool diagnosticsVerboseFor(const QString& directory);

// Opens the log, installs the error hooks once per process and writes the
// app_start record. Problems are reported on standard error as one line
// starting "[diagnostics] "; nothing here throws.
void initDiagnostics();

// Reports an exception that escaped an event handler. `guard` (when set)
// may claim it first; otherwise an uncaught_platform_error record is
// written. Returns whether the guard handled it.
bool reportUncaughtPlatformError(const std::exception_ptr& error);
void setUncaughtErrorGuard(std::function<bool(const std::exception_ptr&)> guard);

// Writes one "[diagnostics] " line to standard error.
void reportDiagnosticsProblem(const QString& text);
