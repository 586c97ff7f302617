#pragma once

// A meta.json section (an object keyed by ids) built or extended key by key.
// The ordered map behind Json looks every key up by a linear search, so
// setting n keys one by one costs n² comparisons: a category with 100,000
// links makes that minutes. This keeps an index of the keys, so each set is
// constant time; the result is the same object, in the same key order, as
// setting the keys on the map itself.

#include <string>
#include <unordered_map>

#include "core/storage/json.h"

class JsonSectionBuilder {
 public:
  // Starts from an existing section (anything but an object starts empty).
  explicit JsonSectionBuilder(Json section = Json::object()) : object_(std::move(section)) {
    if (!object_.is_object()) object_ = Json::object();
    auto& entries = container();
    index_.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) index_.emplace(entries[i].first, i);
  }

  bool contains(const std::string& key) const { return index_.count(key) > 0; }

  // Sets `key`: an existing key keeps its place, a new one goes last.
  void set(const std::string& key, Json value) {
    auto& entries = container();
    const auto it = index_.find(key);
    if (it != index_.end()) {
      entries[it->second].second = std::move(value);
      return;
    }
    entries.emplace_back(key, std::move(value));
    index_.emplace(key, entries.size() - 1);
  }

  Json take() {
    index_.clear();
    return std::move(object_);
  }

 private:
  // The map's entries as the vector they are kept in (its own operator[]
  // and emplace look keys up).
  Json::object_t::Container& container() {
    return static_cast<Json::object_t::Container&>(object_.get_ref<Json::object_t&>());
  }

  Json object_;
  std::unordered_map<std::string, std::size_t> index_;
};
