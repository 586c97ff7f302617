/*
 * Folds repeated calls into one zero-delay timer shot, guarded by pending_, and tests the
 * controller and the route again when it fires, because either may have changed since the call was
 * made.
 */
#include "features/update/application/app_update_badge_reader.h"

#include <QTimer>

AppUpdateBadgeReader::AppUpdateBadgeReader(AppUpdateController* controller,
                                           std::function<bool()> settingsRouteShown, QObject* parent)
    : QObject(parent), controller_(controller), settingsRouteShown_(std::move(settingsRouteShown)) {}

void AppUpdateBadgeReader::scheduleRead(bool onSettingsRoute) {
  if (!onSettingsRoute || pending_ || !controller_ || !controller_->hasUnreadUpdate()) return;
  pending_ = true;
  QTimer::singleShot(0, this, [this] {
    pending_ = false;
    if (controller_ && settingsRouteShown_ && settingsRouteShown_()) controller_->markUpdateSeen();
  });
}
