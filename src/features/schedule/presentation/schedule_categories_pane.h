#pragma once

// The schedule route's middle pane: the categories with the number of
// visible events of each (counted as if no category were selected), the
// type filter set by clicking a tile, the two display switches of the page,
// and the category dialogs.

#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "shell/api/module_registry.h"

class QCheckBox;
class QLabel;
class QToolButton;
class QVBoxLayout;
class MiniTag;
class ScheduleRouteSession;

// One tile: colour dot, label, count tag and, for a category, its "···".
class ScheduleCategoryTile : public QFrame {
  Q_OBJECT
 public:
  ScheduleCategoryTile(const QString& key, const QString& label, int count, const QString& colorHex, bool selected,
                       bool withMenu, QWidget* parent);
  const QString& key() const { return key_; }
  QString label() const;
  QString countText() const;
  bool isSelected() const { return selected_; }
  QToolButton* menuButton() const { return menu_; }
  std::function<void()> onClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString key_;
  bool selected_;
  QLabel* label_ = nullptr;
  MiniTag* count_ = nullptr;
  QToolButton* menu_ = nullptr;
};

class ScheduleCategoriesPane : public QWidget, public ShellRouteView {
  Q_OBJECT
 public:
  ScheduleCategoriesPane(ScheduleRouteSession* session, QWidget* parent);
  void syncWithState(const WorkspaceState& state) override;

  QCheckBox* taskDueSwitch() const { return taskDue_; }
  QCheckBox* completedSwitch() const { return completed_; }
  QToolButton* createButton() const { return create_; }
  // The tile of a key ("all" or a category name), or null.
  ScheduleCategoryTile* tile(const QString& key) const;
  std::vector<ScheduleCategoryTile*> tiles() const;
  // The "···" menu of a category tile at the pointer.
  void openCategoryMenu(const QString& name, const QPoint& globalPos);

 private:
  ScheduleRouteSession* session_;
  QToolButton* create_ = nullptr;
  QCheckBox* taskDue_ = nullptr;
  QCheckBox* completed_ = nullptr;
  QWidget* list_ = nullptr;
  QVBoxLayout* listLayout_ = nullptr;
  std::vector<QPointer<ScheduleCategoryTile>> tiles_;
};
