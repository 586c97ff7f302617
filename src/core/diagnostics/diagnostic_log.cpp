/*
 * Turns diagnostic calls into single JSON lines appended to a file, with the state in one
 * process-wide struct. A call passes the level filter in write, becomes a line there and is queued
 * on a serial chain, whose tasks do the writing and rotate the file before a line would take it
 * past its limit. configure must succeed before anything is recorded; close drains the chain, then
 * drops the file. The mutex guards the settings and is not held during file writes.
 */
#include "core/diagnostics/diagnostic_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <mutex>

#include "core/time/clock.h"
#include "core/time/date_time_format.h"
#include "core/storage/serial_queue.h"

namespace {

struct LogState {
  std::mutex mutex;
  std::optional<QString> directory;
  bool enabled = false;
  bool verbose = false;
  QString sessionId;
  // Touched only inside the write chain.
  std::unique_ptr<QFile> sink;
  std::int64_t currentSize = 0;
  std::unique_ptr<SerialQueue> chain = std::make_unique<SerialQueue>();
};

LogState& st() {
  static LogState* state = new LogState();  // lives for the whole process
  return *state;
}

QString base36Upper(std::int64_t value) {
  return QString::number(static_cast<qulonglong>(value), 36).toUpper();
}

void dropSink(LogState& s) {
  if (s.sink) {
    s.sink->flush();
    s.sink->close();
    s.sink.reset();
  }
}

// Runs inside the chain.
void rotate(LogState& s, const QString& dir) {
  dropSink(s);
  const QString current = dir + QStringLiteral("/diagnostic.log");
  const QString first = dir + QStringLiteral("/diagnostic.1.log");
  const QString second = dir + QStringLiteral("/diagnostic.2.log");
  bool ok = true;
  // The oldest generation goes first, because QFile::rename does not overwrite an existing file.
  // With all three present, the second is deleted, the first becomes the second and the current
  // file becomes the first; a failed step skips the rest.
  if (QFileInfo::exists(second)) ok = QFile::remove(second);
  if (ok && QFileInfo::exists(first)) ok = QFile::rename(first, second);
  if (ok && QFileInfo::exists(current)) ok = QFile::rename(current, first);
  if (ok) {
    auto file = std::make_unique<QFile>(current);
    if (file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      s.sink = std::move(file);
      s.currentSize = 0;
      return;
    }
  }
  // Shifting or reopening failed, so the sink stays null and logging goes off: lines still queued
  // are dropped at the null check, and new records stop in write until configure succeeds again.
  std::lock_guard lock(s.mutex);
  s.enabled = false;
}

}  // namespace

const char* diagnosticLevelName(DiagnosticLevel level) {
  switch (level) {
    case DiagnosticLevel::event: return "event";
    case DiagnosticLevel::slow: return "slow";
    case DiagnosticLevel::error: return "error";
  }
  return "event";
}

void DiagnosticLog::close() {
  auto& s = st();
  // Waits before taking the mutex: a queued line may run rotate, which can lock the same mutex, so
  // waiting with it held could deadlock.
  s.chain->waitForIdle();
  std::lock_guard lock(s.mutex);
  s.enabled = false;
  s.currentSize = 0;
  dropSink(s);
}

void DiagnosticLog::configure(const QString& directory, bool verbose) {
  close();
  auto& s = st();
  std::lock_guard lock(s.mutex);
  s.verbose = verbose;
  s.sessionId = base36Upper(Clock::current().nowMicros());
  // Cleared first so that both early returns below leave logging off, as close set it, and
  // currentFile without a path.
  s.directory.reset();
  if (!QDir().mkpath(directory)) return;
  const QString path = directory + QStringLiteral("/diagnostic.log");
  auto file = std::make_unique<QFile>(path);
  if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) return;
  // An existing file counts toward the limit: one of 2,000,000 bytes leaves room for 97,152 more
  // before rotation.
  s.currentSize = file->size();
  s.sink = std::move(file);
  s.directory = directory;
  s.enabled = true;
}

bool DiagnosticLog::enabled() {
  std::lock_guard lock(st().mutex);
  return st().enabled;
}

bool DiagnosticLog::verbose() {
  std::lock_guard lock(st().mutex);
  return st().verbose;
}

QString DiagnosticLog::sessionId() {
  std::lock_guard lock(st().mutex);
  return st().sessionId;
}

std::optional<QString> DiagnosticLog::directory() {
  std::lock_guard lock(st().mutex);
  return st().directory;
}

