/*
 * Pins the JSON form of note entries and folders: which keys are written, in what order, and how
 * strictly they are read back. sampleEntry supplies filled entries for the round trips, while
 * minimalEntryMap supplies the smallest accepted map, which the reading tests then alter one key
 * at a time. Round trips are compared through toJson(), so a field missing from the output would
 * go unnoticed there; the separate check of the key list covers that.
 */
#include "features/notes/domain/note_tree_entities.h"

#include <gtest/gtest.h>

namespace {

// The kind also decides the varying fields: the native note is starred, and the binary file has
// empty content and a trash time. Running the three kinds therefore covers both values of starred
// and entries in and out of the trash.
NoteEntry sampleEntry(NoteEntryKind kind, const QString& ext) {
  NoteEntry e;
  e.id = QStringLiteral("notes/项目/周报") + ext;
  e.folderId = QStringLiteral("notes/项目");
  e.title = QStringLiteral("周报");
  e.relativePath = e.id;
  e.fileName = QStringLiteral("周报") + ext;
  e.extension = ext;
  e.kind = kind;
  e.content = kind == NoteEntryKind::binaryFile ? QString() : QStringLiteral("第一行\n second");
  e.createdAt = QStringLiteral("2026-03-01 09:00");
  e.updatedAt = QStringLiteral("2026-03-01 10:30");
  e.starred = kind == NoteEntryKind::nativeNote;
  e.tags = {QStringLiteral("周报"), QStringLiteral("work")};
  e.trashedAt = kind == NoteEntryKind::binaryFile ? QStringLiteral("2026-03-02 08:00") : QString();
  return e;
}

// Leaves out relativePath, fileName, extension, kind, createdAt and trashedAt, which fromJson must
// be able to fill in. Removing one more key makes it throw, so a new required key has to be added
// here too.
Json minimalEntryMap() {
  return Json{{"id", "notes/a.note"}, {"folderId", "__notes_root__"}, {"title", "a"}, {"content", "x"},
              {"updatedAt", "2026-03-01 10:00"}, {"starred", false}, {"tags", Json::array()}};
}

TEST(NoteEntryJson, RoundTripKeepsEveryFieldForEachKind) {
  const std::pair<NoteEntryKind, QString> cases[] = {{NoteEntryKind::nativeNote, QStringLiteral(".note")},
                                                     {NoteEntryKind::textFile, QStringLiteral(".md")},
                                                     {NoteEntryKind::binaryFile, QStringLiteral(".png")}};
  for (const auto& [kind, ext] : cases) {
    const NoteEntry e = sampleEntry(kind, ext);
    const Json json = e.toJson();
    const NoteEntry back = NoteEntry::fromJson(json);
    EXPECT_EQ(back.toJson(), json) << ext.toStdString();
    EXPECT_EQ(back.kind, kind);
    EXPECT_EQ(back.tags, e.tags);
  }
}

TEST(NoteEntryJson, WritesKeysInOrder) {
  const Json json = sampleEntry(NoteEntryKind::textFile, QStringLiteral(".md")).toJson();
  std::vector<std::string> keys;
  // The expected order holds only while Json keeps insertion order; an object type that sorts its
  // keys would give "content" first.
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "folderId", "title", "relativePath", "fileName", "extension", "kind",
                                            "content", "createdAt", "updatedAt", "starred", "tags", "trashedAt"}));
  EXPECT_EQ(json["kind"], "textFile");
}

TEST(NoteEntryJson, KindNamesOtherThanExactOnesReadAsNativeNote) {
  const struct {
    Json kind;
    NoteEntryKind expected;
  } cases[] = {{Json(), NoteEntryKind::nativeNote},         {"textFile", NoteEntryKind::textFile},
               {"binaryFile", NoteEntryKind::binaryFile},   {"TextFile", NoteEntryKind::nativeNote},
               {"BINARYFILE", NoteEntryKind::nativeNote},   {"other", NoteEntryKind::nativeNote},
               {3, NoteEntryKind::nativeNote}};
  for (const auto& c : cases) {
    Json map = minimalEntryMap();
    // A null in the table stands for a missing key, so the first case tests an absent kind. An
    // unknown name or the number 3 is tolerated here, whereas a wrong type in a required key
    // throws.
    if (!c.kind.is_null()) map["kind"] = c.kind;
    EXPECT_EQ(NoteEntry::fromJson(map).kind, c.expected) << c.kind.dump();
  }
}

