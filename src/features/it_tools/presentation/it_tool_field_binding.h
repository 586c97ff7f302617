#pragma once

// Binds a session tool's text field both ways to an editor widget: typing,
// caret moves and selections reach the field; a field the program changed
// (a tab load, a result) reaches the widget.

class ItToolTextField;
class QLineEdit;
class QPlainTextEdit;

void bindItToolField(ItToolTextField* field, QLineEdit* edit);
void bindItToolField(ItToolTextField* field, QPlainTextEdit* edit);
