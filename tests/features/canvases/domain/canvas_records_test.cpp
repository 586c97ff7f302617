/*
 * Checks how canvas workspaces, canvas files and their scenes are turned into JSON and back, and
 * how loosely formed input is repaired on the way. Missing values are filled with defaults and
 * stray entries are dropped, while a value of the wrong type under a known key throws
 * JsonTypeError. Scenes are normalised without losing unknown keys, and elements are counted
 * separately from that. Everything works on values in memory, so the tests need no folder, clock
 * or order.
 */
#include "features/canvases/domain/canvas_records.h"

#include <gtest/gtest.h>

namespace {

Json canvasMap(const char* id) { return Json{{"id", id}, {"name", id}}; }

TEST(CanvasRecordsJson, RoundTripOfSeedAndKeyOrder) {
  for (const auto& w : buildCanvasSeedWorkspaces()) {
    const Json json = w.toJson();
    // Equality after the round trip shows that no field of the record is lost in its JSON form.
    EXPECT_EQ(CanvasWorkspace::fromJson(json), w);
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "description", "relativePath", "canvasOrder", "canvases"}));
    keys.clear();
    // Needs at least one canvas in every seed workspace, as index 0 is read unchecked.
    for (const auto& item : json["canvases"][0].items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "relativePath", "fileName", "updatedAt", "lastOpenedAt",
                                              "elementCount", "scene"}));
  }
}

TEST(CanvasRecordsJson, CanvasOrderNormalised) {
  Json map{{"id", "w"}, {"canvases", Json::array({canvasMap("a"), canvasMap("b"), canvasMap("c")})}};
  // "b" is taken, the blank and the unknown "x" are dropped, "a" is taken, the second "b" is
  // ignored, and the unlisted "c" is appended: b, a, c.
  map["canvasOrder"] = Json::array({"b", " ", "x", "a", "b"});
  EXPECT_EQ(CanvasWorkspace::fromJson(map).canvasOrder, (QStringList{"b", "a", "c"}));
  // Ids are compared without trimming, so " a" matches nothing. "c" comes first, then a and b
  // follow in the order of the canvases.
  map["canvasOrder"] = Json::array({" a", "c"});
  EXPECT_EQ(CanvasWorkspace::fromJson(map).canvasOrder, (QStringList{"c", "a", "b"}));
  map["name"] = " 默认 ";
  // Unlike the name, the description keeps its outer spaces.
  map["description"] = " other ";
  EXPECT_EQ(CanvasWorkspace::fromJson(map).name, QStringLiteral("默认"));
  EXPECT_EQ(CanvasWorkspace::fromJson(map).description, QStringLiteral(" other "));
}

TEST(CanvasRecordsJson, FileDefaultsAndTypeErrors) {
  // A fractional count is cut, not rounded: 3.9 becomes 3.
  const CanvasFile f = CanvasFile::fromJson(Json{{"elementCount", 3.9}});
  EXPECT_EQ(f.name, QString());
  EXPECT_EQ(f.elementCount, 3);
  // A missing scene is named "Canvas" even though the file's own name stays empty.
  EXPECT_EQ(f.scene, createEmptyCanvasScene(QStringLiteral("Canvas")));
  EXPECT_THROW(CanvasFile::fromJson(Json{{"name", 1}}), JsonTypeError);
  EXPECT_THROW(CanvasFile::fromJson(Json{{"elementCount", "3"}}), JsonTypeError);
  EXPECT_THROW(CanvasWorkspace::fromJson(Json{{"canvases", Json::object()}}), JsonTypeError);
  EXPECT_THROW(CanvasWorkspace::fromJson(Json{{"canvases", Json::array({1})}}), JsonTypeError);
  EXPECT_THROW(CanvasWorkspace::fromJson(Json{{"canvasOrder", "a"}}), JsonTypeError);
  EXPECT_THROW(CanvasWorkspace::fromJson(Json{{"relativePath", 2}}), JsonTypeError);
}

TEST(CanvasScene, NormaliseAndCount) {
  // Comparing the dumps also compares the order of the keys, which an equality check on objects
  // need not do.
  EXPECT_EQ(normalizeCanvasScene(Json::object(), QStringLiteral("N")).dump(), createEmptyCanvasScene(QStringLiteral("N")).dump());
  const Json stored{{"elements", Json::array({Json{{"id", 1}}, 5, "x"})},
                    {"version", 2.7},
                    {"source", "  "},
                    {"appState", Json{{"zoom", 2}}},
                    {"extra", true}};
  const Json scene = normalizeCanvasScene(stored, QStringLiteral("Name"));
  EXPECT_EQ(scene["version"], 2);
  EXPECT_EQ(scene["source"], kDefaultCanvasSceneSource.toStdString());
  // The elements 5 and "x" are not objects and are dropped, which leaves one of three.
  EXPECT_EQ(scene["elements"].size(), 1u);
  EXPECT_EQ(scene["appState"]["zoom"], 2);
  // The stored appState is completed, not replaced: zoom stays and the absent keys get their
  // defaults.
  EXPECT_EQ(scene["appState"]["viewBackgroundColor"], "#ffffff");
  EXPECT_TRUE(scene["appState"].contains("gridSize"));
  EXPECT_EQ(scene.begin().key(), "elements");  // existing keys keep their places
  EXPECT_TRUE(scene["extra"]);
  EXPECT_THROW(normalizeCanvasScene(Json{{"version", "2"}}, QStringLiteral("n")), JsonTypeError);
  EXPECT_THROW(normalizeCanvasScene(Json{{"elements", Json::object()}}, QStringLiteral("n")), JsonTypeError);

  // Just the boolean true marks an element as deleted. The one with the string "true" and the
  // empty object count, the number 5 does not, so the result is 2.
  const Json counted{{"elements", Json::array({Json{{"isDeleted", true}}, Json{{"isDeleted", "true"}}, Json::object(), 5})}};
  EXPECT_EQ(countCanvasSceneElements(counted), 2);
  // Counting answers 0 for elements that are not an array, where normalising throws.
  EXPECT_EQ(countCanvasSceneElements(Json{{"elements", "x"}}), 0);
}

}  // namespace
