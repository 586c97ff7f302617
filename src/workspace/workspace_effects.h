#pragma once

// What an action asks for besides its new state. Actions are pure: they
// take the state and return the next one with these; the controller's one
// apply path puts the state in place, notifies, persists and starts the
// effects, and reports an effect's failure to whoever shows messages.

#include <QFuture>
#include <QString>
#include <functional>
#include <vector>

// A piece of work to run once the new state is in place, usually a file to
// write. `start` queues the work and returns at once; the future ends when
// the work is done and fails with its error.
struct WorkspaceEffect {
  QString name;  // what it is, for the log ("notes.write")
  std::function<QFuture<void>()> start;
  // What it writes (a note's id): its outcome is reported under
  // "<name>:<target>" (just the name without one), so a later success of the
  // same write resolves the earlier failure.
  QString target;
};
using WorkspaceEffects = std::vector<WorkspaceEffect>;

enum class ApplyMode {
  // Only replaces the state (set-up before anyone listens).
  silent,
  // Listeners redraw; nothing of the state is persisted (the effects
  // write what changed, as note contents do).
  notify,
  // Listeners redraw, then the state is persisted behind earlier persists.
  notifyAndPersist,
};
