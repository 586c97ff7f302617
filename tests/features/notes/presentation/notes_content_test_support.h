#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <functional>

#include "support/notes_test_fixture.h"
#include "workspace/workspace_state.h"
#include "features/notes/infrastructure/notes_module_storage.h"

// Runs the event loop until the condition holds or five seconds passed.
inline bool waitUntil(const std::function<bool()>& condition) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > 5000) return false;
    QTest::qWait(10);
  }
  return true;
}

// The notes part of a workspace state read from the data root on disk.
class NotesContentFixture : public NotesStorageFixture {
 protected:
  WorkspaceState scannedState(const QString& activeFolderId, const QString& activeNoteId) const {
    const NotesSnapshot snapshot = NotesModuleStorage::read(root_);
    WorkspaceState state;
    state.storage.path = root_;
    state.folders = makeSharedList(snapshot.folders);
    state.notes = makeSharedList(snapshot.notes);
    state.trashFolders = makeSharedList(snapshot.trashFolders);
    state.trashNotes = makeSharedList(snapshot.trashNotes);
    state.activeFolderId = activeFolderId;
    state.activeNoteId = activeNoteId;
    return state;
  }
};
