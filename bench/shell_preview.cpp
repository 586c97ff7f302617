// Shows the desktop shell on the seed workspace with an in-memory gateway,
// for looking at the layout under a virtual display (bench/shell_preview.sh).
// Usage: shell_preview <route name> [width height [toast]]
// PREVIEW_FIXTURE=stickies adds stickies (one of them checked) to the seed;
// PREVIEW_FIXTURE=stickies-enlarged also shows one of them enlarged.
// The passwords route has fixtures of its own: "passwords-setup",
// "passwords-locked" (with a quick-unlock credential), "passwords-entries"
// (an entry selected) and "passwords-dialog" (the entry dialog open).

#include <QApplication>
#include <QMainWindow>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "workspace/workspace_state_gateway.h"
#include "shell/frame/desktop_shell_state.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_seed.h"
#include "shell/api/app_theme.h"
#include "shell/app_modules.h"
#include "core/platform/method_channel.h"
#include "features/passwords/infrastructure/passwords_module_storage.h"
#include "features/passwords/presentation/password_dialogs.h"
#include "workspace/workspace_store.h"

#include <QDir>
#include <QTemporaryDir>

#include "features/stickies/presentation/stickies_module.h"

namespace {

PasswordEntry previewEntry(int i, const QString& vault, const QString& title, const QString& account,
                           const QString& password, const QString& website, const QStringList& tags, bool favorite,
                           const QString& updatedAt) {
  PasswordEntry e;
  e.id = QStringLiteral("password-entry-%1").arg(i);
  e.vaultId = vault;
  e.title = title;
  e.account = account;
  e.password = password;
  e.website = website;
  e.tags = tags;
  e.favorite = favorite;
  e.updatedAt = updatedAt;
  e.notes = i == 1 ? QStringLiteral("二次验证绑定在手机上。\n备用码放在保险柜。") : QString();
  return e;
}

// The passwords fixtures: a data root in `dir` and the state to show.
WorkspaceState passwordsPreview(const QString& variant, const QString& root, WorkspaceState state) {
  state = state.copyWith({.route = WorkspaceRoute::passwords, .storage = WorkspaceStore::defaultStorageProfile(root)});
  if (variant == QStringLiteral("passwords-setup")) return state;
  PasswordsModuleStorage::initializeSecureStore(root, QStringLiteral("preview master 8"));
  std::vector<PasswordVault> vaults;
  for (const auto& [id, name, description] :
       std::vector<std::tuple<QString, QString, QString>>{{"password-vault-1", "工作", "公司系统与邮箱"},
                                                          {"password-vault-2", "个人", ""},
                                                          {"password-vault-3", "家庭网络", "路由器与 NAS"}}) {
    PasswordVault v;
    v.id = id;
    v.name = name;
    v.description = description;
    vaults.push_back(v);
  }
  std::vector<PasswordEntry> entries = {
      previewEntry(1, "password-vault-1", "企业邮箱", "li.wei@corp.example", "Mail#Secure2026!", "https://mail.corp.example",
                   {"工作", "邮箱"}, true, "2026-03-21 10:32"),
      previewEntry(2, "password-vault-1", "GitLab", "liwei", "shared-pass", "gitlab.corp.example", {"开发"}, false,
                   "2026-02-11 09:00"),
      previewEntry(3, "password-vault-1", "VPN", "liwei", "Vpn#Token2024x", "https://vpn.corp.example", {}, false,
                   "2025-05-02 18:20"),
      previewEntry(4, "password-vault-1", "Jira", "liwei", "shared-pass", "", {"开发", "工单"}, false, "2026-03-01 08:15"),
      previewEntry(5, "password-vault-2", "网上银行", "6222 **** 1024", "Bank#Pass2026$", "https://bank.example", {"金融"},
                   true, "2026-01-09 20:00"),
  };
  PasswordsSnapshot read = PasswordsModuleStorage::read(root, {}, {});
  PasswordsModuleStorage::write(root, vaults, entries, read.entriesOrigin);
  if (variant == QStringLiteral("passwords-locked")) {
    PasswordsModuleStorage::lock();
    read = PasswordsModuleStorage::read(root, {}, {});
    return state.copyWith({.activePasswordVaultId = vaults.front().id,
                           .passwordVaults = makeSharedList(read.vaults),
                           .passwordEntries = makeSharedList(read.entries)});
  }
  read = PasswordsModuleStorage::read(root, {}, {});
  QString selected;
  for (const auto& e : read.entries) {
    if (e.title == QStringLiteral("企业邮箱")) selected = e.id;
  }
  return state.copyWith({.activePasswordVaultId = vaults.front().id,
                         .activePasswordEntryId = selected,
                         .passwordVaults = makeSharedList(read.vaults),
                         .passwordEntries = makeSharedList(read.entries),
                         .passwordEntriesOrigin = read.entriesOrigin});
}

StickyNote previewSticky(const char* id, const QString& title, const QString& text, double x, double y, double w,
                         double h, std::int64_t z, bool checked) {
  StickyNote n;
  n.id = QString::fromLatin1(id);
  n.title = title;
  n.text = text;
  n.x = x;
  n.y = y;
  n.width = w;
  n.height = h;
  n.zIndex = z;
  n.checked = checked;
  n.createdAt = n.updatedAt = QStringLiteral("2026-04-01 10:00");
  return n;
}

// A few stickies around the scene centre, seen at scale 1 with the centre
// of the scene in the middle of the board.
WorkspaceState withPreviewStickies(WorkspaceState state) {
  std::vector<StickyNote> notes{
      previewSticky("sticky-1", QStringLiteral("周会要点"),
                    QStringLiteral("1. 发布节奏改为两周一次\n2. 文档站迁移\n3. 下周一前提交预算"), 1430, 1000, 260, 200, 1,
                    false),
      previewSticky("sticky-2", QString(), QStringLiteral("买牛奶、面包\n取快递"), 1730, 960, 240, 180, 2, true),
      previewSticky("sticky-3", QStringLiteral("灵感"),
                    QStringLiteral("便签板支持缩放和拖动，双击空白处即可新建。"), 1620, 1180, 300, 220, 3, false),
      previewSticky("sticky-4", QStringLiteral("待确认"), QString(), 1980, 1160, 200, 150, 4, false)};
  return state.copyWith({.stickyNotes = makeSharedList<StickyNote>(std::move(notes)),
                         .stickyViewport = StickyViewport{1, -1255, -877}});
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  applyAppTheme(app);
  registerAppModules(ModuleRegistry::global());
  const QString routeName = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("overview");
  const int width = argc > 3 ? QString::fromLocal8Bit(argv[2]).toInt() : 1280;
  const int height = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 720;
  WorkspaceController controller(std::make_shared<NullStateGateway>());
  WorkspaceState state = WorkspaceSeed::build();
  state = state.copyWith({.route = workspaceRouteFromStorageName(routeName).value_or(WorkspaceRoute::overview)});
  QTemporaryDir passwordsRoot;
  MethodChannelRegistry channels;
  if (routeName.startsWith(QStringLiteral("passwords-"))) {
    state = passwordsPreview(routeName, passwordsRoot.path(), state);
    // A quick-unlock credential is present.
    channels.setHostHandler(QString::fromLatin1(channel_names::kPasswordSecureStore),
                            [](const QString& method, const QVariant&) {
                              return MethodResult::success(method == QStringLiteral("hasPassword"));
                            });
    method_channels::setCurrent(&channels);
  }
  const QString fixture = qEnvironmentVariable("PREVIEW_FIXTURE");
  if (fixture.startsWith(QStringLiteral("stickies"))) state = withPreviewStickies(state);
  controller.apply(state, ApplyMode::silent);
  DesktopShell config;
  config.controller = &controller;
  config.onSwitchDataRoot = [](const QString&, const std::optional<QString>&, bool) { return QFuture<void>(); };
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Orvelle"));
  auto* shell = new DesktopShellState(config, &window);
  window.setCentralWidget(shell);
  window.setGeometry(10, 10, width, height);
  shell->start();
  window.show();
  if (qEnvironmentVariable("PREVIEW_SCROLL") == QStringLiteral("bottom")) {
    QTimer::singleShot(300, shell, [shell] {
      if (auto* scroll = shell->currentRouteContent()->findChild<QScrollArea*>(QStringLiteral("ShellScroll"))) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
      }
    });
  }
  if (routeName == QStringLiteral("passwords-dialog")) {
    QTimer::singleShot(400, shell, [shell, state] {
      auto* dialog = new PasswordEntryDialog(state.activePasswordVaultId, *state.passwordVaults,
                                             *state.passwordEntries->begin(), shell->window());
      dialog->setModal(false);
      dialog->show();
    });
  }
  if (fixture == QStringLiteral("stickies-enlarged")) {
    QTimer::singleShot(300, shell, [shell] {
      if (auto* page = StickiesRouteSession::of(*shell)->page()) page->boardState().focusSticky(QStringLiteral("sticky-3"));
    });
  }
  if (argc > 4) {
    const QString toast = QString::fromLocal8Bit(argv[4]);
    QTimer::singleShot(200, shell, [shell, toast] { shell->showPlanMessage(shell, toast, 60000); });
  }
  return app.exec();
}
