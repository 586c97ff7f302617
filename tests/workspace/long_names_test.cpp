// Names longer than a file system allows: every module gives them a name
// that fits (or refuses them with a message), and the writes of the other
// modules go on.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTest>

#include "core/storage/storage_fs.h"
#include "features/boards/infrastructure/boards_module_storage.h"
#include "features/canvases/infrastructure/canvases_module_storage.h"
#include "features/notes/infrastructure/notes_module_storage.h"
#include "features/passwords/infrastructure/kdbx/kdbx_database.h"
#include "features/passwords/infrastructure/kdbx/kdbx_writer.h"
#include "features/passwords/infrastructure/passwords_module_storage.h"
#include "workspace/workspace_seed.h"
#include "workspace/workspace_store.h"
#include "workspace/workspace_write_scope.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// 100 Chinese characters: 300 bytes of UTF-8, more than one name may hold.
const QString kLongName = QString(100, QChar(0x540D));

// Counts the UTF-8 bytes of the last path component, not QString's length: kLongName is 100 QChars
// but 300 bytes, so size() on the string alone would let it pass.
int nameBytes(const QString& path) { return static_cast<int>(QFileInfo(path).fileName().toUtf8().size()); }

// Every entry below `folder` has a name that fits a file system.
void expectAllNamesFit(const QString& folder) {
  // Folders are entries too, since a folder's name can be too long just as a file's can; Hidden
  // brings in dot files.
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    // EXPECT rather than ASSERT, so the walk goes on and one run lists each name that is too long.
    EXPECT_LE(nameBytes(path), StorageFs::kNameLimitBytes) << path.toStdString();
  }
}

}  // namespace

TEST(LongNames, EveryModuleGivesANameThatFitsAndTheOtherModulesStillWrite) {
  TempDir dir;
  EnvGuard env;
  isolateProfile(env, dir.path());
  const QString root = dir.file("root");
  WorkspaceStore::ensureRootStructure(root);
  WorkspaceState state = WorkspaceSeed::build().copyWith({.storage = WorkspaceStore::defaultStorageProfile(root)});

  // A note and a folder of the notes tree.
  const QString folderId = NotesModuleStorage::createFolder(root, kLongName, std::nullopt);
  // Ids of the notes tree are paths relative to the root: the folder's id goes in as the parent,
  // and the note's id is appended to the root below.
  const QString noteId = NotesModuleStorage::createNativeNote(root, kLongName, folderId);
  EXPECT_TRUE(QFileInfo(root + "/" + noteId).isFile());
  EXPECT_TRUE(QFileInfo(root + "/" + noteId + ".meta.json").isFile());
  // Checks just that the cut keeps the start of the title; the exact length is pinned in the rule
  // table below.
  EXPECT_TRUE(noteId.section('/', -1).startsWith(QString(10, QChar(0x540D))));
  // A second note of the same title still finds a free name.
  const QString second = NotesModuleStorage::createNativeNote(root, kLongName, folderId);
  // Same title and same folder give the same shortened start, so whatever tells the two notes
  // apart has to fit within the limit as well.
  EXPECT_NE(second, noteId);
  EXPECT_TRUE(QFileInfo(root + "/" + second).isFile());

  // A board, a canvas scene and a vault file name.
  std::vector<TaskWorkspace> workspaces = *state.workspaces;
  workspaces.front().name = kLongName;
  workspaces.front().boards.front().name = kLongName;
  std::vector<CanvasWorkspace> canvases = *state.canvasWorkspaces;
  // front() on an empty vector is undefined, so the test stops here if the seed has no canvas
  // workspace.
  ASSERT_FALSE(canvases.empty());
  canvases.front().name = kLongName;
  CanvasFile scene;
  scene.id = QStringLiteral("canvas-long");
  scene.name = kLongName;
  // The scene goes into the workspace that was just given the long name, so a long name sits
  // inside another.
  canvases.front().canvases.push_back(scene);
  WorkspaceStateChanges changes;
  changes.workspaces = makeSharedList(workspaces);
  changes.canvasWorkspaces = makeSharedList(canvases);
  // A marker for this save: the check on ui_state.json below looks for it.
  changes.route = WorkspaceRoute::stickies;
  state = state.copyWith(changes);
  // One save covers all modules. The stickies and settings files checked next have no long name of
  // their own; they show that the long ones did not stop the rest.
  EXPECT_NO_THROW(WorkspaceStore::writeRoot(root, state, WorkspaceWriteScope::all()));
  EXPECT_TRUE(QFileInfo(root + "/stickies/state.json").isFile());
  EXPECT_TRUE(QFileInfo(root + "/settings/preferences.json").isFile());
  EXPECT_TRUE(readText(root + "/settings/ui_state.json").contains("stickies"));

  PasswordVault vault;
  vault.id = QStringLiteral("password-vault-1");
  vault.name = kLongName;
  const QString vaultFile = PasswordsModuleStorage::vaultFileNameFor(vault);
  EXPECT_LE(static_cast<int>(vaultFile.toUtf8().size()), StorageFs::kNameLimitBytes);
  // The shortening falls on the vault's name; the id and the extension, 22 bytes together, must
  // come through whole.
  EXPECT_TRUE(vaultFile.endsWith(QStringLiteral("-password-vault-1.kdbx")));
  writeText(root + "/passwords/secure/" + vaultFile, QStringLiteral("x"));  // the file system takes it

  expectAllNamesFit(root);
}

