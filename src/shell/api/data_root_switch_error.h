#pragma once

#include <QString>
#include <stdexcept>

// A data-root switch could not open the new root (locked by another program,
// not creatable, unreadable): the current root and its shell stay as they
// were, and launcher.json still names the current root. `message()` is the
// text the shell shows: "无法打开该数据根目录：" and the Chinese reason;
// `details()` holds the folder and the system's own text, for "详情".
class DataRootSwitchError : public std::runtime_error {
 public:
  explicit DataRootSwitchError(const QString& reason, const QString& details = QString())
      : std::runtime_error((QStringLiteral("无法打开该数据根目录：") + reason).toStdString()),
        reason_(reason),
        details_(details) {}
  const QString& reason() const { return reason_; }
  const QString& details() const { return details_; }
  QString message() const { return QString::fromUtf8(what()); }

 private:
  QString reason_;
  QString details_;
};