std::optional<QString> DiagnosticLog::currentFile() {
  const auto dir = directory();
  if (!dir) return std::nullopt;
  return *dir + QStringLiteral("/diagnostic.log");
}

void DiagnosticLog::flush() { st().chain->waitForIdle(); }

bool DiagnosticLog::flushFor(std::chrono::milliseconds timeout) { return st().chain->waitForIdle(timeout); }

QString DiagnosticLog::clipErrorText(const QString& text) {
  if (text.size() <= 500) return text;
  return text.left(500) + QStringLiteral("…");
}

QString DiagnosticLog::clipStack(const QString& stack) {
  QStringList kept;
  for (const QString& line : stack.split(QLatin1Char('\n'))) {
    // Blank lines are skipped before counting, so they use up none of the six places.
    if (line.trimmed().isEmpty()) continue;
    kept << line;
    if (kept.size() == 6) break;
  }
  return kept.join(QLatin1Char('\n'));
}

QString DiagnosticLog::buildLine(std::int64_t micros, const QString& session, DiagnosticLevel level,
                                 const QString& name, const Json& fields) {
  Json record = Json::object();
  record["ts"] = isoLocalFromMicros(micros).toStdString();
  record["session"] = session.toStdString();
  record["level"] = diagnosticLevelName(level);
  record["name"] = name.toStdString();
  if (fields.is_object()) {
    for (auto it = fields.begin(); it != fields.end(); ++it) record[it.key()] = it.value();
  }
  return compactJson(record);
}

void DiagnosticLog::write(DiagnosticLevel level, const QString& name, const Json& fields, bool forced) {
  auto& s = st();
  QString session;
  QString dir;
  {
    std::lock_guard lock(s.mutex);
    if (!s.enabled) return;
    // Slow and error records pass whenever logging is on; an event needs verbose mode or the
    // forced flag that state sets.
    if (level == DiagnosticLevel::event && !forced && !s.verbose) return;
    session = s.sessionId;
    dir = s.directory.value_or(QString());
  }
  // Built here rather than in the chain, so the timestamp is that of the call; as UTF-8, its size
  // is in bytes like the limit.
  const QByteArray line =
      (buildLine(Clock::current().nowMicros(), session, level, name, fields) + QLatin1Char('\n')).toUtf8();
  s.chain->enqueue([line, dir]() {
    auto& w = st();
    if (!w.sink) return;
    // At 2,097,100 bytes a 52-byte line still fits exactly, while one of 53 bytes rotates first
    // and starts the new file.
    if (w.currentSize + line.size() > kMaxFileBytes) rotate(w, dir);
    if (!w.sink) return;
    if (w.sink->write(line) == line.size()) {
      w.sink->flush();
      w.currentSize += line.size();
    }
  });
}

void DiagnosticLog::event(const QString& name, const Json& fields) {
  write(DiagnosticLevel::event, name, fields, false);
}

void DiagnosticLog::state(const QString& name, const Json& fields) {
  write(DiagnosticLevel::event, name, fields, true);
}

void DiagnosticLog::slow(const QString& name, std::int64_t elapsedMicros, const Json& fields) {
  Json all = Json::object();
  all["tookMs"] = elapsedMicros / 1000;
  if (fields.is_object()) {
    for (auto it = fields.begin(); it != fields.end(); ++it) all[it.key()] = it.value();
  }
  write(DiagnosticLevel::slow, name, all, false);
}

void DiagnosticLog::error(const QString& name, const QString& errorText, const QString& stack) {
  Json fields = Json::object();
  fields["error"] = clipErrorText(errorText).toStdString();
  if (!stack.isEmpty()) fields["stack"] = clipStack(stack).toStdString();
  write(DiagnosticLevel::error, name, fields, false);
}

void DiagnosticLog::finishMeasure(const QString& name, std::int64_t elapsedMicros,
                                  const std::function<Json()>& fields) {
  // The threshold is inclusive: 100,000 µs is written as slow with tookMs 100, while 99,999 µs is
  // an event with tookMs 99, in verbose mode only.
  if (elapsedMicros >= kSlowMicros) {
    slow(name, elapsedMicros, fields ? fields() : Json::object());
    return;
  }
  // Checked before fields runs, so its cost is not paid for a record that write would discard.
  if (!verbose()) return;
  Json all = Json::object();
  all["tookMs"] = elapsedMicros / 1000;
  if (fields) {
    const Json extra = fields();
    if (extra.is_object()) {
      for (auto it = extra.begin(); it != extra.end(); ++it) all[it.key()] = it.value();
    }
  }
  write(DiagnosticLevel::event, name, all, false);
}
