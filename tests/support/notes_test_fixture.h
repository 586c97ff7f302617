#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <memory>
#include <ostream>

#include "core/time/clock.h"
#include "features/notes/application/workspace_controller_notes.h"
#include "features/notes/infrastructure/notes_module_storage.h"
#include "support/test_support.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& value, std::ostream* os) { *os << '"' << value.toStdString() << '"'; }
inline void PrintTo(const QStringList& value, std::ostream* os) { *os << value.join(" | ").toStdString(); }

// A data root in a temporary folder with an isolated profile and a manual
// clock at 2026-03-10 09:15:30 local time.
class NotesStorageFixture : public ::testing::Test {
 protected:
  NotesStorageFixture()
      : clock_(std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 10), QTime(9, 15, 30)))), scoped_(clock_) {
    testing_support::isolateProfile(env_, temp_.path());
    root_ = temp_.path() + QStringLiteral("/root");
    QDir().mkpath(root_ + QStringLiteral("/notes"));
  }
  ~NotesStorageFixture() override { NotesModuleStorage::waitForAllQueuedWrites(); }

  QString path(const QString& relative) const { return root_ + QLatin1Char('/') + relative; }
  void write(const QString& relative, const QString& text) const { testing_support::writeText(path(relative), text); }
  QString text(const QString& relative) const { return testing_support::readText(path(relative)); }
  bool exists(const QString& relative) const { return QFileInfo::exists(path(relative)); }
  // A note file so the notes folder is not seeded.
  void preventSeeding() const { write(QStringLiteral("notes/keep.md"), QStringLiteral("keep")); }

  testing_support::TempDir temp_;
  testing_support::EnvGuard env_;
  std::shared_ptr<ManualClock> clock_;
  ScopedClock scoped_;
  QString root_;
};

inline NoteEntry entryAt(const QString& root, const QString& id, const QString& folderId = kNotesRootId) {
  auto entry = NotesModuleStorage::readNoteEntry(root, id, folderId);
  EXPECT_TRUE(entry.has_value()) << id.toStdString();
  return entry.value_or(NoteEntry{});
}

// An action's result after its effects ran, as the controller's apply path
// would run them (the note writes are queued, then waited for).
inline NotesActionResult effectsRun(NotesActionResult result) {
  for (const WorkspaceEffect& effect : result.effects) {
    if (!effect.start) continue;
    QFuture<void> running = effect.start();
    try {
      running.waitForFinished();
    } catch (...) {
      // Failures reach the controller's listeners; the tests look at files.
    }
  }
  return result;
}
