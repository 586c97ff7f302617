/*
 * Sets up diagnostics at start-up and routes otherwise unhandled failures into the log.
 * initDiagnostics picks the folder, opens the log and only then hooks Qt's message handler and the
 * terminate handler, keeping the earlier ones to chain to. Critical and fatal Qt messages become
 * error records, and so do uncaught exceptions unless an optional guard claims them first. Both
 * hooks flush the log before a fatal end, since its lines are written from a queue.
 */
#include "core/diagnostics/init_diagnostics.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "core/diagnostics/diagnostic_log.h"
#include "core/storage/path_utils.h"

#ifndef ORVELLE_BUILD_NUMBER
#define ORVELLE_BUILD_NUMBER ""
#endif

namespace {

std::mutex& guardMutex() {
  static std::mutex m;
  return m;
}

std::function<bool(const std::exception_ptr&)>& guardSlot() {
  static std::function<bool(const std::exception_ptr&)> guard;
  return guard;
}

QtMessageHandler previousMessageHandler = nullptr;
std::terminate_handler previousTerminate = nullptr;
std::atomic<bool> hooksInstalled{false};

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (previousMessageHandler) {
    // Fatal messages abort inside the default handler: log those first.
    if (type != QtFatalMsg) previousMessageHandler(type, context, message);
  } else if (type != QtFatalMsg) {
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
  }
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    QString stack;
    // Qt leaves the file null when message context is not compiled in; the record then has no
    // stack field. Otherwise the stack is one line such as "main.cpp:42 run".
    if (context.file) {
      stack = QStringLiteral("%1:%2 %3").arg(QString::fromUtf8(context.file)).arg(context.line)
                  .arg(QString::fromUtf8(context.function ? context.function : ""));
    }
    DiagnosticLog::error(QStringLiteral("kavren_error"), message, stack);
  }
  if (type == QtFatalMsg) {
    DiagnosticLog::flush();
    if (previousMessageHandler) previousMessageHandler(type, context, message);
  }
}

QString describe(const std::exception_ptr& error) {
  try {
    // Rethrowing gives access to the exception behind the pointer; a null pointer skips it and
    // falls through to the last return.
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown exception");
  }
  return QStringLiteral("terminate called without an active exception");
}

void onTerminate() {
  // The guard's answer is ignored here: claiming the exception only suppresses the record, and the
  // process still ends.
  reportUncaughtPlatformError(std::current_exception());
  DiagnosticLog::flush();
  if (previousTerminate) previousTerminate();
  // A terminate handler must not return, so this covers a previous handler that is missing or
  // comes back.
  std::abort();
}

QString envTrimmed(const char* name) { return qEnvironmentVariable(name).trimmed(); }

}  // namespace

void reportDiagnosticsProblem(const QString& text) {
  std::fprintf(stderr, "[diagnostics] %s\n", text.toUtf8().constData());
  std::fflush(stderr);
}

void setUncaughtErrorGuard(std::function<bool(const std::exception_ptr&)> guard) {
  std::lock_guard lock(guardMutex());
  guardSlot() = std::move(guard);
}

bool reportUncaughtPlatformError(const std::exception_ptr& error) {
  std::function<bool(const std::exception_ptr&)> guard;
  {
    std::lock_guard lock(guardMutex());
    // Copied so that the guard runs without the lock: it can then call setUncaughtErrorGuard
    // itself without deadlocking.
    guard = guardSlot();
  }
  if (guard) {
    try {
      // A guard that throws counts as not having claimed the error, so the record is still
      // written.
      if (guard(error)) return true;
    } catch (...) {
    }
  }
  DiagnosticLog::error(QStringLiteral("uncaught_platform_error"), describe(error));
  return false;
}

std::optional<QString> defaultDiagnosticsDirectory() {
  QString home = qEnvironmentVariableIsSet("USERPROFILE") ? envTrimmed("USERPROFILE") : envTrimmed("HOME");
  if (!home.isEmpty()) {
    const QString appData = envTrimmed("APPDATA");
    if (!appData.isEmpty()) return PathUtils::join(appData, QStringLiteral("Ombrix/diagnostics"));
    const QString xdg = envTrimmed("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is passed over: with HOME=/home/u and the value "data", the folder
    // lies under /home/u/.local/share.
    if (!xdg.isEmpty() && xdg.startsWith(QLatin1Char('/'))) {
      return PathUtils::join(xdg, QStringLiteral("Ombrix/diagnostics"));
    }
    return PathUtils::join(home, QStringLiteral(".local/share/Ombrix/diagnostics"));
  }
  const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (support.isEmpty()) return std::nullopt;
  return PathUtils::join(support, QStringLiteral("diagnostics"));
}

bool diagnosticsVerboseFor(const QString& directory) {
  const QString env = envTrimmed("OMBRIX_DIAGNOSTIC_VERBOSE");
  // A non-blank variable settles it alone: "0" or "off" keeps verbose mode off even when the
  // marker file exists.
  if (!env.isEmpty()) {
    const QString lower = env.toLower();
    return lower == QStringLiteral("1") || lower == QStringLiteral("true") || lower == QStringLiteral("yes");
  }
  return QFileInfo::exists(PathUtils::join(directory, QStringLiteral("verbose")));
}

void initDiagnostics() {
  try {
    const auto folder = defaultDiagnosticsDirectory();
    if (!folder) {
      reportDiagnosticsProblem(QStringLiteral("无法确定诊断日志目录"));
      return;
    }
    DiagnosticLog::configure(*folder, diagnosticsVerboseFor(*folder));
    // configure returns nothing, so this is how a folder that cannot be created or a file that
    // cannot be opened shows.
    if (!DiagnosticLog::enabled()) {
      reportDiagnosticsProblem(QStringLiteral("诊断日志目录不可写：") + *folder);
      return;
    }
    // A second installation would store messageHandler as its own predecessor, and a message
    // passed on would then recurse without end.
    if (!hooksInstalled.exchange(true)) {
      previousMessageHandler = qInstallMessageHandler(messageHandler);
      previousTerminate = std::set_terminate(onTerminate);
    }
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty()) version = QStringLiteral(ORVELLE_VERSION);
    const QString build = QStringLiteral(ORVELLE_BUILD_NUMBER).trimmed();
    // Version "1.4.0" with build "57" is recorded as "1.4.0+57".
    if (!build.isEmpty()) version += QLatin1Char('+') + build;
    Json fields = Json::object();
    fields["platform"] = "linux";
    fields["isWeb"] = false;
    fields["appVersion"] = version.toStdString();
    fields["osVersion"] = (QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelType() +
                           QLatin1Char(' ') + QSysInfo::kernelVersion() + QLatin1Char(')'))
                              .toStdString();
    fields["logFile"] = DiagnosticLog::currentFile().value_or(QString()).toStdString();
    // Written as state rather than event, so the start is on record outside verbose mode too.
    DiagnosticLog::state(QStringLiteral("app_start"), fields);
  } catch (const std::exception& e) {
    reportDiagnosticsProblem(QStringLiteral("诊断日志初始化异常：") + QString::fromUtf8(e.what()));
  }
}
