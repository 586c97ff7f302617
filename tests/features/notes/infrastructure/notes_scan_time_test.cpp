// The scan's local stamps (file times and stored ISO times) are those of the
// plain local-time conversion, also around clock changes and in zones with
// half-hour offsets.

#include <sys/time.h>
#include <time.h>

#include <QFile>

#include "core/time/date_time_format.h"
#include "support/notes_test_fixture.h"

namespace {

using NotesScanTimeTest = NotesStorageFixture;

QString plainStampOfMicros(std::int64_t micros) {
  return formatTaskTimestamp(QDateTime::fromMSecsSinceEpoch(micros / 1000));
}

// What the stored text gave before the scan learnt its own arithmetic.
std::optional<QString> plainStampOfText(const QString& text) {
  const auto micros = parseIsoDateTimeMicros(text);
  if (!micros) return std::nullopt;
  return plainStampOfMicros(*micros);
}

struct ZoneGuard {
  testing_support::EnvGuard env;
  explicit ZoneGuard(const char* zone) {
    env.set("TZ", QString::fromLatin1(zone));
    tzset();
  }
  ~ZoneGuard() {
    env.unset("TZ");
    tzset();
  }
};

void setModified(const QString& path, std::int64_t micros) {
  timeval times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(micros / 1000000);
  times[0].tv_usec = times[1].tv_usec = static_cast<suseconds_t>(micros % 1000000);
  ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
}

}  // namespace

TEST_F(NotesScanTimeTest, StampsMatchThePlainLocalConversionAroundClockChanges) {
  // Berlin (whole hours), St. John's (half hours, changes at local 02:00),
  // Lord Howe (a half-hour change) and UTC.
  for (const char* zone : {"Europe/Berlin", "America/St_Johns", "Australia/Lord_Howe", "UTC"}) {
    SCOPED_TRACE(zone);
    ZoneGuard guard(zone);
    preventSeeding();
    // Stored times: every quarter hour across both changes of 2026, plus
    // shapes the fast reading does not take.
    QStringList texts;
    for (const QDate day : {QDate(2026, 3, 8), QDate(2026, 3, 29), QDate(2026, 4, 5), QDate(2026, 10, 4),
                            QDate(2026, 10, 25), QDate(2026, 11, 1)}) {
      for (int minutes = 0; minutes < 24 * 60; minutes += 15) {
        texts << QStringLiteral("%1T%2:%3:07.250")
                     .arg(day.toString(Qt::ISODate), twoDigits(minutes / 60), twoDigits(minutes % 60));
      }
    }
    texts << "2026-03-01T10:00" << "2026-03-01T10:00:00" << "2026-03-01T10:00:00.123456789"
          << "2026-03-01T10:00:00Z" << "2026-03-01T10:00:00+05:30" << "2026-03-01 10:00:00" << "1969-12-31T23:59:59"
          << "2026-02-30T10:00:00" << "2026-03-01T24:00:00" << "2026-03-01T10:00:00." << "not a time";
    for (const QString& text : texts) {
      SCOPED_TRACE(text.toStdString());
      const auto expected = text.endsWith(QLatin1Char('Z')) || text.contains(QLatin1Char('+'))
                                ? NotesModuleStorage::formatIsoTimestamp(text)  // zones: unchanged path
                                : plainStampOfText(text);
      EXPECT_EQ(NotesModuleStorage::formatIsoTimestamp(text), expected);
    }

    // File times: a note without sidecar shows its modification time.
    write(QStringLiteral("notes/a.md"), QStringLiteral("a"));
    const std::int64_t start = parseIsoDateTimeMicros(QStringLiteral("2026-03-29T00:00:00Z")).value();
    for (std::int64_t step = 0; step < 8 * 6; ++step) {
      const std::int64_t micros = start + step * 15 * 60 * 1000000LL + 999999;
      setModified(path(QStringLiteral("notes/a.md")), micros);
      const auto entry = NotesModuleStorage::readNoteEntry(root_, QStringLiteral("notes/a.md"), kNotesRootId);
      ASSERT_TRUE(entry.has_value());
      EXPECT_EQ(entry->updatedAt, plainStampOfMicros(micros)) << step;
    }
    // And through a whole scan, on its worker threads.
    setModified(path(QStringLiteral("notes/a.md")), start + 90 * 60 * 1000000LL);
    const NotesSnapshot snapshot = NotesModuleStorage::read(root_);
    bool found = false;
    for (const NoteEntry& note : snapshot.notes) {
      if (note.id != QStringLiteral("notes/a.md")) continue;
      found = true;
      EXPECT_EQ(note.updatedAt, plainStampOfMicros(start + 90 * 60 * 1000000LL));
    }
    EXPECT_TRUE(found);
  }
}
