#pragma once

// Small building blocks shared by the pages of the notes content pane.

#include <QString>
#include <QStringList>

class QFrame;
class QHBoxLayout;
class QLabel;
class QWidget;

namespace notes_content_widgets {

// A small rounded tag with one line of text (object name "notesMiniTag").
QLabel* miniTag(const QString& text, QWidget* parent = nullptr);
// A row of tags; the row's object name is given.
QWidget* tagRow(const QStringList& tags, const QString& objectName, QWidget* parent = nullptr);
// The large bold title of a page.
QLabel* pageTitle(const QString& text, QWidget* parent = nullptr);
// A thin horizontal divider.
QFrame* divider(QWidget* parent = nullptr);
// A centred grey one-line message filling its space.
QLabel* centredGreyText(const QString& text, QWidget* parent = nullptr);
// The texts of every tag inside a widget, in order (tests and accessibility).
QStringList tagTexts(const QWidget* container);

}  // namespace notes_content_widgets
