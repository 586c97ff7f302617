#include "core/text/user_messages.h"

#include <QDir>
#include <QFileInfo>

#include <QRegularExpression>

QString cleanedDetail(const QString& text) {
  static const QRegularExpression tag(QStringLiteral("\\[json\\.exception\\.[a-z_]+\\.\\d+\\]\\s*"));
  QString out = text;
  out.remove(tag);
  return out.trimmed();
}

QString exceptionDetail(const std::exception& error) { return cleanedDetail(QString::fromUtf8(error.what())); }

QString messageWithDetail(const QString& message, const QString& detail) {
  const QString cleaned = cleanedDetail(detail);
  return cleaned.isEmpty() ? message : message + QStringLiteral("：") + cleaned;
}

QString messageWithDetail(const QString& message, const std::exception& error) {
  return messageWithDetail(message, QString::fromUtf8(error.what()));
}

QString keptCopyLine(const QString& path, const QString& copy) {
  return QStringLiteral("%1（副本：%2）").arg(QDir::toNativeSeparators(path), QFileInfo(copy).fileName());
}

QString keptCopiesMessage(const QStringList& lines) {
  return QStringLiteral("以下文件无法读取，已保留原文件副本并改用默认内容：\n") + lines.join(QLatin1Char('\n'));
}
