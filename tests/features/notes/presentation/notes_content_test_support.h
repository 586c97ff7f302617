#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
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

// A PDF of `pages` A6 pages, each with the line "Hello page <n>".
inline void writeTestPdf(const QString& path, int pages) {
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A6));
  writer.setResolution(72);
  QPainter painter(&writer);
  // A font of its own: with the application's theme font (set by any shell
  // built earlier in the same process) the PDF's text layer loses the digits.
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPointSize(20);
  painter.setFont(font);
  for (int page = 1; page <= pages; ++page) {
    if (page > 1) writer.newPage();
    painter.drawText(QPointF(20, 60), QStringLiteral("Hello page %1").arg(page));
  }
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
