/*
 * Turns clicks and file drops on a framed zone into signals, and supplies the steps that file tool
 * cards repeat around a run: picking paths, checking that the card is still shown, recording,
 * toasting and sweeping old folders. The helpers keep no state of their own; they work on the
 * session, flag or widgets passed in. Those that touch the shell's state or widgets belong on the
 * UI thread, and only the folder sweep is handed to a worker. Late results should go through
 * toastIfShown, which asks cardShown first.
 */
#include "features/it_tools/presentation/files/it_tool_file_support.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QUrl>
#include <QVBoxLayout>

#include "features/it_tools/application/workspace_controller_it_tools.h"
#include "features/it_tools/presentation/it_tools_session.h"
#include "shell/api/app_theme.h"
#include "shell/api/directory_picker.h"
#include "shell/api/shell_context.h"
#include "shell/api/shell_elements.h"

ItToolDropZone::ItToolDropZone(const QString& icon, const QString& note, QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("itToolDropZone"));
  setAcceptDrops(true);
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(56);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(14, 10, 14, 10);
  layout->setSpacing(10);
  auto* glyph = new QLabel(icon, this);
  glyph->setStyleSheet(QStringLiteral("font-size: 20px; background: transparent; border: none;"));
  layout->addWidget(glyph);
  text_ = new QLabel(this);
  text_->setObjectName(QStringLiteral("itToolDropZoneText"));
  text_->setTextFormat(Qt::RichText);
  // Ignored drops the text's own width from the layout, so a long line cannot force the zone and
  // its card to grow wider.
  text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  text_->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
  layout->addWidget(text_, 1);
  note_ = new QLabel(note, this);
  note_->setObjectName(QStringLiteral("itToolDropZoneNote"));
  note_->setStyleSheet(QStringLiteral("color: #6F7882; background: transparent; border: none;"));
  layout->addWidget(note_);
  // A rich-text label takes mouse presses for its links: the main line (the
  // middle of the zone) would swallow the click. The whole zone is the
  // button, so none of its parts keeps the click for itself.
  for (QLabel* label : {glyph, text_, note_}) label->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Also applies the first style sheet; without this call the zone would have no border until a
  // drag.
  setDragging(false);
}

void ItToolDropZone::setText(const QString& richText) { text_->setText(richText); }

// The selector names the zone's object name because QLabel is a QFrame too: a plain QFrame rule
// would draw the border around the labels inside as well.
void ItToolDropZone::setDragging(bool dragging) {
  dragging_ = dragging;
  const QString accent = QColor(app_theme::kAccent).name();
  const QString border = QColor(app_theme::kCardBorder).name();
  setStyleSheet(dragging ? QStringLiteral("QFrame#itToolDropZone { border: 2px solid %1; border-radius: 6px;"
                                          " background: #E8EFFA; }")
                               .arg(accent)
                         : QStringLiteral("QFrame#itToolDropZone { border: 1px dashed %1; border-radius: 6px;"
                                          " background: #F7F9FC; }")
                               .arg(border));
}

void ItToolDropZone::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  // A press that is dragged out of the zone and released elsewhere counts as cancelled.
  // clickEnabled_ is tested only here, so a zone with clicks turned off still takes drops.
  if (event->button() == Qt::LeftButton && clickEnabled_ && rect().contains(event->position().toPoint())) {
    emit clicked();
  }
}

void ItToolDropZone::dragEnterEvent(QDragEnterEvent* event) {
  // Without acceptance Qt sends no drop for this drag. Any URL passes here, and dropEvent sorts
  // out those that are not local files.
  if (!event->mimeData()->hasUrls()) return;
  event->acceptProposedAction();
  setDragging(true);
}

void ItToolDropZone::dragLeaveEvent(QDragLeaveEvent* event) {
  QFrame::dragLeaveEvent(event);
  setDragging(false);
}

