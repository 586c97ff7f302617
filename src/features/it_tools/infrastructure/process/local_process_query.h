#pragma once

// Finds local processes by pid or by a fragment of their name, executable
// path or command line, reading /proc directly: no helper program, no shell,
// and the query never appears on any command line. Runs on a worker thread
// and is stopped after a time limit.

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>

#include "features/it_tools/domain/process/process_inspection.h"

// Reads below a /proc root; every answer is empty when the entry cannot be
// read (a process that vanished, a field of another user).
class ProcReader {
 public:
  virtual ~ProcReader() = default;
  virtual std::optional<QByteArray> read(const QString& relative) const = 0;
  virtual std::optional<QStringList> list(const QString& relative) const = 0;
  virtual std::optional<QString> link(const QString& relative) const = 0;
};

class FileSystemProcReader : public ProcReader {
 public:
  explicit FileSystemProcReader(QString root = QStringLiteral("/proc")) : root_(std::move(root)) {}
  std::optional<QByteArray> read(const QString& relative) const override;
  std::optional<QStringList> list(const QString& relative) const override;
  std::optional<QString> link(const QString& relative) const override;

 private:
  QString root_;
};

// A failure of the query itself; `what` carries the error box text.
class ProcessQueryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LocalProcessQueryLimits {
  int timeoutMs = 20000;
};

namespace local_process_query {

// At most 12 records by ascending pid, at most 8 endpoints per kind. Throws
// ProcessQueryError (empty query, pid beyond 32 bits, cancelled).
std::vector<ProcessInspectionRecord> queryNow(const QString& query, const ProcReader& reader,
                                              const std::atomic_bool* cancel = nullptr);

// The card's run: "请输入 PID、进程名或应用名。" for a blank query; else the
// query on a worker thread, ended after the limit with
// "Exception: 进程分析执行失败：超过 20 秒未完成，已终止。".
QFuture<NetworkToolOutcome> run(const QString& queryText, const LocalProcessQueryLimits& limits = {},
                                std::shared_ptr<const ProcReader> reader = std::make_shared<FileSystemProcReader>());

}  // namespace local_process_query
