/*
 * Builds, reads, writes and tidies the in-memory records of canvases and the workspaces that hold
 * them. Stored JSON enters through the two fromJson functions, the workspace one calling the
 * canvas one for each entry, and leaves through the matching toJson pair. Scenes stay raw JSON
 * inside a canvas: a missing one becomes the empty scene, and normalising or counting elements
 * happens only when a caller asks. The functions share no mutable state and return new values, so
 * a failed read leaves existing records as they were.
 */
#include "features/canvases/domain/canvas_records.h"

#include <QSet>

#include "core/storage/json_fields.h"

using namespace json_fields;

QString normalizeCanvasWorkspaceText(const QString& text) {
  const QString t = text.trimmed();
  if (t == QStringLiteral("默认")) return QStringLiteral("默认");
  if (t == QStringLiteral("默认画布空间")) return QStringLiteral("默认画布空间");
  return text;
}

// Sets the same defaults that normalizeCanvasScene fills in (version 2, white background, null
// gridSize), so the two need to change together.
Json createEmptyCanvasScene(const QString& name) {
  Json scene = Json::object();
  scene["type"] = "excalidraw";
  scene["version"] = 2;
  scene["source"] = jsonText(kDefaultCanvasSceneSource);
  scene["name"] = jsonText(name);
  scene["elements"] = Json::array();
  Json appState = Json::object();
  appState["viewBackgroundColor"] = "#ffffff";
  appState["gridSize"] = nullptr;
  scene["appState"] = std::move(appState);
  scene["files"] = Json::object();
  return scene;
}

// Works on a copy, so keys not handled here survive and a throw leaves the caller's scene
// untouched. A scene that is not an object is treated as an empty one.
Json normalizeCanvasScene(const Json& scene, const QString& name) {
  Json out = scene.is_object() ? scene : Json::object();
  Json appState = (out.contains("appState") && out["appState"].is_object()) ? out["appState"] : Json::object();
  out["type"] = "excalidraw";
  const auto version = optTruncatedIntStrict(out, "version");
  out["version"] = version.value_or(2);
  const QString source = optTextStrict(out, "source").value_or(QString()).trimmed();
  // A blank source counts as absent, as the text was trimmed above.
  out["source"] = jsonText(source.isEmpty() ? kDefaultCanvasSceneSource : source);
  out["name"] = jsonText(name);
  Json elements = Json::array();
  if (const Json* stored = optArrayStrict(out, "elements")) {
    for (const auto& e : *stored) {
      // Entries that are not objects are dropped, but objects marked isDeleted stay; only the
      // count leaves those out.
      if (e.is_object()) elements.push_back(e);
    }
  }
  out["elements"] = std::move(elements);
  // A null background is replaced, whereas a null gridSize is a valid stored value and only its
  // absence is filled in below.
  if (!appState.contains("viewBackgroundColor") || appState["viewBackgroundColor"].is_null()) {
    appState["viewBackgroundColor"] = "#ffffff";
  }
  if (!appState.contains("gridSize")) appState["gridSize"] = nullptr;
  out["appState"] = std::move(appState);
  const bool filesIsObject = out.contains("files") && out["files"].is_object();
  // Unlike elements, files of a wrong type is replaced by an empty object without an error.
  out["files"] = filesIsObject ? out["files"] : Json::object();
  return out;
}

// For the elements [{}, {"isDeleted": true}, 5, {"isDeleted": "true"}] the result is 2: the second
// is deleted, the number is no object, and the text "true" is not a boolean.
std::int64_t countCanvasSceneElements(const Json& scene) {
  if (!scene.is_object()) return 0;
  const auto it = scene.find("elements");
  if (it == scene.end() || !it->is_array()) return 0;
  std::int64_t count = 0;
  for (const auto& e : *it) {
    if (!e.is_object()) continue;
    const auto deleted = e.find("isDeleted");
    if (deleted != e.end() && deleted->is_boolean() && deleted->get<bool>()) continue;
    ++count;
  }
  return count;
}

// The id is not among the changes, so a copy keeps its identity. An empty string clears a field,
// while an unset optional keeps it. elementCount is not derived from scene, so a caller that
// replaces the scene passes the new count too.
CanvasFile CanvasFile::copyWith(const CanvasFileChanges& c) const {
  CanvasFile f = *this;
  if (c.name) f.name = *c.name;
  if (c.relativePath) f.relativePath = *c.relativePath;
  if (c.fileName) f.fileName = *c.fileName;
  if (c.updatedAt) f.updatedAt = *c.updatedAt;
  if (c.lastOpenedAt) f.lastOpenedAt = *c.lastOpenedAt;
  if (c.elementCount) f.elementCount = *c.elementCount;
  if (c.scene) f.scene = *c.scene;
  return f;
}

Json CanvasFile::toJson() const {
  Json m = Json::object();
  m["id"] = jsonText(id);
  m["name"] = jsonText(name);
  m["relativePath"] = jsonText(relativePath);
  m["fileName"] = jsonText(fileName);
  m["updatedAt"] = jsonText(updatedAt);
  m["lastOpenedAt"] = jsonText(lastOpenedAt);
  m["elementCount"] = elementCount;
  m["scene"] = scene;
  return m;
}

