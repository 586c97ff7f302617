#pragma once

// How records and the workspace state are "copied with" changes.
//
// Every record (and `WorkspaceState`) is a plain struct with value
// semantics: copying it copies its fields, and list fields of the state are
// `std::shared_ptr<const std::vector<T>>`, so a copy shares every list with
// its source until a field is given a new list. Records are treated as
// immutable once built: code never edits a record in place that someone else
// holds; it makes a changed copy with
//
//   auto next = copyWith(state, [&](WorkspaceState& s) { s.route = WorkspaceRoute::notes; });
//
// The edit runs on the fresh copy only. Fields the edit does not touch keep
// their values (and lists keep their identity).

#include <utility>

template <class T, class Edit>
T copyWith(const T& value, Edit&& edit) {
  T copy = value;
  std::forward<Edit>(edit)(copy);
  return copy;
}
