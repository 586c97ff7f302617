#pragma once

// What a drag of a board card, a task card or a workspace row carries. The
// payloads hold ids only: a drop looks the records up in the state of the
// moment it happens, so a drag that outlived a change acts on what is
// there now (or on nothing).

#include <QPointF>
#include <QString>
#include <optional>

class QMimeData;

namespace boards_drag {

inline const QString kBoardMime = QStringLiteral("application/x-orvelle-board");
inline const QString kTaskMime = QStringLiteral("application/x-orvelle-task");
inline const QString kWorkspaceRowMime = QStringLiteral("application/x-orvelle-workspace-row");

struct DraggedBoard {
  QString workspaceId;  // the workspace the board is shown in
  QString boardId;
  QPointF grabOffset;  // where the card was grabbed, in card coordinates
};

struct DraggedTask {
  QString workspaceId;
  QString boardId;
  QString taskId;
  // The card's position in its quadrant section (quadrant cards only).
  std::optional<int> sourceIndex;
  QPointF grabOffset;
};

QMimeData* encode(const DraggedBoard& board);
QMimeData* encode(const DraggedTask& task);
QMimeData* encodeWorkspaceRow(int index);

// None when the data holds no payload of that kind.
std::optional<DraggedBoard> decodeBoard(const QMimeData* data);
std::optional<DraggedTask> decodeTask(const QMimeData* data);
std::optional<int> decodeWorkspaceRow(const QMimeData* data);

// What every board target accepts: a board with a workspace id.
bool acceptsBoard(const QMimeData* data);
// What every task target accepts: a task with a board id.
bool acceptsTask(const QMimeData* data);

}  // namespace boards_drag
