#pragma once

// The program's root widget as the application entry builds it (the real
// store, the desktop shell, the given modules), and lock files of data roots
// as other programs leave them.

#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QString>
#include <memory>

#include "shell/bootstrap/ombrix_bootstrap.h"
#include "shell/frame/desktop_shell_factory.h"
#include "workspace/data_root_lock.h"
#include "workspace/store_state_gateway.h"
#include "core/storage/json.h"
#include "support/test_support.h"

namespace testing_support {

// A bootstrap on the root launcher.json names, shown at 1280x720.
inline std::unique_ptr<OmbrixBootstrap> startProgramBootstrap(const ModuleRegistry& modules) {
  OmbrixBootstrap::Options options;
  options.gatewayFactory = [](const QString& root) { return std::make_shared<StoreStateGateway>(root); };
  auto holder = std::make_shared<QPointer<OmbrixBootstrap>>();
  options.shellFactory = desktopShellFactory(holder);
  options.modules = &modules;
  auto bootstrap = std::make_unique<OmbrixBootstrap>(std::move(options));
  *holder = bootstrap.get();
  bootstrap->resize(1280, 720);
  bootstrap->show();
  return bootstrap;
}

// The lock file another program holding `root` wrote, last touched
// `ageSecs` ago.
inline void placeDataRootLock(const QString& root, const QByteArray& content, qint64 ageSecs = 0) {
  writeBytes(DataRootLock::filePath(root), content);
  QFile file(DataRootLock::filePath(root));
  if (!file.open(QIODevice::ReadWrite) ||
      !file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSecs), QFileDevice::FileModificationTime)) {
    qFatal("cannot date the lock file of %s", qPrintable(root));
  }
}

inline QByteArray dataRootLockContent(const QString& host, const QString& user, qint64 pid) {
  Json holder = Json::object();
  holder["host"] = host.toStdString();
  holder["user"] = user.toStdString();
  holder["pid"] = pid;
  holder["startedAt"] = "2026-03-01T08:00:00";
  return prettyJson(holder).toUtf8();
}

}  // namespace testing_support