TEST(LongNames, AnImportedVaultNamedTooLongGetsAFileNameThatFits) {
  TempDir dir;
  EnvGuard env;
  isolateProfile(env, dir.path());
  const QString root = dir.file("root");
  WorkspaceStore::ensureRootStructure(root);
  const QString master = QStringLiteral("master password");
  // The import below is given this same master password.
  PasswordsModuleStorage::initializeSecureStore(root, master);
  const QDateTime now = QDateTime::currentDateTime();
  KdbxDatabase db = KdbxDatabase::create(kLongName, now);
  KdbxEntry* entry = db.createEntry(db.ensureGroupPath(QStringLiteral("Work"), now), now);
  entry->setString(KdbxEntry::kTitle, QStringLiteral("Kept"));
  const QString source = dir.file("in/long.kdbx");
  QDir().mkpath(dir.file("in"));
  // The source file has a short name and lies outside the root, so the long name reaches the
  // import through the database's own name, and the walk at the end does not meet this file.
  writeBytes(source, KdbxWriter::save(db, QStringLiteral("source pw")));
  const PasswordVault imported = PasswordsModuleStorage::importKdbxVault(root, master, QStringLiteral("source pw"), source);
  EXPECT_LE(static_cast<int>(imported.storageFileName.toUtf8().size()), StorageFs::kNameLimitBytes);
  EXPECT_TRUE(QFileInfo(root + "/passwords/secure/" + imported.storageFileName).isFile());
  expectAllNamesFit(root);
}

TEST(LongNames, TheNameRuleTable) {
  struct Case {
    QString input;
    // Bytes held back from the limit for what the caller appends: with 20 reserved, 224 remain,
    // and 74 characters of 3 bytes make 222, while a 75th would make 225.
    int reserved;
    QString expected;
  };
  const QString cut244 = QString(81, QChar(0x540D));  // 243 bytes: the 82nd would pass 244
  // A tab turns into a space and outer blanks go, while NUL, bell and DEL are dropped without a
  // trace. A name with nothing usable left, or "..", becomes the fallback. Separators and the
  // colon become underscores.
  const Case cases[] = {
      {kLongName, 0, cut244},
      {QStringLiteral("  a\tb  "), 0, QStringLiteral("a b")},
      {QStringLiteral("a\u0000b\u0007c\u007F"), 0, QStringLiteral("abc")},
      {QStringLiteral(".."), 0, QStringLiteral("untitled")},
      {QStringLiteral("\u0001\u0002"), 0, QStringLiteral("untitled")},
      {QStringLiteral("a/b:c"), 0, QStringLiteral("a_b_c")},
      {kLongName, 20, QString(74, QChar(0x540D))},  // 222 bytes left for the stem
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StorageFs::sanitizeFileSystemName(c.input, QStringLiteral("untitled"), c.reserved), c.expected)
        << c.input.toStdString();
  }
  // A surrogate pair is never cut in half.
  const QString astral = QString::fromUcs4(U"\U0001F600").repeated(70);  // 280 bytes
  const QString fitted = StorageFs::sanitizeFileSystemName(astral);
  // Each of these characters takes two UTF-16 units and 4 bytes, so an odd size would mean half a
  // pair. 61 of them fill the 244 bytes exactly, which is 122 units.
  EXPECT_EQ(fitted.size() % 2, 0);
  EXPECT_LE(fitted.toUtf8().size(), 244);
}

TEST(LongNames, ANulInAStoredNameNeverStallsTheRootQueue) {
  TempDir dir;
  EnvGuard env;
  isolateProfile(env, dir.path());
  const QString root = dir.file("root");
  WorkspaceStore::ensureRootStructure(root);
  WorkspaceState state = WorkspaceSeed::build().copyWith({.storage = WorkspaceStore::defaultStorageProfile(root)});
  // Read as a C string this name ends at the NUL and is just "..", the parent folder.
  const QString hostile = QStringLiteral("..") + QChar(0) + QStringLiteral("x");
  std::vector<TaskWorkspace> workspaces = *state.workspaces;
  workspaces.front().name = hostile;
  workspaces.front().boards.front().name = hostile;
  std::vector<CanvasWorkspace> canvases = *state.canvasWorkspaces;
  ASSERT_FALSE(canvases.empty());
  canvases.front().name = hostile;
  WorkspaceStateChanges changes;
  changes.workspaces = makeSharedList(workspaces);
  changes.canvasWorkspaces = makeSharedList(canvases);
  state = state.copyWith(changes);

  // Bounded by a wait on the future, not by a timing claim: a stalled queue
  // would never finish it.
  QFuture<void> persist = WorkspaceStore::writeQueued(root, state, WorkspaceWriteScope::all());
  // An empty job queued behind the save: it finishes once the queue has got past that save.
  QFuture<void> after = WorkspaceStore::enqueueRootIo([] {});
  // Must come before the wait on the save, which has no time limit: on a stalled queue the
  // assertion ends the test instead of hanging the run.
  ASSERT_TRUE(QTest::qWaitFor([&] { return after.isFinished(); }, 60000));
  // waitForFinished rethrows an exception stored in the future, so a save that failed on the
  // worker shows up here.
  EXPECT_NO_THROW(persist.waitForFinished());
  expectAllNamesFit(root);
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) EXPECT_FALSE(it.next().contains(QChar(0)));

  // A note title with a NUL gets a clean file name.
  const QString noteId = NotesModuleStorage::createNativeNote(root, QStringLiteral("a") + QChar(0) + "b", kNotesRootId);
  EXPECT_FALSE(noteId.contains(QChar(0)));
  EXPECT_TRUE(QFileInfo(root + "/" + noteId).isFile());
}
