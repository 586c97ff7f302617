// The program's own path at its end: the bootstrap removes the shell and
// writes the last state. Edits whose save was still waiting in the page
// reach stickies/state.json on the data root.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include "features/stickies/infrastructure/stickies_module_storage.h"
#include "features/stickies/presentation/stickies_module.h"
#include "shell/bootstrap/default_state_gateway.h"
#include "shell/frame/desktop_shell_factory.h"
#include "shell/frame/desktop_shell_state.h"
#include "support/platform_fakes.h"
#include "support/test_support.h"
#include "workspace/workspace_store.h"

using namespace testing_support;

namespace {

}  // namespace

TEST(StickiesDisposal, PendingTextTitleAndPanAreStoredWhenTheBootstrapEnds) {
  TempDir dir;
  EnvGuard env;
  isolateProfile(env, dir.path());
  WorkspaceStore::resetLastRootPath();
  MethodChannelRegistry registry;
  ChannelRegistryGuard guard(&registry);
  const QString root = dir.file("root");
  WorkspaceStore::ensureRootStructure(root);
  StickyNote note;
  note.id = QStringLiteral("sticky-1");
  note.text = QStringLiteral("draft");
  note.zIndex = 1;
  note.createdAt = note.updatedAt = QStringLiteral("2026-01-01 09:00");
  StickiesModuleStorage::write(root, {note}, {1, 0, 0});
  WorkspaceStore::configureRoot(root);

  OmbrixBootstrap::Options options;
  options.gatewayFactory = defaultStateGatewayFactory();
  auto holder = std::make_shared<QPointer<OmbrixBootstrap>>();
  options.shellFactory = desktopShellFactory(holder);
  auto bootstrap = std::make_unique<OmbrixBootstrap>(std::move(options));
  *holder = bootstrap.get();
  bootstrap->resize(1280, 720);
  bootstrap->show();
  ASSERT_TRUE(waitUntil([&] { return qobject_cast<DesktopShellState*>(bootstrap->shell()) != nullptr; }));
  auto* shell = qobject_cast<DesktopShellState*>(bootstrap->shell());
  shell->controller().setRoute(WorkspaceRoute::stickies);
  StickiesPageContent* page = StickiesRouteSession::of(*shell)->page();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(shell->currentRouteContent(), page);

  // Edits and a pan whose saves wait on real 180 and 140 ms timers; the
  // route changes, and the program ends before any event is handled.
  StickyTextEditor* text = page->textEditor(QStringLiteral("sticky-1"));
  ASSERT_NE(text, nullptr);
  text->moveCursor(QTextCursor::End);
  QTest::keyClicks(text, QStringLiteral(" more"));
  page->titleEditor(QStringLiteral("sticky-1"))->selectAll();
  QTest::keyClicks(page->titleEditor(QStringLiteral("sticky-1")), QStringLiteral("Title"));
  page->boardState().panViewportBy(25, -10);
  shell->controller().setRoute(WorkspaceRoute::notes);
  ASSERT_EQ(shell->controller().state().stickyNotes->front().text, "draft");
  bootstrap.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  const StickiesSnapshot saved = StickiesModuleStorage::read(root, {}, {});
  ASSERT_EQ(saved.notes.size(), 1u);
  EXPECT_EQ(saved.notes[0].text, "draft more");
  EXPECT_EQ(saved.notes[0].title, "Title");
  EXPECT_EQ(saved.viewport, (StickyViewport{1, -25, 10}));
}
