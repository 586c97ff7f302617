#include "shell/bootstrap/ombrix_bootstrap.h"

#include "core/threads/ui_thread.h"
#include "shell/api/module_registry.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QMetaMethod>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <cerrno>

#include "core/diagnostics/diagnostic_log.h"
#include "core/platform/heap_release.h"
#include "core/storage/keyed_serial_queue.h"
#include "core/storage/serial_queue.h"
#include "core/storage/storage_fs.h"
#include "core/storage/write_failure.h"
#include "core/text/user_messages.h"
#include "features/navigation/infrastructure/navigation_target_icons.h"
#include "features/passwords/infrastructure/password_secure_session.h"
#include "shell/api/data_root_switch_error.h"
#include "shell/api/directory_picker.h"
#include "shell/api/platform_capabilities.h"
#include "shell/bootstrap/bootstrap_loading_screen.h"
#include "shell/bootstrap/root_selection_screen.h"
#include "workspace/data_root_lock.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_store.h"

namespace {

// Lets the shell write what it holds (the pending note draft) while its
// controller still persists; the shell may be asked more than once.
void prepareShellForDisposal(QWidget* shell) {
  if (shell->metaObject()->indexOfMethod("prepareForDisposal()") >= 0) {
    QMetaObject::invokeMethod(shell, "prepareForDisposal", Qt::DirectConnection);
  }
}

// Has the shell write its pending edits (a note draft) without taking it
// down: the persist that follows covers them, and the shell keeps working
// if that persist fails.
void flushShellEdits(QWidget* shell) {
  if (shell->metaObject()->indexOfMethod("flushPendingEdits()") >= 0) {
    QMetaObject::invokeMethod(shell, "flushPendingEdits", Qt::DirectConnection);
  }
}

// The full text of a failure, as the notices show it.
QString errorText(const std::exception& e) {
  if (const auto* fs = dynamic_cast<const FileSystemError*>(&e)) {
    if (!fs->path().isEmpty() && !fs->message().contains(fs->path())) {
      return fs->message() + QStringLiteral(", path = '") + fs->path() + QLatin1Char('\'');
    }
  }
  return exceptionDetail(e);
}

// The reason a switch reports for a root it could not open, in Chinese: the
// operating system's reason when the failure carries one ("数据目录只读",
// "没有写入权限", ...), else what was being done.
QString switchFailureReason(const std::exception& e, bool writing) {
  const WriteFailure failure = WriteFailure::of(e);
  if (failure.osCode != 0) return writeFailureReason(failure.osCode);
  return writing ? writeFailureReason(0) : QStringLiteral("目录中的数据无法读取");
}

// The details of that failure: the folder and the system's text.
QString switchFailureDetails(const QString& root, const QString& systemText) {
  QStringList lines{QStringLiteral("目录："), QDir::toNativeSeparators(root)};
  if (!systemText.trimmed().isEmpty()) {
    lines << QString() << QStringLiteral("系统信息：") << systemText.trimmed();
  }
  return lines.join(QLatin1Char('\n'));
}

// The ready stage until the shell is plugged in: the current route's name.
class PlaceholderShell final : public QWidget {
 public:
  explicit PlaceholderShell(WorkspaceController* controller) {
    setObjectName(QStringLiteral("placeholderShell"));
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("placeholderShellRoute"));
    label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(label_);
    auto show = [this, controller] { label_->setText(workspaceRouteName(controller->state().route)); };
    show();
    connect(controller, &WorkspaceController::changed, this, show);
  }

 private:
  QLabel* label_;
};

// Start-up probe for the start-up benchmark: when OMBRIX_STARTUP_READY_FILE
// names a file, the first painted frame of the ready stage writes the
// current time (ms since the epoch) into it.
class ReadyFrameProbe final : public QObject {
 public:
  ReadyFrameProbe(QWidget* shell, QString file) : QObject(shell), file_(std::move(file)) {
    shell->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !done_) {
      done_ = true;
      const QString file = file_;
      QTimer::singleShot(0, [file] {
        QFile out(file);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
          out.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()));
        }
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QString file_;
  bool done_ = false;
};

bool readyProbeArmed = false;

