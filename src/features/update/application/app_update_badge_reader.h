#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "features/update/application/app_update_controller.h"

// Clears the unread-update badge once the settings page has been shown: the
// shell calls scheduleRead on every redraw; while the settings route shows
// and an update is unread, one read is queued behind the current frame, and
// it marks the update seen if the settings route is still showing then.
class AppUpdateBadgeReader : public QObject {
 public:
  AppUpdateBadgeReader(AppUpdateController* controller, std::function<bool()> settingsRouteShown,
                       QObject* parent = nullptr);

  void scheduleRead(bool onSettingsRoute);
  bool isPending() const { return pending_; }

 private:
  QPointer<AppUpdateController> controller_;
  std::function<bool()> settingsRouteShown_;
  bool pending_ = false;
};
