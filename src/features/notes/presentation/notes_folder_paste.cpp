#include "features/notes/presentation/notes_folder_paste.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

namespace {

constexpr qint64 kMaxDownloadBytes = 32ll * 1024 * 1024;
constexpr int kDownloadTimeoutMs = 30000;

QByteArray pngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

QStringList localPathsFromMime(const QMimeData* mime) {
  QStringList paths;
  if (!mime) return paths;
  auto add = [&](const QUrl& url) {
    if (!url.isLocalFile()) return;
    const QString path = url.toLocalFile();
    if (!path.isEmpty() && !paths.contains(path)) paths << path;
  };
  if (mime->hasUrls()) {
    for (const auto& url : mime->urls()) add(url);
  }
  // "copy" or "cut" on the first line, one URL per following line.
  const QString gnome = QStringLiteral("x-special/gnome-copied-files");
  if (mime->hasFormat(gnome)) {
    const QStringList lines = QString::fromUtf8(mime->data(gnome)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (int i = 1; i < lines.size(); ++i) add(QUrl(lines[i].trimmed()));
  }
  return paths;
}

std::optional<NotesClipboardSnapshot> notesClipboardSnapshotFromMime(const QMimeData* mime) {
  if (!mime) return std::nullopt;
  NotesClipboardSnapshot snapshot;
  if (mime->hasFormat(QStringLiteral("image/png"))) {
    snapshot.imageBytes = mime->data(QStringLiteral("image/png"));
  } else if (mime->hasImage()) {
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    if (!image.isNull()) snapshot.imageBytes = pngOf(image);
  }
  snapshot.files = localPathsFromMime(mime);
  if (mime->hasHtml()) snapshot.html = mime->html().trimmed();
  if (mime->hasText()) {
    snapshot.text = mime->text().trimmed();
    // A URL list also offers its URLs as text; it is not pasted text.
    if (!snapshot.files.isEmpty() && mime->hasUrls()) snapshot.text.clear();
  }
  if (snapshot.imageBytes.isEmpty() && snapshot.files.isEmpty() && snapshot.html.isEmpty() && snapshot.text.isEmpty()) {
    return std::nullopt;
  }
  return snapshot;
}

std::optional<NotesClipboardSnapshot> readDesktopClipboardSnapshot() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return std::nullopt;
  return notesClipboardSnapshotFromMime(clipboard->mimeData());
}

std::optional<QString> firstHtmlImageSource(const QString& html) {
  static const QRegularExpression pattern(
      QStringLiteral(R"re(<img\b[^>]*?\bsrc\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re"),
      QRegularExpression::CaseInsensitiveOption);
  auto it = pattern.globalMatch(html);
  while (it.hasNext()) {
    const auto match = it.next();
    for (int group = 1; group <= 3; ++group) {
      const QString value = match.captured(group).trimmed();
      if (!value.isEmpty()) return value;
    }
  }
  return std::nullopt;
}

std::optional<QByteArray> resolveLocalImageBytes(const QString& rawSource) {
  const QString source = rawSource.trimmed();
  if (source.isEmpty()) return QByteArray();
  if (source.startsWith(QStringLiteral("data:image/"))) {
    const qsizetype comma = source.indexOf(QLatin1Char(','));
    if (comma < 0) return QByteArray();
    const QString header = source.left(comma);
    const QByteArray payload = source.mid(comma + 1).toLatin1();
    if (header.endsWith(QStringLiteral(";base64"))) {
      auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
      return decoded ? *decoded : QByteArray();
    }
    return QByteArray::fromPercentEncoding(payload);
  }
  auto readFile = [](const QString& path) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
  };
  if (source.startsWith(QStringLiteral("file://"))) return readFile(QUrl(source).toLocalFile());
  if (source.startsWith(QStringLiteral("http://")) || source.startsWith(QStringLiteral("https://"))) {
    return std::nullopt;
  }
  if (QFileInfo(source).isAbsolute()) return readFile(source);
  return QByteArray();
}

void resolveImageBytesFromSource(const QString& source, QObject* context, std::function<void(QByteArray)> done) {
  if (auto local = resolveLocalImageBytes(source)) {
    done(*local);
    return;
  }
  auto* manager = new QNetworkAccessManager(context);
  QNetworkRequest request{QUrl(source.trimmed())};
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setTransferTimeout(kDownloadTimeoutMs);
  QNetworkReply* reply = manager->get(request);
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
    if (received > kMaxDownloadBytes) reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::finished, manager, [reply, manager, done] {
    QByteArray bytes;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) bytes = reply->readAll();
    reply->deleteLater();
    manager->deleteLater();
    done(bytes);
  });
}
