/*
 * Builds the modal forms for links, groups, spaces, imports and exports, plus a confirmation
 * prompt. Each form's constructor starts from openFrame, appends its fields and connects its
 * buttons. The link, group and import forms check their input in submit, store it in result_ and
 * only then accept, so bad input leaves the form open with an error line. The export form has its
 * choice read from the checkboxes through selected. A caller may hand in its own file picker or
 * clipboard reader, which then takes the place of the built-in one.
 */
#include "features/navigation/presentation/navigator_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "shell/api/dialog_frame.h"
#include "shell/api/dialog_submit_on_enter.h"
#include "shell/api/directory_picker.h"
#include "shell/api/flow_layout.h"
#include "shell/api/shell_elements.h"
#include "features/navigation/presentation/navigator_icons.h"

namespace {

// Sets up the window and returns the layout already holding the heading, so callers append their
// fields below it. The width is fixed, which lets the height follow the content and gives wrapped
// text a known width.
QVBoxLayout* openFrame(QDialog* dialog, const QString& title, int width) {
  dialog->setWindowTitle(title);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setFixedWidth(width);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(20, 18, 20, 16);
  layout->setSpacing(6);
  auto* heading = new QLabel(title, dialog);
  heading->setObjectName(QStringLiteral("dialogTitle"));
  QFont bold = heading->font();
  bold.setBold(true);
  // Relative to the inherited font, so a 9 pt default gives an 11 pt heading.
  bold.setPointSizeF(bold.pointSizeF() + 2);
  heading->setFont(bold);
  layout->addWidget(heading);
  layout->addSpacing(6);
  return layout;
}

QLabel* fieldLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setProperty("muted", true);
  return label;
}

// Starts hidden, and a hidden widget takes no room in the layout, so the form grows only when
// there is a message to show.
QLabel* errorLine(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QStringLiteral("dialogError"));
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color:#D64545;font-size:9pt;"));
  label->hide();
  return label;
}

// Shows the names but carries the ids as item data, which submit reads back; two categories with
// the same name therefore stay distinct.
QComboBox* categoryCombo(const std::vector<NavCategory>& categories, const QString& preset, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QStringLiteral("navCategoryBox"));
  for (const NavCategory& category : categories) box->addItem(category.name, category.id);
  // findData returns -1 for an unknown preset, and the first category is chosen instead. With no
  // categories the box stays without a selection and its current data converts to an empty id.
  const int at = box->findData(preset);
  box->setCurrentIndex(at >= 0 ? at : 0);
  return box;
}

// Replaces the chip's whole style sheet, so nothing of the previous state lingers. Only an
// unselected chip reacts to hovering, which keeps the selected colour steady under the mouse.
void styleChip(QToolButton* chip, bool selected) {
  chip->setStyleSheet(selected ? QStringLiteral("QToolButton{background:#E8F0FC;border:1px solid #2D68C4;border-radius:8px;"
                                                "padding:2px;font-size:14pt;}")
                               : QStringLiteral("QToolButton{background:#FFFFFF;border:1px solid #DDE3EA;border-radius:8px;"
                                                "padding:2px;font-size:14pt;}"
                                                "QToolButton:hover{background:#F0F4FA;}"));
}

// The "apps" symbol the tiles show for local targets, as a button icon.
QIcon appsIcon() {
  QPixmap pixmap(20, 20);
  // A new pixmap has undefined content, so it must be cleared before the symbol is painted over
  // it.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  paintNavFallbackSymbol(painter, QRectF(0, 0, 20, 20), true);
  return QIcon(pixmap);
}

// A clipboard with a sheet on it.
QIcon pasteIcon() {
  QPixmap pixmap(36, 36);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor accent(0x2D, 0x68, 0xC4);
  painter.setPen(QPen(accent, 2.4));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(8, 7, 20, 24), 3, 3);
  painter.setBrush(accent);
  painter.drawRoundedRect(QRectF(13, 4, 10, 6), 2, 2);
  painter.setPen(QPen(accent, 2));
  painter.drawLine(QPointF(13, 18), QPointF(23, 18));
  painter.drawLine(QPointF(13, 24), QPointF(20, 24));
  return QIcon(pixmap);
}

}  // namespace

