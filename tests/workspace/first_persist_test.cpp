// The first save after a start, in the real shell on a real root: a click
// on the rail writes the ui state alone (no file of a module that did not
// change gets new bytes or a new time), a change made afterwards is written,
// and a file the load had to repair (an event left out) is written by that
// first save. Beneath it, the state read notes a whole events file as what
// the loaded list holds, and a repaired one not.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QTest>
#include <unistd.h>

#include <map>

#include "features/schedule/infrastructure/schedule_module_storage.h"
#include "core/platform/method_channel.h"
#include "shell/bootstrap/default_state_gateway.h"
#include "shell/bootstrap/ombrix_bootstrap.h"
#include "shell/frame/desktop_shell_factory.h"
#include "shell/frame/desktop_shell_state.h"
#include "shell/frame/navigation_rail_pane.h"
#include "support/shell_test_support.h"
#include "support/test_support.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_store.h"

using namespace testing_support;

namespace {

struct Stored {
  QByteArray bytes;
  qint64 time = 0;
  bool operator==(const Stored&) const = default;
};

// relative path -> bytes and modification time of every file below `root`.
std::map<QString, Stored> storedFiles(const QString& root) {
  std::map<QString, Stored> files;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    files[QDir(root).relativeFilePath(path)] = {readBytes(path), mtimeNs(path)};
  }
  return files;
}

// Files added, removed, or given new bytes or a new time.
QStringList changedFiles(const std::map<QString, Stored>& before, const std::map<QString, Stored>& after) {
  QStringList changed;
  for (const auto& [path, stored] : after) {
    const auto it = before.find(path);
    if (it == before.end() || !(it->second == stored)) changed << path;
  }
  for (const auto& [path, stored] : before) {
    if (!after.count(path)) changed << QStringLiteral("-") + path;
  }
  changed.sort();
  return changed;
}

const QString kUiState = QStringLiteral("settings/ui_state.json");
const QString kEvents = QStringLiteral("schedule/events.json");

class FirstPersist : public ::testing::Test {
 protected:
  void SetUp() override {
    isolateProfile(env, dir.path());
    WorkspaceStore::resetLastRootPath();
    root = dir.file("root");
    WorkspaceStore::configureRoot(root);
    // A root as an earlier run of the program left it.
    startOnce(root);
  }
  void TearDown() override { close(); }

  // The program closed, its last writes done.
  void close() {
    bootstrap.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(OmbrixBootstrap::waitForPendingWrites(std::chrono::seconds(10)).isEmpty());
  }

  // The program's start on the configured root, to the loaded shell.
  DesktopShellState& start() {
    // Stamps read from now on lie well before the look.
    ::usleep(30000);
    OmbrixBootstrap::Options options;
    options.gatewayFactory = defaultStateGatewayFactory();
    auto holder = std::make_shared<QPointer<OmbrixBootstrap>>();
    options.shellFactory = desktopShellFactory(holder);
    bootstrap = std::make_unique<OmbrixBootstrap>(std::move(options));
    *holder = bootstrap.get();
    bootstrap->resize(1200, 800);
    bootstrap->show();
    EXPECT_TRUE(waitUntil([&] {
      return bootstrap->stage() == BootstrapStage::ready && bootstrap->controller()->loadSucceeded() &&
             !bootstrap->controller()->deferredLoadPending();
    }));
    auto* shell = qobject_cast<DesktopShellState*>(bootstrap->shell());
    EXPECT_NE(shell, nullptr);
    return *shell;
  }

  // A real click on the rail's button of `route`, and the saves it asked for.
  void clickRoute(DesktopShellState& shell, WorkspaceRoute route) {
    RailButton* button = shell.rail()->buttonFor(route);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    ASSERT_EQ(bootstrap->controller()->state().route, route);
    bootstrap->controller()->persistChain().waitForFinished();
  }

  WorkspaceController& controller() { return *bootstrap->controller(); }

  TempDir dir;
  EnvGuard env;
  MethodChannelRegistry channels;
  ChannelRegistryGuard channelsGuard{&channels};
  QString root;
  std::unique_ptr<OmbrixBootstrap> bootstrap;
};

