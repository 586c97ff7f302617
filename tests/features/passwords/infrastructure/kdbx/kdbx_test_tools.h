#pragma once

// Helpers of the KDBX tests: running the peer programs (keepassxc-cli and
// python3 with pykeepass) and building small databases.

#include <QDateTime>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "features/passwords/infrastructure/kdbx/kdbx_database.h"
#include "features/passwords/infrastructure/kdbx/kdbx_reader.h"
#include "features/passwords/infrastructure/kdbx/kdbx_writer.h"

namespace kdbx_test {

struct ProcessResult {
  int exitCode = -1;
  QString out;
  QString err;
};

// A profile folder of this test process for the peer programs, so that
// nothing they keep (settings, caches) reaches the real home folder.
inline QString peerHome() {
  static QTemporaryDir dir;
  return dir.path();
}

// Runs `program` with `args`, writes `input` to its standard input and waits
// (at most two minutes). The program sees an isolated HOME and XDG folders.
inline ProcessResult run(const QString& program, const QStringList& args, const QByteArray& input = QByteArray(),
                         const QString& workDir = QString()) {
  QProcess p;
  if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("HOME"), peerHome());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), peerHome() + QStringLiteral("/.config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), peerHome() + QStringLiteral("/.local/share"));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), peerHome() + QStringLiteral("/.cache"));
  p.setProcessEnvironment(env);
  p.start(program, args);
  ProcessResult r;
  if (!p.waitForStarted(30000)) {
    r.err = QStringLiteral("could not start ") + program;
    return r;
  }
  p.write(input);
  p.closeWriteChannel();
  p.waitForFinished(120000);
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

// keepassxc-cli with the password on standard input.
inline ProcessResult keepassxc(const QStringList& args, const QString& password) {
  return run(QStringLiteral("keepassxc-cli"), args, (password + QLatin1Char('\n')).toUtf8());
}

// The system python (it carries pykeepass and bcrypt) running `script`.
inline ProcessResult python(const QString& script, const QStringList& args = {}) {
  return run(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
}

inline QDateTime at(const char* iso) {
  QDateTime t = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
  t.setTimeSpec(Qt::UTC);
  return t;
}

// Finds an entry by title below the root group (nullptr when absent).
inline KdbxEntry* entryByTitle(const KdbxDatabase& db, const QString& title) {
  if (!db.rootGroup()) return nullptr;
  for (KdbxEntry* e : db.rootGroup()->allEntries()) {
    if (e->string(KdbxEntry::kTitle) == title) return e;
  }
  return nullptr;
}

// Group names from below the root down to the entry's group, joined by "/".
inline QString groupPathOf(const KdbxEntry& e) {
  QStringList parts;
  for (const KdbxGroup* g = e.parent(); g && g->parent(); g = g->parent()) parts.prepend(g->name);
  return parts.join(QLatin1Char('/'));
}

}  // namespace kdbx_test
