/*
 * Converts the tool catalogue to JSON and back, merges a stored catalogue with the built-in one
 * and looks tools up by id. Conversion nests: a category handles its tools and a tool its runs.
 * Reading raises an exception on an entry that is not an object, so one such entry abandons the
 * whole category. Merging and lookup match on ids alone, never on titles or positions.
 */
#include "features/it_tools/domain/it_tool_catalogue.h"

#include <QSet>

#include "core/storage/json_fields.h"

using namespace json_fields;

namespace {

// Blank entries are dropped after trimming, while order and repeats are kept: [" a ", "", "a"]
// gives ["a", "a"].
QStringList trimmedTexts(const Json& map, const char* key) {
  QStringList out;
  if (const Json* list = optArrayStrict(map, key)) {
    for (const auto& item : *list) {
      const QString t = valueText(item).trimmed();
      if (!t.isEmpty()) out.push_back(t);
    }
  }
  return out;
}

QString text(const Json& map, const char* key) { return optTextStrict(map, key).value_or(QString()); }

}  // namespace

// --- run record ---

Json ITToolRunRecord::toJson() const {
  Json m = Json::object();
  m["time"] = jsonText(time);
  m["result"] = jsonText(result);
  m["detail"] = jsonText(detail);
  return m;
}

ITToolRunRecord ITToolRunRecord::fromJson(const Json& map) {
  if (!map.is_object()) throw JsonTypeError("run record: expected an object");
  return {text(map, "time"), text(map, "result"), text(map, "detail")};
}

// --- tool ---

ITToolItem ITToolItem::copyWith(const ITToolItemChanges& c) const {
  // Only engaged optionals overwrite the copy. An engaged empty string therefore clears lastRunAt,
  // while an unset one leaves it alone.
  ITToolItem t = *this;
  if (c.favorite) t.favorite = *c.favorite;
  if (c.lastRunAt) t.lastRunAt = *c.lastRunAt;
  if (c.lastEditedAt) t.lastEditedAt = *c.lastEditedAt;
  if (c.recentRuns) t.recentRuns = *c.recentRuns;
  return t;
}

Json ITToolItem::toJson() const {
  Json m = Json::object();
  m["id"] = jsonText(id);
  m["title"] = jsonText(title);
  m["summary"] = jsonText(summary);
  m["status"] = jsonText(status);
  m["favorite"] = favorite;
  m["platform"] = jsonText(platform);
  m["runMode"] = jsonText(runMode);
  m["tags"] = jsonTextList(tags);
  m["templateLabel"] = jsonText(templateLabel);
  m["template"] = jsonText(templateText);
  m["outputPreview"] = jsonText(outputPreview);
  m["safeInputHint"] = jsonText(safeInputHint);
  m["lastRunAt"] = jsonText(lastRunAt);
  m["lastEditedAt"] = jsonText(lastEditedAt);
  m["owner"] = jsonText(owner);
  m["notes"] = jsonTextList(notes);
  Json runs = Json::array();
  for (const auto& r : recentRuns) runs.push_back(r.toJson());
  m["recentRuns"] = std::move(runs);
  return m;
}

ITToolItem ITToolItem::fromJson(const Json& map) {
  if (!map.is_object()) throw JsonTypeError("tool: expected an object");
  ITToolItem t;
  t.id = text(map, "id");
  t.title = text(map, "title");
  t.summary = text(map, "summary");
  // The fallback has to be repeated here because the assignment replaces the member's own "draft"
  // default.
  t.status = optTextStrict(map, "status").value_or(QStringLiteral("draft"));
  t.favorite = optBoolStrict(map, "favorite").value_or(false);
  t.platform = text(map, "platform");
  t.runMode = text(map, "runMode");
  t.tags = trimmedTexts(map, "tags");
  t.templateLabel = text(map, "templateLabel");
  t.templateText = text(map, "template");
  t.outputPreview = text(map, "outputPreview");
  t.safeInputHint = text(map, "safeInputHint");
  t.lastRunAt = text(map, "lastRunAt");
  t.lastEditedAt = text(map, "lastEditedAt");
  t.owner = text(map, "owner");
  t.notes = trimmedTexts(map, "notes");
  if (const Json* runs = optArrayStrict(map, "recentRuns")) {
    for (const auto& r : *runs) {
      // Tested before the nested fromJson so that the error is raised with the list's key and the
      // offending value.
      if (!r.is_object()) throwTypeError("recentRuns", &r, "object");
      t.recentRuns.push_back(ITToolRunRecord::fromJson(r));
    }
  }
  return t;
}

// --- category ---

ITToolCategory ITToolCategory::copyWith(const std::vector<ITToolItem>& newTools) const {
  ITToolCategory c = *this;
  c.tools = newTools;
  return c;
}

Json ITToolCategory::toJson() const {
  Json m = Json::object();
  m["id"] = jsonText(id);
  m["name"] = jsonText(name);
  m["description"] = jsonText(description);
  m["focus"] = jsonText(focus);
  Json tools_ = Json::array();
  for (const auto& t : tools) tools_.push_back(t.toJson());
  m["tools"] = std::move(tools_);
  return m;
}

ITToolCategory ITToolCategory::fromJson(const Json& map) {
  if (!map.is_object()) throw JsonTypeError("tool category: expected an object");
  ITToolCategory c;
  c.id = text(map, "id");
  c.name = text(map, "name");
  c.description = text(map, "description");
  c.focus = text(map, "focus");
  if (const Json* tools = optArrayStrict(map, "tools")) {
    for (const auto& t : *tools) {
      if (!t.is_object()) throwTypeError("tools", &t, "object");
      c.tools.push_back(ITToolItem::fromJson(t));
    }
  }
  return c;
}

// --- merge and lookup ---

ITToolCategoryList mergeMissingDefaultItTools(const ITToolCategoryList& stored) {
  // The local shared pointer keeps the defaults alive, which the `seed` pointer into them relies
  // on below.
  const auto defaults = buildDefaultITToolCategories();
  ITToolCategoryList result;
  QSet<QString> storedIds;
  for (const auto& category : stored) {
    storedIds.insert(category.id);
    const ITToolCategory* seed = nullptr;
    for (const auto& d : *defaults) {
      if (d.id == category.id) {
        seed = &d;
        break;
      }
    }
    // A category without a built-in counterpart passes through untouched.
    if (!seed) {
      result.push_back(category);
      continue;
    }
    // Stored tools win over defaults of the same id, so favourites and run history survive. With A
    // and C stored and A, B, C as defaults, the result is A, C, B: missing tools go to the end,
    // not to their default position.
    QSet<QString> have;
    for (const auto& t : category.tools) have.insert(t.id);
    std::vector<ITToolItem> tools = category.tools;
    bool added = false;
    for (const auto& t : seed->tools) {
      if (!have.contains(t.id)) {
        tools.push_back(t);
        added = true;
      }
    }
    result.push_back(added ? category.copyWith(tools) : category);
  }
  // Runs after the stored pass because it needs the full set of stored ids. An empty stored list
  // yields the whole default catalogue in its own order.
  for (const auto& d : *defaults) {
    if (!storedIds.contains(d.id)) result.push_back(d);
  }
  return result;
}

// The result points into `categories`, so it holds only while that list lives and its vectors are
// not changed; nullptr means no tool has the id. Where an id occurs twice, the later tool cannot
// be reached.
const ITToolItem* findItTool(const ITToolCategoryList& categories, const QString& toolId) {
  for (const auto& c : categories) {
    for (const auto& t : c.tools) {
      if (t.id == toolId) return &t;
    }
  }
  return nullptr;
}
