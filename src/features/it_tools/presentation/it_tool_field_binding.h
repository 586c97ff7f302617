#pragma once

// Binds a session tool's text field both ways to an editor widget: typing,
// caret moves and selections reach the field; a field the program changed
// (a tab load, a result) reaches the widget. A bound line edit takes text
// of any length: its default limit (32,767 characters) would cut a long
// paste or a restored text without a word, and the field would then hold
// another text than the one the user gave.

class ItToolTextField;
class QLineEdit;
class QPlainTextEdit;

void bindItToolField(ItToolTextField* field, QLineEdit* edit);
void bindItToolField(ItToolTextField* field, QPlainTextEdit* edit);
