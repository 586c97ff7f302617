/*
 * Copies password entries and vaults with some fields replaced, and converts both to JSON objects
 * and back. The writing and reading halves are tied together by their key strings, so a key
 * changed in one must change in the other. Reading throws JsonTypeError for anything but an
 * object, and fills in a default wherever a field helper yields no value.
 */
#include "features/passwords/domain/password_records.h"

#include "core/storage/json_fields.h"

using namespace json_fields;

// Only a disengaged optional keeps the old value. An engaged one holding an empty string or an
// empty tag list overwrites, which is how a caller clears a field.
PasswordEntry PasswordEntry::copyWith(const PasswordEntryChanges& c) const {
  PasswordEntry e = *this;
  if (c.vaultId) e.vaultId = *c.vaultId;
  if (c.title) e.title = *c.title;
  if (c.account) e.account = *c.account;
  if (c.password) e.password = *c.password;
  if (c.website) e.website = *c.website;
  if (c.notes) e.notes = *c.notes;
  if (c.tags) e.tags = *c.tags;
  if (c.favorite) e.favorite = *c.favorite;
  if (c.updatedAt) e.updatedAt = *c.updatedAt;
  if (c.lastUsedAt) e.lastUsedAt = *c.lastUsedAt;
  return e;
}

Json PasswordEntry::toJson() const {
  Json m = Json::object();
  m["id"] = jsonText(id);
  m["vaultId"] = jsonText(vaultId);
  m["groupPath"] = jsonText(groupPath);
  m["title"] = jsonText(title);
  m["account"] = jsonText(account);
  m["password"] = jsonText(password);
  m["website"] = jsonText(website);
  m["notes"] = jsonText(notes);
  m["tags"] = jsonTextList(tags);
  m["favorite"] = favorite;
  m["updatedAt"] = jsonText(updatedAt);
  m["lastUsedAt"] = jsonText(lastUsedAt);
  return m;
}

PasswordEntry PasswordEntry::fromJson(const Json& map) {
  if (!map.is_object()) throw JsonTypeError("password entry: expected an object");
  // Folds "no value" into an empty string, so the two cannot be told apart once the entry is read.
  auto text = [&](const char* key) { return optTextStrict(map, key).value_or(QString()); };
  PasswordEntry e;
  e.id = text("id");
  e.vaultId = text("vaultId");
  e.groupPath = text("groupPath");
  e.title = text("title");
  e.account = text("account");
  e.password = text("password");
  e.website = text("website");
  e.notes = text("notes");
  // A null pointer leaves the tags empty. Repeats are kept here: items reading " a ", "" and "a"
  // become "a", "a".
  if (const Json* tags = optArrayStrict(map, "tags")) {
    for (const auto& item : *tags) {
      const QString tag = valueText(item).trimmed();
      if (!tag.isEmpty()) e.tags.push_back(tag);
    }
  }
  e.favorite = optBoolStrict(map, "favorite").value_or(false);
  e.updatedAt = text("updatedAt");
  e.lastUsedAt = text("lastUsedAt");
  return e;
}

// Both arguments are written unconditionally, so a caller that changes only the name must pass the
// current description too.
PasswordVault PasswordVault::copyWith(const QString& newName, const QString& newDescription) const {
  PasswordVault v = *this;
  v.name = newName;
  v.description = newDescription;
  return v;
}

Json PasswordVault::toJson() const {
  Json m = Json::object();
  m["id"] = jsonText(id);
  m["name"] = jsonText(name);
  m["description"] = jsonText(description);
  m["format"] = jsonText(format);
  m["storageFileName"] = jsonText(storageFileName);
  return m;
}

PasswordVault PasswordVault::fromJson(const Json& map) {
  if (!map.is_object()) throw JsonTypeError("password vault: expected an object");
  PasswordVault v;
  v.id = optTextStrict(map, "id").value_or(QString());
  v.name = optTextStrict(map, "name").value_or(QString());
  v.description = optTextStrict(map, "description").value_or(QString());
  // The fallback matches the member's initializer in the struct. An empty string that was read is
  // kept, since value_or replaces only a disengaged optional.
  v.format = optTextStrict(map, "format").value_or(QStringLiteral("kdbx"));
  v.storageFileName = optTextStrict(map, "storageFileName").value_or(QString());
  return v;
}
