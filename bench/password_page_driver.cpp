// The entries page of the passwords route in the program's shell, unlocked
// with N entries in one vault, for bench/password_page.sh. Times one search
// keystroke: the field's change, the shell's redraw (listing, rows, side
// card) and the repaint of the window. Prints "entries N keystroke_ms M"
// (the median of the measured keystrokes).
//
//   bench_password_page [--entries N] [--runs N]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "features/passwords/infrastructure/passwords_module_storage.h"
#include "features/passwords/presentation/passwords_entries_page.h"
#include "features/passwords/presentation/passwords_page.h"
#include "shell/api/app_theme.h"
#include "shell/app_modules.h"
#include "shell/frame/desktop_shell_state.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_seed.h"
#include "workspace/workspace_state_gateway.h"
#include "workspace/workspace_store.h"

// Builds a password store in a temporary root, puts generated entries straight into the
// controller's state and opens the real shell on the passwords route. It then pumps events until
// the entries page is the current view, because the timing is meaningless before that. Each sample
// covers one change of the search text plus a synchronous repaint. The store, the state and the
// shell must be set up in that order, as each step uses the one before.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  applyAppTheme(app);
  registerAppModules(ModuleRegistry::global());
  QStringList args = app.arguments();
  const auto option = [&args](const QString& name, int fallback) {
    const int at = static_cast<int>(args.indexOf(name));
    // A flag given last, with no value after it, falls back to the default instead of reading past
    // the list.
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
  };
  const int count = option(QStringLiteral("--entries"), 5000);
  const int runs = option(QStringLiteral("--runs"), 20);

  QTemporaryDir dir;
  const QString root = dir.path();
  PasswordsModuleStorage::initializeSecureStore(root, QStringLiteral("bench master password"));
  PasswordVault vault;
  vault.id = QStringLiteral("password-vault-1");
  vault.name = QStringLiteral("Bench");
  std::vector<PasswordEntry> entries;
  for (int i = 0; i < count; ++i) {
    PasswordEntry e;
    e.id = QStringLiteral("password-entry-%1").arg(i);
    e.vaultId = vault.id;
    e.title = QStringLiteral("条目 %1").arg(i);
    e.account = QStringLiteral("user%1@example.com").arg(i);
    // Every fiftieth entry gets the same password, so 5000 entries hold 100 that share one; the
    // others contain their own index and are distinct.
    e.password = i % 50 == 0 ? QStringLiteral("Shared#Pass2026") : QStringLiteral("P4ss-%1-%2!x").arg(i).arg(i * 7919);
    e.website = QStringLiteral("https://site%1.example.com/login").arg(i);
    e.tags = {QStringLiteral("tag%1").arg(i % 10)};
    e.favorite = i % 13 == 0;
    e.updatedAt = QStringLiteral("2026-03-01 09:05");
    entries.push_back(std::move(e));
  }
  WorkspaceController controller(std::make_shared<NullStateGateway>());
  // The entries are moved into the state, so the vector must not be read after this; the report
  // uses count.
  controller.apply(WorkspaceSeed::build().copyWith({.route = WorkspaceRoute::passwords,
                                                    .activePasswordVaultId = vault.id,
                                                    .storage = WorkspaceStore::defaultStorageProfile(root),
                                                    .passwordVaults = makeSharedList<PasswordVault>({vault}),
                                                    .passwordEntries = makeSharedList(std::move(entries))}),
                   ApplyMode::silent);
  DesktopShell config;
  config.controller = &controller;
  config.onSwitchDataRoot = [](const QString&, const std::optional<QString>&, bool) { return QFuture<void>(); };
  // Declared after the controller and so destroyed before it: the shell, which the window owns,
  // never outlives the controller it points to.
  QMainWindow window;
  auto* shell = new DesktopShellState(config, &window);
  window.setCentralWidget(shell);
  window.resize(1280, 800);
  shell->start();
  window.show();
  QElapsedTimer wait;
  wait.start();
  auto* page = qobject_cast<PasswordsPage*>(shell->currentRouteContent());
  // A null page skips the wait, and the 30 s limit keeps a page that never unlocks from hanging
  // the run. The check is repeated below because the loop can also end by timeout.
  while (page && page->currentView() != page->entriesPage() && wait.elapsed() < 30000) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  if (!page || page->currentView() != page->entriesPage()) {
    std::fprintf(stderr, "the entries page did not show\n");
    return 1;
  }
  QLineEdit* search = page->entriesPage()->searchField();
  // Each text differs from the one before, as QLineEdit reports no change when the same text is
  // set again.
  const QStringList typed = {QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("123")};
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    for (const QString& text : typed) {
      QElapsedTimer t;
      t.start();
      search->setText(text);
      // repaint() paints before it returns, unlike update(), so the painting falls inside the
      // sample.
      window.repaint();
      times.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    // Untimed: empties the field and paints the full list, so the next run starts from the same
    // state and none of this work leaks into its first sample.
    search->clear();
    window.repaint();
  }
  std::sort(times.begin(), times.end());
  // Takes the upper middle value when the number of samples is even: 20 runs of 3 texts give 60
  // samples, and index 30 is the 31st smallest.
  std::printf("entries %d keystroke_ms %.3f\n", count, times[times.size() / 2]);
  PasswordsModuleStorage::lock();
  return 0;
}
