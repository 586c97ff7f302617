/*
 * Decides where a downloaded installer is stored and under which name, and checks its SHA-256
 * digest. resolveDownloadedPackageFileName builds the name from the manifest, the response headers
 * and the address, using the extension and header helpers; containedDownloadPath joins a name to a
 * folder and accepts only a direct child. sha256HexOfFile and sha256Matches work as a pair, the
 * first supplying the digest that the second compares. The functions share no changing state, and
 * failures to prepare the folder or read the file surface as AppUpdateError of kind other.
 */
#include "features/update/infrastructure/app_update_package_file.h"

#include "core/storage/private_folder.h"
#include "core/storage/storage_fs.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <unistd.h>

#include "features/update/domain/app_update_error.h"

QString appUpdateDownloadFolder() { return QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/ombrix_updates"); }

QString ensureAppUpdateDownloadFolder() {
  const QString folder = appUpdateDownloadFolder();
  try {
    ensurePrivateFolder(folder);
  } catch (const FileSystemError& error) {
    // exists follows symbolic links and is false for a dangling one, so isSymLink is asked too.
    // Only when nothing at all has that name is the error reported as a failed creation; otherwise
    // the message blames ownership.
    if (!QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink()) {
      throw AppUpdateError(AppUpdateError::Kind::other, QStringLiteral("无法创建下载目录：%1").arg(folder));
    }
    throw AppUpdateError(AppUpdateError::Kind::other, QStringLiteral("下载目录不属于当前用户：%1").arg(folder));
  }
  return folder;
}

bool isKnownInstallerExtension(const QString& extension) {
  static const QStringList known{QStringLiteral(".dmg"), QStringLiteral(".pkg"), QStringLiteral(".mpkg"),
                                 QStringLiteral(".zip"), QStringLiteral(".exe"), QStringLiteral(".msi"),
                                 QStringLiteral(".appimage")};
  return known.contains(extension.trimmed().toLower());
}

std::optional<QString> extensionFromMimeType(const std::optional<QString>& contentType) {
  if (!contentType) return std::nullopt;
  // "Application/Zip; charset=binary" is cut at the semicolon and lower-cased to
  // "application/zip", giving ".zip".
  const QString media = contentType->section(QLatin1Char(';'), 0, 0).trimmed().toLower();
  static const std::pair<const char*, const char*> table[] = {
      {"application/x-apple-diskimage", ".dmg"},
      {"application/vnd.apple.installer+xml", ".pkg"},
      {"application/x-newton-compatible-pkg", ".pkg"},
      {"application/pkg", ".pkg"},
      {"application/zip", ".zip"},
      {"application/x-zip-compressed", ".zip"},
      {"application/x-msdownload", ".exe"},
      {"application/vnd.microsoft.portable-executable", ".exe"},
      {"application/x-msi", ".msi"},
      {"application/octet-stream+msi", ".msi"},
      {"application/json", ".json"},
  };
  for (const auto& [type, extension] : table) {
    if (media == QLatin1String(type)) return QString::fromLatin1(extension);
  }
  return std::nullopt;
}

std::optional<QString> extensionOfText(const QString& text) {
  // The suffix is judged by shape alone: "Orvelle.AppImage" gives ".appimage", "notes.tar.gz"
  // gives ".gz", and "v1.4" gives ".4".
  static const QRegularExpression pattern(QStringLiteral("(\\.[A-Za-z0-9]{1,8})$"));
  const auto match = pattern.match(text.trimmed());
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1).toLower();
}

