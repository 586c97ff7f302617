/*
 * Lays out the form on which the user chooses the data root folder, and passes the result to a
 * callback. Typing, the folder picker and the suggested path all end in one text field, which
 * confirm() reads, so picking a folder never confirms by itself. refresh() updates the notice and,
 * when needed, the path in the widgets the constructor built. The folder is neither checked nor
 * created here.
 */
#include "shell/bootstrap/root_selection_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "workspace/workspace_store.h"
#include "shell/api/app_theme.h"
#include "shell/api/directory_picker.h"
#include "shell/api/flow_layout.h"

const QString& RootSelectionScreen::titleText() {
  static const QString value = QStringLiteral("设置数据根目录");
  return value;
}

const QString& RootSelectionScreen::explanationText() {
  static const QString value = QStringLiteral(
      "Orvelle需要先选择一个本地数据根目录，然后才会加载工作区。复制这个目录到另一台机器后，重新选择该目录即可继续使用。");
  return value;
}

RootSelectionScreen::RootSelectionScreen(const QString& initialPath, ConfirmCallback onConfirm, const QString& notice,
                                         QWidget* parent)
    : QWidget(parent), onConfirm_(std::move(onConfirm)), initialPath_(initialPath) {
  setObjectName(QStringLiteral("rootSelectionScreen"));

  auto* card = new QFrame(this);
  card->setObjectName(QStringLiteral("rootSelectionCard"));
  card->setFrameShape(QFrame::StyledPanel);
  card->setMaximumWidth(560);
  card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(12);

  auto* title = new QLabel(titleText(), card);
  title->setObjectName(QStringLiteral("rootSelectionTitle"));
  QFont titleFont = title->font();
  titleFont.setBold(true);
  // Scales the inherited size, so a 10 pt font gives a 16 pt title.
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
  title->setFont(titleFont);
  column->addWidget(title);

  auto* explanation = new QLabel(explanationText(), card);
  explanation->setObjectName(QStringLiteral("rootSelectionExplanation"));
  explanation->setWordWrap(true);
  column->addWidget(explanation);

  // Created without text: the refresh() call that ends the constructor fills it and decides
  // whether it shows.
  noticeLabel_ = new QLabel(card);
  noticeLabel_->setObjectName(QStringLiteral("rootSelectionNotice"));
  noticeLabel_->setWordWrap(true);
  noticeLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  noticeLabel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The rule matches by object name, so renaming the label without changing the selector would
  // drop this style.
  noticeLabel_->setStyleSheet(QStringLiteral(
      "QLabel#rootSelectionNotice { background: #fff4e5; color: #8a4b00; border: 1px solid #f0b46c;"
      " border-radius: 8px; padding: 10px; }"));
  column->addWidget(noticeLabel_);

  auto* fieldLabel = new QLabel(QStringLiteral("数据根目录路径"), card);
  fieldLabel->setObjectName(QStringLiteral("rootSelectionFieldLabel"));
  column->addWidget(fieldLabel);
  field_ = new QLineEdit(card);
  field_->setObjectName(QStringLiteral("rootSelectionPathField"));
  field_->setPlaceholderText(QStringLiteral("请选择本地数据存储根目录"));
  fieldLabel->setBuddy(field_);
  column->addWidget(field_);
  connect(field_, &QLineEdit::returnPressed, this, &RootSelectionScreen::confirm);

  // The buttons wrap onto a second row when the window is narrow.
  auto* buttonRow = new QWidget(card);
  buttonRow->setObjectName(QStringLiteral("rootSelectionButtons"));
  auto* buttons = new FlowLayout(buttonRow, 8);
  buttons->setContentsMargins(0, 0, 0, 0);
  pickButton_ = new QPushButton(style()->standardIcon(QStyle::SP_DirOpenIcon), QStringLiteral("选择文件夹"), card);
  pickButton_->setObjectName(QStringLiteral("rootSelectionPick"));
  suggestedButton_ = new QPushButton(QStringLiteral("使用推荐路径"), card);
  suggestedButton_->setObjectName(QStringLiteral("rootSelectionSuggested"));
  confirmButton_ = new QPushButton(QStringLiteral("创建并打开"), card);
  confirmButton_->setObjectName(QStringLiteral("rootSelectionConfirm"));
  confirmButton_->setDefault(true);
  confirmButton_->setStyleSheet(QStringLiteral(
      "QPushButton#rootSelectionConfirm { background: %1; color: white; border: none; border-radius: 6px;"
      " padding: 6px 16px; }").arg(QColor(app_theme::kAccent).name()));
  quitButton_ = new QPushButton(QStringLiteral("退出"), card);
  quitButton_->setObjectName(QStringLiteral("rootSelectionQuit"));
  // Hidden explicitly, so showing the card does not reveal it; setQuitOffered() does.
  quitButton_->hide();
  buttons->addWidget(pickButton_);
  buttons->addWidget(suggestedButton_);
  buttons->addWidget(confirmButton_);
  buttons->addWidget(quitButton_);
  column->addWidget(buttonRow);
  // Only emits a signal; ending the program is left to whoever is connected.
  connect(quitButton_, &QPushButton::clicked, this, &RootSelectionScreen::quitRequested);
  connect(pickButton_, &QPushButton::clicked, this, &RootSelectionScreen::pickFolder);
  // The suggestion is asked for at each click and only fills the field, so the user can still edit
  // it before confirming.
  connect(suggestedButton_, &QPushButton::clicked, this,
          [this] { setFieldText(WorkspaceStore::suggestedRootPath()); });
  connect(confirmButton_, &QPushButton::clicked, this, &RootSelectionScreen::confirm);

  auto* outer = new QVBoxLayout(this);
  outer->addStretch(1);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  // With stretches 1:10:1 the card gets about ten twelfths of the row: some 500 pixels of 600.
  // From about 672 pixels on, its maximum width of 560 holds and the side stretches share the
  // rest.
  row->addWidget(card, 10);
  row->addStretch(1);
  outer->addLayout(row);
  outer->addStretch(1);

  // The field is filled here because initialPath_ already equals initialPath, so the refresh()
  // below skips the path and sets only the notice.
  setFieldText(initialPath);
  refresh(initialPath, notice);
}

