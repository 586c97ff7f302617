#pragma once

// What the file tool cards share: the drop zone, the pickers, the toast of
// a card that may no longer be shown, and the run record.

#include <QFrame>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>
#include <optional>
#include <type_traits>

#include "core/threads/ui_thread.h"
#include "features/it_tools/infrastructure/images/tool_run_folders.h"
#include "features/it_tools/presentation/it_tools_session.h"
#include "shell/api/shell_context.h"

class ItToolsRouteSession;
class QPushButton;
class SectionCard;

// A framed area that opens a picker on click and takes files dragged from
// the desktop at any time; highlighted (thicker accent border, light fill)
// while files are dragged over it.
class ItToolDropZone : public QFrame {
  Q_OBJECT
 public:
  // `icon` is a short text glyph drawn at the left; `note` sits at the right.
  ItToolDropZone(const QString& icon, const QString& note, QWidget* parent = nullptr);
  // The main line (rich text allowed), shortened to one line.
  void setText(const QString& richText);
  void setNote(const QString& note) { note_->setText(note); }
  void setClickEnabled(bool enabled) { clickEnabled_ = enabled; }
  bool clickEnabled() const { return clickEnabled_; }
  bool dragging() const { return dragging_; }
  QLabel* textLabel() const { return text_; }

 signals:
  void clicked();
  // The local files of a drop, in order (a drop without files sends none).
  void filesDropped(const QStringList& paths);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void setDragging(bool dragging);

  QLabel* text_;
  QLabel* note_;
  bool clickEnabled_ = true;
  bool dragging_ = false;
};

namespace it_tool_files {

// One picked file (trimmed), or nothing when cancelled.
std::optional<QString> pickFile(const QString& confirmText);
// The export folder: the folder picker with "选择导出位置".
std::optional<QString> pickExportDirectory();
// The last segment of a path.
QString fileName(const QString& path);
// A path that names an existing regular file (not a folder).
bool isFile(const QString& path);
// While the shell lives, the IT tools route is shown and `toolId` is the
// current tool.
bool cardShown(ItToolsRouteSession& session, const QString& toolId);
// A toast while the tool's card is shown.
void toastIfShown(ItToolsRouteSession& session, const QString& toolId, const QString& message);
// Records a run of the tool in the catalogue.
void recordRun(ItToolsRouteSession& session, const QString& toolId, const QString& detail, bool success);
// A filled button's busy look: "⏳ <busy text>" and disabled, or the idle
// text; `enabled` applies when idle.
void showBusy(QPushButton* button, bool busy, const QString& idleText, const QString& busyText, bool enabled);
// Takes a rebuilt widget out of its parent now (so lookups no longer find
// it) and deletes it once control is back in the event loop: the widget
// whose signal led here may still be on the stack.
void discardWidget(QWidget* widget);
// The once-per-life sweep of a tool's old run folders. Does nothing when
// `scheduled` is already set; otherwise sets it and, once control is back in
// the event loop (after the frame being drawn), sweeps on a worker, keeping
// the folder `keep` names at that moment. Nobody waits for it; a torn-down
// session cancels it.
void scheduleRunFolderSweep(ItToolsRouteSession& session, bool& scheduled, ToolRunFolders folders,
                            std::function<std::optional<QString>()> keep);
// The same for a card whose state has `cleanupScheduled` and an optional
// `result` with an `outputDirectory`.
template <typename CardState>
void scheduleRunFolderSweep(ItToolsRouteSession& session, ToolRunFolders folders) {
  ItToolsRouteSession* owner = &session;
  scheduleRunFolderSweep(session, session.cardState<CardState>().cleanupScheduled, std::move(folders),
                         [owner]() -> std::optional<QString> {
                           const auto& state = owner->cardState<CardState>();
                           if (!state.result) return std::nullopt;
                           return state.result->outputDirectory;
                         });
}
// The export flow of a file card whose state has an `exporting` flag: asks
// for the export folder; when one was picked and the shell still lives,
// marks the card exporting, runs `work(folder)` on a worker and, back on the
// UI thread, `landed(state, value)`, which updates the card's state and
// answers the toast. A worker that throws shows `failedToast`. The flag is
// cleared either way; nothing lands once the shell is gone.
template <typename CardState, typename Work, typename Landed>
void exportOnWorker(ItToolsRouteSession& session, const QString& toolId, Work work, Landed landed,
                    const QString& failedToast) {
  using Value = std::invoke_result_t<Work, const QString&>;
  const std::optional<QString> folder = pickExportDirectory();
  if (!folder || !session.shell().isMounted()) return;
  session.cardState<CardState>().exporting = true;
  emit session.viewChanged();
  ItToolsRouteSession* owner = &session;
  const auto release = [owner, toolId](const QString& message) {
    owner->cardState<CardState>().exporting = false;
    emit owner->viewChanged();
    toastIfShown(*owner, toolId, message);
  };
  ui_thread::after(QtConcurrent::run([work, target = *folder] { return work(target); }))
      .then(owner,
            [owner, landed, release](const Value& value) {
              release(landed(owner->cardState<CardState>(), value));
            })
      .onFailed([release, failedToast] { release(failedToast); });
}

// The result section of a card: `hint` (shown while there is nothing to
// show) above `panes`, in a section card titled `title`.
SectionCard* resultSection(const QString& title, QLabel* hint, QWidget* panes, QWidget* parent);
// A centred, word-wrapped grey text.
QLabel* hintLabel(const QString& text, QWidget* parent);

}  // namespace it_tool_files