// Keeps the field as tall as its text, between minLines and maxLines; beyond that the height stays
// put and the text scrolls. It measures once for the text already present and again after each
// change.
void fitPlainTextLines(QPlainTextEdit* field, int minLines, int maxLines) {
  auto fit = [field, minLines, maxLines] {
    const int lineHeight = field->fontMetrics().lineSpacing();
    int lines = 0;
    for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next()) {
      // Counts lines as wrapped on screen, not paragraphs: a paragraph wrapped twice counts 3. A
      // block not laid out yet reports 0 lines and counts as 1.
      lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    }
    lines = std::clamp(lines, minLines, maxLines);
    const QMargins margins = field->contentsMargins();
    const int frame = 2 * field->frameWidth() + static_cast<int>(2 * field->document()->documentMargin());
    // With 7 lines limited to 3..5, a line spacing of 16, a frame of 1, a document margin of 4 and
    // no contents margins, this gives 5 * 16 + 10 + 4 = 94 pixels.
    field->setFixedHeight(lines * lineHeight + frame + margins.top() + margins.bottom() + 4);
  };
  fit();
  // The field is also the context object, so the connection ends with it and the lambda cannot run
  // on a deleted field.
  QObject::connect(field, &QPlainTextEdit::textChanged, field, fit);
}

// --- link dialog ---

NavItemDialog::NavItemDialog(const std::vector<NavCategory>& categories, const QString& presetCategoryId,
                             const std::optional<NavItem>& initial, QWidget* parent,
                             std::function<std::optional<QString>(const QString&)> pickFile)
    : QDialog(parent), pickFile_(std::move(pickFile)) {
  // One constructor serves both creating and editing: without an initial item the fields start
  // blank. The category comes from presetCategoryId alone, so a caller that edits an item must
  // pass that item's category.
  setObjectName(QStringLiteral("navItemDialog"));
  QVBoxLayout* layout = openFrame(this, initial ? QStringLiteral("编辑链接") : QStringLiteral("新建链接"), 480);
  layout->addWidget(fieldLabel(QStringLiteral("所属分组"), this));
  categoryBox_ = categoryCombo(categories, presetCategoryId, this);
  layout->addWidget(categoryBox_);
  layout->addWidget(fieldLabel(QStringLiteral("标题"), this));
  titleField_ = new QLineEdit(initial ? initial->title : QString(), this);
  titleField_->setObjectName(QStringLiteral("navTitleField"));
  layout->addWidget(titleField_);
  layout->addWidget(fieldLabel(QStringLiteral("链接地址"), this));
  urlField_ = new QLineEdit(initial ? initial->url : QString(), this);
  urlField_->setObjectName(QStringLiteral("navUrlField"));
  layout->addWidget(urlField_);
  layout->addWidget(fieldLabel(QStringLiteral("说明"), this));
  descriptionField_ = new QPlainTextEdit(initial ? initial->description : QString(), this);
  descriptionField_->setObjectName(QStringLiteral("navDescriptionField"));
  fitPlainTextLines(descriptionField_, 3, 5);
  layout->addWidget(descriptionField_);
  pickButton_ = new QPushButton(appsIcon(), QStringLiteral("选择本地应用"), this);
  pickButton_->setObjectName(QStringLiteral("navPickAppButton"));
  auto* pickRow = new QHBoxLayout();
  pickRow->addWidget(pickButton_);
  pickRow->addStretch(1);
  layout->addLayout(pickRow);
  layout->addWidget(fieldLabel(QStringLiteral("图标 Emoji"), this));
  emojiField_ = new QLineEdit(initial ? initial->emoji.value_or(QString()) : QString(), this);
  emojiField_->setObjectName(QStringLiteral("navEmojiField"));
  emojiField_->setPlaceholderText(QStringLiteral("例如：🔗"));
  layout->addWidget(emojiField_);
  auto* chipBox = new QWidget(this);
  auto* chipFlow = new FlowLayout(chipBox, 6);
  const QStringList presets = navEmojiPresets();
  // Each chip carries its position in navEmojiPresets, and chips_ is filled in the same order, so
  // a single index addresses both the preset and its button.
  for (int i = 0; i < presets.size(); ++i) {
    auto* chip = new QToolButton(chipBox);
    chip->setObjectName(QStringLiteral("navEmojiChip%1").arg(i));
    chip->setText(presets[i]);
    chip->setFixedSize(36, 32);
    chip->setCursor(Qt::PointingHandCursor);
    // The index is captured by value, since the loop variable is gone by the time a chip is
    // clicked.
    connect(chip, &QToolButton::clicked, this, [this, i] { chooseEmoji(i); });
    chipFlow->addWidget(chip);
    chips_.push_back(chip);
  }
  // The chips wrap inside the dialog's fixed width.
  chipBox->setMinimumHeight(chipFlow->heightForWidth(480 - 40));
  layout->addWidget(chipBox);
  layout->addWidget(fieldLabel(QStringLiteral("标签"), this));
  // Joined with ", " for editing; submit turns the text back into a list through splitNavTags.
  tagsField_ = new QLineEdit(initial ? initial->tags.join(QStringLiteral(", ")) : QString(), this);
  tagsField_->setObjectName(QStringLiteral("navTagsField"));
  tagsField_->setPlaceholderText(QStringLiteral("设计, 产品, 工具"));
  layout->addWidget(tagsField_);
  auto* favoriteRow = new QHBoxLayout();
  favoriteRow->addWidget(new QLabel(QStringLiteral("收藏"), this));
  favoriteRow->addStretch(1);
  favoriteSwitch_ = new ToggleSwitch(this);
  favoriteSwitch_->setObjectName(QStringLiteral("navFavoriteSwitch"));
  favoriteSwitch_->setChecked(initial && initial->favorite);
  favoriteRow->addWidget(favoriteSwitch_);
  layout->addLayout(favoriteRow);
  errorLabel_ = errorLine(this);
  layout->addWidget(errorLabel_);
  auto [cancel, confirm] = dialog_frame::addButtonRow(this, layout, QStringLiteral("确定"));
  confirmButton_ = confirm;
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm, &QPushButton::clicked, this, &NavItemDialog::submit);
  connect(pickButton_, &QPushButton::clicked, this, &NavItemDialog::pickLocalApp);
  // Typing and chip clicks both end in this field, so its change signal is the one place that
  // keeps the chip highlight in step.
  connect(emojiField_, &QLineEdit::textChanged, this, &NavItemDialog::refreshChips);
  new DialogSubmitOnEnter(this, [this] { submit(); });
  // The initial emoji was set before the signal was connected, so the chips need this first pass
  // to get any style at all.
  refreshChips();
  titleField_->setFocus(Qt::OtherFocusReason);
  // Asks for the focus again once the event loop runs, after the dialog has had a chance to be
  // shown. The field is the timer's context, so nothing happens if it is destroyed first.
  QTimer::singleShot(0, titleField_, [field = titleField_] { field->setFocus(Qt::OtherFocusReason); });
}

