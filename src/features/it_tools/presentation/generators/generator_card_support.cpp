/*
 * Supplies the result widgets for the generator cards: a checkable chip button and a list with two
 * stacked pages, one of scrolling rows and one with an idle label. The list remembers the entries
 * it last showed, so a card can call showEntries on each refresh and rows are rebuilt only after a
 * change. A click on a row's button leaves as copyRequested, and copying is up to the receiver.
 */
#include "features/it_tools/presentation/generators/generator_card_support.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "features/it_tools/presentation/it_tool_frame.h"
#include "shell/api/shell_elements.h"

QPushButton* generatorChip(const QString& text, const QString& objectName, QWidget* parent) {
  QPushButton* chip = itToolButton(text, ItToolButtonStyle::outlined, parent);
  chip->setObjectName(objectName);
  chip->setCheckable(true);
  return chip;
}

GeneratorResultList::GeneratorResultList(Numbering numbering, QWidget* parent)
    : QWidget(parent), numbering_(numbering) {
  setObjectName(QStringLiteral("generatorResultList"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);
  layout->addWidget(stack_);
  scroll_ = new QScrollArea(stack_);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  rows_ = new QWidget(scroll_);
  rowsLayout_ = new QVBoxLayout(rows_);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(8);
  // This stretch pushes a short list to the top and stays the last layout item; showEntries and
  // copyButtons both rely on that.
  rowsLayout_->addStretch(1);
  scroll_->setWidget(rows_);
  // The rows sit on the section's white, not on a grey scroll surface.
  scroll_->viewport()->setAutoFillBackground(false);
  rows_->setAutoFillBackground(false);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  auto* emptyBox = new QWidget(stack_);
  auto* emptyLayout = new QVBoxLayout(emptyBox);
  emptyLayout->setContentsMargins(0, 0, 0, 0);
  empty_ = mutedLabel(QString(), emptyBox);
  empty_->setObjectName(QStringLiteral("generatorResultLabel"));
  emptyLayout->addWidget(empty_);
  emptyLayout->addStretch(1);
  stack_->addWidget(scroll_);
  stack_->addWidget(emptyBox);
  stack_->setCurrentWidget(emptyBox);
}

void GeneratorResultList::showEntries(const QStringList& entries, const QString& emptyLabel) {
  empty_->setText(emptyLabel);
  // The label is set before this test, so a new one shows even with unchanged entries. built_ lets
  // the first call through when it brings an empty list, which would equal the initial entries_.
  if (built_ && entries == entries_) return;
  built_ = true;
  entries_ = entries;
  // Stops at one item to spare the stretch. A layout item does not own its widget, so both are
  // deleted.
  while (rowsLayout_->count() > 1) {
    QLayoutItem* item = rowsLayout_->takeAt(0);
    delete item->widget();
    delete item;
  }
  // With fromTwoEntries a single value stands without "1.", while two values get "1." and "2.".
  const bool numbered = numbering_ == Numbering::always || entries.size() >= 2;
  const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  for (int i = 0; i < entries.size(); ++i) {
    auto* row = new QWidget(rows_);
    row->setObjectName(QStringLiteral("generatorResultRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    if (numbered) {
      auto* position = mutedLabel(QString::number(i + 1) + QLatin1Char('.'), row);
      position->setObjectName(QStringLiteral("generatorResultPosition"));
      position->setFont(mono);  // same line height as the value beside it
      position->setMinimumWidth(QFontMetrics(position->font()).horizontalAdvance(QStringLiteral("100.")));
      h->addWidget(position, 0, Qt::AlignVCenter);
    }
    auto* value = new QLabel(entries[i], row);
    value->setObjectName(QStringLiteral("generatorResultValue"));
    value->setTextFormat(Qt::PlainText);
    value->setFont(mono);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setMinimumWidth(0);
    // Ignored keeps a long value from widening the row and pushing the copy button out of view.
    value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(value, 1, Qt::AlignVCenter);
    QPushButton* copy = itToolButton(QStringLiteral("复制"), ItToolButtonStyle::text, row);
    copy->setObjectName(QStringLiteral("generatorCopyEntry"));
    const int position = i + 1;
    const QString text = entries[i];
    connect(copy, &QPushButton::clicked, this, [this, position, text] { emit copyRequested(position, text); });
    h->addWidget(copy, 0, Qt::AlignVCenter);
    rowsLayout_->insertWidget(i, row);
    row->show();  // at once, not when the layout gets to it
  }
  // Page 0 is the scroll area and page 1 the idle label, by the order of addWidget in the
  // constructor.
  stack_->setCurrentIndex(entries.isEmpty() ? 1 : 0);
}

QList<QPushButton*> GeneratorResultList::copyButtons() const {
  QList<QPushButton*> buttons;
  // Leaves out the trailing stretch: with three rows count() is 4 and i runs from 0 to 2.
  for (int i = 0; i + 1 < rowsLayout_->count(); ++i) {
    if (QWidget* row = rowsLayout_->itemAt(i)->widget()) {
      buttons << row->findChild<QPushButton*>(QStringLiteral("generatorCopyEntry"));
    }
  }
  return buttons;
}
