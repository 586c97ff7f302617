#pragma once

// The order of tasks inside a quadrant of one task workspace. Every task of
// the workspace that lies in the same quadrant (whatever its board) shares
// one numbering, `quadrantOrder`; a reflow or a renumbering numbers the
// quadrant 0, 1, 2 … again, other changes may leave gaps or duplicates,
// which the comparison tolerates.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "features/boards/domain/task_records.h"

// The four quadrant ids in display order (left to right).
const QStringList& quadrantIds();

struct QuadrantSignals {
  QString importance;
  QString urgency;
};

// Importance and urgency that put a task in `quadrantId`; an unknown id
// gives ("low", "low").
QuadrantSignals quadrantSignals(const QString& quadrantId);

// Negative when `a` comes first, positive when `b` does, 0 when equal:
// open before completed; smaller quadrantOrder first when both have one;
// numbered before unnumbered; then due, title and id as text (UTF-16
// units, no case folding).
int compareQuadrantTasksForReflow(const TaskItem& a, const TaskItem& b);

// The number a task joining `quadrantId` of this workspace gets: the
// largest number there plus 1 (saturating at the 64-bit maximum), or the
// count of that quadrant's tasks when none has a number.
std::int64_t nextQuadrantOrder(const TaskWorkspace& workspace, const QString& quadrantId);

// The workspace with task `taskId` moved to `targetIndex` of
// `targetQuadrantId` (taking that quadrant's importance and urgency) and
// both quadrants numbered from 0. The indexes are positions in the
// workspace's own quadrant lists; within one quadrant a `sourceIndex` below
// `targetIndex` lowers the target by one (the list still held the task).
// An unknown task gives the workspace unchanged.
TaskWorkspace reflowQuadrantOrder(const TaskWorkspace& workspace, const QString& sourceQuadrantId,
                                  std::optional<int> sourceIndex, int targetIndex, const QString& targetQuadrantId,
                                  const QString& taskId);

// The workspace with every task of `quadrantId` numbered 0 … n−1 in reflow
// order; tasks whose number does not change stay as they are.
TaskWorkspace renumberQuadrant(const TaskWorkspace& workspace, const QString& quadrantId);
