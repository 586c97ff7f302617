#pragma once

// What the update card shows for a snapshot, and what its main button does:
// texts and decisions without widgets, so the card stays a thin view.

#include <QString>
#include <optional>

#include "features/update/domain/app_update_models.h"

enum class AppUpdateActionKind {
  none,             // busy: the button is disabled
  manualCheck,      // check now
  downloadPackage,  // download the release's installer
  openReleasePage,  // open the release page in the browser
  openInstaller,    // open the downloaded installer
};

enum class AppUpdateActionIcon { refresh, download, openInNew, install };

struct AppUpdatePrimaryAction {
  AppUpdateActionKind kind = AppUpdateActionKind::manualCheck;
  QString label;
  bool enabled = true;
  AppUpdateActionIcon icon = AppUpdateActionIcon::refresh;
};

// The main button for a snapshot. `safeReleasePage` is whether the release
// page passes AppUpdateController::safeUri; the label shows "查看发布页" for any
// non-blank page, the action opens it only when it is safe.
AppUpdatePrimaryAction appUpdatePrimaryAction(const AppUpdateSnapshot& snapshot, bool safeReleasePage);

QString appUpdateStatusTitle(const AppUpdateSnapshot& snapshot);
QString appUpdateStatusBody(const AppUpdateSnapshot& snapshot);

// The three chips: "当前版本", "最新版本", "上次检查".
QString appUpdateLatestVersionText(const AppUpdateSnapshot& snapshot);
// 2026-03-07 09:05 in local time, or "尚未检查".
QString appUpdateLastCheckedText(const AppUpdateSnapshot& snapshot);
// The first four release notes.
QStringList appUpdateVisibleNotes(const AppUpdateSnapshot& snapshot);
// The progress bar's fraction while downloading, else none.
std::optional<double> appUpdateVisibleProgress(const AppUpdateSnapshot& snapshot);
// The trimmed error text when there is one.
std::optional<QString> appUpdateVisibleError(const AppUpdateSnapshot& snapshot);

// The installer hint is shown in state downloaded for disk images, packages
// and archives of the other desktop platform.
bool shouldShowMacHint(const AppUpdateSnapshot& snapshot);
QString appUpdateMacHintText();
QString appUpdateMacHintCommand();

// Texts of the manifest address editor and of the address change.
QString appUpdateManifestEditorHint(const QString& defaultManifestUrl);
QString appUpdateManifestSavedMessage(const std::optional<QString>& value, const QString& defaultManifestUrl);
