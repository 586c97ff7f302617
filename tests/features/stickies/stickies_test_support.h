#pragma once

// The stickies file as it is when the whole board is printed at once: what
// every write must hold, whatever it reused of earlier writes.

#include <QByteArray>
#include <vector>

#include "core/storage/json.h"
#include "features/stickies/domain/sticky_records.h"

namespace stickies_test {

inline QByteArray printedAtOnce(const std::vector<StickyNote>& notes, const StickyViewport& viewport) {
  Json state = Json::object();
  state["schemaVersion"] = 1;
  state["viewport"] = viewport.toJson();
  Json list = Json::array();
  for (const StickyNote& note : notes) list.push_back(note.toJson());
  state["notes"] = list;
  return QByteArray::fromStdString(state.dump(2, ' ', false, Json::error_handler_t::replace));
}

}  // namespace stickies_test
