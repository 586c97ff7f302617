#pragma once

// The per-shell glue of the passwords route (a child of the shell widget):
// the module status and the gate's frame (busy flag, last failure, quick
// unlock offer), the entry search, the pending clipboard clear, and every
// flow the gate pages, the vault pane and the entries page run. Pages read
// these fields on every redraw; a change redraws the shell.

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "features/passwords/domain/password_records.h"
#include "shell/api/clipboard_text_writer.h"
#include "shell/api/shell_timer.h"
#include "workspace/workspace_state.h"

class KdbxCancellation;
class PasswordsPrompts;
class ShellContext;
class WorkspaceController;
class QWidget;

// The clipboard as the password pages use it (tests give their own).
struct PasswordsClipboard {
  // One attempt; a secret carries the hint that keeps it out of clipboard
  // managers' histories. False when the clipboard was busy.
  std::function<bool(const QString& text, bool secret)> write;
  // The clipboard's plain text; none when it cannot be read.
  std::function<std::optional<QString>()> read;
  ClipboardSleeper sleep;
  static PasswordsClipboard application();
};

// What the content area of the route shows, in the order of the checks.
enum class PasswordGateView { checking, migration, setup, locked, entries };

namespace passwords_texts {
inline const QString kQuickUnlocked = QStringLiteral("已通过系统安全存储快速解锁。");
inline const QString kInitialized = QStringLiteral("密码模块已初始化。");
inline const QString kMigrated = QStringLiteral("旧明文密码已迁移到 KDBX。");
inline const QString kImported = QStringLiteral("KDBX 密码库已导入。");
inline const QString kNoCredential = QStringLiteral("当前设备没有可用的快速解锁凭据。");
inline const QString kKeyringUnread = QStringLiteral("未能从系统密钥环读取快速解锁凭据，请重试或手动输入主密码。");
inline const QString kWaitingForKeyring = QStringLiteral("等待系统密钥环…");
inline const QString kCredentialStale = QStringLiteral("快速解锁凭据已失效，请手动输入主密码。");
inline const QString kWrongMaster = QStringLiteral("主密码错误。");
inline const QString kQuickUnlockFailed = QStringLiteral("快速解锁失败：");
inline const QString kUnlockFailed = QStringLiteral("解锁失败：");
inline const QString kInitializeFailed = QStringLiteral("初始化失败：");
inline const QString kMigrateFailed = QStringLiteral("迁移失败：");
inline const QString kImportFailed = QStringLiteral("导入失败：");
inline const QString kLockFailed = QStringLiteral("锁定失败：");
inline const QString kUnlockCancelled = QStringLiteral("已取消解锁。");
inline const QString kImportCancelled = QStringLiteral("已取消导入。");
inline const QString kStatusFailed = QStringLiteral("无法读取密码模块状态：");
inline const QString kNothingToCopy = QStringLiteral("当前没有可复制的密码。");
inline const QString kCopied = QStringLiteral("密码已复制到剪贴板，将在 30 秒后自动清空。");
inline const QString kCopyFailed = QStringLiteral("复制失败：剪贴板暂时被占用，请稍后再试。");
inline const QString kCannotOpenLink = QStringLiteral("无法打开这个链接。");
inline const QString kNeedVault = QStringLiteral("请先创建一个密码库。");
}  // namespace passwords_texts

class PasswordsRouteSession : public QObject {
  Q_OBJECT
 public:
  static constexpr int kClipboardClearMs = 30 * 1000;

  // The session of `shell`, made on first use.
  static PasswordsRouteSession* of(ShellContext& shell);
  ShellContext& shell() const { return shell_; }

  // --- what the pages show ---
  const std::optional<PasswordModuleStatus>& status() const { return status_; }
  const std::optional<QString>& statusRootPath() const { return statusRootPath_; }
  const std::optional<QString>& statusError() const { return statusError_; }
  bool quickUnlockOffered() const { return quickUnlockOffered_; }
  // A status check has not answered yet.
  bool statusCheckRunning() const { return statusChecksRunning_ > 0; }
  bool gateBusy() const { return gateBusy_; }
  // A gate operation waits for the system keyring (which may first ask the
  // user to unlock it in a window of its own).
  bool waitingForKeyring() const { return waitingForKeyring_; }
  const std::optional<QString>& gateMessage() const { return gateMessage_; }
  // An unlock or import is running and may be cancelled.
  bool gateCancellable() const { return gateBusy_ && cancel_ != nullptr; }
  PasswordGateView gateView() const;
  QString searchQuery() const { return searchQuery_; }
  // Stores the trimmed text and redraws when it differs from the query.
  void setSearchText(const QString& text);
  // A vault may be created unless the setup gate shows (a folder would turn
  // it into the migration gate) and deleted only while unlocked (its
  // entries are known then); nothing changes while a gate operation runs.
  bool canCreateVault() const;
  bool canDeleteVault() const;
  bool canChangeVaults() const { return !gateBusy_; }
  bool clipboardClearPending() const;