// Deletes a screen taken out of the window with the next event turn (it
// may be the sender of the signal that got here), and gives its area up
// now: a child destroyed repaints the part of its parent it covered,
// hidden or not, so the loading screen deleted after the shell's first
// frame had the whole window painted a second time.
void deleteScreenLater(QWidget* screen) {
  screen->hide();
  screen->setMinimumSize(0, 0);
  screen->setGeometry(QRect(screen->pos(), QSize(0, 0)));
  screen->deleteLater();
}

}  // namespace

const QString& OmbrixBootstrap::firstOpenNotice() {
  static const QString value = QStringLiteral("首次打开需要先设置数据根目录。");
  return value;
}

const QString& OmbrixBootstrap::unusableRootNotice() {
  static const QString value = QStringLiteral("当前配置的数据根目录不可用，请重新选择或修复。");
  return value;
}

QString OmbrixBootstrap::configureFailedNotice(const QString& error) {
  return QStringLiteral("无法初始化该数据根目录") + QStringLiteral("：") + error;
}

QString OmbrixBootstrap::loadFailedNotice(const QString& error) {
  return QStringLiteral("数据根目录读取失败，请确认目录结构有效") + QStringLiteral("：") + error;
}

QString OmbrixBootstrap::brokenLauncherNotice(const QString& file, const QString& error) {
  return QStringLiteral("启动配置文件无法读取：") + file + QStringLiteral("：") + error +
         QStringLiteral("。确认数据根目录后，该文件会改名保留在原处，并写入新的启动配置。");
}

QString OmbrixBootstrap::launcherReadFailedNotice(const QString& error) {
  return QStringLiteral("启动配置读取失败：") + error;
}

std::optional<QString> OmbrixBootstrap::restoreMacOSRootAccess(const std::optional<QString>& bookmark) {
  if (!bookmark || bookmark->trimmed().isEmpty()) return std::nullopt;
  return activateMacOSDirectoryBookmark(*bookmark);
}

void OmbrixBootstrap::quit() {
  if (options_.quit) {
    options_.quit();
  } else if (QWidget* top = window()) {
    top->close();
  }
}

OmbrixBootstrap::OmbrixBootstrap(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
  setObjectName(QStringLiteral("ombrixBootstrap"));
  // Other hosts judge a lock by how long ago its holder touched it.
  lockHeartbeat_ = new QTimer(this);
  lockHeartbeat_->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(DataRootLock::kHeartbeat));
  connect(lockHeartbeat_, &QTimer::timeout, this, [this] {
    if (rootLock_) rootLock_->touch();
    if (loadingLock_) loadingLock_->touch();
  });
  lockHeartbeat_->start();
  setWindowTitle(QStringLiteral("Orvelle"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (!options_.capabilities) options_.capabilities = std::make_shared<DesktopPlatformCapabilities>();
  PlatformCapabilitiesScope::install(this, options_.capabilities);
  if (!options_.shellFactory) {
    options_.shellFactory = [](WorkspaceController* controller) -> QWidget* { return new PlaceholderShell(controller); };
  }
  rootPathText_ = WorkspaceStore::suggestedRootPath();
  bootstrap();
}

OmbrixBootstrap::~OmbrixBootstrap() {
  // The reads of a root belong to it: a load still running (a start or a
  // switch) and the notes scan stop first, and are waited for, so that no
  // worker outlives the workspace (or, at exit, the process's statics).
  loading_.reset();
  loadingLock_.reset();
  if (controller_) controller_->stopLoad();
  // The shell writes what it holds first (its teardown queues the pending
  // note draft) and a last persist covers the state; then every queued
  // write of the root — persists, note saves, other file writes — and the
  // diagnostics lines get a bounded time to reach the disk.
  if (QWidget* parked = parkedShell_.data()) {
    parkedShell_ = nullptr;
    prepareShellForDisposal(parked);
    delete parked;
  }
  if (shell()) disposeShell(screen_, /*immediately=*/true);
  if (controller_ && !controller_->isFrozen()) controller_->persistInBackground();
  waitForPendingWrites(std::chrono::milliseconds(kCloseWaitMs));
  waitForQueuedWork(std::chrono::milliseconds(kCloseWaitMs));
  // Link icons still downloading give up: their threads use the network
  // stack and the toolkit, which go with the application object.
  if (!stopNavIconDownloads(std::chrono::milliseconds(kIconStopWaitMs))) {
    DiagnosticLog::error(QStringLiteral("app.close_downloads_pending"),
                         QStringLiteral("icon downloads still running at close"));
  }
  controller_.reset();
  // The root is let go last, once its writes are on disk.
  rootLock_.reset();
}

QStringList OmbrixBootstrap::waitForPendingWrites(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // A finished persist may queue the next one; the queue is idle only when
  // nothing is left.
  const QStringList left = KeyedSerialQueue::storage().waitForAll(timeout);
  if (!left.isEmpty()) {
    DiagnosticLog::error(QStringLiteral("app.close_writes_pending"),
                         QStringLiteral("unfinished writes at close: ") + left.join(QStringLiteral(", ")));
  }
  const auto rest = std::max(std::chrono::milliseconds(100), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                  deadline - std::chrono::steady_clock::now()));
  DiagnosticLog::flushFor(rest);
  return left;
}