std::optional<QString> contentDispositionFileName(const std::optional<QString>& headerValue) {
  if (!headerValue) return std::nullopt;
  const QString value = headerValue->trimmed();
  if (value.isEmpty()) return std::nullopt;
  // The two single quotes delimit charset and language, which are skipped, so
  // filename*=UTF-8''a%20b.dmg yields "a b.dmg". The bytes are decoded as UTF-8 whatever charset
  // is named.
  static const QRegularExpression extended(QStringLiteral("filename\\*\\s*=\\s*[^']*'[^']*'([^;]*)"),
                                           QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression quoted(QStringLiteral("filename\\s*=\\s*\"([^\"]*)\""),
                                         QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression plain(QStringLiteral("filename\\s*=\\s*([^;]*)"),
                                        QRegularExpression::CaseInsensitiveOption);
  if (const auto m = extended.match(value); m.hasMatch()) {
    const QString decoded = QString::fromUtf8(QByteArray::fromPercentEncoding(m.captured(1).toUtf8())).trimmed();
    if (!decoded.isEmpty()) return decoded;
  }
  if (const auto m = quoted.match(value); m.hasMatch()) {
    const QString name = m.captured(1).trimmed();
    if (!name.isEmpty()) return name;
  }
  if (const auto m = plain.match(value); m.hasMatch()) {
    const QString name = m.captured(1).trimmed();
    if (!name.isEmpty()) return name;
  }
  return std::nullopt;
}

namespace {

QString lastPathSegment(const QUrl& url) {
  // Splitting happens on the still encoded path, so an encoded slash stays within the last
  // segment: "a%2Fb.dmg" becomes "a/b.dmg" here and "a_b.dmg" in sanitizedName.
  const QString path = url.path(QUrl::FullyEncoded);
  const QString segment = path.section(QLatin1Char('/'), -1);
  return QString::fromUtf8(QByteArray::fromPercentEncoding(segment.toUtf8()));
}

QString sanitizedName(const QString& name) {
  QString result;
  result.reserve(name.size());
  for (const QChar c : name) {
    if (c == QLatin1Char('\\') || c == QLatin1Char('/')) {
      result.append(QLatin1Char('_'));
    } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t')) {
      result.append(QLatin1Char(' '));
    } else {
      result.append(c);
    }
  }
  return result;
}

}  // namespace

QString resolveDownloadedPackageFileName(const std::optional<QString>& contentDisposition,
                                         const std::optional<QString>& packageFileName,
                                         const std::optional<QString>& mediaType, const QString& address) {
  const QUrl url(address.trimmed());
  const QString candidates[] = {packageFileName.value_or(QString()),
                                contentDispositionFileName(contentDisposition).value_or(QString()),
                                lastPathSegment(url)};
  QString name;
  for (const QString& candidate : candidates) {
    if (!candidate.trimmed().isEmpty()) {
      name = sanitizedName(candidate.trimmed());
      break;
    }
  }
  if (name.isEmpty()) name = QString::fromLatin1(kAppUpdateDefaultFileStem);

  // The media type outranks the address, whose path is read without its query, so an address
  // ending in "app.dmg?x=1" still gives ".dmg".
  QString enforced = QString::fromLatin1(kAppUpdateFallbackExtension);
  if (const auto fromType = extensionFromMimeType(mediaType)) {
    enforced = *fromType;
  } else if (const auto fromPath = extensionOfText(url.path(QUrl::FullyEncoded))) {
    enforced = *fromPath;
  }

  if (const auto own = extensionOfText(name)) {
    // Only a known installer extension may replace the name's own: "Orvelle.zip" served as
    // application/x-apple-diskimage becomes "Orvelle.dmg", while ".json" or ".bin" leaves it
    // alone.
    if (!isKnownInstallerExtension(enforced) || *own == enforced) return name;
    const QString trimmed = name.trimmed();
    return trimmed.left(trimmed.size() - own->size()) + enforced;
  }
  // Names without an extension take the enforced one, known or not, so "ombrix_update" can become
  // "ombrix_update.bin".
  return name + enforced;
}

QString containedDownloadPath(const QString& folder, const QString& name) {
  const QString base = QDir::cleanPath(folder);
  const QString candidate = QDir::cleanPath(base + QLatin1Char('/') + name);
  // cleanPath has already folded any "..", so the comparison sees the resulting path. The slash in
  // the prefix matters: without it "../ombrix_updates2" would pass for a child of ombrix_updates.
  // A further slash in the remainder means a subfolder and is refused too.
  const bool inside = !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
                      candidate.startsWith(base + QLatin1Char('/')) &&
                      !candidate.mid(base.size() + 1).contains(QLatin1Char('/'));
  if (inside) return candidate;
  return base + QLatin1Char('/') + QString::fromLatin1(kAppUpdateDefaultFileStem) +
         QString::fromLatin1(kAppUpdateFallbackExtension);
}

QString sha256HexOfFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw AppUpdateError(AppUpdateError::Kind::other,
                         QStringLiteral("无法读取安装包：%1（%2）").arg(path, file.errorString()));
  }
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // addData reads the device to its end and returns false on a read error, so a partly read file
  // does not yield a digest.
  if (!hash.addData(&file)) {
    throw AppUpdateError(AppUpdateError::Kind::other,
                         QStringLiteral("无法读取安装包：%1（%2）").arg(path, file.errorString()));
  }
  return QString::fromLatin1(hash.result().toHex());
}

bool sha256Matches(const QString& actualHex, const QString& expected) {
  // The shape is checked first, so an empty or shortened digest in the manifest counts as a
  // mismatch, not as a check to skip.
  static const QRegularExpression hex64(QStringLiteral("^[0-9A-Fa-f]{64}$"));
  const QString wanted = expected.trimmed();
  if (!hex64.match(wanted).hasMatch()) return false;
  return wanted.compare(actualHex, Qt::CaseInsensitive) == 0;
}
