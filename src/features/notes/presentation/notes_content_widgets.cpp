/*
 * Builds the small labels, tag rows and dividers of the notes pages, each created under the given
 * parent, which then owns it. Tags and their reader are tied together by an object name alone:
 * miniTag sets it, its style sheet selects on it, and tagTexts finds the labels by it again.
 */
#include "features/notes/presentation/notes_content_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace notes_content_widgets {

QLabel* miniTag(const QString& text, QWidget* parent) {
  auto* tag = new QLabel(text, parent);
  tag->setObjectName(QStringLiteral("notesMiniTag"));
  // Left to itself the label guesses the format, and a tag that looks like markup would be shown
  // as rich text.
  tag->setTextFormat(Qt::PlainText);
  tag->setStyleSheet(QStringLiteral(
      "QLabel#notesMiniTag { background: palette(alternate-base); border: 1px solid palette(mid);"
      " border-radius: 8px; padding: 2px 8px; font-size: 11px; }"));
  return tag;
}

QWidget* tagRow(const QStringList& tags, const QString& objectName, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(objectName);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  for (const QString& text : tags) layout->addWidget(miniTag(text, row));
  layout->addStretch(1);
  return row;
}

QLabel* pageTitle(const QString& text, QWidget* parent) {
  auto* title = new QLabel(text, parent);
  title->setTextFormat(Qt::PlainText);
  QFont font = title->font();
  // The title scales with the font the label starts with: 10 points become 16.
  font.setPointSizeF(font.pointSizeF() * 1.6);
  font.setBold(true);
  title->setFont(font);
  return title;
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

QLabel* centredGreyText(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  label->setStyleSheet(QStringLiteral("color: gray;"));
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  return label;
}

QStringList tagTexts(const QWidget* container) {
  QStringList texts;
  if (!container) return texts;
  // The search also goes through nested children, so a whole page can be passed as well as a
  // single row.
  for (const QLabel* tag : container->findChildren<QLabel*>(QStringLiteral("notesMiniTag"))) texts << tag->text();
  return texts;
}

}  // namespace notes_content_widgets
