#pragma once

// The reference programs of the text tools' comparison tests: python3 (the
// system one, which carries bcrypt, jwt and croniter), node and a few
// command-line tools. Cases go in as one JSON document on standard input and
// come back as one JSON document on standard output.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/storage/json.h"

namespace text_reference {

struct ProcessResult {
  int exitCode = -1;
  QByteArray out;
  QString err;
};

// Runs `program` with `args` and `input` on standard input; HOME points at a
// private folder. Waits at most `timeoutMs`; a program still running then
// is killed and reported with exit code -1.
inline ProcessResult run(const QString& program, const QStringList& args, const QByteArray& input = {},
                         int timeoutMs = 120000, const QProcessEnvironment& extra = {}) {
  static QTemporaryDir home;
  QProcess p;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  for (const QString& key : extra.keys()) env.insert(key, extra.value(key));
  p.setProcessEnvironment(env);
  p.start(program, args);
  ProcessResult r;
  if (!p.waitForStarted(30000)) {
    r.err = QStringLiteral("could not start ") + program;
    return r;
  }
  p.write(input);
  p.closeWriteChannel();
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished(5000);
    r.err = QStringLiteral("timed out");
    return r;
  }
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput();
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

// `script` reads the cases with json.load(sys.stdin) and prints its answer
// with json.dumps (ensure_ascii keeps the pipe ASCII).
inline Json python(const QString& script, const Json& cases, const QProcessEnvironment& extra = {}) {
  const ProcessResult r = run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script},
                              QByteArray::fromStdString(cases.dump()), 600000, extra);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  if (r.exitCode != 0) return Json();
  return Json::parse(r.out.toStdString());
}

// `script` is a node program reading the cases from standard input.
inline Json node(const QString& script, const Json& cases) {
  const ProcessResult r = run(QStringLiteral("node"), {QStringLiteral("-e"), script}, QByteArray::fromStdString(cases.dump()));
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  if (r.exitCode != 0) return Json();
  return Json::parse(r.out.toStdString());
}

inline Json text(const QString& s) { return Json(s.toStdString()); }
inline QString qtext(const Json& j) { return QString::fromStdString(j.get<std::string>()); }

}  // namespace text_reference
