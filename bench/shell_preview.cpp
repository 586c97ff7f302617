// Shows the desktop shell on the seed workspace with an in-memory gateway,
// for looking at the layout under a virtual display (bench/shell_preview.sh).
// Usage: shell_preview <route name> [width height [toast]]
// PREVIEW_NAV_FIXTURE=1 loads the bookmarks of a small navigation tree with
// icons (written to a temporary data root) instead of the seed's;
// PREVIEW_NAV_DIALOG=link|import|category|export opens that navigator dialog.

#include <QApplication>
#include <QMainWindow>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QImage>
#include <QPainter>

#include "workspace/workspace_state_gateway.h"
#include "shell/frame/desktop_shell_state.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_seed.h"
#include "shell/api/app_theme.h"
#include "shell/app_modules.h"
#include "features/navigation/application/workspace_controller_navigation.h"
#include "features/navigation/infrastructure/navigation_module_storage.h"
#include "features/navigation/presentation/navigator_session.h"
#include "workspace/workspace_store.h"

namespace {

// A round coloured badge with a letter, as a site icon.
void writeIcon(const QString& path, QColor color, const QString& letter) {
  QImage image(64, 64, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(color);
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QRectF(4, 4, 56, 56));
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setPixelSize(30);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(QRect(0, 0, 64, 64), Qt::AlignCenter, letter);
  painter.end();
  image.save(path, "PNG");
}

void makeNavigatorFixture(const QString& root) {
  using Storage = NavigationModuleStorage;
  const QString dev = *Storage::createCategory(root, QStringLiteral("代码托管、文档与日常工具"), QStringLiteral("开发"), kDefaultNavSpaceId);
  const QString design = *Storage::createCategory(root, QString(), QStringLiteral("设计"), kDefaultNavSpaceId);
  Storage::createCategory(root, QStringLiteral("团队周会与评审"), QStringLiteral("会议"), kDefaultNavSpaceId);
  const QString work = *Storage::createSpace(root, QStringLiteral("工作相关"), QStringLiteral("工作"));
  Storage::createCategory(root, QString(), QStringLiteral("客户"), work);
  struct Link { QString category; QString title; QString url; bool favorite; QStringList tags; QString emoji; QColor icon; };
  const std::vector<Link> links = {
      {dev, "GitHub", "https://github.com", true, {"code"}, "", QColor(0x24, 0x29, 0x2F)},
      {dev, "Qt 文档", "https://doc.qt.io/qt-6/", false, {"docs", "qt"}, "", QColor(0x41, 0xCD, 0x52)},
      {dev, "本地终端", "/usr/bin/env", false, {}, "", QColor()},
      {dev, "内部 Wiki", "wiki.intra.example", false, {"docs"}, "📚", QColor()},
      {dev, "CI 面板", "localhost:8080", false, {"ops"}, "", QColor()},
      {dev, "一个标题很长很长的链接名称会被截成两行", "https://example.org/long", false, {}, "", QColor(0xD9, 0x90, 0x1A)},
      {design, "Figma", "https://figma.com", true, {"ui"}, "🎨", QColor()},
      {design, "配色参考", "https://colors.example", false, {"ui"}, "", QColor(0x7A, 0x4F, 0xD0)},
  };
  for (const Link& link : links) {
    const auto id = Storage::createItem(root, link.category, QStringLiteral("常用链接"),
                                        link.emoji.isEmpty() ? std::nullopt : std::optional<QString>(link.emoji),
                                        link.favorite, link.tags, link.title, link.url);
    if (id && link.icon.isValid()) {
      writeIcon(Storage::itemIconPathFor(root + QLatin1Char('/') + *id), link.icon, link.title.left(1));
    }
  }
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
  QTemporaryDir fixture;
  if (qEnvironmentVariable("PREVIEW_NAV_FIXTURE") == QStringLiteral("1")) {
    makeNavigatorFixture(fixture.path());
    state = state.copyWith({.storage = WorkspaceStore::defaultStorageProfile(fixture.path())});
    state = WorkspaceControllerNavigationActions::withNavigationSnapshot(
        state, NavigationModuleStorage::read(fixture.path()), std::nullopt);
  }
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
  const QString dialog = qEnvironmentVariable("PREVIEW_NAV_DIALOG");
  if (!dialog.isEmpty()) {
    QTimer::singleShot(600, shell, [shell, dialog] {
      NavigatorRouteSession* session = NavigatorRouteSession::of(*shell);
      if (dialog == QStringLiteral("link")) session->promptCreateNavItem(shell, std::nullopt);
      if (dialog == QStringLiteral("import")) session->promptImportNavItems(shell);
      if (dialog == QStringLiteral("category")) session->promptCreateNavCategory(shell);
      if (dialog == QStringLiteral("export")) session->showNavigatorExportDialog(shell);
    });
  }
  if (argc > 4) {
    const QString toast = QString::fromLocal8Bit(argv[4]);
    QTimer::singleShot(200, shell, [shell, toast] { shell->showPlanMessage(shell, toast, 60000); });
  }
  return app.exec();
}