bool OmbrixBootstrap::waitForQueuedWork(std::chrono::milliseconds timeout) {
  // Every queue's jobs run on SerialQueue's pool; a queue whose owner is gone
  // (a page's search texts being built or freed) still runs what it holds,
  // and those jobs use what the application object and the process's
  // statics keep (the global pool, the heap trims, the toolkit).
  if (SerialQueue::pool().waitForDone(static_cast<int>(timeout.count()))) return true;
  DiagnosticLog::error(QStringLiteral("app.close_work_pending"),
                       QStringLiteral("queued work still running at close"));
  DiagnosticLog::flushFor(std::chrono::milliseconds(100));
  return false;
}

OmbrixBootstrap* OmbrixBootstrap::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* bootstrap = qobject_cast<OmbrixBootstrap*>(const_cast<QWidget*>(w))) return bootstrap;
  }
  return nullptr;
}

RootSelectionScreen* OmbrixBootstrap::rootSelectionScreen() const {
  return qobject_cast<RootSelectionScreen*>(screen_.data());
}

QWidget* OmbrixBootstrap::shell() const {
  return shellController_ ? screen_.data() : nullptr;
}

void OmbrixBootstrap::bootstrap() {
  setLoading();
  std::optional<QString> root;
  std::optional<QString> bookmark;
  try {
    root = WorkspaceStore::configuredRootPath();
    bookmark = WorkspaceStore::configuredRootBookmarkBase64();
    updateManifestUrl_ = WorkspaceStore::configuredUpdateManifestUrl();
    lastUpdateCheckAt_ = WorkspaceStore::configuredLastUpdateCheckAt();
  } catch (const LauncherFileError& e) {
    showSelectRoot(WorkspaceStore::suggestedRootPath(), brokenLauncherNotice(e.path(), exceptionDetail(e)));
    return;
  } catch (const std::exception& e) {
    showSelectRoot(WorkspaceStore::suggestedRootPath(), launcherReadFailedNotice(errorText(e)));
    return;
  }
  if (!root) {
    showSelectRoot(WorkspaceStore::suggestedRootPath(), firstOpenNotice());
    return;
  }
  // Nothing is restored here: the configured path is used unchanged and
  // launcher.json is not touched.
  const QString path = restoreMacOSRootAccess(bookmark).value_or(*root);
  std::optional<QString> valid;
  try {
    valid = WorkspaceStore::validConfiguredRootPath();
  } catch (const LauncherFileError& e) {
    showSelectRoot(WorkspaceStore::suggestedRootPath(), brokenLauncherNotice(e.path(), exceptionDetail(e)));
    return;
  } catch (const std::exception& e) {
    showSelectRoot(WorkspaceStore::sanitizeRootPathForPrompt(path), launcherReadFailedNotice(errorText(e)));
    return;
  }
  if (!valid) {
    showSelectRoot(WorkspaceStore::sanitizeRootPathForPrompt(path), unusableRootNotice());
    return;
  }
  loadWorkspaceForRoot(*valid);
}

QFuture<void> OmbrixBootstrap::configureAndLoadRoot(const QString& path,
                                                    const std::optional<QString>& rootBookmarkBase64) {
  QPointer<OmbrixBootstrap> self(this);
  return openRoot(path, rootBookmarkBase64, /*configure=*/true, [self, path](const OpenFailure& failure) {
    if (self) self->showSelectRoot(path, failure.notice, failure.locked);
  });
}

