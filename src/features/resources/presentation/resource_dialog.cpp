/*
 * Provides the frame that the resource forms are built in, together with the drop-down filling and
 * the icon drawing they share. The constructor stacks title, scrolling form, action row and hidden
 * message bar; subclasses then add their fields to the form and implement submit. The save button
 * and Enter both lead to submit, which is expected to check busy and closed itself. runSave
 * carries an edit through the busy state to either a message or accept, and done marks the dialog
 * closed before Qt hides it.
 */
#include "features/resources/presentation/resource_dialog.h"

#include <QComboBox>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/threads/ui_thread.h"
#include "shell/api/dialog_submit_on_enter.h"
#include "shell/api/shell_context.h"
#include "shell/api/shell_timer.h"

namespace {

// The window's snack-bar duration.
constexpr int kMessageBarMs = 4000;

}  // namespace

// Draws the glyph centred, 24 pixels high and bold, on a transparent 32 by 32 pixmap, so only the
// glyph itself carries the colour.
QIcon resourceGlyphIcon(const QString& glyph, const QColor& color) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QFont font = painter.font();
  font.setPixelSize(24);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(pixmap.rect(), Qt::AlignCenter, glyph);
  return QIcon(pixmap);
}

// When several entries hold the same value, the first one is selected. For values a, b, b and a
// wanted b, the index is 1.
void fillResourceCombo(QComboBox* combo, const std::vector<std::pair<QString, QString>>& entries, const QString& value) {
  // Clearing and adding items moves the current index, because Qt selects the first item added to
  // an empty drop-down. Without the blocker, listeners would see those steps as changes.
  const QSignalBlocker block(combo);
  combo->clear();
  int selected = -1;
  for (const auto& [label, data] : entries) {
    // count is read before the item is added, so it equals the index that this entry is about to
    // get.
    if (selected < 0 && data == value) selected = combo->count();
    combo->addItem(label, data);
  }
  // Set even when it is -1, which undoes Qt's automatic selection of the first item.
  combo->setCurrentIndex(selected);
}

// Does nothing until dialogActions has filled in both buttons. The text is always built from
// saveLabel, so repeated calls do not pile up suffixes: "保存" becomes "保存中…" and then "保存" again.
void ResourceDialogActions::setBusy(bool busy) {
  if (!cancel || !save) return;
  cancel->setEnabled(!busy);
  save->setEnabled(!busy);
  save->setText(busy ? saveLabel + QStringLiteral("中…") : saveLabel);
}

