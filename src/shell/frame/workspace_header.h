#pragma once

#include <QWidget>
#include <functional>

#include "workspace/workspace_state.h"

class QLabel;
class QPushButton;
class WorkspaceHeaderRow;

// The header above the overview and settings pages: eyebrow, headline and
// description; on the overview also the "快速创建" button, beside the texts
// from 760 px of width and below them when narrower.
class WorkspaceHeader : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWideLayoutMinWidth = 760;
  explicit WorkspaceHeader(std::function<void(QWidget* context)> onQuickCreate, QWidget* parent = nullptr);

  void show(WorkspaceRoute route);
  using QWidget::show;

  QLabel* eyebrowLabel() const { return eyebrow_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* descriptionLabel() const { return description_; }
  QPushButton* quickCreateButton() const { return quickCreate_; }
  bool isWideLayout() const;

 private:
  std::function<void(QWidget*)> onQuickCreate_;
  WorkspaceHeaderRow* row_;
  QLabel* eyebrow_;
  QLabel* title_;
  QLabel* description_;
  QPushButton* quickCreate_;
};