  // --- test seams ---
  void setPrompts(std::shared_ptr<PasswordsPrompts> prompts) { prompts_ = std::move(prompts); }
  void setClipboard(PasswordsClipboard clipboard) { clipboard_ = std::move(clipboard); }

  // --- status ---
  // Starts a check when the root differs from the last checked one, or no
  // status is known and none is running (a failed check waits for the
  // next gate operation or root).
  void ensureStatus(const WorkspaceState& state);
  // A check; the last to finish wins.
  QFuture<void> refreshStatus();

  // --- gate flows (each ends its future when the whole flow ended) ---
  QFuture<void> quickUnlock(QWidget* context);
  QFuture<void> promptUnlock(QWidget* context);
  QFuture<void> lock(QWidget* context);
  QFuture<void> promptInitialize(QWidget* context);
  QFuture<void> promptMigrate(QWidget* context);
  QFuture<void> promptImport(QWidget* context);
  // Stops a running unlock or import at its next check.
  void cancelGateOperation();
  void openPasswordsFolder();

  // --- vaults ---
  void selectVault(const QString& vaultId);
  void reorderVaults(int newIndex, int oldIndex);
  void promptCreateVault(QWidget* context);
  void promptEditVault(QWidget* context, const PasswordVault& vault);
  void promptDeleteVault(QWidget* context, const PasswordVault& vault);
  // The row menu of a vault (edit, delete) at a global position.
  void showVaultMenu(QWidget* anchor, const QPoint& globalPos, const PasswordVault& vault);

  // --- entries ---
  void selectEntry(const QString& entryId);
  void promptCreateEntry(QWidget* context, const QString& vaultId);
  void promptEditEntry(QWidget* context, const PasswordEntry& entry);
  void promptDeleteEntry(QWidget* context, const PasswordEntry& entry);
  void copyPassword(QWidget* context, const PasswordEntry& entry);
  // The copy of the entry with that id as the state holds it now (what a
  // button shows may be older); an entry that is gone has nothing to copy.
  void copyPasswordOf(QWidget* context, const QString& entryId);
  // Opens web addresses only (http, https, a bare host); anything else is
  // refused with the toast "无法打开这个链接。".
  void openWebsite(QWidget* context, const QString& website);
  // The website of the entry with that id as the state holds it now.
  void openWebsiteOf(QWidget* context, const QString& entryId);
  // The row menu of an entry (edit, copy password, delete); the chosen
  // action takes the entry as the state holds it once chosen.
  void showEntryMenu(QWidget* anchor, const QPoint& globalPos, const QString& entryId);
  // (Re)starts the 30 s clear of `text`.
  void schedulePasswordClipboardClear(const QString& text);

  // The shell's teardown: a pending clipboard clear runs now (same check),
  // a running unlock or import is cancelled.
  void dispose();

  // --- views (built once by the route) ---
  QWidget* buildPage(QWidget* parent);
  QWidget* buildPane(QWidget* parent);

 private:
  QFuture<void> runNewMasterPasswordFlow(
      QWidget* context, const std::function<QFuture<void>(WorkspaceController&, const QString&)>& operation,
      const QString& failedPrefix, const QString& doneToast);
  explicit PasswordsRouteSession(ShellContext& shell);
  QString rootPath() const;
  // Starts the frame; a `cancellable` operation offers "取消" meanwhile.
  bool beginGate(bool cancellable = false);
  void endGate();
  void redraw();
  // The toast, while the page that asked is still on screen.
  void toast(const QPointer<QWidget>& context, const QString& text);
  void runClipboardClear(const QString& text);
  // Runs one call into the system keyring with the gate saying so.
  void askKeyring(const std::function<void()>& call);
  bool writeClipboard(const QString& text, bool secret);

  ShellContext& shell_;
  std::shared_ptr<PasswordsPrompts> prompts_;
  PasswordsClipboard clipboard_;
  std::optional<PasswordModuleStatus> status_;
  std::optional<QString> statusRootPath_;
  std::optional<QString> statusError_;
  int statusChecksRunning_ = 0;
  // Counts the checks started: only the latest one's answer is taken.
  quint64 statusGeneration_ = 0;
  bool quickUnlockOffered_ = false;
  bool gateBusy_ = false;
  bool waitingForKeyring_ = false;
  std::optional<QString> gateMessage_;
  std::shared_ptr<KdbxCancellation> cancel_;
  QString searchQuery_;
  std::unique_ptr<ShellTimer> clipboardTimer_;
  std::optional<QString> clipboardText_;
  bool disposed_ = false;
};
