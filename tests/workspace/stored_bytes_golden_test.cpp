// The bytes a data root holds after the first load (the seed written, the
// notes samples laid out) and after a scripted set of edits through the
// controller's real persist, compared with the committed listings in
// tests/data/golden (one "sha256  relative path" line per file). A change
// that alters stored bytes shows here with the file it altered; when the
// change is meant, ORVELLE_WRITE_GOLDEN=1 rewrites the listings.

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>
#include <time.h>

#include <map>

#include "core/time/clock.h"
#include "features/notes/application/workspace_controller_notes.h"
#include "features/notes/infrastructure/notes_module_storage.h"
#include "features/stickies/application/workspace_controller_stickies.h"
#include "shell/api/module_registry.h"
#include "workspace/store_state_gateway.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_store.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// Files whose bytes differ on every write by design (fresh random salts and
// nonces of encrypted vaults): listed by presence only.
bool randomByDesign(const QString& relative) { return relative.endsWith(QStringLiteral(".kdbx")); }

std::map<QString, QString> listing(const QString& root) {
  std::map<QString, QString> files;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString relative = QDir(root).relativeFilePath(path);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
    files[relative] = randomByDesign(relative)
                          ? QStringLiteral("(random by design)")
                          : QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
  }
  return files;
}

QString render(const std::map<QString, QString>& files) {
  QString out;
  for (const auto& [path, hash] : files) out += hash + QStringLiteral("  ") + path + QLatin1Char('\n');
  return out;
}

void expectGolden(const QString& name, const std::map<QString, QString>& files) {
  const QString path = QStringLiteral(ORVELLE_TEST_DATA_DIR "/golden/") + name;
  const QString actual = render(files);
  if (qEnvironmentVariableIsSet("ORVELLE_WRITE_GOLDEN")) {
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(actual.toUtf8());
    return;
  }
  QFile in(path);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
  const QString expected = QString::fromUtf8(in.readAll());
  EXPECT_EQ(actual.toStdString(), expected.toStdString()) << name.toStdString();
}

}  // namespace

TEST(StoredBytesGolden, ASeededRootAndAScriptedSetOfEditsKeepTheirBytes) {
  TempDir dir;
  EnvGuard env;
  isolateProfile(env, dir.path());
  env.set("TZ", QStringLiteral("UTC"));
  tzset();
  // Far ahead of every other clock of the run, so that ids (never smaller
  // than the last one handed out) come from this clock alone.
  auto manual = std::make_shared<ManualClock>(QDateTime(QDate(2090, 3, 10), QTime(9, 15, 30), Qt::UTC));
  ScopedClock clock(manual);
  WorkspaceStore::resetLastRootPath();
  const QString root = dir.file("root");
  WorkspaceStore::configureRoot(root);

  {
    WorkspaceController controller(std::make_shared<StoreStateGateway>(root));
    ModuleRegistry::global().installLoadReloaders(controller);
    controller.load();
    ASSERT_TRUE(waitUntil([&] { return controller.loadSucceeded() && !controller.deferredLoadPending(); }));
    controller.persistChain().waitForFinished();
    expectGolden(QStringLiteral("seeded_root.txt"), listing(root));

    // The scripted edits, each through the controller's apply and persist.
    controller.setRoute(WorkspaceRoute::boards);
    controller.updatePreferences(false, true);
    // A new second: the sticky's id is this instant whatever ids (temporary
    // file names) the load handed out before.
    manual->advanceMs(1000);
    using Stickies = WorkspaceControllerStickiesActions;
    const StickiesActionResult created = Stickies::createStickyNote(controller.state(), 120, 80);
    controller.apply(created.state);
    controller.apply(Stickies::updateStickyText(controller.state(), created.value.value(), QStringLiteral("金色便签")).state);
    // One task's title among the seed's tasks.
    std::vector<TaskWorkspace> workspaces = *controller.state().workspaces;
    ASSERT_FALSE(workspaces.empty());
    ASSERT_FALSE(workspaces.front().boards.empty());
    ASSERT_FALSE(workspaces.front().boards.front().tasks.empty());
    workspaces.front().boards.front().tasks.front().title = QStringLiteral("改过的任务");
    controller.apply(controller.state().copyWith({.workspaces = makeSharedList(std::move(workspaces))}));
    using Notes = WorkspaceControllerNotesActions;
    const NotesActionResult note =
        Notes::createNote(Notes::notesStateOf(controller.state()), kNotesRootId, QStringLiteral("金色笔记"));
    controller.apply(Notes::adoptNotesState(controller.state(), note.state));
    controller.persist().waitForFinished();
    controller.persistChain().waitForFinished();
    NotesModuleStorage::waitForAllQueuedWrites();
    expectGolden(QStringLiteral("edited_root.txt"), listing(root));
  }
  env.unset("TZ");
  tzset();
}
