#pragma once

// The small profile records the workspace state carries: storage, user,
// security, preferences, device sessions and activities. JSON keys are the
// field names in field order; the readers are strict (every key required
// with its type), except the two schedule switches of the preferences,
// which read as true when absent or null.

#include <QString>

#include "core/storage/json.h"

struct StorageProfile {
  QString mode;
  QString path;            // the data root
  QString attachmentPath;  // <root>/notes
  QString backupMode;
  QString format;

  Json toJson() const;
  static StorageProfile fromJson(const Json& map);
  bool operator==(const StorageProfile&) const = default;
};

struct UserProfile {
  QString name;
  QString email;
  QString role;
  QString workspace;
  QString plan;

  Json toJson() const;
  static UserProfile fromJson(const Json& map);
  bool operator==(const UserProfile&) const = default;
};

struct SecurityProfile {
  bool mfaEnabled = false;
  bool biometricEnabled = false;
  QString passwordUpdatedAt;

  Json toJson() const;
  static SecurityProfile fromJson(const Json& map);
  bool operator==(const SecurityProfile&) const = default;
};

struct PreferenceProfile {
  bool desktopNotify = true;
  bool offlineCache = true;
  bool autoOpenLastBoard = true;
  bool compactSidebar = false;
  bool scheduleShowCompletedEvents = true;
  bool scheduleShowTaskDueItems = true;

  Json toJson() const;
  static PreferenceProfile fromJson(const Json& map);
  bool operator==(const PreferenceProfile&) const = default;
};

struct DeviceSession {
  QString id;
  QString device;
  QString location;
  QString state;
  QString updatedAt;

  Json toJson() const;
  static DeviceSession fromJson(const Json& map);
  bool operator==(const DeviceSession&) const = default;
};

struct ActivityEntry {
  QString title;
  QString detail;
  QString time;

  Json toJson() const;
  static ActivityEntry fromJson(const Json& map);
  bool operator==(const ActivityEntry&) const = default;
};