ResourceDialogActions dialogActions(QDialog* dialog, QVBoxLayout* layout, const QString& saveLabel) {
  ResourceDialogActions actions;
  actions.saveLabel = saveLabel;
  auto* row = new QHBoxLayout();
  row->setContentsMargins(20, 8, 20, 16);
  row->addStretch();
  actions.cancel = new QPushButton(QStringLiteral("取消"), dialog);
  actions.cancel->setObjectName(QStringLiteral("resourceDialogCancel"));
  actions.cancel->setFlat(true);
  // Inside a QDialog, push buttons are auto-default and would react to Enter by themselves.
  // Turning that off on both leaves Enter to submitOnEnter.
  actions.cancel->setAutoDefault(false);
  actions.save = new QPushButton(saveLabel, dialog);
  actions.save->setObjectName(QStringLiteral("resourceDialogSave"));
  actions.save->setProperty("filled", true);
  actions.save->setAutoDefault(false);
  row->addWidget(actions.cancel);
  row->addWidget(actions.save);
  layout->addLayout(row);
  // Only cancel is wired here; connecting save is the caller's part.
  QObject::connect(actions.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  return actions;
}

ResourceDialog::ResourceDialog(ShellContext& shell, WorkspaceControllerResources& actions, const QString& title,
                               int width, const QString& saveLabel, QWidget* parent)
    : QDialog(parent), shell_(shell), resourceActions_(actions), title_(title) {
  // Qt deletes the dialog after it closes, so it has to be created with new, and holders of a
  // pointer must expect it to go away.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(title);
  setWindowModality(Qt::WindowModal);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* heading = new QLabel(title, this);
  heading->setObjectName(QStringLiteral("resourceDialogTitle"));
  QFont bold = heading->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  heading->setFont(bold);
  heading->setContentsMargins(20, 18, 20, 6);
  outer->addWidget(heading);

  auto* scroll = new QScrollArea(this);
  scroll_ = scroll;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget(scroll);
  body->setObjectName(QStringLiteral("resourceDialogForm"));
  // The form has a fixed width and the scroll area is at least two pixels wider, so a width of 520
  // gives 522. The horizontal scroll bar is switched off, so the form must fit.
  body->setFixedWidth(width);
  form_ = new QVBoxLayout(body);
  form_->setContentsMargins(20, 6, 20, 6);
  form_->setSpacing(4);
  scroll->setWidget(body);
  scroll->setMinimumWidth(width + 2);
  // The form sits on the dialog's own white, not on a scroll-area grey.
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
  body->setAutoFillBackground(false);
  body->setStyleSheet(QStringLiteral("QWidget#resourceDialogForm { background: transparent; }"));
  outer->addWidget(scroll, 1);

  actions_ = dialogActions(this, outer, saveLabel);
  // The lambda calls submit when the click comes, by which time the subclass is complete. submit
  // is pure virtual here and must not be run from this constructor.
  connect(actions_.save, &QPushButton::clicked, this, [this] { submit(); });

  messageBar_ = new QLabel(this);
  messageBar_->setObjectName(QStringLiteral("resourceDialogMessageBar"));
  messageBar_->setWordWrap(true);
  messageBar_->setStyleSheet(QStringLiteral("QLabel{background:#323A45;color:#FFFFFF;padding:12px 18px;}"));
  messageBar_->hide();
  outer->addWidget(messageBar_);
}

// Stops a pending hide of the message bar before the members it works on are destroyed.
ResourceDialog::~ResourceDialog() {
  if (messageTimer_) messageTimer_->stop();
}

// The height is set before the base class shows the dialog, once the subclass has added its
// fields. A form of 400 pixels asks for 404; one of 700 is capped at 620 and scrolls.
void ResourceDialog::showEvent(QShowEvent* event) {
  // The whole form shows without scrolling when the screen has room.
  scroll_->setMinimumHeight(std::min(formBody()->sizeHint().height() + 4, 620));
  adjustSize();
  QDialog::showEvent(event);
}

// accept and reject both end here, so this one override catches either way of closing. The flag is
// set first, so code run during the closing already sees closed as true.
void ResourceDialog::done(int result) {
  closed_ = true;
  QDialog::done(result);
}

// isVisibleTo asks whether the bar would show if the dialog did, so the text can be read even
// while the dialog is off screen.
QString ResourceDialog::messageBarText() const {
  return messageBar_->isVisibleTo(const_cast<ResourceDialog*>(this)) ? messageBar_->text() : QString();
}

// form_ was installed on the body widget, which makes that widget its parent.
QWidget* ResourceDialog::formBody() const { return form_->parentWidget(); }

// The message line starts hidden and takes no room until setFieldMessage gives it text. Callers
// without a validation message may ignore the returned pointer.
QLabel* ResourceDialog::addField(const QString& label, QWidget* field) {
  auto* caption = new QLabel(label, field->parentWidget());
  caption->setObjectName(QStringLiteral("resourceFieldLabel"));
  form_->addWidget(caption);
  form_->addWidget(field);
  auto* line = new QLabel(field->parentWidget());
  line->setObjectName(QStringLiteral("resourceFieldMessage"));
  line->setStyleSheet(QStringLiteral("color:#D64545;"));
  line->hide();
  form_->addWidget(line);
  form_->addSpacing(6);
  return line;
}

// Both columns get the same stretch and so share the width. The returned lines are in the order
// left, right.
std::pair<QLabel*, QLabel*> ResourceDialog::addFieldPair(const QString& leftLabel, QWidget* left,
                                                         const QString& rightLabel, QWidget* right) {
  auto* row = new QHBoxLayout();
  row->setSpacing(12);
  QLabel* lines[2] = {nullptr, nullptr};
  const QString labels[2] = {leftLabel, rightLabel};
  QWidget* fields[2] = {left, right};
  for (int i = 0; i < 2; ++i) {
    auto* column = new QVBoxLayout();
    column->setSpacing(4);
    column->addWidget(new QLabel(labels[i], fields[i]->parentWidget()));
    column->addWidget(fields[i]);
    lines[i] = new QLabel(fields[i]->parentWidget());
    lines[i]->setObjectName(QStringLiteral("resourceFieldMessage"));
    lines[i]->setStyleSheet(QStringLiteral("color:#D64545;"));
    lines[i]->hide();
    column->addWidget(lines[i]);
    // Takes up the spare height, so the two fields stay level when only one column shows a
    // message.
    column->addStretch();
    row->addLayout(column, 1);
  }
  form_->addLayout(row);
  form_->addSpacing(6);
  return {lines[0], lines[1]};
}

// An empty text hides the line again, so a caller can pass the validation result each time and old
// messages disappear.
void ResourceDialog::setFieldMessage(QLabel* line, const QString& text) {
  line->setText(text);
  line->setVisible(!text.isEmpty());
}

void ResourceDialog::submitOnEnter(QWidget* field) { new DialogSubmitOnEnter(this, [this] { submit(); }, field); }

// The flag matters besides the buttons: Enter does not pass through the disabled save button, so
// submit has to ask busy.
void ResourceDialog::setBusy(bool busy) {
  busy_ = busy;
  actions_.setBusy(busy);
}

void ResourceDialog::showMessage(const QString& text) {
  keepActionRowInPlace([this, &text] {
    messageBar_->setText(text);
    messageBar_->show();
  });
  // The timer is made at the first message and reused by later ones. Its callback holds a
  // QPointer, so it does nothing if the dialog is gone by then.
  if (!messageTimer_) messageTimer_ = shell_.makeTimer();
  QPointer<ResourceDialog> self(this);
  messageTimer_->start(kMessageBarMs, false, [self] {
    if (self) self->keepActionRowInPlace([self] { self->messageBar_->hide(); });
  });
}

void ResourceDialog::keepActionRowInPlace(const std::function<void()>& change) {
  // The form's height is the reference. If it is 400 and a bar of 44 squeezes it to 356, the drift
  // is -44 and the dialog grows by 44; hiding the bar gives the opposite sign. While the dialog is
  // hidden there is nothing to hold in place, and showEvent sets the size later.
  const int formHeight = scroll_->height();
  change();
  if (!isVisible()) return;
  // The bar sits below the buttons: the dialog grows or shrinks by what the
  // bar takes or gives back, so the form keeps its height and the buttons
  // stay where they were (left to the layout, the form took the room a
  // hidden bar gave back and the buttons moved down under the pointer).
  layout()->activate();
  const int drift = scroll_->height() - formHeight;
  if (drift != 0) resize(width(), height() - drift);
}

void ResourceDialog::runSave(const std::function<QFuture<std::optional<QString>>()>& call) {
  // Busy is set before the call is made, so another Enter cannot start a second save. An empty
  // optional means success; an error frees the buttons again and keeps the form open.
  setBusy(true);
  ui_thread::after(call()).then(this, [this](std::optional<QString> error) {
    setBusy(false);
    if (error) {
      showMessage(*error);
    } else {
      accept();
    }
  });
}
