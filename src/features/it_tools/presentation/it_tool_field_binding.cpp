/*
 * Keeps a session text field and an editor widget equal in text, caret and selection. Each
 * overload connects a pair of lambdas: fromWidget writes the editor's state to the field, toWidget
 * does the reverse. A shared flag mutes the first while the second is at work, since setting text
 * and caret fires the editor's own signals halfway through.
 */
#include "features/it_tools/presentation/it_tool_field_binding.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <limits>
#include <memory>

#include "features/it_tools/application/it_tool_text_field.h"

void bindItToolField(ItToolTextField* field, QLineEdit* edit) {
  edit->setMaxLength(std::numeric_limits<int>::max());
  auto updating = std::make_shared<bool>(false);
  // The field may be destroyed before the editor; the pointer then turns null and both directions
  // stop.
  QPointer<ItToolTextField> f(field);
  auto fromWidget = [f, edit, updating] {
    if (*updating || !f) return;
    int start = edit->cursorPosition();
    int end = start;
    if (edit->hasSelectedText()) {
      start = edit->selectionStart();
      end = edit->selectionEnd();
    }
    f->setValue({edit->text(), start, end});
  };
  auto toWidget = [f, edit, updating] {
    if (!f) return;
    const ItToolTextValue& v = f->value();
    // Ends the echo: a value that came from this editor returns as a change and finds nothing to
    // do.
    if (edit->text() == v.text && edit->cursorPosition() == v.selectionEnd) return;
    *updating = true;
    if (edit->text() != v.text) edit->setText(v.text);
    if (v.selectionStart != v.selectionEnd) {
      // Qt wants a start and a length here: a selection from 2 to 5 is passed as 2 and 3.
      edit->setSelection(v.selectionStart, v.selectionEnd - v.selectionStart);
    } else {
      edit->setCursorPosition(v.selectionEnd);
    }
    *updating = false;
  };
  QObject::connect(edit, &QLineEdit::textChanged, edit, fromWidget);
  QObject::connect(edit, &QLineEdit::cursorPositionChanged, edit, fromWidget);
  QObject::connect(edit, &QLineEdit::selectionChanged, edit, fromWidget);
  QObject::connect(field, &ItToolTextField::changed, edit, toWidget);
  toWidget();
}

void bindItToolField(ItToolTextField* field, QPlainTextEdit* edit) {
  auto updating = std::make_shared<bool>(false);
  QPointer<ItToolTextField> f(field);
  auto fromWidget = [f, edit, updating] {
    if (*updating || !f) return;
    const QTextCursor c = edit->textCursor();
    // The anchor lies after the caret when the user selects backwards. The field gets the smaller
    // position first: anchor 7 and caret 3 give 3 and 7.
    f->setValue({edit->toPlainText(), c.anchor() < c.position() ? c.anchor() : c.position(),
                 c.anchor() < c.position() ? c.position() : c.anchor()});
  };
  auto toWidget = [f, edit, updating] {
    if (!f) return;
    const ItToolTextValue& v = f->value();
    const QTextCursor current = edit->textCursor();
    if (edit->toPlainText() == v.text && current.selectionStart() == v.selectionStart &&
        current.selectionEnd() == v.selectionEnd) {
      return;
    }
    *updating = true;
    if (edit->toPlainText() != v.text) edit->setPlainText(v.text);
    QTextCursor c = edit->textCursor();
    const int length = static_cast<int>(edit->toPlainText().size());
    // Qt refuses positions beyond the text, so they are cut to its length: 9 in a text of 4
    // becomes 4.
    c.setPosition(std::min(v.selectionStart, length));
    c.setPosition(std::min(v.selectionEnd, length), QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
    *updating = false;
  };
  QObject::connect(edit, &QPlainTextEdit::textChanged, edit, fromWidget);
  QObject::connect(edit, &QPlainTextEdit::cursorPositionChanged, edit, fromWidget);
  QObject::connect(edit, &QPlainTextEdit::selectionChanged, edit, fromWidget);
  QObject::connect(field, &ItToolTextField::changed, edit, toWidget);
  // The field wins at the start: the editor takes over its value.
  toWidget();
}
