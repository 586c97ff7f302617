#pragma once

#include <QDialog>
#include <optional>

class QLineEdit;

// The "设置数据根目录" dialog: explanations, the path field (Enter
// confirms), "选择文件夹", "使用推荐路径", "取消" and "确认".
class SwitchRootDialog : public QDialog {
  Q_OBJECT
 public:
  SwitchRootDialog(const QString& initialPath, QWidget* parent = nullptr);
  QLineEdit* field() const { return field_; }
  // The root bookmark that goes with the field's text: the remembered one
  // while the field still holds the remembered path. The buttons remember
  // none, so this is none here.
  std::optional<QString> selectedBookmarkForCurrentInput() const;

 private:
  void setRootPathText(const QString& path, const std::optional<QString>& bookmark);
  QLineEdit* field_;
  QString rememberedPath_;
  std::optional<QString> rememberedBookmark_;
};
