#include "core/storage/write_failure.h"

#include <QRegularExpression>
#include <QUnhandledException>

#include "core/storage/storage_fs.h"

namespace {

// The file a write was for: a temporary file of an atomic write
// ("<target>.<microseconds>.tmp") stands for its target.
void addPath(QStringList& paths, QString path) {
  static const QRegularExpression temporary(QStringLiteral("\\.\\d{6,}\\.tmp$"));
  path.remove(temporary);
  if (!path.isEmpty() && !paths.contains(path)) paths.append(path);
}

}  // namespace

WriteFailure WriteFailure::fromText(const QString& text) {
  static const QRegularExpression code(QStringLiteral("errno = (\\d+)"));
  // A path runs to its closing quote before the end, a "; " joining the
  // next failure, or a ")" closing an enclosing text.
  static const QRegularExpression path(QStringLiteral("path = '(.*?)'(?=$|;|\\)|,| )"));
  WriteFailure failure;
  failure.detail = text;
  if (const auto match = code.match(text); match.hasMatch()) failure.osCode = match.captured(1).toInt();
  for (auto it = path.globalMatch(text); it.hasNext();) addPath(failure.paths, it.next().captured(1));
  return failure;
}

WriteFailure WriteFailure::of(const std::exception& error) {
  // A worker's failure arrives wrapped; what counts is the original.
  if (const auto* wrapped = dynamic_cast<const QUnhandledException*>(&error); wrapped && wrapped->exception()) {
    return of(wrapped->exception());
  }
  if (const auto* carrier = dynamic_cast<const WriteFailureCarrier*>(&error)) {
    WriteFailure failure = carrier->writeFailure();
    failure.detail = QString::fromUtf8(error.what());
    return failure;
  }
  WriteFailure failure = fromText(QString::fromUtf8(error.what()));
  if (const auto* fs = dynamic_cast<const FileSystemError*>(&error)) {
    if (fs->osCode() != 0) failure.osCode = fs->osCode();
    QStringList paths;
    addPath(paths, fs->path());
    for (const QString& path : failure.paths) addPath(paths, path);
    failure.paths = paths;
  }
  return failure;
}

WriteFailure WriteFailure::of(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const QUnhandledException& wrapped) {
    if (wrapped.exception()) return of(wrapped.exception());
    return fromText(QStringLiteral("unknown failure"));
  } catch (const std::exception& e) {
    return of(e);
  } catch (...) {
  }
  return fromText(QStringLiteral("unknown failure"));
}

WriteFailure combinedWriteFailure(const std::vector<WriteFailure>& failures, const QString& detail) {
  WriteFailure combined;
  combined.detail = detail;
  for (const WriteFailure& failure : failures) {
    if (combined.osCode == 0) combined.osCode = failure.osCode;
    for (const QString& path : failure.paths) addPath(combined.paths, path);
  }
  return combined;
}