// The new path is compared with the last one given, not with what was typed. After "/a" was given
// and the user typed "/b", another refresh with "/a" keeps "/b", while one with "/c" replaces it.
void RootSelectionScreen::refresh(const QString& initialPath, const QString& notice) {
  if (initialPath != initialPath_) {
    if (initialPath != field_->text()) setFieldText(initialPath);
    initialPath_ = initialPath;
  }
  noticeLabel_->setText(notice);
  noticeLabel_->setVisible(!notice.trimmed().isEmpty());
}

void RootSelectionScreen::setQuitOffered(bool offered) { quitButton_->setVisible(offered); }

QString RootSelectionScreen::pathText() const { return field_->text(); }
QString RootSelectionScreen::notice() const { return noticeLabel_->text(); }
// Tests the label's own hidden flag, so the answer is right even while the screen itself is not on
// display.
bool RootSelectionScreen::noticeShown() const { return !noticeLabel_->isHidden(); }

void RootSelectionScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Runs at each show event, so the field takes the focus again whenever the screen comes back.
  field_->setFocus(Qt::OtherFocusReason);
}

void RootSelectionScreen::setFieldText(const QString& text) {
  field_->setText(text);
  field_->setCursorPosition(static_cast<int>(text.size()));
}

// The picker is given the field's current path. A cancelled or blank choice leaves the field as it
// was.
void RootSelectionScreen::pickFolder() {
  const QString current = field_->text().trimmed();
  const auto picked = pickDirectorySelection(kPickDirectoryDefaultConfirmText, current);
  if (!picked || picked->path.trimmed().isEmpty()) return;
  setFieldText(picked->path);
}

void RootSelectionScreen::confirm() {
  // Calling an empty std::function would throw, hence the test. A blank field is passed on as an
  // empty string, so the callback has to deal with that case.
  if (onConfirm_) onConfirm_(field_->text().trimmed(), std::nullopt);
}
