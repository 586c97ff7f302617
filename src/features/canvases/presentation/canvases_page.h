#pragma once

// The content area and the middle pane of the canvases route.

#include <QListWidget>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "shell/api/module_registry.h"

class CanvasEditorHost;
class CanvasesRouteSession;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QStackedLayout;
class QToolButton;

// "暂无画布空间", the dialog notice, "请先在左侧选择一个画布。", the card
// of the current canvas, or the editor with its "Hide" button.
class CanvasesPage : public QWidget, public ShellRouteView {
  Q_OBJECT

 public:
  CanvasesPage(CanvasesRouteSession& session, QWidget* parent = nullptr);
  void syncWithState(const WorkspaceState& state) override;
  CanvasEditorHost* editorHost() const { return host_; }
  // The text shown in place of the editor ("" while the card or editor shows).
  QString noticeText() const;
  // Room between the "Hide" pill and the editor's right edge.
  static constexpr int kHideButtonInset = 16;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeHideButton();

  CanvasesRouteSession& session_;
  QStackedLayout* stack_ = nullptr;
  QLabel* notice_ = nullptr;
  QWidget* card_ = nullptr;
  QLabel* cardTitle_ = nullptr;
  QWidget* editorArea_ = nullptr;
  QPushButton* hide_ = nullptr;
  QPointer<CanvasEditorHost> host_;
};

// A workspace entry of the workspace menu: a tick for the current one, the
// name on one line and the number of its canvases below it. A click
// triggers its action.
class CanvasWorkspaceMenuRow : public QWidget {
  Q_OBJECT
 public:
  CanvasWorkspaceMenuRow(QAction* action, const QString& name, const QString& detail, bool current, QWidget* parent);
  QLabel* nameLabel() const { return name_; }
  QLabel* detailLabel() const { return detail_; }
  bool isCurrent() const { return current_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QAction* action_;
  QLabel* name_;
  QLabel* detail_;
  bool current_;
};

// The canvas list: rows dragged to reorder; a drop reports the old index
// and the new one as counted before the dragged row is taken out.
class CanvasListWidget : public QListWidget {
  Q_OBJECT
 public:
  using QListWidget::QListWidget;
  std::function<void(int oldIndex, int newIndex)> reordered;

 protected:
  void dropEvent(QDropEvent* event) override;
};

class CanvasPane : public QWidget, public ShellRouteView {
  Q_OBJECT

 public:
  CanvasPane(CanvasesRouteSession& session, QWidget* parent = nullptr);
  void syncWithState(const WorkspaceState& state) override;
  CanvasListWidget* list() const { return list_; }
  QToolButton* workspacePicker() const { return picker_; }
  QPushButton* createButton() const { return create_; }
  // The workspace menu as it is built now: (text, value, enabled), value
  // empty for the divider.
  // `detail` is the second line of a workspace's entry.
  struct MenuEntry {
    QString text;
    QString value;
    bool enabled = true;
    bool checked = false;
    QString detail;
  };
  std::vector<MenuEntry> workspaceMenuEntries() const;
  // Fills the picker's menu: `choose` gets the value of the entry taken.
  void fillWorkspaceMenu(QMenu* menu, const std::function<void(const QString& value)>& choose) const;

 private:
  void rebuildRows(const WorkspaceState& state);

  CanvasesRouteSession& session_;
  WorkspaceState state_;
  QLabel* count_ = nullptr;
  QToolButton* picker_ = nullptr;
  QPushButton* create_ = nullptr;
  QStackedLayout* body_ = nullptr;
  QLabel* noWorkspace_ = nullptr;
  QWidget* emptyWorkspace_ = nullptr;
  CanvasListWidget* list_ = nullptr;
  QString shownKey_;
};
