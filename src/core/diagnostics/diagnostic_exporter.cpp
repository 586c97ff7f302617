/*
 * Opens the folder that holds the current log through a file launcher and turns the outcome into a
 * result with a message for the user. Logging must be on and the log must have a directory before
 * the launcher is called; a standard exception from the launcher becomes an error record and a
 * failed result.
 */
#include "core/diagnostics/diagnostic_exporter.h"

#include <QFileInfo>

#include "core/diagnostics/diagnostic_log.h"
#include "core/platform/system_file_launcher.h"

DiagnosticExportResult DiagnosticExporter::exportLogs() { return exportLogs(SystemFileLauncher::current()); }

DiagnosticExportResult DiagnosticExporter::exportLogs(SystemFileLauncher& launcher) {
  if (!DiagnosticLog::enabled()) return {false, QStringLiteral("诊断日志未启用"), QString()};
  const auto file = DiagnosticLog::currentFile();
  const QString folder = file ? QFileInfo(*file).absolutePath() : QString();
  if (!file || folder.isEmpty()) return {false, QStringLiteral("暂时没有日志目录"), QString()};
  try {
    launcher.openPath(folder);
  } catch (const std::exception& e) {
    DiagnosticLog::error(QStringLiteral("diagnostics.export"), QString::fromUtf8(e.what()));
    QString text = QString::fromUtf8(e.what());
    // The message names the folder; a launcher that does not says it here.
    if (!text.contains(folder)) text = openFailureText(folder) + QStringLiteral("（") + text + QStringLiteral("）");
    // Cut before the prefix is added: a text of 600 characters becomes 480 plus the ellipsis, and
    // the prefix comes on top.
    if (text.size() > 480) text = text.left(480) + QStringLiteral("…");
    return {false, QStringLiteral("导出失败：") + text, folder};
  }
  Json fields = Json::object();
  fields["ok"] = true;
  fields["directory"] = folder.toStdString();
  DiagnosticLog::state(QStringLiteral("diagnostics.export"), fields);
  return {true, QStringLiteral("已打开诊断日志目录"), folder};
}