QFuture<void> OmbrixBootstrap::loadWorkspaceForRoot(const QString& path) {
  QPointer<OmbrixBootstrap> self(this);
  return openRoot(path, std::nullopt, /*configure=*/false, [self, path](const OpenFailure& failure) {
    if (self) self->showSelectRoot(path, failure.notice, failure.locked);
  });
}

std::unique_ptr<WorkspaceController> OmbrixBootstrap::createController(const QString& root) {
  auto controller = std::make_unique<WorkspaceController>(options_.gatewayFactory(WorkspaceStore::normalizeRootPath(root)));
  (options_.modules ? *options_.modules : ModuleRegistry::global()).installLoadReloaders(*controller);
  return controller;
}

QFuture<void> OmbrixBootstrap::openRoot(const QString& path, const std::optional<QString>& bookmark, bool configure,
                                        FailureHandler failed) {
  setLoading();
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> done = promise->future();
  auto fail = [this, failed, promise](const OpenFailure& failure) {
    failLoad(failure, failed);
    promise->finish();
  };
  QString root;
  std::shared_ptr<DataRootLock> lock;
  try {
    QString effective = path;
    if (configure) {
      if (auto restored = restoreMacOSRootAccess(bookmark)) effective = *restored;
    }
    root = WorkspaceStore::normalizeRootPath(effective);
    // Nothing goes into a root another program holds: the lock comes before
    // the root's folders, its marker and the launcher entry naming it.
    if (configure && !QDir().mkpath(root)) {
      throw FileSystemError(QStringLiteral("Creation failed"), root, errno ? errno : EIO);
    }
    lock = DataRootLock::acquire(root);
    if (configure) WorkspaceStore::ensureRootStructure(root);
    loading_ = createController(root);
    loadingLock_ = std::move(lock);
  } catch (const DataRootLockedError& e) {
    DiagnosticLog::event(QStringLiteral("root.locked"), Json{{"root", root.toStdString()}});
    fail({e.message(), e.message(), /*locked=*/true, switchFailureDetails(root.isEmpty() ? path : root, QString())});
    return done;
  } catch (const std::exception& e) {
    lock.reset();
    const QString text = errorText(e);
    fail({configure ? configureFailedNotice(text) : loadFailedNotice(text), switchFailureReason(e, configure),
          false, switchFailureDetails(root.isEmpty() ? path : root, text)});
    return done;
  }
  WorkspaceController* next = loading_.get();
  // The modules may ask ahead what their shell will want once the UI thread
  // has nothing to do but wait for this load. A load whose read has ended
  // when the event loop turns (a small root at start-up) leaves no such
  // moment: its shell is built at once and asks for itself, and a question
  // asked now would only compete with building it.
  QTimer::singleShot(0, this, [this, next, root] {
    if (loading_.get() != next || !next->loadReadRunning()) return;
    (options_.modules ? *options_.modules : ModuleRegistry::global()).announceLoadRunning(root);
  });
  ui_thread::after(next->load())
      .then(this,
            [this, next, path, root, bookmark, configure, fail, promise]() {
              if (loading_.get() != next) {
                promise->finish();
                return;
              }
              if (configure) {
                // launcher.json names the root only now that it has loaded:
                // a root that fails leaves the next start where this one was.
                try {
                  // A launcher.json that does not parse would fail every
                  // launcher write: it is kept beside under a new name and a
                  // fresh one is written.
                  try {
                    WorkspaceStore::readLauncher();
                  } catch (const LauncherFileError&) {
                    WorkspaceStore::moveBrokenLauncherAside();
                  }
                  WorkspaceStore::saveConfiguredRootAccess(root, bookmark);
                } catch (const std::exception& e) {
                  const QString text = errorText(e);
                  fail({configureFailedNotice(text), switchFailureReason(e, true), false,
                        switchFailureDetails(root, text)});
                  return;
                }
              }
              adoptLoaded(path);
              promise->finish();
            })
      .onFailed([this, next, root, fail, promise](const NoValidRootError&) {
                  if (loading_.get() != next) {
                    promise->finish();
                    return;
                  }
                  fail({unusableRootNotice(), unusableRootNotice(), false, switchFailureDetails(root, QString())});
                })
      .onFailed([this, next, root, fail, promise](const std::exception& e) {
        if (loading_.get() != next) {
          promise->finish();
          return;
        }
        const QString text = errorText(e);
        fail({loadFailedNotice(text), switchFailureReason(e, false), false, switchFailureDetails(root, text)});
      });
  return done;
}