TEST(NoteEntryJson, MissingOptionalKeysFallBack) {
  // relativePath is taken from the id and createdAt from updatedAt. fileName is the title "a", not
  // the last part of the id, "a.note".
  const NoteEntry e = NoteEntry::fromJson(minimalEntryMap());
  EXPECT_EQ(e.relativePath, QStringLiteral("notes/a.note"));
  EXPECT_EQ(e.fileName, QStringLiteral("a"));
  EXPECT_EQ(e.extension, QStringLiteral(".note"));
  EXPECT_EQ(e.createdAt, QStringLiteral("2026-03-01 10:00"));
  EXPECT_EQ(e.trashedAt, QString());
}

TEST(NoteEntryJson, MissingOrMistypedRequiredKeysFail) {
  // A null value means that the loop erases the key; other values replace it. Nothing is
  // converted: the string "true" is no bool, the number 20260301 no time, and a single number
  // among the tags rejects the whole entry.
  const std::pair<const char*, Json> cases[] = {
      {"starred", Json()},        {"starred", "true"},       {"tags", Json::array({"a", 1})},
      {"tags", "a"},              {"id", 5},                 {"folderId", Json()},
      {"title", Json()},          {"content", Json()},       {"updatedAt", 20260301}};
  for (const auto& [key, value] : cases) {
    // A fresh map in each round keeps exactly one key broken, so the throw can be traced to that
    // key.
    Json map = minimalEntryMap();
    if (value.is_null()) {
      map.erase(key);
    } else {
      map[key] = value;
    }
    EXPECT_THROW(NoteEntry::fromJson(map), JsonTypeError) << key << " " << value.dump();
  }
}

TEST(NoteEntryCopy, CopyWithChangesOnlyContentAndUpdatedAt) {
  const NoteEntry e = sampleEntry(NoteEntryKind::nativeNote, QStringLiteral(".note"));
  const NoteEntry next = e.copyWith(QStringLiteral("新内容"), QStringLiteral("2026-03-05 12:00"));
  // Starting from the full JSON of the source and replacing two values means that a change to
  // another written field also fails the comparison.
  Json expected = e.toJson();
  expected["content"] = "新内容";
  expected["updatedAt"] = "2026-03-05 12:00";
  EXPECT_EQ(next.toJson(), expected);
}

TEST(NoteFolderJson, RoundTripAndNullParent) {
  // The values are positional, in the order id, name, parentId, createdAt, trashedAt; reordering
  // the struct's members would silently shift these strings.
  NoteFolder f{QStringLiteral("notes/项目/子"), QStringLiteral("子"), QStringLiteral("notes/项目"),
               QStringLiteral("2026-03-01 09:00"), QString()};
  const Json json = f.toJson();
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "parentId", "createdAt", "trashedAt"}));
  EXPECT_EQ(NoteFolder::fromJson(json).toJson(), json);

  // A null parent becomes an empty optional and is written back as an explicit null, so the key
  // stays present. Missing times read as empty strings.
  const NoteFolder top = NoteFolder::fromJson(Json{{"id", "notes/a"}, {"name", "a"}, {"parentId", nullptr}});
  EXPECT_FALSE(top.parentId.has_value());
  EXPECT_EQ(top.createdAt, QString());
  EXPECT_EQ(top.trashedAt, QString());
  EXPECT_TRUE(top.toJson()["parentId"].is_null());

  // The first map has no name and the second a number as its id; fromJson throws instead of
  // filling in a default.
  EXPECT_THROW(NoteFolder::fromJson(Json{{"id", "notes/a"}}), JsonTypeError);
  EXPECT_THROW(NoteFolder::fromJson(Json{{"id", 1}, {"name", "a"}}), JsonTypeError);
}

}  // namespace