CanvasFile CanvasFile::fromJson(const Json& map) {
  if (!map.is_object()) throw JsonTypeError("canvas: expected an object");
  CanvasFile f;
  f.id = optTextStrict(map, "id").value_or(QString());
  // Kept as an optional because the fallback scene below must tell an absent name from an empty
  // one: absent names the scene "Canvas", empty leaves its name empty. The record's own name is
  // empty in both cases.
  const auto name = optTextStrict(map, "name");
  f.name = name.value_or(QString());
  f.relativePath = optTextStrict(map, "relativePath").value_or(QString());
  f.fileName = optTextStrict(map, "fileName").value_or(QString());
  f.updatedAt = optTextStrict(map, "updatedAt").value_or(QString());
  f.lastOpenedAt = optTextStrict(map, "lastOpenedAt").value_or(QString());
  f.elementCount = optTruncatedIntStrict(map, "elementCount").value_or(0);
  const auto scene = map.find("scene");
  // A scene of a wrong type is replaced rather than rejected, and a stored object is taken as it
  // is, without normalising.
  f.scene = (scene != map.end() && scene->is_object()) ? *scene
                                                       : createEmptyCanvasScene(name.value_or(QStringLiteral("Canvas")));
  return f;
}

// canvases and canvasOrder are replaced independently; a caller that adds or removes a canvas
// passes both to keep them in step.
CanvasWorkspace CanvasWorkspace::copyWith(const CanvasWorkspaceChanges& c) const {
  CanvasWorkspace w = *this;
  if (c.name) w.name = *c.name;
  if (c.description) w.description = *c.description;
  if (c.canvases) w.canvases = *c.canvases;
  if (c.canvasOrder) w.canvasOrder = *c.canvasOrder;
  return w;
}

Json CanvasWorkspace::toJson() const {
  Json m = Json::object();
  m["id"] = jsonText(id);
  m["name"] = jsonText(name);
  m["description"] = jsonText(description);
  m["relativePath"] = jsonText(relativePath);
  m["canvasOrder"] = jsonTextList(canvasOrder);
  Json list = Json::array();
  for (const auto& c : canvases) list.push_back(c.toJson());
  m["canvases"] = std::move(list);
  return m;
}

// Rebuilds canvasOrder so that it names each loaded canvas id once. With canvases a, b, c and a
// stored order of c, x, c, the result is c, a, b: x is unknown, the second c is a repeat, and a
// and b are appended in list order. The canvases vector itself is not rearranged.
CanvasWorkspace CanvasWorkspace::fromJson(const Json& map) {
  if (!map.is_object()) throw JsonTypeError("canvas workspace: expected an object");
  CanvasWorkspace w;
  if (const Json* canvases = optArrayStrict(map, "canvases")) {
    for (const auto& c : *canvases) {
      // One malformed canvas fails the whole workspace, so it can't silently vanish from the list.
      if (!c.is_object()) throwTypeError("canvases", &c, "object");
      w.canvases.push_back(CanvasFile::fromJson(c));
    }
  }
  // The canvases have to be loaded before this point, since stored order entries are checked
  // against their ids.
  QSet<QString> ids;
  for (const auto& c : w.canvases) ids.insert(c.id);
  QSet<QString> taken;
  if (const Json* order = optArrayStrict(map, "canvasOrder")) {
    for (const auto& entry : *order) {
      const QString id = valueText(entry);
      if (id.trimmed().isEmpty() || !ids.contains(id) || taken.contains(id)) continue;
      taken.insert(id);
      w.canvasOrder.push_back(id);
    }
  }
  // Canvases the stored order misses go to the end. Two canvases sharing an id both stay in the
  // list but get a single order entry.
  for (const auto& c : w.canvases) {
    if (!taken.contains(c.id)) {
      taken.insert(c.id);
      w.canvasOrder.push_back(c.id);
    }
  }
  w.id = optTextStrict(map, "id").value_or(QString());
  w.name = normalizeCanvasWorkspaceText(optTextStrict(map, "name").value_or(QString()));
  w.description = normalizeCanvasWorkspaceText(optTextStrict(map, "description").value_or(QString()));
  w.relativePath = optTextStrict(map, "relativePath").value_or(QString());
  return w;
}

// The samples keep elementCount 0, which agrees with their empty scenes, and have no relativePath
// or fileName.
std::vector<CanvasWorkspace> buildCanvasSeedWorkspaces() {
  auto canvas = [](const char* id, const char* name, const char* updatedAt, const char* lastOpenedAt) {
    CanvasFile f;
    f.id = QString::fromUtf8(id);
    f.name = QString::fromUtf8(name);
    f.updatedAt = QString::fromUtf8(updatedAt);
    f.lastOpenedAt = QString::fromUtf8(lastOpenedAt);
    f.scene = createEmptyCanvasScene(f.name);
    return f;
  };
  CanvasWorkspace w;
  w.id = kDefaultCanvasWorkspaceId;
  w.name = QStringLiteral("默认");
  w.description = QStringLiteral("默认画布空间");
  w.canvases = {canvas("canvas-ia", "Windows MVP IA", "2026-03-21 10:32", "2026-03-21 10:32"),
                canvas("canvas-editor", "Editor Flow", "2026-03-21 16:18", ""),
                canvas("canvas-weekly", "Weekly Plan", "2026-03-22 09:20", "")};
  // Repeats the ids given above; a canvas added to the samples needs its id here as well.
  w.canvasOrder = {QStringLiteral("canvas-ia"), QStringLiteral("canvas-editor"), QStringLiteral("canvas-weekly")};
  return {w};
}
