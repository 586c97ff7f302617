// Saves that fail stay on the shell's problem bar and lose nothing: the real
// shell on the notes route, with the note's folder made unwritable and then
// writable again (as root, a file in place of the folder is what blocks a
// write).

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <cerrno>

#include "core/storage/storage_fs.h"
#include "workspace/store_state_gateway.h"

#include "features/notes/application/workspace_controller_notes.h"
#include "features/notes/domain/note_file_codec.h"
#include "features/notes/presentation/inline_rich_text_block_editor.h"
#include "features/notes/presentation/notes_content_pane.h"
#include "features/notes/presentation/notes_document_editor_pane.h"
#include "features/notes/presentation/notes_route.h"
#include "shell/frame/desktop_shell_state.h"
#include "shell/frame/problem_bar.h"
#include "support/notes_test_fixture.h"
#include "support/shell_test_support.h"
#include "support/test_support.h"
#include "workspace/workspace_store.h"

namespace {

using Actions = WorkspaceControllerNotesActions;

class SaveFailureTest : public NotesStorageFixture {
 protected:
  void SetUp() override {
    write("notes/A.note", NotesModuleStorage::newNoteDocumentText());
    NotesWorkspaceState notes;
    notes.dataRoot = root_;
    notes = Actions::reloadNotesFromStorage(notes, std::nullopt, QStringLiteral("notes/A.note")).state;
    WorkspaceState seed = WorkspaceSeed::build().copyWith({.storage = WorkspaceStore::defaultStorageProfile(root_)});
    seed = Actions::adoptNotesState(seed, notes);
    seed.route = WorkspaceRoute::notes;
    harness_ = std::make_unique<testing_support::ShellHarness>(seed);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  void TearDown() override {
    harness_.reset();
    NotesModuleStorage::waitForAllQueuedWrites();
  }
  NotesDocumentEditorPane* editor() {
    auto* page = qobject_cast<NotesRoutePage*>(harness_->shell().currentRouteContent());
    return page ? page->content()->pageAs<NotesDocumentEditorPane>() : nullptr;
  }
  // Types, lets the 400 ms draft timer fire and waits for the write.
  void typeAndSave(const QString& text) {
    ASSERT_NE(editor(), nullptr);
    QTest::keyClicks(editor()->editor()->textEdit(), text);
    testing_support::FakeShellTimer* draft = harness_->timers.lastWithInterval(400);
    ASSERT_NE(draft, nullptr);
    draft->fire();
    NotesModuleStorage::waitForAllQueuedWrites();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  QString storedText() {
    const NoteDocument doc = NoteFileCodec::noteDocumentForContent(true, text("notes/A.note"));
    const auto* paragraph = doc.blocks.empty() ? nullptr : doc.blocks.front()->as<ParagraphBlock>();
    return paragraph ? NoteEditorDelta::editorPlainText(paragraph->delta) : QString();
  }
  std::unique_ptr<testing_support::ShellHarness> harness_;
};

TEST_F(SaveFailureTest, AnUnwritableFolderStaysOnTheBarUntilTheTextIsSaved) {
  harness_->shell().show();
  DesktopShellState& shell = harness_->shell();
  // The folder becomes unwritable.
  ASSERT_TRUE(QDir(root_).rename(QStringLiteral("notes"), QStringLiteral("notes.away")));
  testing_support::writeText(path("notes"), QStringLiteral("in the way"));

  typeAndSave(QStringLiteral("first"));
  EXPECT_TRUE(shell.visibleProblemText().startsWith(QStringLiteral("保存失败，更改尚未写入磁盘：")))
      << shell.visibleProblemText().toStdString();
  typeAndSave(QStringLiteral(" second"));
  // Still there after later keystrokes and after a toast.
  shell.showPlanMessage(&shell, QStringLiteral("已复制。"));
  EXPECT_TRUE(shell.visibleProblemText().startsWith(QStringLiteral("保存失败，更改尚未写入磁盘：")));
  EXPECT_TRUE(shell.problemBar()->detailsText().contains(path("notes")));

  // Writable again: the next edit saves everything typed and the bar goes.
  ASSERT_TRUE(QFile::remove(path("notes")));
  ASSERT_TRUE(QDir(root_).rename(QStringLiteral("notes.away"), QStringLiteral("notes")));
  typeAndSave(QStringLiteral(" third"));
  EXPECT_EQ(storedText(), "first second third");
  EXPECT_TRUE(shell.visibleProblemText().isEmpty());
  // A later failure shows it again.
  ASSERT_TRUE(QDir(root_).rename(QStringLiteral("notes"), QStringLiteral("notes.away")));
  testing_support::writeText(path("notes"), QStringLiteral("in the way"));
  typeAndSave(QStringLiteral("!"));
  EXPECT_FALSE(shell.visibleProblemText().isEmpty());
  ASSERT_TRUE(QFile::remove(path("notes")));
  ASSERT_TRUE(QDir(root_).rename(QStringLiteral("notes.away"), QStringLiteral("notes")));
}

// A read-only root (every write refused with EROFS): a note and the
// workspace both fail to save. Once the disk takes writes again, the first
// write that goes through (the note, at the trash switch) has the shell
// write the workspace again too, without another edit; the bar goes.
TEST_F(SaveFailureTest, WhenOneWriteGoesThroughTheOtherFailedWritesFollow) {
  harness_.reset();
  WorkspaceStore::ensureRootStructure(root_);
  WorkspaceState seed = WorkspaceSeed::build().copyWith({.storage = WorkspaceStore::defaultStorageProfile(root_)});
  NotesWorkspaceState notes;
  notes.dataRoot = root_;
  notes = Actions::reloadNotesFromStorage(notes, std::nullopt, QStringLiteral("notes/A.note")).state;
  seed = Actions::adoptNotesState(seed, notes);
  seed.route = WorkspaceRoute::notes;
  harness_ = std::make_unique<testing_support::ShellHarness>(seed, nullptr, std::make_shared<StoreStateGateway>(root_));
  harness_->shell().show();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  DesktopShellState& shell = harness_->shell();

  const QString rootFolder = root_;
  StorageFs::setBeforeWriteHook([rootFolder](const QString& target) {
    if (target.startsWith(rootFolder)) StorageFs::throwOsError(QStringLiteral("Cannot open file"), target, EROFS);
  });
  typeAndSave(QStringLiteral("kept"));
  // A route change: the workspace's persist fails too.
  harness_->controller().setRoute(WorkspaceRoute::stickies);
  harness_->controller().persistChain().waitForFinished();
  harness_->controller().setRoute(WorkspaceRoute::notes);
  harness_->controller().persistChain().waitForFinished();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shell.visibleProblemText().contains(QStringLiteral("另有")); }, 5000));
  EXPECT_TRUE(shell.visibleProblemText().startsWith(QStringLiteral("保存失败，更改尚未写入磁盘：数据目录只读")));
  EXPECT_FALSE(testing_support::readText(WorkspaceStore::uiStateFile(root_)).contains(QStringLiteral("\"route\": \"notes\"")));

  StorageFs::setBeforeWriteHook(nullptr);
  auto* explorer = harness_->shell().findChild<QToolButton*>(QStringLiteral("notesViewSwitch"));
  ASSERT_NE(explorer, nullptr);
  QTest::mouseClick(explorer, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    NotesModuleStorage::waitForAllQueuedWrites();
    harness_->controller().persistChain().waitForFinished();
    return shell.visibleProblemText().isEmpty();
  }, 5000)) << shell.visibleProblemText().toStdString();
  EXPECT_EQ(storedText(), "kept");
  EXPECT_TRUE(testing_support::readText(WorkspaceStore::uiStateFile(root_)).contains(QStringLiteral("\"route\": \"notes\"")));
}

}  // namespace
