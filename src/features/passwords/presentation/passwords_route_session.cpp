/*
 * Runs the flows behind the password pages: unlocking, locking, set-up, migration, import, vault
 * and entry changes, and the timed removal of a copied password from the clipboard. One session
 * per shell holds the last module status, from which the view to show is derived, and a busy flag
 * that lets one gate operation run at a time. A gate flow takes the gate, runs its action
 * asynchronously, may talk to the keyring, refreshes the status and releases the gate. Creating,
 * editing and deleting entries is refused while the gate is busy. Dialogs and keyring calls may
 * outlive the session, so flows test a guarded pointer afterwards.
 */
#include "features/passwords/presentation/passwords_route_session.h"

#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <QWidget>
#include <exception>

#include "core/diagnostics/diagnostic_log.h"
#include "core/platform/system_file_launcher.h"
#include "core/threads/ui_thread.h"
#include "features/passwords/application/passwords_queries.h"
#include "features/passwords/application/workspace_controller_passwords.h"
#include "features/passwords/infrastructure/kdbx/kdbx_cancellation.h"
#include "features/passwords/infrastructure/password_quick_unlock.h"
#include "features/passwords/presentation/passwords_entries_page.h"
#include "features/passwords/presentation/passwords_page.h"
#include "features/passwords/presentation/passwords_pane.h"
#include "features/passwords/presentation/passwords_prompts.h"
#include "shell/api/directory_picker.h"
#include "shell/api/shell_context.h"

using Actions = WorkspaceControllerPasswordsActions;
using namespace passwords_texts;

namespace {

// The end of one flow: finished once, from whichever step ends it.
class FlowEnd {
 public:
  // The promise is shared, so the copies captured by a flow's continuations all finish the same
  // future. It has to be started before that future can be handed out as a running one.
  FlowEnd() : promise_(std::make_shared<QPromise<void>>()) { promise_->start(); }
  QFuture<void> future() const { return promise_->future(); }
  // Calling it again is harmless: a finished promise is left as it is.
  void operator()() const {
    if (!promise_->future().isFinished()) promise_->finish();
  }
  // For early returns: the caller gets a future that is already finished, so it can wait on a
  // refused flow as on a real one.
  QFuture<void> now() const {
    (*this)();
    return future();
  }

 private:
  std::shared_ptr<QPromise<void>> promise_;
};

// The failure a finished future carries, if any.
template <class T>
std::exception_ptr failureOf(QFuture<T>& future) {
  // Waiting on a finished future does not block; it is done here because it rethrows the exception
  // the future stored, which then becomes a plain value to test.
  try {
    future.waitForFinished();
  } catch (...) {
    return std::current_exception();
  }
  // A future can also be cancelled without an exception. It holds no result then, so it has to
  // count as a failure before anyone calls result().
  if (future.isCanceled()) return std::make_exception_ptr(std::runtime_error("操作已中断。"));
  return nullptr;
}

// An exception_ptr can be inspected by rethrowing it and no other way. The error must not be null;
// callers test that first.
QString messageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("未知错误。");
  }
}

