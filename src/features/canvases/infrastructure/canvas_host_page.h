#pragma once

// The whiteboard page the canvas editor shows, one HTML file per canvas and
// scene. The page template (host.html of the bundled page folder) carries
// the quoted token "__OMBRIX_INITIAL_SCENE_BASE64_VALUE__" where the page
// reads its initial scene, and "__OMBRIX_CANVAS_BUNDLE_URL__" where it
// loads its script, styles and fonts; the app fills in the Base64 of the
// scene's compact UTF-8 JSON and the bundle folder's file URL.
//
// Rendered pages are written into a private folder of the user
// ($XDG_RUNTIME_DIR, else the cache folder, /ombrix_canvas_host, a real
// 0700 directory of the user). A (canvas, scene) pair is written at most
// once per process while its file exists; a canvas's previous page file is
// removed when a new one is written for it. File names are safe for any
// canvas id (separators and unsafe characters replaced, long ids hashed).
//
// Synchronous and widget-free; used on the UI thread by the editor host.

#include <QString>
#include <QUrl>
#include <optional>

#include "core/storage/json.h"

namespace canvas_host_page {

inline const QString kSceneToken = QStringLiteral("__OMBRIX_INITIAL_SCENE_BASE64_VALUE__");
inline const QString kBundleUrlToken = QStringLiteral("__OMBRIX_CANVAS_BUNDLE_URL__");

// The bundled page folder of this program: data/canvas_host beside the
// application library; the environment variable ORVELLE_CANVAS_HOST_DIR
// names another one (tests, previews).
QString bundleFolder();
void setBundleFolderForTesting(const std::optional<QString>& folder);

// The template with the bundle's URL filled in, read once per process; a
// failed read is kept and every later call fails the same way. Throws
// FileSystemError.
QString loadHostHtml();
// Forgets the template and the written pages (tests).
void resetForTesting();

// Compact JSON text of the scene (keys in the scene's order).
QString sceneJson(const Json& scene);
// "<canvas id>:<length in UTF-16 units>:<hash>".
QString sceneCacheKey(const QString& canvasId, const QString& sceneJsonText);
// Every quoted scene token replaced by the quoted Base64 of the scene's
// UTF-8 JSON; a template without the quoted token comes back unchanged.
QString renderHostHtml(const QString& templateText, const QString& sceneJsonText);

// The private folder of the pages (created and checked on use).
QString hostFolder();
// "<safe id>-<hash of key>.html".
QString hostFileName(const QString& canvasId, const QString& cacheKey);
// Writes the page (unless this key's file is still there) and gives its
// file URL. Throws FileSystemError.
QUrl writeHostFile(const QString& canvasId, const QString& cacheKey, const QString& html);

}  // namespace canvas_host_page