TEST_F(FirstPersist, ARouteClickWritesTheUiStateAloneAndALaterChangeIsWritten) {
  DesktopShellState& shell = start();
  ASSERT_FALSE(controller().state().events->empty());
  const auto before = storedFiles(root);
  ::usleep(20000);
  clickRoute(shell, WorkspaceRoute::schedule);
  EXPECT_EQ(changedFiles(before, storedFiles(root)), QStringList{kUiState});
  EXPECT_TRUE(readText(root + QLatin1Char('/') + kUiState).contains(QStringLiteral("\"route\": \"schedule\"")));

  // A real change of the events after it: written as always.
  const auto clicked = storedFiles(root);
  ::usleep(20000);
  std::vector<ScheduleEvent> events = *controller().state().events;
  events.front().title = QStringLiteral("改过的日程");
  controller().apply(controller().state().copyWith({.events = makeSharedList(std::move(events))}));
  controller().persistChain().waitForFinished();
  EXPECT_EQ(changedFiles(clicked, storedFiles(root)), QStringList{kEvents});
  EXPECT_EQ(readText(ScheduleModuleStorage::eventsFile(root)),
            ScheduleModuleStorage::eventsText(*controller().state().events));
}

// Files the load had to mend or that it read in another form, and what the
// first save (a route click) does with each.
TEST_F(FirstPersist, AFileTheLoadRepairedIsWrittenByTheFirstSaveAndOneReadWholeIsNot) {
  const QString eventsPath = ScheduleModuleStorage::eventsFile(root);
  const Json stored = Json::parse(readBytes(eventsPath).toStdString());
  ASSERT_TRUE(stored.is_array() && !stored.empty());
  struct Case {
    const char* name;
    Json content;
    QString text;  // the file's text before the start
    bool written;  // whether the first save writes the events file
  };
  Json withBadElement = stored;
  withBadElement.push_back(42);
  const std::vector<Case> cases = {
      // One element is no event: left out and kept aside, so written.
      {"an element left out", withBadElement, QString::fromStdString(withBadElement.dump(2)), true},
      // Every event read, only the layout differs: the same events, nothing
      // to write until they change.
      {"read whole in another layout", stored, QString::fromStdString(stored.dump()), false},
  };
  // Each start opens on the route the earlier run left.
  const QString uiState = root + QLatin1Char('/') + kUiState;
  const QByteArray startUi = readBytes(uiState);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeText(eventsPath, c.text);
    writeBytes(uiState, startUi);
    DesktopShellState& shell = start();
    ASSERT_NE(controller().state().route, WorkspaceRoute::schedule);
    const auto before = storedFiles(root);
    ::usleep(20000);
    clickRoute(shell, WorkspaceRoute::schedule);
    const QStringList changed = changedFiles(before, storedFiles(root));
    EXPECT_EQ(changed.contains(kEvents), c.written) << changed.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(changed.contains(kUiState));
    const QString expected =
        c.written ? ScheduleModuleStorage::eventsText(*controller().state().events) : c.text;
    EXPECT_EQ(readText(eventsPath), expected);
    close();
  }
}

// The state read alone (no prime after it): a whole file counts as written
// from the loaded list, a file read with an event left out or a missing one
// does not.
TEST_F(FirstPersist, TheStateReadNotesOnlyAWholeEventsFileAsTheLoadedList) {
  const QString eventsPath = ScheduleModuleStorage::eventsFile(root);
  const QByteArray whole = readBytes(eventsPath);
  Json withBadElement = Json::parse(whole.toStdString());
  withBadElement.push_back("not an event");
  struct Case {
    const char* name;
    std::optional<QByteArray> bytes;  // nothing: no file
    bool noted;
  };
  const std::vector<Case> cases = {
      {"whole", whole, true},
      {"an element left out", QByteArray::fromStdString(withBadElement.dump(2)), false},
      {"not JSON", QByteArray("[{"), false},
      {"missing", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bytes) {
      writeBytes(eventsPath, *c.bytes);
    } else {
      QFile::remove(eventsPath);
    }
    ::usleep(30000);
    const WorkspaceState read = WorkspaceStore::readRoot(root);
    EXPECT_EQ(ScheduleModuleStorage::writtenFrom(root, read.events), c.noted);
  }
}

}  // namespace
