/*
 * Turns the small profile records into JSON objects and back. Each toJson writes its keys by hand,
 * and the matching fromJson first checks that it was given an object and then asks for the same
 * keys, so a key has to be renamed on both sides together. A failed check throws, and no
 * half-filled record is returned.
 */
#include "workspace/workspace_profiles.h"

#include "core/storage/json_fields.h"

using namespace json_fields;

namespace {

// The text names the record that failed: for the storage profile it reads "storage: expected an
// object".
void expectObject(const Json& map, const char* what) {
  if (!map.is_object()) throw JsonTypeError(std::string(what) + ": expected an object");
}

}  // namespace

Json StorageProfile::toJson() const {
  Json m = Json::object();
  m["mode"] = jsonText(mode);
  m["path"] = jsonText(path);
  m["attachmentPath"] = jsonText(attachmentPath);
  m["backupMode"] = jsonText(backupMode);
  m["format"] = jsonText(format);
  return m;
}

StorageProfile StorageProfile::fromJson(const Json& map) {
  expectObject(map, "storage");
  // Filled by position: the five values have to follow the field order of the struct. All are
  // strings, so two swapped ones would still compile.
  return {requireText(map, "mode"), requireText(map, "path"), requireText(map, "attachmentPath"),
          requireText(map, "backupMode"), requireText(map, "format")};
}

Json UserProfile::toJson() const {
  Json m = Json::object();
  m["name"] = jsonText(name);
  m["email"] = jsonText(email);
  m["role"] = jsonText(role);
  m["workspace"] = jsonText(workspace);
  m["plan"] = jsonText(plan);
  return m;
}

UserProfile UserProfile::fromJson(const Json& map) {
  expectObject(map, "profile");
  return {requireText(map, "name"), requireText(map, "email"), requireText(map, "role"),
          requireText(map, "workspace"), requireText(map, "plan")};
}

Json SecurityProfile::toJson() const {
  Json m = Json::object();
  // Flags are stored as JSON booleans, which requireBool expects back.
  m["mfaEnabled"] = mfaEnabled;
  m["biometricEnabled"] = biometricEnabled;
  m["passwordUpdatedAt"] = jsonText(passwordUpdatedAt);
  return m;
}

SecurityProfile SecurityProfile::fromJson(const Json& map) {
  expectObject(map, "security");
  // Two flags come first and then the text, as the struct declares them; swapped flags would
  // compile unnoticed.
  return {requireBool(map, "mfaEnabled"), requireBool(map, "biometricEnabled"), requireText(map, "passwordUpdatedAt")};
}

Json PreferenceProfile::toJson() const {
  Json m = Json::object();
  m["desktopNotify"] = desktopNotify;
  m["offlineCache"] = offlineCache;
  m["autoOpenLastBoard"] = autoOpenLastBoard;
  m["compactSidebar"] = compactSidebar;
  m["scheduleShowCompletedEvents"] = scheduleShowCompletedEvents;
  m["scheduleShowTaskDueItems"] = scheduleShowTaskDueItems;
  return m;
}

PreferenceProfile PreferenceProfile::fromJson(const Json& map) {
  expectObject(map, "preferences");
  PreferenceProfile p;
  // Assigned by name, so these lines don't depend on the order of the six flags.
  p.desktopNotify = requireBool(map, "desktopNotify");
  p.offlineCache = requireBool(map, "offlineCache");
  p.autoOpenLastBoard = requireBool(map, "autoOpenLastBoard");
  p.compactSidebar = requireBool(map, "compactSidebar");
  // The fallback equals the default in the struct, so a record without the two schedule keys reads
  // the same as a fresh one in these fields.
  p.scheduleShowCompletedEvents = optBoolStrict(map, "scheduleShowCompletedEvents").value_or(true);
  p.scheduleShowTaskDueItems = optBoolStrict(map, "scheduleShowTaskDueItems").value_or(true);
  return p;
}

Json DeviceSession::toJson() const {
  Json m = Json::object();
  m["id"] = jsonText(id);
  m["device"] = jsonText(device);
  m["location"] = jsonText(location);
  m["state"] = jsonText(state);
  m["updatedAt"] = jsonText(updatedAt);
  return m;
}

DeviceSession DeviceSession::fromJson(const Json& map) {
  expectObject(map, "session");
  return {requireText(map, "id"), requireText(map, "device"), requireText(map, "location"), requireText(map, "state"),
          requireText(map, "updatedAt")};
}

Json ActivityEntry::toJson() const {
  Json m = Json::object();
  m["title"] = jsonText(title);
  m["detail"] = jsonText(detail);
  m["time"] = jsonText(time);
  return m;
}

ActivityEntry ActivityEntry::fromJson(const Json& map) {
  expectObject(map, "activity");
  return {requireText(map, "title"), requireText(map, "detail"), requireText(map, "time")};
}
