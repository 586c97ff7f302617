#pragma once

#include <QString>

class SystemFileLauncher;

struct DiagnosticExportResult {
  bool ok = false;
  QString message;
  QString directory;
};

// Serves the settings page's diagnostics export: shows the user the log
// folder in the file manager. Nothing is copied or packed.
class DiagnosticExporter {
 public:
  static DiagnosticExportResult exportLogs(SystemFileLauncher& launcher);
  static DiagnosticExportResult exportLogs();
};
