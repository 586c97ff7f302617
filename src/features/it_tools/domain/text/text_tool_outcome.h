#pragma once

// What one button of a text tool card produces: the output text, the error
// box text, the result label, the run to record and whether a toast shows.
// The engines are pure; the card applies an outcome to its tab's session.

#include <QByteArray>
#include <QString>
#include <exception>
#include <optional>

#include "features/it_tools/domain/it_tool_catalogue.h"

// A run record without its time stamp; the card stamps it with
// `currentTimestamp()`, prepends it to the tab's runs and keeps the newest 8.
struct TextToolRun {
  QString result;
  QString detail;

  ITToolRunRecord stamped(const QString& time) const { return ITToolRunRecord{time, result, detail}; }
  bool operator==(const TextToolRun&) const = default;
};

struct TextToolOutcome {
  // True when the output field takes `output` and the error box clears.
  // False: the error box shows `error` and the output keeps its value.
  bool succeeded = false;
  QString output;
  QString error;
  QString resultLabel;
  std::optional<TextToolRun> run;
  // A toast with the result label (successful runs).
  bool toast = false;

  static TextToolOutcome success(QString output, QString label, std::optional<TextToolRun> run) {
    TextToolOutcome o;
    o.succeeded = true;
    o.output = std::move(output);
    o.resultLabel = std::move(label);
    o.run = std::move(run);
    o.toast = true;
    return o;
  }
  static TextToolOutcome failure(QString error, QString label) {
    TextToolOutcome o;
    o.error = std::move(error);
    o.resultLabel = std::move(label);
    return o;
  }
};

// The result label of a session that has not run yet.
inline QString textToolIdleLabel() { return QStringLiteral("未运行"); }

// Failures met while reading the user's input are shown as
// "FormatException: " followed by the message.
inline QString formatExceptionText(const QString& message) { return QStringLiteral("FormatException: ") + message; }

// A failure of an engine step, carrying the text the error box shows.
class TextToolError : public std::exception {
 public:
  explicit TextToolError(QString text) : text_(std::move(text)), utf8_(text_.toUtf8()) {}
  const QString& text() const { return text_; }
  const char* what() const noexcept override { return utf8_.constData(); }

 private:
  QString text_;
  QByteArray utf8_;
};
