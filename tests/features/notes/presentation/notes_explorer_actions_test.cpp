/*
 * Drives one fixed sequence of note and folder edits through two implementations and compares them
 * after each step. The fixture writes two identical trees to disk, loads the first into a
 * controller and the second into a plain notes state. The single test walks a table of edits in
 * order, each starting from the state the previous one left, so reordering or removing a case
 * breaks those after it. After an edit the queued writes are drained, then records, trash,
 * folders, active ids and files on disk are compared. Edits marked as local must also keep most
 * chunks of the old list shared.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QTest>
#include <functional>
#include <memory>

#include "features/notes/application/workspace_controller_notes.h"
#include "features/notes/presentation/notes_explorer_actions.h"
#include "support/notes_test_fixture.h"
#include "support/shell_test_support.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_state_gateway.h"

namespace {

using Actions = WorkspaceControllerNotesActions;

// A tree of many notes (several chunks of the workspace state's notes
// list) in two data roots made alike. The edits go through the explorer's
// actions on a controller over the first root (the notes list held in
// shared chunks), and through the plain actions on the second root's lists
// as vectors; after each edit both give the same records in the same order
// and the same files.
class NotesExplorerActionsManyNotesTest : public NotesStorageFixture {
 protected:
  static constexpr int kFolders = 4;
  static constexpr int kPerFolder = 300;

  void SetUp() override {
    other_ = temp_.path() + QStringLiteral("/other");
    for (const QString& root : {root_, other_}) {
      for (int f = 0; f < kFolders; ++f) {
        for (int n = 0; n < kPerFolder; ++n) {
          // The number is padded to four digits, so 7 gives n0007.md and the order of names is
          // also the order of numbers.
          testing_support::writeText(root + QStringLiteral("/notes/f%1/n%2.md").arg(f).arg(n, 4, 10, QLatin1Char('0')),
                                     QStringLiteral("note %1 of folder %2").arg(n).arg(f));
        }
      }
      // One note a level deeper gives the later cases a nested folder to rename along with its
      // parent, to empty and to move.
      testing_support::writeText(root + QStringLiteral("/notes/f1/inner/deep.md"), QStringLiteral("deep"));
    }
    controller_ = std::make_unique<WorkspaceController>(std::make_shared<NullStateGateway>());
    NotesWorkspaceState scanned;
    scanned.dataRoot = root_;
    scanned = Actions::reloadNotesFromStorage(scanned, std::nullopt, std::nullopt).state;
    WorkspaceState base;
    base.storage.path = root_;
    // The scan result is merged into a base state that carries the same root path, so the
    // controller starts from what is on disk.
    testing_support::setControllerState(*controller_, Actions::adoptNotesState(base, scanned));
    actions_ = std::make_unique<NotesExplorerActions>(controller_.get());

    plain_.dataRoot = other_;
    plain_ = Actions::reloadNotesFromStorage(plain_, std::nullopt, std::nullopt).state;
  }
  void TearDown() override {
    // The actions hold a raw pointer to the controller, so they go before it. The queued writes
    // are then waited for, so none is still running when the test ends.
    actions_.reset();
    NotesModuleStorage::waitForAllQueuedWrites();
  }

  const WorkspaceState& state() const { return controller_->state(); }

  static NotesActionResult waited(QFuture<NotesActionResult> future) {
    // Waiting with the event loop running lets steps that the actions post back to this thread
    // proceed; a bare result() would block the thread they need.
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 30000));
    return future.result();
  }

  // A record by every field but its file times (each root's files have
  // their own).
  static QString described(const NoteEntry& n) {
    // The trash time is reduced to whether it is set, because the two sides trash the same note at
    // different instants.
    return QStringList{n.id,
                       n.folderId,
                       n.title,
                       n.relativePath,
                       n.fileName,
                       n.extension,
                       QString::number(static_cast<int>(n.kind)),
                       n.text(),
                       QString::number(n.starred),
                       n.tags.join(QLatin1Char(',')),
                       n.trashedAt.isEmpty() ? QString() : QStringLiteral("trashed")}
        .join(QLatin1Char('|'));
  }
  // The lines only one side has (none when the two are equal).
  static std::string difference(const QStringList& a, const QStringList& b) {
    if (a == b) return {};
    QString out = QStringLiteral("%1 lines against %2\n").arg(a.size()).arg(b.size());
    // Only the first differing position is reported. For a, b against a, c, d the text says 2
    // lines against 3 and shows b and c at 1. value() gives an empty string past the end, so the
    // shorter list is never overrun.
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
      const QString left = a.value(i);
      const QString right = b.value(i);
      if (left == right) continue;
      out += QStringLiteral("at %1:\n  %2\n  %3\n").arg(i).arg(left, right);
      break;
    }
    return out.toStdString();
  }
  // A template, since one side passes a NoteList and the other a plain vector of the same records.
  template <class Notes>
  static QStringList described(const Notes& notes) {
    QStringList out;
    for (const NoteEntry& n : notes) out << described(n);
    return out;
  }
  // Every file below the root's notes folder (the trash inside it too)
  // with its text.
  static QStringList files(const QString& root) {
    QStringList out;
    // Hidden is needed for the trash, whose folder name starts with a dot. Paths are made relative
    // to the root so that the two roots can be compared.
    QDirIterator it(root + QStringLiteral("/notes"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      out << QDir(root).relativeFilePath(file) + QLatin1Char('=') + testing_support::readText(file);
    }
    // The iterator promises no order, so the lines are sorted before they are compared.
    out.sort();
    return out;
  }
  // How many chunks of `after` are chunks of `before` (shared, not copied).
  static std::size_t sharedChunks(const NoteList& before, const NoteList& after) {
    std::size_t shared = 0;
    for (std::size_t a = 0; a < after.chunkCount(); ++a) {
      for (std::size_t b = 0; b < before.chunkCount(); ++b) {
        // The break counts a chunk of the new list at most once, so the result cannot exceed the
        // new list's chunk count.
        if (after.chunk(a) == before.chunk(b)) {
          ++shared;
          break;
        }
      }
    }
    return shared;
  }

  QString other_;
  std::unique_ptr<WorkspaceController> controller_;
  std::unique_ptr<NotesExplorerActions> actions_;
  NotesWorkspaceState plain_;
};

TEST_F(NotesExplorerActionsManyNotesTest, TreeEditsOnTheSharedListGiveWhatTheyGiveOnAPlainList) {
  // 4 folders of 300 notes and the one deep note make 1201.
  ASSERT_EQ(state().notes->size(), static_cast<std::size_t>(kFolders * kPerFolder + 1));
  // The sharing check below lets two chunks differ; with fewer than four chunks it would say
  // little.
  ASSERT_GE(state().notes->chunkCount(), 4u);
  ASSERT_EQ(difference(described(*state().notes), described(plain_.lists.notes)), "");
  // These ids are read before the first edit and fit only the early renames, since an id follows
  // the note's path and changes with it.
  const QString middle = state().notes->at(state().notes->size() / 2).id;
  const QString last = state().notes->back().id;
  const QString first = state().notes->front().id;

  // Typing into a note goes the way the open editor's save goes: the
  // workspace state's record changes, then the file is written.
  const auto typed = [this](const QString& id, const QString& text) {
    const Actions::ContentUpdate update = Actions::updateNoteContent(state(), id, text);
    controller_->apply(update.state, ApplyMode::notify);
    // The new state is applied first and its effects run after it, each waited for, so the file is
    // written before the plain side makes the same edit.
    for (const WorkspaceEffect& effect : update.effects) effect.start().waitForFinished();
    plain_ = effectsRun(Actions::updateNoteContent(plain_, id, text)).state;
  };
  struct Case {
    const char* name;
    std::function<void()> edit;
    // Whether the edit touches a few records only: the new list then holds
    // all but a few of the old list's chunks.
    bool local;
  };
  // Later cases rely on earlier ones: the paths under "renamed folder" exist only after the folder
  // rename, and the restore needs the note deleted just before it.
  const std::vector<Case> cases{
      {"rename a note in the middle",
       [&] {
         waited(actions_->renameNote(middle, QStringLiteral("改名")));
         plain_ = Actions::renameNote(plain_, middle, QStringLiteral("改名")).state;
       },
       true},
      {"rename the last note",
       [&] {
         waited(actions_->renameNote(last, QStringLiteral("last renamed")));
         plain_ = Actions::renameNote(plain_, last, QStringLiteral("last renamed")).state;
       },
       true},
      {"rename the first note to its own name",
       [&] {
         const QString title = state().notes->front().title;
         // Both sides get the title read from the shared list; the comparison after the previous
         // case has shown the two lists equal.
         waited(actions_->renameNote(state().notes->front().id, title));
         plain_ = Actions::renameNote(plain_, plain_.lists.notes.front().id, title).state;
       },
       true},
      {"rename a note onto a taken name",
       [&] {
         // n0008 already exists in that folder, so both sides must settle the clash in the same
         // way.
         waited(actions_->renameNote("notes/f2/n0007.md", QStringLiteral("n0008")));
         plain_ = Actions::renameNote(plain_, "notes/f2/n0007.md", QStringLiteral("n0008")).state;
       },
       true},
      {"type into a note", [&] { typed("notes/f3/n0100.md", QStringLiteral("typed text")); }, true},
      {"type into the first note", [&] { typed(state().notes->front().id, QStringLiteral("first typed")); }, true},
      {"star a note",
       [&] {
         const Actions::ContentUpdate update = Actions::toggleNoteStar(state(), "notes/f0/n0200.md");
         controller_->apply(update.state, ApplyMode::notify);
         for (const WorkspaceEffect& effect : update.effects) effect.start().waitForFinished();
         plain_ = effectsRun(Actions::toggleNoteStar(plain_, "notes/f0/n0200.md")).state;
       },
       true},
      {"create a note",
       [&] {
         waited(actions_->createNote("notes/f1", QStringLiteral("新笔记")));
         plain_ = Actions::createNote(plain_, "notes/f1", QStringLiteral("新笔记")).state;
       },
       false},
      {"rename a folder",
       [&] {
         waited(actions_->renameFolder("notes/f1", QStringLiteral("renamed folder")));
         plain_ = Actions::renameFolder(plain_, "notes/f1", QStringLiteral("renamed folder")).state;
       },
       false},
      {"move notes to another folder",
       [&] {
         // The notes come from three different folders, and the deep one is named by its path
         // after the folder rename.
         const QStringList ids{"notes/f0/n0001.md", "notes/f3/n0299.md", "notes/renamed folder/inner/deep.md"};
         waited(actions_->moveNotesToFolder(ids, "notes/f2"));
         plain_ = Actions::moveNotesToFolder(plain_, ids, "notes/f2").state;
       },
       false},
      {"move a folder into another",
       [&] {
         // The inner folder is empty by now, its only note having moved to f2 in the case before.
         waited(actions_->moveFolder("notes/renamed folder/inner", "notes/f0"));
         plain_ = Actions::moveFolder(plain_, "notes/renamed folder/inner", "notes/f0").state;
       },
       false},
      {"delete a note",
       [&] {
         waited(actions_->deleteNote("notes/f0/n0150.md"));
         plain_ = Actions::deleteNote(plain_, "notes/f0/n0150.md").state;
       },
       false},
      {"restore it from the trash",
       [&] {
         // A failed ASSERT leaves only this lambda; the comparisons after the edit still run.
         ASSERT_FALSE(state().trashNotes->empty());
         ASSERT_FALSE(plain_.lists.trashNotes.empty());
         waited(actions_->restoreTrashNote(state().trashNotes->front().id));
         plain_ = Actions::restoreTrashNote(plain_, plain_.lists.trashNotes.front().id).state;
       },
       false},
      {"delete a folder",
       [&] {
         waited(actions_->deleteFolder("notes/f3"));
         plain_ = Actions::deleteFolder(plain_, "notes/f3").state;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Holding the old list keeps its chunks alive, so they can be compared with those of the new
    // list after the edit.
    const SharedList<NoteEntry> before = state().notes;
    c.edit();
    // Files are written through a queue, so reading the disk before it is drained could compare
    // half-finished trees.
    NotesModuleStorage::waitForAllQueuedWrites();
    const WorkspaceState& after = state();
    EXPECT_EQ(difference(described(*after.notes), described(plain_.lists.notes)), "");
    EXPECT_EQ(difference(described(*after.trashNotes), described(plain_.lists.trashNotes)), "");
    QStringList folders;
    QStringList plainFolders;
    for (const NoteFolder& f : *after.folders) folders << f.id;
    for (const NoteFolder& f : plain_.lists.folders) plainFolders << f.id;
    EXPECT_EQ(folders, plainFolders);
    EXPECT_EQ(after.activeNoteId, plain_.activeNoteId);
    EXPECT_EQ(after.activeFolderId, plain_.activeFolderId);
    EXPECT_EQ(difference(files(root_), files(other_)), "");
    // The list the edit started from is as it was.
    EXPECT_GE(before->size(), 1u);
    // An edit that leaves the very same list in place has nothing to compare. Otherwise at most
    // two old chunks may be missing: with 5 before, at least 3 must still be shared.
    if (c.local && after.notes != before) {
      EXPECT_GE(sharedChunks(*before, *after.notes) + 2, before->chunkCount());
    }
  }
}

}  // namespace
