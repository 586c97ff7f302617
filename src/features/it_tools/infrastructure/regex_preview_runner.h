#pragma once

// Runs the regular-expression tool's listings on worker threads, one per tab
// at a time: a new listing for a tab cancels the one still running for it,
// and only the newest listing of each tab is delivered (on the runner's
// thread), tagged with its tab so that it lands there even after the user
// moved to another tab. Cancelled and superseded listings are dropped.

#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <memory>

#include "features/it_tools/domain/text/regex_tool.h"

struct RegexPreviewRequest {
  QString tabId;
  QString pattern;
  QString sample;
  bool recordRun = false;    // "运行": record a run
  bool showMessage = false;  // "运行": toast the result label
};

class RegexPreviewRunner : public QObject {
  Q_OBJECT

 public:
  explicit RegexPreviewRunner(QObject* parent = nullptr, EcmaRegexLimits limits = {});
  // Cancels every running listing and waits for the workers to stop.
  ~RegexPreviewRunner() override;

  void start(const RegexPreviewRequest& request);
  // Drops the tab's running listing, if any.
  void cancel(const QString& tabId);
  bool isRunning(const QString& tabId) const { return jobs_.contains(tabId); }

 signals:
  void finished(const RegexPreviewRequest& request, const RegexTool::Preview& preview);

 private:
  struct Job {
    quint64 generation = 0;
    std::shared_ptr<std::atomic_bool> cancel;
  };

  EcmaRegexLimits limits_;
  QThreadPool pool_;
  QHash<QString, Job> jobs_;
  quint64 generation_ = 0;
};
