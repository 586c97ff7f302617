#include "features/it_tools/presentation/it_tool_async_run.h"

#include <exception>

#include "features/it_tools/presentation/it_tools_session.h"

namespace {

QString slotName(const QString& toolId) { return QStringLiteral("itToolAsyncRun:") + toolId; }

}  // namespace

ItToolAsyncRun& ItToolAsyncRun::of(ItToolsRouteSession& session, const QString& toolId) {
  if (auto* run = session.findChild<ItToolAsyncRun*>(slotName(toolId), Qt::FindDirectChildrenOnly)) return *run;
  return *new ItToolAsyncRun(session, toolId);
}

ItToolAsyncRun::ItToolAsyncRun(ItToolsRouteSession& session, const QString& toolId)
    : QObject(&session), session_(session), toolId_(toolId) {
  setObjectName(slotName(toolId));
}

QFuture<NetworkToolOutcome> ItToolAsyncRun::pending() const {
  return watcher_ ? watcher_->future() : QFuture<NetworkToolOutcome>();
}

bool ItToolAsyncRun::tabExists(const QString& tabId) const {
  const ItToolTabEntry* tab = session_.workbench().tab(tabId);
  return tab && tab->toolId == toolId_;
}

ItToolAsyncRun::Landing ItToolAsyncRun::landingFor(const QString& tabId, bool atOnce) const {
  return Landing{tabId, session_.workbench().loadedTabId == tabId, atOnce};
}

NetworkToolOutcome ItToolAsyncRun::outcomeOf(const QFuture<NetworkToolOutcome>& future, const QString& failedLabel) {
  QString error = QStringLiteral("Exception: 运行未返回结果。");
  try {
    if (future.resultCount() > 0) return future.result();
  } catch (const std::exception& e) {
    error = QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
  } catch (...) {
  }
  NetworkToolOutcome failed;
  failed.error = error;
  failed.resultLabel = failedLabel;
  return failed;
}

bool ItToolAsyncRun::start(const QString& tabId, QFuture<NetworkToolOutcome> future, const QString& failedLabel,
                           const std::function<void()>& started, Land land) {
  if (busy()) return false;
  // Refused input lands at once and the tool never turns busy. A run that
  // has already ended (a quick one) goes the way of every run: it lands
  // from the watcher, as a run.
  if (future.isFinished()) {
    const NetworkToolOutcome outcome = outcomeOf(future, failedLabel);
    if (outcome.refused) {
      land(outcome, landingFor(tabId, true));
      emit session_.viewChanged();
      return true;
    }
  }
  tabId_ = tabId;
  // A watcher, not a continuation: it belongs to this object, so nothing of
  // the run is called once the shell (and with it this slot) is gone, and
  // the engine's own continuations on the future stay untouched.
  watcher_ = new QFutureWatcher<NetworkToolOutcome>(this);
  QFutureWatcher<NetworkToolOutcome>* watcher = watcher_;
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, failedLabel, land = std::move(land)] {
    if (watcher != watcher_) return;
    const NetworkToolOutcome outcome = outcomeOf(watcher->future(), failedLabel);
    const QString runTab = tabId_;
    watcher_ = nullptr;
    tabId_.clear();
    watcher->deleteLater();
    // A tab closed meanwhile took its session with it: nothing to write.
    if (tabExists(runTab)) land(outcome, landingFor(runTab, false));
    emit session_.viewChanged();
  });
  if (started) started();
  watcher->setFuture(future);
  emit session_.viewChanged();
  return true;
}