void OmbrixBootstrap::failLoad(const OpenFailure& failure, const FailureHandler& failed) {
  retire(std::move(loading_), std::move(loadingLock_));
  if (failed) failed(failure);
}

void OmbrixBootstrap::adoptLoaded(const QString& path) {
  if (QWidget* parked = parkedShell_.data()) {
    // The old root's shell writes what it holds while its controller still
    // persists into the old root.
    parkedShell_ = nullptr;
    prepareShellForDisposal(parked);
    deleteScreenLater(parked);
  }
  auto previous = std::move(controller_);
  auto previousLock = std::move(rootLock_);
  controller_ = std::move(loading_);
  rootLock_ = std::move(loadingLock_);
  if (previous) {
    previous->freeze();
    // The master password belongs to the root it unlocked: another root
    // starts locked (the same root reopened keeps what it loaded).
    if (!PasswordSecureSession::instance().isUnlockedFor(controller_->state().storage.path)) {
      PasswordSecureSession::instance().clear();
    }
  }
  retire(std::move(previous), std::move(previousLock));
  rootPathText_ = path;
  message_.reset();
  offerQuit_ = false;
  stage_ = BootstrapStage::ready;
  render();
  emit stageChanged(stage_);
}

void OmbrixBootstrap::parkShell() {
  QWidget* current = shell();
  if (!current) return;
  layout()->removeWidget(current);
  current->hide();
  parkedShell_ = current;
  screen_ = nullptr;
  shellController_ = nullptr;
}

void OmbrixBootstrap::unparkShell() {
  QWidget* parked = parkedShell_.data();
  parkedShell_ = nullptr;
  if (!parked) return;
  if (QWidget* loadingScreen = screen_.data()) {
    layout()->removeWidget(loadingScreen);
    deleteScreenLater(loadingScreen);
  }
  screen_ = parked;
  shellController_ = controller_.get();
  layout()->addWidget(parked);
  if (isVisible()) showScreen(parked);
  message_.reset();
  offerQuit_ = false;
  stage_ = BootstrapStage::ready;
  emit stageChanged(stage_);
}

QFuture<void> OmbrixBootstrap::switchDataRoot(const QString& path, const std::optional<QString>& rootBookmarkBase64,
                                              SwitchSave save) {
  if (!controller_) return configureAndLoadRoot(path, rootBookmarkBase64);
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> done = promise->future();
  WorkspaceController* old = controller_.get();
  QPointer<OmbrixBootstrap> self(this);
  // The switch proper, once the old root was saved (or the user chose to go
  // without saving): the old shell waits hidden while the new root loads,
  // and comes back when it cannot be opened.
  auto proceed = [self, old, path, rootBookmarkBase64, promise] {
    if (!self || self->controller_.get() != old) {
      promise->finish();
      return;
    }
    const bool parked = self->shell() != nullptr;
    self->parkShell();
    self->openRoot(path, rootBookmarkBase64, /*configure=*/true,
                   [self, path, parked, promise](const OpenFailure& failure) {
                     if (self) {
                       if (parked) {
                         self->unparkShell();
                       } else {
                         self->showSelectRoot(path, failure.notice, failure.locked);
                       }
                     }
                     promise->setException(std::make_exception_ptr(DataRootSwitchError(failure.reason, failure.details)));
                   })
        .then([promise]() { promise->finish(); });
  };
  // Pending edits first, while the old controller still persists into the
  // old root; the persist below then covers them.
  if (QWidget* current = shell()) flushShellEdits(current);
  if (save == SwitchSave::withoutSaving) {
    QTimer::singleShot(0, this, proceed);
    return done;
  }
  ui_thread::after(old->persist())
      .then(this, [proceed]() { proceed(); })
      .onFailed([promise]() {
        // The shell was not touched: it keeps working on the current root.
        promise->setException(std::current_exception());
        promise->finish();
      });
  return done;
}

void OmbrixBootstrap::configureUpdateManifestUrl(const std::optional<QString>& url) {
  WorkspaceStore::configureUpdateManifestUrl(url);
  const QString trimmed = url.value_or(QString()).trimmed();
  updateManifestUrl_ = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
  emit updateSettingsChanged();
}

void OmbrixBootstrap::recordAppUpdateCheckAt(std::int64_t micros) {
  WorkspaceStore::recordLastUpdateCheckAt(micros);
  lastUpdateCheckAt_ = micros;
  emit updateSettingsChanged();
}

