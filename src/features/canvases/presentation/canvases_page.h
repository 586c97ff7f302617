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
class QLabel;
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

 private:
  CanvasesRouteSession& session_;
  QStackedLayout* stack_ = nullptr;
  QLabel* notice_ = nullptr;
  QWidget* card_ = nullptr;
  QLabel* cardTitle_ = nullptr;
  QWidget* editorArea_ = nullptr;
  QPointer<CanvasEditorHost> host_;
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
  struct MenuEntry {
    QString text;
    QString value;
    bool enabled = true;
    bool checked = false;
  };
  std::vector<MenuEntry> workspaceMenuEntries() const;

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
