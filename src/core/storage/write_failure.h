#pragma once

// What a failed write tells whoever reports it: the operating system's
// error code of the first failing call, the files the failing calls named
// and the technical text (for the details and the log). Built from the
// exception a storage threw; texts of our own format ("... (OS Error: ...,
// errno = N), path = '...'") also give their code and paths when the
// exception that carried them was rethrown as another type on the way.

#include <QString>
#include <QStringList>
#include <exception>
#include <vector>

struct WriteFailure {
  // errno of the first failing call; 0 when none is known.
  int osCode = 0;
  // The files or folders the failing calls named, first failure first,
  // each once.
  QStringList paths;
  QString detail;

  static WriteFailure of(const std::exception& error);
  // Unwraps a worker's QUnhandledException first.
  static WriteFailure of(const std::exception_ptr& error);
  static WriteFailure fromText(const QString& text);
};

// An error that stands for failed writes and may reach the reporter under
// another type (the persist names each module that failed) keeps their
// first code and their files here.
class WriteFailureCarrier {
 public:
  virtual ~WriteFailureCarrier() = default;
  virtual const WriteFailure& writeFailure() const = 0;
};

// The failures of several writes as one: the first known code, every file.
WriteFailure combinedWriteFailure(const std::vector<WriteFailure>& failures, const QString& detail);