// The selection is derived from the text instead of being stored. Both an empty field and an emoji
// outside the presets give -1.
int NavItemDialog::selectedEmojiChip() const {
  const QString current = emojiField_->text().trimmed();
  if (current.isEmpty()) return -1;
  return static_cast<int>(navEmojiPresets().indexOf(current));
}

void NavItemDialog::refreshChips() {
  const int selected = selectedEmojiChip();
  // With -1 no index matches, so every chip is drawn unselected.
  for (int i = 0; i < chips_.size(); ++i) styleChip(chips_[i], i == selected);
}

void NavItemDialog::chooseEmoji(int index) {
  const QStringList presets = navEmojiPresets();
  if (index < 0 || index >= presets.size()) return;
  // A second click on the selected chip clears the field: with chip 2 chosen, clicking 2 empties
  // it and clicking 3 switches to preset 3. setText then triggers refreshChips through the change
  // signal.
  emojiField_->setText(selectedEmojiChip() == index ? QString() : presets[index]);
}

// An empty text hides the line, which is how callers clear an earlier message.
void NavItemDialog::showError(const QString& text) {
  errorLabel_->setText(text);
  errorLabel_->setVisible(!text.isEmpty());
}

void NavItemDialog::pickLocalApp() {
  const QString start = initialDirectoryForLocalAppPicker(urlField_->text()).value_or(QString());
  // The dialog may be destroyed while the picker is open, so it is watched through a QPointer, and
  // no member is touched afterwards until that has been checked.
  QPointer<NavItemDialog> self(this);
  const std::optional<QString> picked = pickFile_ ? pickFile_(start) : pickFilePath(start);
  // A cancelled or blank choice leaves the fields and any shown error as they were.
  if (!self || !picked || picked->trimmed().isEmpty()) return;
  urlField_->setText(*picked);
  showError(QString());
  // A title the user has already typed is kept; only a blank one is filled in from the path.
  if (titleField_->text().trimmed().isEmpty()) titleField_->setText(navigatorTitleFromLocalPath(*picked));
}

