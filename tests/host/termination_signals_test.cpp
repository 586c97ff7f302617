// Ending the program by a signal keeps what was typed just before, as
// closing its window does. The child is this test program started again
// with only the child test: it runs the application in a window the way
// the program does (the entry, the signal handlers, the event loop, the
// window taken down after it), types into a new sticky and into a note,
// says so on its standard output and gets SIGTERM 50 ms later.

#include "host/termination_signals.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

#include "core/platform/host_services.h"
#include "core/platform/method_channel.h"
#include "features/notes/presentation/inline_rich_text_block_editor.h"
#include "features/notes/presentation/notes_document_editor_pane.h"
#include "features/notes/presentation/notes_route.h"
#include "features/stickies/presentation/stickies_module.h"
#include "features/stickies/presentation/stickies_page.h"
#include "features/stickies/presentation/sticky_card.h"
#include "host/host_channels.h"
#include "shell/bootstrap/ombrix_bootstrap.h"
#include "shell/desktop_app.h"
#include "shell/frame/desktop_shell_state.h"
#include "shell/frame/navigation_rail_pane.h"
#include "support/platform_fakes.h"
#include "support/test_support.h"
#include "workspace/workspace_store.h"

using namespace testing_support;

namespace {

constexpr char kChildRootVariable[] = "ORVELLE_SIGNAL_CHILD_ROOT";
constexpr char kTypedMarker[] = "ORVELLE-CHILD-TYPED";
const QString kStickyText = QStringLiteral("typed before the signal");
const QString kNoteText = QStringLiteral("signal note line");

void clickRail(DesktopShellState& shell, WorkspaceRoute route) {
  RailButton* button = shell.rail()->buttonFor(route);
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace

// The child's part; runs only when the parent test starts it.
TEST(TerminationSignalChild, DISABLED_TypesIntoAStickyAndANoteThenRunsUntilTheSignal) {
  const QString root = qEnvironmentVariable(kChildRootVariable);
  ASSERT_FALSE(root.isEmpty());
  auto host = std::make_unique<WindowHost>();
  registerHostChannels(host->channels, {&host->window, nullptr, nullptr});
  ASSERT_EQ(ombrix_app_main(host.get()), 0);
  ASSERT_TRUE(quitOnTerminationSignals(*QCoreApplication::instance()));
  host->window.resize(1280, 720);
  host->window.show();
  auto* bootstrap = qobject_cast<OmbrixBootstrap*>(host->window.centralWidget());
  ASSERT_NE(bootstrap, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return bootstrap->stage() == BootstrapStage::ready; }, 20000));
  auto* shell = qobject_cast<DesktopShellState*>(bootstrap->shell());
  ASSERT_NE(shell, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shell->controller().deferredLoadPending(); }, 20000));

  // A new sticky, and its text typed.
  clickRail(*shell, WorkspaceRoute::stickies);
  auto* stickies = qobject_cast<StickiesPageContent*>(shell->currentRouteContent());
  ASSERT_NE(stickies, nullptr);
  QTest::mouseClick(stickies->toolbar()->createButton(), Qt::LeftButton);
  ASSERT_EQ(shell->controller().state().stickyNotes->size(), 1u);
  const QString stickyId = shell->controller().state().stickyNotes->front().id;
  StickyTextEditor* stickyText = stickies->textEditor(stickyId);
  ASSERT_NE(stickyText, nullptr);
  stickyText->setFocus();
  QTest::keyClicks(stickyText, kStickyText);

  // The open note, and a line typed at its end.
  clickRail(*shell, WorkspaceRoute::notes);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    auto* session = shell->findChild<NotesRouteSession*>();
    return session && session->editor() && session->editor()->isVisible();
  }, 10000));
  QTextEdit* note = shell->findChild<NotesRouteSession*>()->editor()->editor()->textEdit();
  note->setFocus();
  note->moveCursor(QTextCursor::End);
  QTest::keyClicks(note, kNoteText);

  std::printf("%s %s\n", kTypedMarker, qPrintable(shell->controller().state().activeNoteId));
  std::fflush(stdout);
  QCoreApplication::exec();
  // As the program: the window goes after the loop, and with it the shell.
  host.reset();
}

// The parent: prepares a data root, starts the child, sends SIGTERM 50 ms
// after the typing and reads the files.
TEST(TerminationSignalExternal, TypedTextReachesTheFilesWhenTheProgramIsEndedBySigterm) {
  TempDir dir;
  EnvGuard env;
  isolateProfile(env, dir.path());
  const QString root = dir.file(QStringLiteral("root"));
  WorkspaceStore::ensureRootStructure(root);
  WorkspaceStore::configureRoot(root);

  QProcessEnvironment childEnv = QProcessEnvironment::systemEnvironment();
  childEnv.insert(QString::fromLatin1(kChildRootVariable), root);
  childEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  childEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
  childEnv.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  QProcess child;
  child.setProcessEnvironment(childEnv);
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=TerminationSignalChild.*"), QStringLiteral("--gtest_also_run_disabled_tests")});
  ASSERT_TRUE(child.waitForStarted(10000));
  QByteArray out;
  QElapsedTimer clock;
  clock.start();
  while (!out.contains(kTypedMarker) && clock.elapsed() < 60000 && child.state() == QProcess::Running) {
    child.waitForReadyRead(100);
    out += child.readAllStandardOutput();
  }
  ASSERT_TRUE(out.contains(kTypedMarker)) << out.toStdString() << child.readAllStandardError().toStdString();
  const QString line = QString::fromUtf8(out.mid(out.indexOf(kTypedMarker))).section(QLatin1Char('\n'), 0, 0);
  const QString noteId = line.section(QLatin1Char(' '), 1).trimmed();
  ASSERT_FALSE(noteId.isEmpty());

  QThread::msleep(50);
  ASSERT_EQ(::kill(static_cast<pid_t>(child.processId()), SIGTERM), 0);
  ASSERT_TRUE(child.waitForFinished(30000));
  out += child.readAllStandardOutput();
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << child.readAllStandardError().toStdString();

  const QString stickies = readText(root + QStringLiteral("/stickies/state.json"));
  EXPECT_TRUE(stickies.contains(QStringLiteral("\"text\": \"") + kStickyText + QLatin1Char('"'))) << stickies.toStdString();
  const QString noteFile = readText(root + QLatin1Char('/') + noteId);
  EXPECT_TRUE(noteFile.contains(kNoteText)) << noteFile.toStdString();
}

// The handler itself: a signal becomes `received` on the event loop, and
// the process lives on.
TEST(TerminationSignals, ASignalArrivesOnTheEventLoop) {
  TerminationSignals handler;
  ASSERT_TRUE(handler.install());
  std::vector<int> received;
  QObject::connect(&handler, &TerminationSignals::received, [&](int signalNumber) { received.push_back(signalNumber); });
  ASSERT_EQ(::raise(SIGHUP), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !received.empty(); }, 5000));
  EXPECT_EQ(received, std::vector<int>{SIGHUP});
  // One object at a time.
  TerminationSignals second;
  EXPECT_FALSE(second.install());
}
