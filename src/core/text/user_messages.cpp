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

QString keptCopyLine(const unreadable_file::KeptCopy& kept) {
  QStringList parts;
  if (kept.wholeFile) {
    parts << QStringLiteral("无法读取，已改用默认内容");
  } else {
    if (kept.skippedRecords > 0) parts << QStringLiteral("已跳过 %1 条无法读取的记录").arg(kept.skippedRecords);
    if (kept.resetValues > 0) parts << QStringLiteral("%1 个值类型不符，已改用默认值").arg(kept.resetValues);
  }
  return QStringLiteral("%1：%2（副本：%3）")
      .arg(QDir::toNativeSeparators(kept.path), parts.join(QStringLiteral("，")), QFileInfo(kept.copy).fileName());
}

QString keptCopiesMessage(const QStringList& lines) {
  return QStringLiteral("以下文件未能完整读取，原文件已另存副本：\n") + lines.join(QLatin1Char('\n'));
}
