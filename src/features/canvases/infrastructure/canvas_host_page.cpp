/*
 * Turns a canvas scene into a local HTML page and hands back its file URL. The pieces are meant to
 * be chained: loadHostHtml gives the template, sceneJson and renderHostHtml put the scene into it,
 * and writeHostFile stores the result under the key from sceneCacheKey. One process-wide cache
 * holds the template and the record of written pages, without locking, so calls have to stay on
 * one thread.
 */
#include "features/canvases/infrastructure/canvas_host_page.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <cerrno>
#include <variant>

#include "core/storage/path_utils.h"
#include "core/storage/private_folder.h"
#include "core/storage/storage_fs.h"

namespace canvas_host_page {
namespace {

struct Caches {
  std::optional<QString> bundleOverride;
  // The template, or the failure of its one read.
  std::optional<std::variant<QString, FileSystemError>> hostHtml;
  // From scene cache key to page URL; an entry is trusted only while its file still exists.
  QHash<QString, QUrl> urlsByKey;
  // The page file each canvas was last given.
  QHash<QString, QString> fileByCanvas;
};

Caches& caches() {
  static Caches value;
  return value;
}

// A decimal hash of the text, stable across runs.
QString textHash(const QString& text) {
  // Takes the first 8 bytes of the SHA-256 digest, most significant first, as an unsigned 64-bit
  // number, so the text has at most 20 digits.
  const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
  quint64 value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | static_cast<unsigned char>(digest[i]);
  return QString::number(value);
}

// Different ids can give the same text ("a/b" and "a_b" both become "a_b"); hostFileName stays
// distinct because it also hashes the key, which contains the original id.
QString safeId(const QString& canvasId) {
  QString out;
  out.reserve(canvasId.size());
  for (const QChar c : canvasId) {
    const bool safe = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                      (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('_');
    out.append(safe ? c : QLatin1Char('_'));
  }
  if (out.isEmpty()) out = QStringLiteral("canvas");
  // Long ids (relative paths of canvases found on disk) are cut and tagged
  // with their hash, so names stay short and distinct.
  if (out.size() > 64) out = out.left(40) + QLatin1Char('_') + textHash(canvasId);
  return out;
}

}  // namespace

// Tries the test override, then the environment variable, then the two places near the program.
// The last one is returned without checking that it exists; loadHostHtml reports a missing page.
QString bundleFolder() {
  if (caches().bundleOverride) return *caches().bundleOverride;
  const QString fromEnvironment = qEnvironmentVariable("ORVELLE_CANVAS_HOST_DIR");
  if (!fromEnvironment.isEmpty()) return fromEnvironment;
  // The application library lives in data/ beside the program; the page
  // folder is built next to it.
  const QString program = QCoreApplication::applicationDirPath();
  const QString besideLibrary = PathUtils::join(program, QStringLiteral("data/canvas_host"));
  if (QFileInfo::exists(besideLibrary)) return besideLibrary;
  return PathUtils::join(program, QStringLiteral("canvas_host"));
}

void setBundleFolderForTesting(const std::optional<QString>& folder) { caches().bundleOverride = folder; }

QString loadHostHtml() {
  Caches& c = caches();
  if (!c.hostHtml) {
    const QString folder = bundleFolder();
    const QString path = PathUtils::join(folder, QStringLiteral("host.html"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      c.hostHtml = FileSystemError(
          QStringLiteral("the whiteboard page is not part of this build (%1 is missing)").arg(path), path, ENOENT);
    } else {
      QString text = QString::fromUtf8(file.readAll());
      // The absolute path lets a relative bundle folder work, and full encoding turns characters
      // such as spaces into percent escapes that suit a URL.
      const QString bundleUrl = QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()).toString(QUrl::FullyEncoded);
      text.replace(kBundleUrlToken, bundleUrl);
      // The bundle URL is now part of the cached text, so a later change of the bundle folder has
      // no effect until resetForTesting clears the template.
      c.hostHtml = text;
    }
  }
  if (const auto* failure = std::get_if<FileSystemError>(&*c.hostHtml)) throw *failure;
  return std::get<QString>(*c.hostHtml);
}

// Clears only the memory: page files stay on disk, and the bundle folder override stays set.
void resetForTesting() {
  Caches& c = caches();
  c.hostHtml.reset();
  c.urlsByKey.clear();
  c.fileByCanvas.clear();
}

QString sceneJson(const Json& scene) { return QString::fromStdString(scene.dump()); }

QString sceneCacheKey(const QString& canvasId, const QString& sceneJsonText) {
  return canvasId + QLatin1Char(':') + QString::number(sceneJsonText.size()) + QLatin1Char(':') +
         textHash(sceneJsonText);
}

QString renderHostHtml(const QString& templateText, const QString& sceneJsonText) {
  const QString quotedToken = QLatin1Char('"') + kSceneToken + QLatin1Char('"');
  // Base64 contains no quotes, backslashes or angle brackets, so scene text can't end the string
  // it is placed in. The scene {} turns the quoted token into "e30=".
  const QString base64 = QString::fromLatin1(sceneJsonText.toUtf8().toBase64());
  QString out = templateText;
  out.replace(quotedToken, QLatin1Char('"') + base64 + QLatin1Char('"'));
  return out;
}

QString hostFolder() {
  QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
  // The variable may name a folder that does not exist, in which case the cache location is used.
  if (base.isEmpty() || !QFileInfo(base).isDir()) {
    base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  }
  return PathUtils::join(base, QStringLiteral("ombrix_canvas_host"));
}

QString hostFileName(const QString& canvasId, const QString& cacheKey) {
  return safeId(canvasId) + QLatin1Char('-') + textHash(cacheKey) + QStringLiteral(".html");
}

QUrl writeHostFile(const QString& canvasId, const QString& cacheKey, const QString& html) {
  Caches& c = caches();
  const auto cached = c.urlsByKey.constFind(cacheKey);
  // The file is checked as well as the key, because the folder can be emptied while the program
  // runs; the page is then written again.
  if (cached != c.urlsByKey.constEnd() && QFileInfo(cached->toLocalFile()).isFile()) return *cached;
  const QString folder = hostFolder();
  ensurePrivateFolder(folder);
  const QString path = PathUtils::join(folder, hostFileName(canvasId, cacheKey));
  // The new page is written before the old one is removed, so if this throws, the previous file
  // and both maps are unchanged.
  StorageFs::writeFileAtomically(path, html.toUtf8(), false);
  const QString previous = c.fileByCanvas.value(canvasId);
  // When a vanished file is written again under the same key, previous equals path, and removing
  // it would delete the page just written.
  if (!previous.isEmpty() && previous != path) QFile::remove(previous);
  c.fileByCanvas.insert(canvasId, path);
  // The previous page's key no longer has a file.
  for (auto it = c.urlsByKey.begin(); it != c.urlsByKey.end();) {
    if (it->toLocalFile() == previous && previous != path) {
      it = c.urlsByKey.erase(it);
    } else {
      ++it;
    }
  }
  const QUrl url = QUrl::fromLocalFile(path);
  // Inserted after the loop that drops stale keys, leaving the canvas with its current page's key.
  c.urlsByKey.insert(cacheKey, url);
  return url;
}

}  // namespace canvas_host_page