void OmbrixBootstrap::showSelectRoot(const QString& pathText, const QString& notice, bool offerQuit) {
  rootPathText_ = pathText;
  message_ = notice;
  offerQuit_ = offerQuit;
  stage_ = BootstrapStage::selectRoot;
  render();
  emit stageChanged(stage_);
}

void OmbrixBootstrap::setLoading() {
  message_.reset();
  const bool changed = stage_ != BootstrapStage::loading || !screen_;
  stage_ = BootstrapStage::loading;
  render();
  if (changed) emit stageChanged(stage_);
}

void OmbrixBootstrap::render() {
  switch (stage_) {
    case BootstrapStage::loading:
      if (!qobject_cast<BootstrapLoadingScreen*>(screen_.data())) replaceScreen(new BootstrapLoadingScreen());
      break;
    case BootstrapStage::selectRoot:
      // No shell comes before the user picks a root: the main heap is no
      // longer held for one.
      heap_release::releaseMainHeapHold();
      if (auto* screen = rootSelectionScreen()) {
        screen->refresh(rootPathText_, message_.value_or(QString()));
      } else {
        QPointer<OmbrixBootstrap> self(this);
        auto* fresh = new RootSelectionScreen(
            rootPathText_,
            [self](const QString& path, const std::optional<QString>& bookmark) {
              if (self) self->configureAndLoadRoot(path, bookmark);
            },
            message_.value_or(QString()));
        connect(fresh, &RootSelectionScreen::quitRequested, this, &OmbrixBootstrap::quit);
        replaceScreen(fresh);
      }
      rootSelectionScreen()->setQuitOffered(offerQuit_);
      break;
    case BootstrapStage::ready:
      if (!shellController_ || shellController_ != controller_.get() || !screen_) {
        QWidget* shell = options_.shellFactory(controller_.get());
        replaceScreen(shell);
        shellController_ = controller_.get();
        const QString probe = qEnvironmentVariable("OMBRIX_STARTUP_READY_FILE");
        if (!probe.isEmpty() && !readyProbeArmed) {
          readyProbeArmed = true;
          new ReadyFrameProbe(shell, probe);
        }
      }
      break;
  }
}

void OmbrixBootstrap::replaceScreen(QWidget* next) {
  QWidget* previous = screen_.data();
  if (previous && shellController_) {
    disposeShell(previous);
  } else if (previous) {
    layout()->removeWidget(previous);
    deleteScreenLater(previous);
  }
  shellController_ = nullptr;
  screen_ = next;
  layout()->addWidget(next);
  if (isVisible()) showScreen(next);
}

void OmbrixBootstrap::showScreen(QWidget* screen) {
  screen->show();
  // Each widget shown posts itself an update for the next event turn. The
  // window's next frame is already asked for, and those updates would come
  // after it and paint the whole window a second time; taken now, they
  // fall into that frame.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

void OmbrixBootstrap::disposeShell(QWidget* shell, bool immediately) {
  if (!shell) return;
  prepareShellForDisposal(shell);
  if (layout()) layout()->removeWidget(shell);
  if (immediately) {
    shell->hide();
    delete shell;
  } else {
    deleteScreenLater(shell);
  }
  shellController_ = nullptr;
  screen_ = nullptr;
}

void OmbrixBootstrap::disposeController(std::unique_ptr<WorkspaceController> controller) {
  if (!controller) return;
  // Persists already requested finish on their own (their workers share the
  // controller's persist state); the object goes with the next event turn.
  controller.release()->deleteLater();
}

void OmbrixBootstrap::retire(std::unique_ptr<WorkspaceController> controller, std::shared_ptr<DataRootLock> lock) {
  // Its reads stop now (a notes scan of the root left behind).
  if (controller) controller->stopLoad();
  disposeController(std::move(controller));
  if (!lock) return;
  // The root is let go once every write queued for it so far ended: its
  // persists on the root queue and its files' own write queues.
  const QString prefix = StorageFs::writeQueueKey(lock->root()) + QLatin1Char('/');
  KeyedSerialQueue::storage()
      .whenIdle([prefix](const QString& key) { return key == KeyedSerialQueue::kRootIoKey || key.startsWith(prefix); })
      .then([lock]() {});
}