void ItToolDropZone::dropEvent(QDropEvent* event) {
  // A drop is not followed by a leave event, so the highlight has to be removed here too.
  setDragging(false);
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  event->acceptProposedAction();
  if (!paths.isEmpty()) emit filesDropped(paths);
}

namespace it_tool_files {

std::optional<QString> pickFile(const QString& confirmText) {
  const std::optional<PickedFileSystemPath> picked = pickFileSelection(confirmText);
  if (!picked) return std::nullopt;
  return picked->path.trimmed();
}

std::optional<QString> pickExportDirectory() {
  const std::optional<PickedFileSystemPath> picked = pickDirectorySelection(QStringLiteral("选择导出位置"));
  if (!picked) return std::nullopt;
  return picked->path.trimmed();
}

// Splits at forward slashes only: "/a/b.jpg" gives "b.jpg", a name without a slash comes back
// whole, and a path ending in a slash gives an empty string.
QString fileName(const QString& path) {
  const int slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? path : path.mid(slash + 1);
}

bool isFile(const QString& path) {
  if (path.isEmpty()) return false;
  const QFileInfo info(path);
  return info.exists() && info.isFile();
}

bool cardShown(ItToolsRouteSession& session, const QString& toolId) {
  ShellContext& shell = session.shell();
  // Tested before the controller is asked for its state, so callers may use this after long work,
  // when the shell may be unmounted.
  if (!shell.isMounted()) return false;
  const WorkspaceState& state = shell.controller().state();
  return state.route == WorkspaceRoute::itTools && state.activeItToolId == toolId;
}

void toastIfShown(ItToolsRouteSession& session, const QString& toolId, const QString& message) {
  if (cardShown(session, toolId)) session.shell().showPlanMessage(session.shell().widget(), message);
}

// Does not ask whether the card is shown, so a run that ends after the user has left the tool is
// still recorded.
void recordRun(ItToolsRouteSession& session, const QString& toolId, const QString& detail, bool success) {
  using Actions = WorkspaceControllerItToolsActions;
  WorkspaceController& controller = session.shell().controller();
  Actions::apply(controller, Actions::recordItToolRun(controller.state(), toolId, detail,
                                                      success ? QStringLiteral("success") : QStringLiteral("failed")));
}

void showBusy(QPushButton* button, bool busy, const QString& idleText, const QString& busyText, bool enabled) {
  button->setText(busy ? QStringLiteral("⏳ ") + busyText : idleText);
  // Busy wins over enabled, which keeps a second click from starting the same work twice.
  button->setEnabled(!busy && enabled);
}

void scheduleRunFolderSweep(ItToolsRouteSession& session, bool& scheduled, ToolRunFolders folders,
                            std::function<std::optional<QString>()> keep) {
  if (scheduled) return;
  // Set before the timer fires, so further calls in the meantime do nothing. The reference is used
  // only here and is not captured by the timer's function.
  scheduled = true;
  QTimer::singleShot(0, &session, [folders = std::move(folders), keep = std::move(keep)] {
    // Read on the UI thread before the worker starts, because keep looks into the card's state;
    // the worker gets only the copied value.
    const std::optional<QString> preserve = keep();
    static_cast<void>(QtConcurrent::run([folders, preserve] { folders.cleanupExpiredTemporaryOutputs(preserve); }));
  });
}

SectionCard* resultSection(const QString& title, QLabel* hint, QWidget* panes, QWidget* parent) {
  auto* content = new QWidget(parent);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  // Both get the same stretch, so whichever of the two is visible fills the section when the other
  // is hidden.
  column->addWidget(hint, 1);
  column->addWidget(panes, 1);
  return new SectionCard(title, content, true, parent);
}

void discardWidget(QWidget* widget) {
  // Hidden first, so that losing its parent does not leave it on screen as a window. From then on
  // no parent deletes it, and deleteLater does.
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
}

QLabel* hintLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: #6F7882;"));
  return label;
}

}  // namespace it_tool_files