// Checks the title before the address, so when both are missing only the title error shows.
// result_ is written after both checks, just before accept, so a cancelled or refused form leaves
// it untouched.
void NavItemDialog::submit() {
  if (titleField_->text().trimmed().isEmpty()) {
    showError(QStringLiteral("标题不能为空。"));
    return;
  }
  if (!isNavigatorUrlValid(urlField_->text())) {
    showError(QStringLiteral("链接内容不能为空。"));
    return;
  }
  NavItemEditorResult result;
  // The id stored with the entry, not the visible name.
  result.categoryId = categoryBox_->currentData().toString();
  result.title = titleField_->text().trimmed();
  result.url = urlField_->text().trimmed();
  result.description = descriptionField_->toPlainText().trimmed();
  result.favorite = favoriteSwitch_->isChecked();
  result.tags = splitNavTags(tagsField_->text());
  const QString emoji = emojiField_->text().trimmed();
  // A blank field leaves the optional emoji unset, so no emoji and an empty string are not
  // confused.
  if (!emoji.isEmpty()) result.emoji = emoji;
  result_ = result;
  accept();
}

// --- category and space dialog ---

NavCategoryDialog::NavCategoryDialog(Kind kind, const std::optional<NavCategoryEditorResult>& initial, QWidget* parent)
    : QDialog(parent), kind_(kind) {
  // Groups and spaces have the same two fields; the kind changes the wording and the dialog's
  // object name, while the field names stay the same for both.
  const bool space = kind == Kind::space;
  setObjectName(space ? QStringLiteral("navSpaceDialog") : QStringLiteral("navCategoryDialog"));
  const QString title = space ? (initial ? QStringLiteral("编辑空间") : QStringLiteral("新建空间"))
                              : (initial ? QStringLiteral("编辑分组") : QStringLiteral("新建分组"));
  QVBoxLayout* layout = openFrame(this, title, 440);
  layout->addWidget(fieldLabel(space ? QStringLiteral("空间名称") : QStringLiteral("分组名称"), this));
  nameField_ = new QLineEdit(initial ? initial->name : QString(), this);
  nameField_->setObjectName(QStringLiteral("navNameField"));
  layout->addWidget(nameField_);
  errorLabel_ = errorLine(this);
  layout->addWidget(errorLabel_);
  layout->addWidget(fieldLabel(space ? QStringLiteral("空间说明") : QStringLiteral("分组说明"), this));
  descriptionField_ = new QPlainTextEdit(initial ? initial->description : QString(), this);
  descriptionField_->setObjectName(QStringLiteral("navDescriptionField"));
  fitPlainTextLines(descriptionField_, 3, 5);
  layout->addWidget(descriptionField_);
  auto [cancel, confirm] = dialog_frame::addButtonRow(this, layout, QStringLiteral("保存"));
  confirmButton_ = confirm;
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm, &QPushButton::clicked, this, &NavCategoryDialog::submit);
  new DialogSubmitOnEnter(this, [this] { submit(); });
  nameField_->setFocus(Qt::OtherFocusReason);
  QTimer::singleShot(0, nameField_, [field = nameField_] { field->setFocus(Qt::OtherFocusReason); });
}

// Only the name is required, and a name of blanks counts as empty because it is trimmed first. The
// description may be empty. As in the link form, result_ is set only on the way to accept.
void NavCategoryDialog::submit() {
  const QString name = nameField_->text().trimmed();
  if (name.isEmpty()) {
    errorLabel_->setText(kind_ == Kind::space ? QStringLiteral("空间名称不能为空。") : QStringLiteral("分组名称不能为空。"));
    errorLabel_->show();
    return;
  }
  result_ = NavCategoryEditorResult{name, descriptionField_->toPlainText().trimmed()};
  accept();
}

// --- import dialog ---

