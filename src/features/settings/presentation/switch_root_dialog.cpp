/*
 * Builds a modal form where the user types a data root path, picks a folder or takes the suggested
 * one; it switches nothing itself. The confirm button and Enter both end in accept(), cancel in
 * reject(), and neither way checks the text. Both path buttons write through setRootPathText,
 * which also records the path with its bookmark. selectedBookmarkForCurrentInput compares the
 * field with that record, so a path edited by hand afterwards carries no bookmark.
 */
#include "features/settings/presentation/switch_root_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/api/dialog_submit_on_enter.h"
#include "workspace/workspace_store.h"
#include "shell/api/directory_picker.h"
#include "shell/api/shell_elements.h"

SwitchRootDialog::SwitchRootDialog(const QString& initialPath, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SwitchRootDialog"));
  setWindowTitle(QStringLiteral("设置数据根目录"));
  setModal(true);
  setMaximumWidth(520);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->setSpacing(12);
  auto* title = new QLabel(QStringLiteral("设置数据根目录"), this);
  title->setProperty("cardTitle", true);
  layout->addWidget(title);
  auto* intro = new QLabel(QStringLiteral("切换数据根目录会让整个工作区切换到另一份本地数据集，现有数据不会被自动迁移或合并。"), this);
  intro->setWordWrap(true);
  layout->addWidget(intro);
  auto* box = new QFrame(this);
  box->setObjectName(QStringLiteral("switchRootNotice"));
  // The id selector has to match the object name above. A plain QFrame rule would also style the
  // labels inside, since QLabel derives from QFrame.
  box->setStyleSheet(QStringLiteral("QFrame#switchRootNotice{background:#EEF3F9;border-radius:10px;}"));
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(12, 10, 12, 10);
  for (const char* line : {"切换后，应用会打开另一份本地数据集。", "这不会自动迁移或合并当前数据。",
                           "如果你选择空文件夹，应用可能会在那里初始化新的数据集。",
                           "旧数据仍保留在磁盘上，但不再是当前活动数据集。"}) {
    auto* text = new QLabel(QString::fromUtf8(line), box);
    text->setWordWrap(true);
    boxLayout->addWidget(text);
  }
  layout->addWidget(box);
  layout->addWidget(new QLabel(QStringLiteral("数据根目录"), this));
  field_ = new QLineEdit(initialPath, this);
  field_->setObjectName(QStringLiteral("rootPathField"));
  field_->setPlaceholderText(QStringLiteral("请选择本地数据存储根目录"));
  field_->setAccessibleName(QStringLiteral("数据根目录"));
  layout->addWidget(field_);
  auto* tools = new QHBoxLayout();
  auto* pick = new QPushButton(QStringLiteral("选择文件夹"), this);
  pick->setObjectName(QStringLiteral("pickFolderButton"));
  auto* suggested = new QPushButton(QStringLiteral("使用推荐路径"), this);
  suggested->setObjectName(QStringLiteral("suggestedPathButton"));
  tools->addWidget(pick);
  tools->addWidget(suggested);
  tools->addStretch(1);
  layout->addLayout(tools);
  auto* actions = new QHBoxLayout();
  actions->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  auto* confirm = new QPushButton(QStringLiteral("确认"), this);
  confirm->setObjectName(QStringLiteral("confirmButton"));
  confirm->setProperty("filled", true);
  actions->addWidget(cancel);
  actions->addWidget(confirm);
  layout->addLayout(actions);

  // The picker starts from the typed path. No result, or a blank one, leaves the field and the
  // remembered pair as they were.
  connect(pick, &QPushButton::clicked, this, [this] {
    const QString initial = field_->text().trimmed();
    const auto picked = pickDirectorySelection(QStringLiteral("选择文件夹"), initial);
    if (picked && !picked->path.trimmed().isEmpty()) setRootPathText(picked->path, std::nullopt);
  });
  connect(suggested, &QPushButton::clicked, this,
          [this] { setRootPathText(WorkspaceStore::suggestedRootPath(), std::nullopt); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
  new DialogSubmitOnEnter(this, [this] { accept(); }, field_);
  field_->setFocus();
  // Sized last, once the layout holds every row, so the height hint counts them all.
  resize(520, sizeHint().height());
}

// Field, path and bookmark are set together; changing one alone would let a bookmark be matched
// with the wrong path.
void SwitchRootDialog::setRootPathText(const QString& path, const std::optional<QString>& bookmark) {
  field_->setText(path);
  field_->setCursorPosition(path.size());
  rememberedPath_ = path;
  rememberedBookmark_ = bookmark;
}

// Both sides are trimmed, so blanks typed around the path don't lose its bookmark: " /data/a "
// still matches "/data/a", while "/data/ab" does not. Before a button is used the remembered
// bookmark is empty, so the initial path gives none.
std::optional<QString> SwitchRootDialog::selectedBookmarkForCurrentInput() const {
  if (field_->text().trimmed() == rememberedPath_.trimmed()) return rememberedBookmark_;
  return std::nullopt;
}
