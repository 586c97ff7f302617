#pragma once

#include <QElapsedTimer>
#include <QString>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

#include "core/storage/json.h"

enum class DiagnosticLevel { event, slow, error };

// The process-wide diagnostics log: JSON lines in a per-user folder with the
// levels event, slow and error, timing of steps, a verbose mode, rotation at
// 2,097,152 bytes with two older generations and one serial write chain.
// Callers never wait for the file; nothing here ever throws to a caller.
// Records carry names, durations, counts and error texts only: never note
// text, passwords or the workspace state.
class DiagnosticLog {
 public:
  static constexpr std::int64_t kMaxFileBytes = 2097152;
  static constexpr std::int64_t kSlowMicros = 100000;

  static void configure(const QString& directory, bool verbose);
  static void close();

  static void event(const QString& name, const Json& fields = Json::object());
  // An event record written whenever logging is on, verbose or not.
  static void state(const QString& name, const Json& fields = Json::object());
  static void slow(const QString& name, std::int64_t elapsedMicros, const Json& fields = Json::object());
  static void error(const QString& name, const QString& errorText, const QString& stack = QString());

  // Times `action` and returns its result. A step of 100,000 µs or more is
  // written as slow; a quicker one only in verbose mode. A failure is
  // written as an error and rethrown. `fields` is called only when a record
  // is written.
  template <class F>
  static auto measure(const QString& name, F&& action, const std::function<Json()>& fields = {})
      -> decltype(action()) {
    if (!enabled()) return action();
    QElapsedTimer timer;
    timer.start();
    try {
      if constexpr (std::is_void_v<decltype(action())>) {
        action();
        finishMeasure(name, timer.nsecsElapsed() / 1000, fields);
      } else {
        auto result = action();
        finishMeasure(name, timer.nsecsElapsed() / 1000, fields);
        return result;
      }
    } catch (const std::exception& e) {
      error(name, QString::fromUtf8(e.what()));
      throw;
    }
  }

  static bool enabled();
  static bool verbose();
  static QString sessionId();
  static std::optional<QString> directory();
  static std::optional<QString> currentFile();
  // Blocks until every queued line is written (tests, shutdown).
  static void flush();
  // As flush, for at most `timeout`; false when lines were left.
  static bool flushFor(std::chrono::milliseconds timeout);

  // Error text as stored: more than 500 characters are cut to 500 plus "…".
  static QString clipErrorText(const QString& text);
  // The first six non-blank lines of a stack trace.
  static QString clipStack(const QString& stack);
  // Builds one record line (without the line feed).
  static QString buildLine(std::int64_t micros, const QString& session, DiagnosticLevel level,
                           const QString& name, const Json& fields);

  static void finishMeasure(const QString& name, std::int64_t elapsedMicros, const std::function<Json()>& fields);

 private:
  static void write(DiagnosticLevel level, const QString& name, const Json& fields, bool forced);
};

const char* diagnosticLevelName(DiagnosticLevel level);