NavImportDialog::NavImportDialog(const std::vector<NavCategory>& categories, const QString& presetCategoryId,
                                 QWidget* parent, std::function<QString()> readClipboard)
    : QDialog(parent), readClipboard_(std::move(readClipboard)) {
  // Unlike the other two input forms, this one installs no DialogSubmitOnEnter, because its main
  // field is a multi-line list.
  setObjectName(QStringLiteral("navImportDialog"));
  QVBoxLayout* layout = openFrame(this, QStringLiteral("导入链接"), 520);
  layout->addWidget(fieldLabel(QStringLiteral("所属分组"), this));
  categoryBox_ = categoryCombo(categories, presetCategoryId, this);
  layout->addWidget(categoryBox_);
  layout->addWidget(fieldLabel(QStringLiteral("链接列表"), this));
  listField_ = new QPlainTextEdit(this);
  listField_->setObjectName(QStringLiteral("navImportList"));
  listField_->setPlaceholderText(QStringLiteral("https://example.com\n示例站点 | https://example.org"));
  fitPlainTextLines(listField_, 6, 10);
  layout->addWidget(listField_);
  layout->addWidget(fieldLabel(QStringLiteral("标签"), this));
  tagsField_ = new QLineEdit(this);
  tagsField_->setObjectName(QStringLiteral("navImportTags"));
  tagsField_->setPlaceholderText(QStringLiteral("设计, 研究"));
  layout->addWidget(tagsField_);
  errorLabel_ = errorLine(this);
  layout->addWidget(errorLabel_);
  pasteButton_ = new QPushButton(pasteIcon(), QStringLiteral("粘贴剪贴板"), this);
  pasteButton_->setObjectName(QStringLiteral("navPasteButton"));
  pasteButton_->setFlat(true);
  auto* pasteRow = new QHBoxLayout();
  pasteRow->addWidget(pasteButton_);
  pasteRow->addStretch(1);
  layout->addLayout(pasteRow);
  auto [cancel, confirm] = dialog_frame::addButtonRow(this, layout, QStringLiteral("导入"));
  confirmButton_ = confirm;
  // Enter starts a new line in the list; only the button imports.
  confirm->setAutoDefault(false);
  // Push buttons in a QDialog are auto-default unless told otherwise. Leaving this one or the
  // paste button on would let Enter in the tags field press it.
  cancel->setAutoDefault(false);
  pasteButton_->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm, &QPushButton::clicked, this, &NavImportDialog::submit);
  connect(pasteButton_, &QPushButton::clicked, this, &NavImportDialog::pasteClipboard);
  listField_->setFocus(Qt::OtherFocusReason);
  QTimer::singleShot(0, listField_, [field = listField_] { field->setFocus(Qt::OtherFocusReason); });
}

void NavImportDialog::showError(const QString& text) {
  errorLabel_->setText(text);
  errorLabel_->setVisible(!text.isEmpty());
}

void NavImportDialog::pasteClipboard() {
  QString text;
  try {
    // A supplied reader takes precedence, and the system clipboard is then not consulted.
    // Clipboard data without text, such as an image, leaves the text empty.
    if (readClipboard_) {
      text = readClipboard_();
    } else if (const QMimeData* mime = QApplication::clipboard()->mimeData(); mime && mime->hasText()) {
      text = mime->text();
    }
  } catch (const std::exception&) {
    // A reader that throws is treated like an empty clipboard, so the user gets the message below
    // instead of an exception passing through the event loop.
    text.clear();
  }
  if (text.trimmed().isEmpty()) {
    showError(QStringLiteral("剪贴板中没有可用的纯文本内容。"));
    return;
  }
  // Replaces the whole list instead of adding to it. When the clipboard has no usable text, the
  // function has already returned and the typed list is kept.
  listField_->setPlainText(text.trimmed());
  showError(QString());
}

void NavImportDialog::submit() {
  std::vector<NavItemDraft> drafts = parseNavImportDrafts(listField_->toPlainText(), splitNavTags(tagsField_->text()));
  // Blank input yields no drafts, so the dialog stays open and result_ is not set.
  if (drafts.empty()) {
    showError(QStringLiteral("请至少输入一条非空链接，或使用“标题 | 链接”的格式。"));
    return;
  }
  result_ = NavImportResult{categoryBox_->currentData().toString(), std::move(drafts)};
  accept();
}

// --- export dialog ---