// Tells a stop the user asked for from a real failure by the exception's type, so that flows can
// answer with a toast instead of an error on the gate page.
bool isCancellation(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const KdbxCancelledError&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

// The clipboard is held as three replaceable functions, and this set binds them to the
// application's clipboard and to a sleep that keeps the event loop turning between write attempts.
PasswordsClipboard PasswordsClipboard::application() {
  PasswordsClipboard clipboard;
  clipboard.write = [](const QString& text, bool secret) { return writeApplicationClipboardText(text, secret); };
  clipboard.read = [] { return readApplicationClipboardText(); };
  clipboard.sleep = &sleepWithEventLoop;
  return clipboard;
}

// Finds the session among the direct children of the shell's widget. The constructor makes that
// widget the parent, so a session created here is found by the next call and is deleted along with
// the widget.
PasswordsRouteSession* PasswordsRouteSession::of(ShellContext& shell) {
  if (auto* session = shell.widget()->findChild<PasswordsRouteSession*>(QString(), Qt::FindDirectChildrenOnly)) {
    return session;
  }
  return new PasswordsRouteSession(shell);
}

PasswordsRouteSession::PasswordsRouteSession(ShellContext& shell)
    : QObject(shell.widget()),
      shell_(shell),
      prompts_(std::make_shared<DesktopPasswordsPrompts>(shell)),
      clipboard_(PasswordsClipboard::application()) {
  setObjectName(QStringLiteral("passwordsRouteSession"));
}

QString PasswordsRouteSession::rootPath() const { return shell_.controller().state().storage.path; }

void PasswordsRouteSession::redraw() {
  // Only the passwords route shows what the session holds; other pages are
  // left alone (a redraw rebuilds some of them).
  if (shell_.isMounted() && shell_.controller().state().route == WorkspaceRoute::passwords) shell_.redraw();
}

// A flow may end long after it started: the text is dropped when the widget it belongs to is gone
// or the user has moved to another route.
void PasswordsRouteSession::toast(const QPointer<QWidget>& context, const QString& text) {
  if (!context || !shell_.isMounted() || shell_.controller().state().route != WorkspaceRoute::passwords) return;
  shell_.showPlanMessage(context, text);
}

// The order of the tests matters: a pending migration wins over the storage mode, and a module
// with no storage is offered set-up before its lock state is looked at. With needsMigration set
// and the mode none, the result is migration, not setup.
PasswordGateView PasswordsRouteSession::gateView() const {
  if (!status_) return PasswordGateView::checking;
  if (status_->needsMigration) return PasswordGateView::migration;
  if (status_->storageMode == PasswordStorageMode::none) return PasswordGateView::setup;
  if (!status_->unlocked) return PasswordGateView::locked;
  return PasswordGateView::entries;
}

void PasswordsRouteSession::setSearchText(const QString& text) {
  const QString trimmed = text.trimmed();
  // Compared after trimming, so typing a space after "mail" changes nothing and causes no redraw.
  if (trimmed == searchQuery_) return;
  searchQuery_ = trimmed;
  redraw();
}

// Of the views gateView can return, migration, locked and entries pass, so this is wider than
// canDeleteVault, which needs the entries view.
bool PasswordsRouteSession::canCreateVault() const {
  const PasswordGateView view = gateView();
  return !gateBusy_ && view != PasswordGateView::setup && view != PasswordGateView::checking;
}

bool PasswordsRouteSession::canDeleteVault() const {
  return !gateBusy_ && gateView() == PasswordGateView::entries;
}

bool PasswordsRouteSession::clipboardClearPending() const { return clipboardTimer_ && clipboardTimer_->isActive(); }

// --- status ---

void PasswordsRouteSession::ensureStatus(const WorkspaceState& state) {
  const QString root = state.storage.path;
  if (statusRootPath_ && *statusRootPath_ == root) {
    // For an unchanged root, a known status, a running check or a recorded error each suffice to
    // stop here. Because the error counts too, repeated calls do not start a failed check over and
    // over; a change of root does start one.
    if (status_ || statusChecksRunning_ > 0 || statusError_) return;
  }
  statusRootPath_ = root;
  statusError_.reset();
  refreshStatus();
}

QFuture<void> PasswordsRouteSession::refreshStatus() {
  const QString root = rootPath();
  // The counter tells ensureStatus that a check is under way, while the generation tells which
  // check is the latest. With two checks running they hold generations 1 and 2; when the first one
  // ends, 1 no longer equals statusGeneration_ and its answer is dropped.
  ++statusChecksRunning_;
  const quint64 generation = ++statusGeneration_;
  QPointer<PasswordsRouteSession> self(this);
  // The keyring is asked on a worker, beside the module's inspection: the
  // round trip (and the store's start on a fresh session) never holds the
  // window. The status is taken once both answered.
  // When the root was still being read as the event loop turned, the
  // program asked ahead: the first check takes that answer.
  std::optional<QFuture<bool>> askedAhead = takePasswordQuickUnlockAskedAhead(root);
  QFuture<bool> offered = askedAhead ? *askedAhead : QtConcurrent::run(passwordQuickUnlockAvailability(root));
  // Finished on each way out of take, also when the answer is dropped, so that a flow waiting for
  // the refresh can go on and release the gate.
  auto ended = std::make_shared<QPromise<void>>();
  ended->start();
  ui_thread::after(Actions::inspectPasswordModule(shell_.controller()))
      .then(this, [self, root, offered, ended, generation](QFuture<PasswordModuleStatus> done) mutable {
        auto take = [self, root, ended, generation](QFuture<PasswordModuleStatus> inspected,
                                                    QFuture<bool> available) {
          if (!self) return ended->finish();
          // Counted down before the other early exits; otherwise a superseded check would leave
          // the counter above zero and ensureStatus would believe a check was still running.
          --self->statusChecksRunning_;
          if (!self->shell_.isMounted() || self->disposed_) return ended->finish();
          // The keyring answers on a worker, so checks may end out of order:
          // once a later check started, its answer is the one that counts.
          if (generation != self->statusGeneration_) return ended->finish();
          const std::exception_ptr error = failureOf(inspected);
          if (error) {
            DiagnosticLog::error(QStringLiteral("passwords.status_failed"), messageOf(error));
            // With an earlier status at hand the page keeps showing that, and the failure goes to
            // the log alone.
            if (!self->status_) self->statusError_ = kStatusFailed + messageOf(error);
            self->redraw();
            return ended->finish();
          }
          self->status_ = inspected.result();
          self->statusRootPath_ = root;
          self->statusError_.reset();
          // A store that failed to answer offers nothing.
          self->quickUnlockOffered_ = !failureOf(available) && available.result();
          self->redraw();
          ended->finish();
        };
        // Both answers are needed. If the keyring was the quicker one, take runs at once;
        // otherwise it is chained to the keyring's future with the finished inspection carried
        // along.
        if (offered.isFinished()) return take(done, offered);
        ui_thread::after(offered).then(self.data(), [take, done](QFuture<bool> available) { take(done, available); });
      });
  return ended->future();
}

// --- the gate frame ---

bool PasswordsRouteSession::beginGate(bool cancellable) {
  // The flag is tested and set here with no event loop turning in between, so two flows cannot
  // both get the gate. On false nothing was changed and the caller must not call endGate; on true
  // each way out of the flow has to call it.
  if (gateBusy_ || disposed_) return false;
  gateBusy_ = true;
  // A flow that is not cancellable leaves cancel_ null, as endGate did, and cancelGateOperation
  // then does nothing.
  if (cancellable) cancel_ = std::make_shared<KdbxCancellation>();
  gateMessage_.reset();
  redraw();
  return true;
}

// Wraps a blocking keyring call so that the page can show it is waiting. Callers have to test
// their own guarded pointer after it, as the session may have been destroyed inside.
void PasswordsRouteSession::askKeyring(const std::function<void()>& call) {
  QPointer<PasswordsRouteSession> self(this);
  waitingForKeyring_ = true;
  redraw();
  // The call answers once the keyring did, handling only non-input events
  // meanwhile (the session may be gone afterwards).
  call();
  if (!self) return;
  waitingForKeyring_ = false;
  redraw();
}

// gateMessage_ is left alone, so a flow sets its failure text before calling this and the redraw
// shows it. The text stays until the next beginGate.
void PasswordsRouteSession::endGate() {
  gateBusy_ = false;
  waitingForKeyring_ = false;
  cancel_.reset();
  redraw();
}

// This is a request only. The flow still ends through its own continuation, which sees the
// cancellation as an exception and releases the gate there.
void PasswordsRouteSession::cancelGateOperation() {
  if (cancel_) cancel_->cancel();
}

// Takes the gate before the keyring is read, since that read can itself last long. The password
// read is then tried on the module, and success shows once the refreshed status says unlocked.
QFuture<void> PasswordsRouteSession::quickUnlock(QWidget* context) {
  FlowEnd end;
  QPointer<QWidget> ctx(context);
  QPointer<PasswordsRouteSession> self(this);
  const QString root = rootPath();
  if (!beginGate(true)) return end.now();
  // Only now is the secret read: the keyring may ask to be unlocked first.
  std::optional<QString> password;
  // Capturing password by reference works because askKeyring returns only after the call has run.
  askKeyring([&password, root] { password = readPasswordQuickUnlock(root); });
  if (!self) return end.now();
  if (!password) {
    // A credential the keyring holds but did not hand over (its unlock was
    // cancelled) stays offered; one that is gone is no longer offered.
    quickUnlockOffered_ = passwordQuickUnlockAvailable(root);
    gateMessage_ = quickUnlockOffered_ ? kKeyringUnread : kNoCredential;
    endGate();
    return end.now();
  }
  ui_thread::after(Actions::unlockPasswordModule(shell_.controller(), *password, cancel_))
      .then(this, [self, ctx, root, end](QFuture<bool> done) {
        // There are three outcomes: an exception (cancelled or failed), false for a password that
        // does not fit, and true. The exception has to be ruled out first, as result() is read
        // below.
        const std::exception_ptr error = failureOf(done);
        if (error) {
          if (isCancellation(error)) {
            self->toast(ctx, kUnlockCancelled);
          } else {
            self->gateMessage_ = kQuickUnlockFailed + messageOf(error);
          }
          self->endGate();
          end();
          return;
        }
        if (!done.result()) {
          // The stored password no longer opens the module.
          self->askKeyring([root] { clearPasswordQuickUnlock(root); });
          if (!self) return end();
          self->gateMessage_ = kCredentialStale;
          self->quickUnlockOffered_ = false;
          self->endGate();
          end();
          return;
        }
        // The gate is held until the new status is in, so no other gate flow can start while the
        // view still rests on the old one.
        ui_thread::after(self->refreshStatus()).then(self, [self, ctx, end](QFuture<void>) {
          self->toast(ctx, kQuickUnlocked);
          self->endGate();
          end();
        });
      });
  return end.future();
}

QFuture<void> PasswordsRouteSession::promptUnlock(QWidget* context) {
  FlowEnd end;
  // Tested before the dialog so that a busy gate opens none. beginGate tests it again afterwards,
  // because another flow may have begun while the dialog was open.
  if (gateBusy_) return end.now();
  QPointer<QWidget> ctx(context);
  QPointer<PasswordsRouteSession> self(this);
  const std::optional<QString> password =
      prompts_->askPassword(context, QStringLiteral("解锁密码模块"), QStringLiteral("主密码"), QStringLiteral("解锁"));
  // self comes first: after the dialog's event loop the session may be gone, and then no member
  // can be touched.
  if (!self || !password) return end.now();
  const QString root = rootPath();
  if (!beginGate(true)) return end.now();
  ui_thread::after(Actions::unlockPasswordModule(shell_.controller(), *password, cancel_))
      .then(this, [self, ctx, root, password, end](QFuture<bool> done) {
        const std::exception_ptr error = failureOf(done);
        if (error) {
          if (isCancellation(error)) {
            self->toast(ctx, kUnlockCancelled);
          } else {
            self->gateMessage_ = kUnlockFailed + messageOf(error);
          }
          self->endGate();
          end();
          return;
        }
        if (!done.result()) {
          // The quick-unlock credential stays as it is.
          self->gateMessage_ = kWrongMaster;
          self->endGate();
          end();
          return;
        }
        // Saved only after the password has opened the module, so a mistyped one never replaces
        // the credential in the keyring.
        self->askKeyring([root, password] { savePasswordQuickUnlock(root, *password); });
        if (!self) return end();
        ui_thread::after(self->refreshStatus()).then(self, [self, end](QFuture<void>) {
          self->endGate();
          end();
        });
      });
  return end.future();
}

QFuture<void> PasswordsRouteSession::lock(QWidget* context) {
  FlowEnd end;
  QPointer<QWidget> ctx(context);
  QPointer<PasswordsRouteSession> self(this);
  if (!beginGate()) return end.now();
  ui_thread::after(Actions::lockPasswordModule(shell_.controller())).then(this, [self, ctx, end](QFuture<void> done) {
    const std::exception_ptr error = failureOf(done);
    if (error) {
      // Not a gate failure: the page says it in a toast and the log keeps it.
      DiagnosticLog::error(QStringLiteral("passwords.lock_failed"), messageOf(error));
      self->toast(ctx, kLockFailed + messageOf(error));
      self->endGate();
      end();
      return;
    }
    // Locking shows through the status alone: gateView gives locked once the refreshed status is
    // no longer unlocked.
    ui_thread::after(self->refreshStatus()).then(self, [self, end](QFuture<void>) {
      self->endGate();
      end();
    });
  });
  return end.future();
}

// Set-up and migration differ in the action and the texts; the lambda gives both actions the one
// signature the shared flow expects.
QFuture<void> PasswordsRouteSession::promptInitialize(QWidget* context) {
  return runNewMasterPasswordFlow(
      context, [](WorkspaceController& c, const QString& pw) { return Actions::initializePasswordModule(c, pw); },
      kInitializeFailed, kInitialized);
}

QFuture<void> PasswordsRouteSession::promptMigrate(QWidget* context) {
  return runNewMasterPasswordFlow(
      context, [](WorkspaceController& c, const QString& pw) { return Actions::migrateLegacyPasswordsToKdbx(c, pw); },
      kMigrateFailed, kMigrated);
}

// Set-up and migration: ask a new master password, run the gate operation,
// keep the password for quick unlock, refresh the status, then the toast; a
// failure is shown on the gate page with its reason.
QFuture<void> PasswordsRouteSession::runNewMasterPasswordFlow(
    QWidget* context, const std::function<QFuture<void>(WorkspaceController&, const QString&)>& operation,
    const QString& failedPrefix, const QString& doneToast) {
  FlowEnd end;
  if (gateBusy_) return end.now();
  QPointer<QWidget> ctx(context);
  QPointer<PasswordsRouteSession> self(this);
  const std::optional<QString> password = prompts_->askNewMasterPassword(context);
  if (!self || !password) return end.now();
  const QString root = rootPath();
  if (!beginGate()) return end.now();
  ui_thread::after(operation(shell_.controller(), *password))
      .then(this, [self, ctx, root, password, end, failedPrefix, doneToast](QFuture<void> done) {
        // These operations give no value, so an exception or a cancelled future is the one sign of
        // failure. All such errors go to the gate page.
        if (const std::exception_ptr error = failureOf(done)) {
          self->gateMessage_ = failedPrefix + messageOf(error);
          self->endGate();
          end();
          return;
        }
        // The new password is kept only once the operation has succeeded; after a failure the
        // keyring is not touched.
        self->askKeyring([root, password] { savePasswordQuickUnlock(root, *password); });
        if (!self) return end();
        ui_thread::after(self->refreshStatus()).then(self, [self, ctx, end, doneToast](QFuture<void>) {
          self->toast(ctx, doneToast);
          self->endGate();
          end();
        });
      });
  return end.future();
}

// Asks for the file, its password and the module's password in turn, and takes the gate after the
// last answer. Dismissing any of the three ends the flow with nothing changed.
QFuture<void> PasswordsRouteSession::promptImport(QWidget* context) {
  FlowEnd end;
  // Without a status it is unknown whether the module has a master password yet, and that decides
  // which dialog comes last.
  if (gateBusy_ || !status_) return end.now();
  QPointer<QWidget> ctx(context);
  QPointer<PasswordsRouteSession> self(this);
  const QString root = rootPath();
  // Started from the entries page, a failure is also told there.
  const bool fromEntries = gateView() == PasswordGateView::entries;
  // With vaults in place the current master password is asked for; in any other storage mode a new
  // one is set through the set-up dialog.
  const bool setUp = status_->storageMode == PasswordStorageMode::kdbxVaults;
  // The picker starts in the passwords folder below the root: for a root of /data/work that is
  // /data/work/passwords.
  const std::optional<PickedFileSystemPath> picked =
      pickFileSelection(QStringLiteral("选择 KDBX 文件"), root + QStringLiteral("/passwords"));
  if (!self || !picked) return end.now();
  const QString path = picked->path.trimmed();
  if (path.isEmpty()) return end.now();
  const std::optional<QString> sourcePassword =
      prompts_->askPassword(context, QStringLiteral("导入 KDBX"), QStringLiteral("源 KDBX 密码"), QStringLiteral("继续"));
  if (!self || !sourcePassword) return end.now();
  const std::optional<QString> master =
      setUp ? prompts_->askPassword(context, QStringLiteral("确认模块主密码"), QStringLiteral("当前模块主密码"),
                                    QStringLiteral("导入"))
            : prompts_->askNewMasterPassword(context);
  if (!self || !master) return end.now();
  if (!beginGate(true)) return end.now();
  ui_thread::after(Actions::importKdbxPasswordVault(shell_.controller(), *master, *sourcePassword, path, cancel_))
      .then(this, [self, ctx, root, master, fromEntries, end](QFuture<void> done) {
        if (const std::exception_ptr error = failureOf(done)) {
          if (isCancellation(error)) {
            self->toast(ctx, kImportCancelled);
          } else {
            self->gateMessage_ = kImportFailed + messageOf(error);
            // The gate message still holds the text just assigned, so the toast repeats the same
            // reason.
            if (fromEntries) self->toast(ctx, *self->gateMessage_);
          }
          self->endGate();
          end();
          return;
        }
        self->askKeyring([root, master] { savePasswordQuickUnlock(root, *master); });
        if (!self) return end();
        ui_thread::after(self->refreshStatus()).then(self, [self, ctx, end](QFuture<void>) {
          self->toast(ctx, kImported);
          self->endGate();
          end();
        });
      });
  return end.future();
}

void PasswordsRouteSession::openPasswordsFolder() { openSystemPath(rootPath() + QStringLiteral("/passwords")); }

// --- vaults ---

void PasswordsRouteSession::selectVault(const QString& vaultId) {
  // This is the pattern of all changes to vaults and entries here: the action computes a result
  // from the controller's present state, and apply hands it back to the controller.
  Actions::apply(shell_.controller(), Actions::selectPasswordVault(shell_.controller().state(), vaultId));
}

// The new index comes before the old one, here and in the action; swapping them would move the
// wrong vault.
void PasswordsRouteSession::reorderVaults(int newIndex, int oldIndex) {
  if (!canChangeVaults()) return;
  Actions::apply(shell_.controller(), Actions::reorderPasswordVaults(shell_.controller().state(), newIndex, oldIndex));
}

void PasswordsRouteSession::promptCreateVault(QWidget* context) {
  if (!canCreateVault()) return;
  QPointer<QWidget> ctx(context);
  QPointer<PasswordsRouteSession> self(this);
  const std::optional<PasswordVaultEditorResult> result = prompts_->editVault(context, std::nullopt);
  // The permission is tested a second time, since the gate may have become busy or the view may
  // have changed while the dialog was open.
  if (!self || !result || !canCreateVault()) return;
  // The state is read anew here and not kept from before the dialog, so changes made meanwhile are
  // not overwritten.
  Actions::apply(shell_.controller(),
                 Actions::createPasswordVault(shell_.controller().state(), result->description, result->name));
  toast(ctx, QStringLiteral("已创建密码库：") + result->name);
}

void PasswordsRouteSession::promptEditVault(QWidget* context, const PasswordVault& vault) {
  if (!canChangeVaults()) return;
  QPointer<QWidget> ctx(context);
  QPointer<PasswordsRouteSession> self(this);
  const std::optional<PasswordVaultEditorResult> result = prompts_->editVault(context, vault);
  if (!self || !result || !canChangeVaults()) return;
  Actions::apply(shell_.controller(), Actions::updatePasswordVault(shell_.controller().state(), result->description,
                                                                   result->name, vault.id));
  toast(ctx, QStringLiteral("已更新密码库：") + result->name);
}

void PasswordsRouteSession::promptDeleteVault(QWidget* context, const PasswordVault& vault) {
  if (!canDeleteVault()) return;
  QPointer<QWidget> ctx(context);
  QPointer<PasswordsRouteSession> self(this);
  // Counts the entries that will go with the vault, for the warning. With entries in vaults a, b
  // and a, deleting a announces 2. The number is taken before the dialog opens and is not used for
  // the deletion itself.
  int count = 0;
  for (const PasswordEntry& e : *shell_.controller().state().passwordEntries) {
    if (e.vaultId == vault.id) ++count;
  }
  const QString text = QStringLiteral("“") + vault.name + QStringLiteral("”下当前有 ") + QString::number(count) +
                       QStringLiteral(" 个条目。删除后会一起移除这些条目，且不会自动迁移到其他密码库。");
  // A refusal returns without touching a member, so the test of self can wait for the next line.
  if (!prompts_->confirm(context, QStringLiteral("删除密码库"), text, QStringLiteral("删除"))) return;
  if (!self || !canDeleteVault()) return;
  Actions::apply(shell_.controller(), Actions::deletePasswordVault(shell_.controller().state(), vault.id));
  toast(ctx, QStringLiteral("已删除密码库：") + vault.name);
}

void PasswordsRouteSession::showVaultMenu(QWidget* anchor, const QPoint& globalPos, const PasswordVault& vault) {
  std::vector<PasswordsMenuEntry> entries{{QStringLiteral("edit"), QStringLiteral("编辑")}};
  // Deleting is left out of the menu when it would be refused, and promptDeleteVault tests the
  // same condition again, since it may change while the menu is open.
  if (canDeleteVault()) entries.push_back({QStringLiteral("delete"), QStringLiteral("删除")});
  const std::optional<QString> chosen = prompts_->chooseMenu(anchor, globalPos, entries);
  if (!chosen) return;
  if (*chosen == QStringLiteral("edit")) promptEditVault(anchor, vault);
  if (*chosen == QStringLiteral("delete")) promptDeleteVault(anchor, vault);
}

// --- entries ---

void PasswordsRouteSession::selectEntry(const QString& entryId) {
  Actions::apply(shell_.controller(), Actions::selectPasswordEntry(shell_.controller().state(), entryId));
}

void PasswordsRouteSession::promptCreateEntry(QWidget* context, const QString& vaultId) {
  if (gateBusy_) return;
  QPointer<QWidget> ctx(context);
  QPointer<PasswordsRouteSession> self(this);
  // A snapshot: the dialog offers the vaults as they were when it opened, while the entry is later
  // added to the state read at that time.
  const WorkspaceState state = shell_.controller().state();
  if (state.passwordVaults->empty()) {
    toast(ctx, kNeedVault);
    return;
  }
  const std::optional<PasswordEntryEditorResult> r = prompts_->editEntry(context, vaultId, *state.passwordVaults, std::nullopt);
  if (!self || !r || gateBusy_) return;
  // The vault comes from the dialog's answer, not from the vaultId argument, which is only what
  // the dialog was opened with.
  Actions::apply(shell_.controller(),
                 Actions::createPasswordEntry(shell_.controller().state(), r->account, r->favorite, r->notes,
                                              r->password, r->tags, r->title, r->vaultId, r->website));
  toast(ctx, QStringLiteral("已创建密码条目：") + r->title);
}

void PasswordsRouteSession::promptEditEntry(QWidget* context, const PasswordEntry& entry) {
  if (gateBusy_) return;
  QPointer<QWidget> ctx(context);
  QPointer<PasswordsRouteSession> self(this);
  const WorkspaceState state = shell_.controller().state();
  if (state.passwordVaults->empty()) return;
  const std::optional<PasswordEntryEditorResult> r = prompts_->editEntry(context, entry.vaultId, *state.passwordVaults, entry);
  if (!self || !r || gateBusy_) return;
  // The entry keeps its id, while the vault is taken from the answer, so an edit can also move the
  // entry to another vault.
  Actions::apply(shell_.controller(),
                 Actions::updatePasswordEntry(shell_.controller().state(), r->account, entry.id, r->favorite, r->notes,
                                              r->password, r->tags, r->title, r->vaultId, r->website));
  toast(ctx, QStringLiteral("已更新密码条目：") + r->title);
}

void PasswordsRouteSession::promptDeleteEntry(QWidget* context, const PasswordEntry& entry) {
  if (gateBusy_) return;
  QPointer<QWidget> ctx(context);
  QPointer<PasswordsRouteSession> self(this);
  const QString text = QStringLiteral("确认删除“") + entry.title + QStringLiteral("”吗？这个条目会从当前密码库中移除。");
  if (!prompts_->confirm(context, QStringLiteral("删除密码条目"), text, QStringLiteral("删除"))) return;
  // Tested again after the confirmation, as a gate operation may have started behind it.
  if (!self || gateBusy_) return;
  Actions::apply(shell_.controller(), Actions::deletePasswordEntry(shell_.controller().state(), entry.id));
  toast(ctx, QStringLiteral("已删除密码条目：") + entry.title);
}

void PasswordsRouteSession::showEntryMenu(QWidget* anchor, const QPoint& globalPos, const QString& entryId) {
  const std::optional<QString> chosen = prompts_->chooseMenu(
      anchor, globalPos,
      {{QStringLiteral("edit"), QStringLiteral("编辑")},
       {QStringLiteral("copyPassword"), QStringLiteral("复制密码")},
       {QStringLiteral("delete"), QStringLiteral("删除")}});
  if (!chosen) return;
  // Copying looks the entry up by itself and tells the user when it is gone, so it is handled
  // before the lookup below, which ends silently in that case.
  if (*chosen == QStringLiteral("copyPassword")) {
    copyPasswordOf(anchor, entryId);
    return;
  }
  // Looked up after the menu has closed, so the dialogs get the entry as it is now and not as it
  // was when the menu opened.
  const std::optional<PasswordEntry> entry = Actions::passwordEntryById(shell_.controller().state(), entryId);
  if (!entry) return;
  if (*chosen == QStringLiteral("edit")) promptEditEntry(anchor, *entry);
  if (*chosen == QStringLiteral("delete")) promptDeleteEntry(anchor, *entry);
}

// The functions are copied to a local first: the sleep between attempts lets events run, and the
// retries must not depend on the session still being there. Callers test self afterwards.
bool PasswordsRouteSession::writeClipboard(const QString& text, bool secret) {
  const PasswordsClipboard clipboard = clipboard_;
  return setClipboardTextWithRetry(
      text, [clipboard, secret](const QString& value) { return clipboard.write(value, secret); }, clipboard.sleep);
}

void PasswordsRouteSession::copyPassword(QWidget* context, const PasswordEntry& entry) {
  QPointer<QWidget> ctx(context);
  QPointer<PasswordsRouteSession> self(this);
  // Trimming serves the test alone: a password of blanks counts as nothing to copy, while " ab "
  // is copied with its spaces.
  if (entry.password.trimmed().isEmpty()) {
    toast(ctx, kNothingToCopy);
    return;
  }
  bool written = false;
  try {
    // The true marks the text as secret for the clipboard's write function; the clearing write
    // below passes false.
    written = writeClipboard(entry.password, true);
  } catch (const std::exception& error) {
    DiagnosticLog::error(QStringLiteral("passwords.copy_failed"), QString::fromUtf8(error.what()));
  }
  // Needed after the write, since its retries may have let the session be destroyed.
  if (!self) return;
  if (!written) {
    // Nothing is marked used and no clear is pending.
    toast(ctx, kCopyFailed);
    return;
  }
  Actions::apply(shell_.controller(), Actions::markPasswordEntryUsed(shell_.controller().state(), entry.id));
  // Scheduled only after a successful write, so the timer never waits for a text that did not
  // reach the clipboard.
  schedulePasswordClipboardClear(entry.password);
  toast(ctx, kCopied);
}

void PasswordsRouteSession::copyPasswordOf(QWidget* context, const QString& entryId) {
  const std::optional<PasswordEntry> entry = Actions::passwordEntryById(shell_.controller().state(), entryId);
  if (!entry) {
    toast(QPointer<QWidget>(context), kNothingToCopy);
    return;
  }
  copyPassword(context, *entry);
}

// There is one timer and one remembered text. Copying A and then B stops A's countdown and starts
// a full one for B, so A no longer has a clear of its own.
void PasswordsRouteSession::schedulePasswordClipboardClear(const QString& text) {
  if (disposed_) return;
  if (!clipboardTimer_) clipboardTimer_ = shell_.makeTimer();
  clipboardTimer_->stop();
  clipboardText_ = text;
  QPointer<PasswordsRouteSession> self(this);
  clipboardTimer_->start(kClipboardClearMs, false, [self, text] {
    if (self) self->runClipboardClear(text);
  });
}

void PasswordsRouteSession::runClipboardClear(const QString& text) {
  // A text that is no longer the remembered one has been replaced by a later copy or already
  // handled, so there is nothing to clear for it.
  if (!clipboardText_ || *clipboardText_ != text) return;
  std::optional<QString> current;
  try {
    current = clipboard_.read();
  } catch (...) {
    // An unreadable clipboard counts as unknown content and is left as it is.
    current.reset();
  }
  // Text the user copied since is never touched.
  if (current && *current == text) {
    try {
      writeClipboard(QString(), false);
    } catch (...) {
      // Nothing more to do: the clipboard refused.
    }
  }
  // Compared again because the write above may let events run, and a password copied in that time
  // must keep its own pending clear. The text is forgotten even when the clipboard refused.
  if (clipboardText_ && *clipboardText_ == text) clipboardText_.reset();
}

void PasswordsRouteSession::openWebsite(QWidget* context, const QString& website) {
  QPointer<QWidget> ctx(context);
  // An empty optional means that no address could be made from the text; the user is told and
  // nothing is opened.
  const std::optional<QString> url = passwords_queries::passwordWebsiteUrl(website);
  if (!url) {
    toast(ctx, kCannotOpenLink);
    return;
  }
  try {
    shell_.openPathInSystem(*url);
  } catch (const std::exception& error) {
    DiagnosticLog::error(QStringLiteral("passwords.open_website_failed"), QString::fromUtf8(error.what()));
    toast(ctx, kCannotOpenLink);
  }
}

void PasswordsRouteSession::openWebsiteOf(QWidget* context, const QString& entryId) {
  const std::optional<PasswordEntry> entry = Actions::passwordEntryById(shell_.controller().state(), entryId);
  // A missing entry takes the same path with an empty website, so the lookup needs no message of
  // its own.
  openWebsite(context, entry ? entry->website : QString());
}

// Ends the session's work once; later calls do nothing. The flag makes beginGate and the
// scheduling of clears refuse, and a status check still running then ends without storing its
// answer.
void PasswordsRouteSession::dispose() {
  if (disposed_) return;
  // A pending clear runs now instead of being dropped with the shell.
  if (clipboardTimer_ && clipboardTimer_->isActive() && clipboardText_) {
    clipboardTimer_->stop();
    runClipboardClear(*clipboardText_);
  }
  disposed_ = true;
  if (clipboardTimer_) clipboardTimer_->stop();
  // A cancellable operation still running is asked to stop, as its result is no longer wanted.
  cancelGateOperation();
}

// --- views ---

QWidget* PasswordsRouteSession::buildPage(QWidget* parent) { return new PasswordsPage(this, parent); }

QWidget* PasswordsRouteSession::buildPane(QWidget* parent) { return new PasswordsPane(this, parent); }
