#pragma once

// The middle pane of the resources route: the title "资源管理", the
// namespace pop-up (filter and the namespace manager) and the five section
// items in pane order. Rebuilt from the state at every redraw; it keeps no
// state of its own.

#include <QAbstractButton>
#include <QWidget>
#include <vector>

#include "features/resources/application/resources_queries.h"
#include "features/resources/presentation/resource_prompts.h"
#include "shell/api/module_registry.h"

class QToolButton;
class QVariantAnimation;
class ResourcesRouteSession;

// One section item: icon and label; selected items get a highlighted
// border, background and a bold accent label, the change animating over
// 120 ms.
class ResourceSectionItem : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kHighlightMs = 120;
  ResourceSectionItem(const QString& id, const QString& glyph, const QString& label, QWidget* parent);
  QString sectionId() const { return id_; }
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  // 0 (plain) .. 1 (selected) while the look changes.
  qreal highlight() const { return highlight_; }
  QSize sizeHint() const override { return {200, 40}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString id_;
  QString glyph_;
  bool selected_ = false;
  qreal highlight_ = 0;
  QVariantAnimation* animation_;
};

class ResourceManagementPane : public QWidget, public ShellRouteView {
  Q_OBJECT
 public:
  ResourceManagementPane(ResourcesRouteSession& session, QWidget* parent);
  void syncWithState(const WorkspaceState& state) override;

  QToolButton* namespaceButton() const { return namespaceButton_; }
  const std::vector<ResourceSectionItem*>& sectionItems() const { return items_; }
  // The pop-up's entries for a state.
  static std::vector<ResourceMenuEntry> namespaceMenuEntries(const WorkspaceState& state);
  // Runs a pop-up value as choosing it would.
  void chooseNamespaceMenuValue(const QString& value);
  void openNamespaceMenu();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // The button's own resizes re-cut its face to the room it then has.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void drawNamespaceFace();

  ResourcesRouteSession& session_;
  QToolButton* namespaceButton_;
  std::vector<ResourceSectionItem*> items_;
};