NavigatorExportDialog::NavigatorExportDialog(const std::vector<NavSpace>& spaces, QWidget* parent)
    : QDialog(parent), spaces_(spaces) {
  // Makes one checkbox per space, all ticked at the start. rows_ is filled in the order of
  // spaces_, and the lookups below rely on equal indexes, so neither may be reordered or filtered
  // alone.
  setObjectName(QStringLiteral("navExportDialog"));
  QVBoxLayout* layout = openFrame(this, QStringLiteral("导出为网页"), 420);
  auto* heading = new QHBoxLayout();
  heading->addWidget(fieldLabel(QStringLiteral("选择要导出的空间"), this));
  heading->addStretch(1);
  toggleAll_ = new QPushButton(this);
  toggleAll_->setObjectName(QStringLiteral("navExportToggleAll"));
  toggleAll_->setFlat(true);
  toggleAll_->setEnabled(!spaces_.empty());
  heading->addWidget(toggleAll_);
  layout->addLayout(heading);
  for (const NavSpace& space : spaces_) {
    auto* row = new QCheckBox(this);
    row->setObjectName(QStringLiteral("nav-export-space-") + space.id);
    row->setText(space.name + QStringLiteral("\n") + QStringLiteral("%1 个分组").arg(space.categoryIds.size()));
    // Ticked before the signal is connected: refresh uses exportButton_, which does not exist
    // until the button row is added below.
    row->setChecked(true);
    connect(row, &QCheckBox::toggled, this, &NavigatorExportDialog::refresh);
    layout->addWidget(row);
    rows_.push_back(row);
  }
  auto [cancel, confirm] = dialog_frame::addButtonRow(this, layout, QStringLiteral("导出"));
  exportButton_ = confirm;
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm, &QPushButton::clicked, this, [this] {
    // Repeats the condition that enables the button, so accept cannot be reached from here with
    // nothing chosen.
    if (!selected().isEmpty()) accept();
  });
  connect(toggleAll_, &QPushButton::clicked, this, &NavigatorExportDialog::toggleAll);
  // Gives both buttons their first caption and state, now that everything refresh touches exists.
  refresh();
}

// Collects the ids in display order, whatever order the boxes were ticked in.
QStringList NavigatorExportDialog::selected() const {
  QStringList out;
  for (int i = 0; i < rows_.size(); ++i) {
    if (rows_[i]->isChecked()) out.push_back(spaces_[static_cast<std::size_t>(i)].id);
  }
  return out;
}

// Gives nullptr for an id that is not listed, which setChosen quietly ignores.
QCheckBox* NavigatorExportDialog::rowFor(const QString& spaceId) const {
  for (int i = 0; i < rows_.size(); ++i) {
    if (spaces_[static_cast<std::size_t>(i)].id == spaceId) return rows_[i];
  }
  return nullptr;
}

void NavigatorExportDialog::setChosen(const QString& spaceId, bool chosen) {
  // setChecked emits toggled only on a real change, and that signal runs refresh, so no separate
  // call is needed.
  if (QCheckBox* row = rowFor(spaceId)) row->setChecked(chosen);
}

// Clears the rows only if all are ticked, otherwise ticks all: 2 of 3 becomes 3 of 3, and the next
// click leaves 0.
void NavigatorExportDialog::toggleAll() {
  const bool all = !rows_.isEmpty() && selected().size() == rows_.size();
  for (QCheckBox* row : rows_) {
    // The row's signal is held back so that refresh runs once after the loop, not for each row
    // against a half-changed list.
    const QSignalBlocker block(row);
    row->setChecked(!all);
  }
  refresh();
}

void NavigatorExportDialog::refresh() {
  // With no rows this must be false, since 0 == 0 would otherwise count as everything chosen and
  // offer to clear it.
  const bool all = !rows_.isEmpty() && selected().size() == rows_.size();
  toggleAll_->setText(all ? QStringLiteral("取消全选") : QStringLiteral("全选"));
  exportButton_->setEnabled(!selected().isEmpty());
}

// --- confirmation ---

QDialog* buildNavConfirmDialog(const NavConfirm& confirm, QWidget* parent) {
  auto [dialog, layout] = dialog_frame::open(parent, confirm.title);
  // The shell deletes the dialog once it has closed.
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  dialog->setObjectName(QStringLiteral("navConfirmDialog"));
  auto* text = new QLabel(confirm.text, dialog);
  text->setWordWrap(true);
  // Keeps a short wrapped text from making the dialog too narrow.
  text->setMinimumWidth(320);
  layout->addWidget(text);
  auto [cancel, ok] = dialog_frame::addButtonRow(dialog, layout, confirm.confirmText, dialog_frame::kDangerFill);
  // The buttons only end the dialog as accepted or rejected; carrying out the confirmed action is
  // left to the caller.
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  return dialog;
}
