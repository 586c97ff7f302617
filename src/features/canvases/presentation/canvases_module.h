#pragma once

// The canvases route: the canvas pane (canvas workspaces and the canvases of
// the current one) in the middle column, and in the content area the
// current canvas as a card with an "open editor" button or as the
// whiteboard editor itself. One CanvasesRouteSession per shell holds what
// the route remembers while the shell lives (editor open, a dialog open)
// and runs the dialogs and actions.

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "core/storage/json.h"
#include "features/canvases/presentation/canvases_prompts.h"
#include "shell/api/module_registry.h"

class CanvasesPage;
class CanvasPane;

ModuleDescriptor canvasesModule();

class CanvasesRouteSession : public QObject {
  Q_OBJECT

 public:
  static CanvasesRouteSession* of(ShellContext& shell);

  ShellContext& shell() { return shell_; }
  CanvasesPage* buildPage(QWidget* parent);
  CanvasPane* buildPane(QWidget* parent);
  void setPrompts(std::shared_ptr<CanvasesPrompts> prompts) { prompts_ = std::move(prompts); }

  bool editorVisible() const { return editorVisible_; }
  bool dialogOpen() const { return dialogOpen_; }
  void showEditor();
  void hideEditorIfNeeded();
  // Told by the shell around every modal dialog it manages.
  void aroundModalDialog(bool opening);

  // --- commands of the pane and the quick-create sheet ---
  void promptCreateCanvas(QWidget* context, const QString& workspaceId);
  void promptCreateCanvasWorkspace(QWidget* context);
  void promptRenameCanvas(QWidget* context, const QString& canvasId);
  void promptDeleteCanvas(QWidget* context, const QString& canvasId);
  void duplicateCanvas(QWidget* context, const QString& canvasId);
  void reorderCanvases(QWidget* context, const QString& workspaceId, int oldIndex, int newIndex);
  void promptRenameCanvasWorkspace(QWidget* context, const QString& workspaceId);
  void confirmDeleteCanvasWorkspace(QWidget* context, const QString& workspaceId);
  void openCanvasWorkspaceFolder(QWidget* context, const QString& workspaceId);
  // The pane's workspace menu values ("workspace:<id>", "canvas-workspace:…").
  void handleWorkspaceMenuValue(QWidget* context, const QString& value);
  void selectCanvas(const QString& canvasId);
  void saveScene(const QString& canvasId, const Json& scene);

 private:
  explicit CanvasesRouteSession(ShellContext& shell);
  void syncViews();
  // Shows a toast while the shell and the asking widget are on screen.
  void tell(const QPointer<QWidget>& context, const QString& message);
  template <class T>
  void reportFailure(QFuture<T> future, QWidget* context, const QString& prefix);

  ShellContext& shell_;
  std::shared_ptr<CanvasesPrompts> prompts_;
  bool editorVisible_ = false;
  bool dialogOpen_ = false;
  // For each managed dialog now open, innermost last: whether it started
  // on the canvases route.
  std::vector<bool> dialogsFromCanvases_;
  QPointer<CanvasesPage> page_;
  QPointer<CanvasPane> pane_;
};
