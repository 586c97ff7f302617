#pragma once

// The schedule on disk: <root>/schedule/events.json (a JSON list of event
// objects in `sortScheduleEvents` order) and <root>/schedule/categories.json
// (a JSON list of "name::#RRGGBB" texts). Static and synchronous: it runs on
// the workspace store's root I/O queue.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "features/schedule/domain/schedule_event.h"

class ScheduleModuleStorage {
 public:
  static QString scheduleFolder(const QString& root);
  static QString eventsFile(const QString& root);
  static QString categoriesFile(const QString& root);

  // The stored events, sorted. A missing file gets the sorted fallback
  // written and returned; a blank file gives no events; a file that cannot
  // be used (not UTF-8, not JSON, not a list, or one event object that does
  // not read) is copied aside and the sorted fallback returned unwritten.
  static std::vector<ScheduleEvent> read(const QString& root, const std::vector<ScheduleEvent>& fallback);
  // The same read, and whether the events are all the file holds: read
  // whole from a file of events, nothing left out or kept aside (false
  // for a missing, blank or unusable file, or one with events left out).
  struct StoredEvents {
    std::vector<ScheduleEvent> events;
    bool whole = false;
  };
  static StoredEvents readStored(const QString& root, const std::vector<ScheduleEvent>& fallback);
  // The same rules for the category entries, normalised.
  static QStringList readCategories(const QString& root, const QStringList& fallback);

  // Write the file unless it is known to hold the same bytes already (this
  // process wrote or read exactly them and the file is unchanged since:
  // then nothing is read or written). Throw FileSystemError.
  static void write(const QString& root, const std::vector<ScheduleEvent>& events);
  // The same for a shared (never changed) list: when it is the very list
  // last written to this root's events file, and the file is unchanged
  // since, its text is not even built (a persist of a change elsewhere).
  static void writeShared(const QString& root, const std::shared_ptr<const std::vector<ScheduleEvent>>& events);
  static void writeCategories(const QString& root, const QStringList& categories);
  // Whether the root's events file counts as written from this very list
  // and is unchanged since (a writeShared of it writes nothing).
  static bool writtenFrom(const QString& root, const std::shared_ptr<const std::vector<ScheduleEvent>>& events);
  // Counts `events` as the list the root's events file was last written
  // from when the file holds exactly the text it would be written as, as
  // this process last read or wrote it: the next writeShared of this list
  // then builds no text. Builds the text once itself, so it is meant for
  // the quiet moment after a load, off the window's thread.
  static void primeWrittenList(const QString& root, const std::shared_ptr<const std::vector<ScheduleEvent>>& events);
  // Counts `events`, just read whole from the root's events file
  // (readStored), as the list that file holds while it keeps the stamp the
  // read recorded: a writeShared of this very list then builds and writes
  // nothing, and a changed list is written as always. A file whose read
  // left something out, kept it aside or fell back is not noted, so the
  // next persist writes it.
  static void noteReadList(const QString& root, const std::shared_ptr<const std::vector<ScheduleEvent>>& events);

  static QString eventsText(const std::vector<ScheduleEvent>& events);
  static QString categoriesText(const QStringList& categories);
};
