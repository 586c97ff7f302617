/*
 * Packs a held board, task or workspace row into mime data and unpacks it again at the drop
 * target. Boards and tasks travel as a JSON object under their own mime type, a workspace row as a
 * decimal number. Decoding lets missing fields through as empty strings or zeros, so the accepts
 * functions decode once more and ask for the ids a drop needs.
 */
#include "features/boards/presentation/boards_drag.h"

#include <QMimeData>

#include "core/storage/json.h"

namespace boards_drag {

namespace {

QByteArray toBytes(const Json& json) { return QByteArray::fromStdString(json.dump()); }

// Parsing runs with exceptions off: malformed text gives a discarded value, which is no object and
// so ends as nullopt, like null data or a missing format.
std::optional<Json> fromBytes(const QMimeData* data, const QString& mime) {
  if (!data || !data->hasFormat(mime)) return std::nullopt;
  const Json json = Json::parse(data->data(mime).toStdString(), nullptr, false);
  if (!json.is_object()) return std::nullopt;
  return json;
}

QString text(const Json& json, const char* key) {
  const auto it = json.find(key);
  return it != json.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// A missing or non-numeric key counts as 0, so a payload without grab values decodes as held at
// the card's top left corner.
double number(const Json& json, const char* key) {
  const auto it = json.find(key);
  return it != json.end() && it->is_number() ? it->get<double>() : 0.0;
}

}  // namespace

QMimeData* encode(const DraggedBoard& board) {
  auto* data = new QMimeData();
  data->setData(kBoardMime, toBytes(Json{{"workspaceId", board.workspaceId.toStdString()},
                                         {"boardId", board.boardId.toStdString()},
                                         {"grabX", board.grabOffset.x()},
                                         {"grabY", board.grabOffset.y()}}));
  return data;
}

QMimeData* encode(const DraggedTask& task) {
  auto* data = new QMimeData();
  Json json{{"workspaceId", task.workspaceId.toStdString()},
            {"boardId", task.boardId.toStdString()},
            {"taskId", task.taskId.toStdString()},
            {"grabX", task.grabOffset.x()},
            {"grabY", task.grabOffset.y()}};
  // The key is left out when there is no index, and decodeTask reads its absence back as nullopt.
  if (task.sourceIndex) json["sourceIndex"] = *task.sourceIndex;
  data->setData(kTaskMime, toBytes(json));
  return data;
}

QMimeData* encodeWorkspaceRow(int index) {
  auto* data = new QMimeData();
  data->setData(kWorkspaceRowMime, QByteArray::number(index));
  return data;
}

std::optional<DraggedBoard> decodeBoard(const QMimeData* data) {
  const auto json = fromBytes(data, kBoardMime);
  if (!json) return std::nullopt;
  return DraggedBoard{text(*json, "workspaceId"), text(*json, "boardId"),
                      QPointF(number(*json, "grabX"), number(*json, "grabY"))};
}

std::optional<DraggedTask> decodeTask(const QMimeData* data) {
  const auto json = fromBytes(data, kTaskMime);
  if (!json) return std::nullopt;
  DraggedTask task{text(*json, "workspaceId"), text(*json, "boardId"), text(*json, "taskId"), std::nullopt,
                   QPointF(number(*json, "grabX"), number(*json, "grabY"))};
  // A fraction such as 1.5 is no integer and leaves sourceIndex empty.
  if (const auto it = json->find("sourceIndex"); it != json->end() && it->is_number_integer()) {
    task.sourceIndex = it->get<int>();
  }
  return task;
}

std::optional<int> decodeWorkspaceRow(const QMimeData* data) {
  if (!data || !data->hasFormat(kWorkspaceRowMime)) return std::nullopt;
  bool ok = false;
  // The flag tells a real row 0 from text that is no number, for which toInt also returns 0.
  const int index = data->data(kWorkspaceRowMime).toInt(&ok);
  return ok ? std::optional<int>(index) : std::nullopt;
}

bool acceptsBoard(const QMimeData* data) {
  const auto board = decodeBoard(data);
  return board && !board->workspaceId.isEmpty() && !board->boardId.isEmpty();
}

// An empty workspaceId does not reject a task, unlike in acceptsBoard.
bool acceptsTask(const QMimeData* data) {
  const auto task = decodeTask(data);
  return task && !task->boardId.isEmpty() && !task->taskId.isEmpty();
}

}  // namespace boards_drag
