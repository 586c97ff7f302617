#pragma once

// The stickies module: the board page on the stickies route (no middle
// pane), its confirmations, and the flush that writes pending title, text
// and viewport saves at the shell's teardown and before an overview
// navigation.

#include <QObject>
#include <QPointer>
#include <memory>

#include "features/stickies/presentation/stickies_page.h"
#include "features/stickies/presentation/stickies_prompts.h"
#include "shell/api/module_registry.h"

class ShellContext;

ModuleDescriptor stickiesModule();

// The per-shell glue of the stickies route (a child of the shell): builds
// the page with its callbacks bound to the sticky actions, and owns the
// delete and clear confirmations.
class StickiesRouteSession : public QObject {
  Q_OBJECT
 public:
  // The session of `shell`, made on first use.
  static StickiesRouteSession* of(ShellContext& shell);

  StickiesPageContent* buildPage(QWidget* parent);
  StickiesPageContent* page() const { return page_; }

  // Asks before deleting the sticky, if `notes` (the stickies the page was
  // last drawn from) holds it; on yes deletes it and tells "便签已删除。".
  void confirmDeleteStickyNote(QWidget* context, const SharedList<StickyNote>& notes, const QString& id);
  // Asks before clearing a board that is not empty; on yes clears it and
  // tells "便签已清空。".
  void confirmClearStickyNotes(QWidget* context, const SharedList<StickyNote>& notes);
  // Reports the page's pending saves now.
  void flushPendingEdits();

  void setPrompts(std::shared_ptr<StickiesPrompts> prompts) { prompts_ = std::move(prompts); }

 private:
  explicit StickiesRouteSession(ShellContext& shell);
  StickiesPageCallbacks callbacks();

  ShellContext& shell_;
  std::shared_ptr<StickiesPrompts> prompts_;
  QPointer<StickiesPageContent> page_;
};
