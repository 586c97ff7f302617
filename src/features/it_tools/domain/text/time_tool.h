#pragma once

// The time tool's engine: reads a time typed in a common form, rebuilds an
// instant from the six editor fields and prints the nine-line output.
// Instants are microseconds since the epoch; the local zone and "now" are
// parameters. Failures are shown as "FormatException: " + message.

#include <QString>
#include <QTimeZone>
#include <cstdint>
#include <optional>

namespace TimeTool {

struct EditorFields {
  QString year;
  QString month;
  QString day;
  QString hour;
  QString minute;
  QString second;

  EditorFields trimmed() const;
  bool operator==(const EditorFields&) const = default;
};

enum class Source { Input, Editor };

// The instant of an input text, by the first rule that applies: 14 digits
// (local yyyyMMddHHmmss, carrying over), 8 digits (local date, carrying
// over), an integer (seconds below 13 characters and 10^12, else
// milliseconds), the ISO-like form (fields in range, optional zone), the
// normalised Chinese and slash forms (no carry-over), the ISO-like form of
// the normalised text. Throws TextToolError.
std::int64_t parseInput(const QString& text, const QTimeZone& zone);
// "年" "月" -> "-", "日" "号" -> blank, "时" "分" -> ":", "秒" removed,
// "/" "." -> "-", "T" -> blank, white space runs -> one blank, trimmed.
QString normaliseInput(const QString& text);
// The local instant of the six editor fields. Throws TextToolError.
std::int64_t buildFromEditor(const EditorFields& fields, const QTimeZone& zone);
// The nine lines: local, UTC, local ISO, UTC ISO, log form, date, time,
// Unix seconds, Unix milliseconds.
QString buildOutput(std::int64_t micros, const QTimeZone& zone);
// The editor fields of an instant: the year unpadded, the rest two digits.
EditorFields editorFieldsOf(std::int64_t micros, const QTimeZone& zone);

// What one refresh does to the tab's session and the card.
struct Refresh {
  enum class Kind {
    Cleared,  // empty input: input and output empty, no error, "未运行"
    Updated,  // output replaced, no error
    Failed,   // error shown, output kept
  };
  Kind kind = Kind::Failed;
  QString input;        // the session's input (the trimmed input text)
  QString output;       // Cleared and Updated: the new output
  QString error;        // Failed: the error box text
  QString resultLabel;  // "未运行", "已自动解析", "已按调整更新" or "解析失败"
  // Input refreshes that succeed: the values the editor fields (and the
  // session) take. Editor refreshes and failures: the session takes the
  // trimmed editor fields; the fields themselves are left alone.
  std::optional<EditorFields> editorFields;
};

// `inputField`: the input field's text; `editor`: the six editor fields.
Refresh refresh(Source source, const QString& inputField, const EditorFields& editor, const QTimeZone& zone);

// Filling in a loaded session whose editor fields are empty: when year,
// month and day are all empty and the trimmed input parses, the editor
// values, the output (kept unless blank) and the label ("未运行" becomes
// "已自动解析"); the error clears. Nothing otherwise.
struct SessionCompletion {
  EditorFields editorFields;
  QString output;
  QString resultLabel;
};
std::optional<SessionCompletion> completeSession(const QString& input, const EditorFields& editor,
                                                 const QString& output, const QString& resultLabel,
                                                 const QTimeZone& zone);

// The "当前时间" tiles.
struct CurrentTime {
  QString local;        // yyyy-MM-dd HH:mm:ss
  QString utc;          // same form
  QString unixSeconds;
  QString unixMillis;
};
CurrentTime currentTime(std::int64_t nowMicros, const QTimeZone& zone);
// "填入当前时间" / "使用当前时间": the local now as yyyy-MM-dd HH:mm:ss.
QString currentInputText(std::int64_t nowMicros, const QTimeZone& zone);

// Unix milliseconds (rounded down) and seconds (milliseconds / 1000, cut
// toward zero) of an instant.
std::int64_t unixMillis(std::int64_t micros);
std::int64_t unixSeconds(std::int64_t micros);

}  // namespace TimeTool
