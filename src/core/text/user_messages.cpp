/*
 * Turns exceptions and errno values into Chinese text for the reader. The exception form of
 * messageWithDetail takes its reason from failureReason, which prefers an errno reason and falls
 * back to cleaned text, then hands it to the string form, which joins it to the message. The
 * kept-copy functions stand apart: one builds a line per file, the other puts a heading above
 * those lines.
 */
#include "core/text/user_messages.h"

#include <QDir>
#include <QFileInfo>

#include <QRegularExpression>
#include <cerrno>

#include "core/storage/write_failure.h"

QString cleanedDetail(const QString& text) {
  // Matches the tag wherever it stands in the text, together with the spaces after it, so
  // "[json.exception.parse_error.101] parse error" leaves "parse error".
  static const QRegularExpression tag(QStringLiteral("\\[json\\.exception\\.[a-z_]+\\.\\d+\\]\\s*"));
  QString out = text;
  out.remove(tag);
  return out.trimmed();
}

QString exceptionDetail(const std::exception& error) { return cleanedDetail(QString::fromUtf8(error.what())); }

QString messageWithDetail(const QString& message, const QString& detail) {
  // A detail made only of a tag or spaces cleans to nothing, and the message then stands without a
  // trailing colon.
  const QString cleaned = cleanedDetail(detail);
  return cleaned.isEmpty() ? message : message + QStringLiteral("：") + cleaned;
}

QString messageWithDetail(const QString& message, const std::exception& error) {
  return messageWithDetail(message, failureReason(error));
}

QString writeFailureReason(int osCode) {
  switch (osCode) {
    case EROFS:
      return QStringLiteral("数据目录只读");
    case ENOSPC:
    // An exhausted disk quota is told to the user as a full disk.
    case EDQUOT:
      return QStringLiteral("磁盘已满");
    case EACCES:
    case EPERM:
      return QStringLiteral("没有写入权限");
    case ENOENT:
    case ENOTDIR:
      return QStringLiteral("目标文件夹不存在或已被移走");
    case EBUSY:
    case ETXTBSY:
      return QStringLiteral("文件正被其他程序占用");
    case ENAMETOOLONG:
      return QStringLiteral("文件名过长");
    case EIO:
      return QStringLiteral("磁盘读写出错");
    case EMFILE:
    case ENFILE:
      return QStringLiteral("同时打开的文件过多");
    default:
      return QStringLiteral("文件无法写入");
  }
}

QString failureReason(const std::exception& error) {
  const WriteFailure failure = WriteFailure::of(error);
  return failure.osCode != 0 ? writeFailureReason(failure.osCode) : cleanedDetail(failure.detail);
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
