#pragma once

// One text field of a session tool, without a widget: its text and its
// selection (the caret is an empty selection). Cards bind it both ways to
// a QLineEdit or QPlainTextEdit; the workbench's listeners hear `changed`,
// which fires only for a value that differs from the one held.

#include <QObject>
#include <QString>

struct ItToolTextValue {
  QString text;
  int selectionStart = 0;
  int selectionEnd = 0;
  bool operator==(const ItToolTextValue&) const = default;
};

class ItToolTextField : public QObject {
  Q_OBJECT
 public:
  explicit ItToolTextField(const QString& name, QObject* parent = nullptr) : QObject(parent) { setObjectName(name); }

  const ItToolTextValue& value() const { return value_; }
  const QString& text() const { return value_.text; }
  void setValue(const ItToolTextValue& value) {
    if (value == value_) return;
    value_ = value;
    emit changed();
  }
  // The text with the caret at its end.
  void setText(const QString& text) {
    const int end = static_cast<int>(text.size());
    setValue({text, end, end});
  }
  void setSelection(int start, int end) { setValue({value_.text, start, end}); }

 signals:
  void changed();

 private:
  ItToolTextValue value_;
};
