/*
 * Keeps one job per tab in jobs_, whose generation number decides whether a finished preview may
 * still be delivered. start() registers the job and gives the worker a shared stop flag; the
 * continuation looks the job up again before it emits finished(). cancel() and the destructor
 * raise the flag and forget the job.
 */
#include "features/it_tools/infrastructure/regex_preview_runner.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include "core/threads/ui_thread.h"

RegexPreviewRunner::RegexPreviewRunner(QObject* parent, EcmaRegexLimits limits) : QObject(parent), limits_(limits) {
  pool_.setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
}

RegexPreviewRunner::~RegexPreviewRunner() {
  // Raised before waitForDone(), which blocks until the workers return.
  for (const Job& job : std::as_const(jobs_)) job.cancel->store(true);
  jobs_.clear();
  pool_.waitForDone();
}

void RegexPreviewRunner::cancel(const QString& tabId) {
  const auto it = jobs_.find(tabId);
  if (it == jobs_.end()) return;
  it->cancel->store(true);
  jobs_.erase(it);
}

void RegexPreviewRunner::start(const RegexPreviewRequest& request) {
  cancel(request.tabId);
  Job job;
  job.generation = ++generation_;
  job.cancel = std::make_shared<std::atomic_bool>(false);
  jobs_.insert(request.tabId, job);
  const EcmaRegexLimits limits = limits_;
  const std::shared_ptr<std::atomic_bool> flag = job.cancel;
  ui_thread::after(QtConcurrent::run(&pool_,
                                     [request, limits, flag]() {
                                       return RegexTool::preview(request.pattern, request.sample, request.recordRun,
                                                                 limits, flag.get());
                                     }))
      .then(this, [this, request, generation = job.generation](const RegexTool::Preview& preview) {
        // Two starts for one tab get generations 1 and 2; when 1 ends late, the stored 2 differs
        // and its preview is dropped.
        const auto it = jobs_.find(request.tabId);
        if (it == jobs_.end() || it->generation != generation) return;
        jobs_.erase(it);
        if (preview.kind == RegexTool::Preview::Kind::Cancelled) return;
        emit finished(request, preview);
      });
}
