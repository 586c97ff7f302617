#pragma once

// The run in flight of one asynchronous session tool (port probe, DNS,
// HTTP, process inspection). One per tool and shell, a child of the
// workbench session, so it outlives the card's widgets and goes with the
// shell:
// - it keeps the id of the tab that started the run, and the result is
//   handed over for that tab only, never for the tab shown when it ends;
// - `busy` is one flag for the whole tool and is cleared when the run ends,
//   whatever the outcome, as long as the shell lives;
// - after the shell's teardown nothing is called any more.

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "features/it_tools/domain/network/network_tool_text.h"

class ItToolsRouteSession;

class ItToolAsyncRun : public QObject {
  Q_OBJECT
 public:
  // Where a result lands.
  struct Landing {
    QString tabId;
    // The tab is the one whose session the shared fields and the card
    // copies show: only then may they be changed.
    bool loaded = false;
    // The input was refused before anything started (the tool never
    // became busy).
    bool atOnce = false;
  };
  using Land = std::function<void(const NetworkToolOutcome& outcome, const Landing& landing)>;

  // The tool's run slot, created on first use.
  static ItToolAsyncRun& of(ItToolsRouteSession& session, const QString& toolId);

  bool busy() const { return watcher_ != nullptr; }
  // The tab of the run in flight ("" when idle).
  const QString& tabId() const { return tabId_; }
  // The run in flight (an empty future when idle).
  QFuture<NetworkToolOutcome> pending() const;

  // An outcome of refused input (`NetworkToolOutcome::refused`, a future
  // that has already ended) lands at once and leaves the tool idle. Otherwise `started` runs,
  // the tool is busy and `land` gets the outcome when it ends, provided the
  // tab still exists. A run that yields no outcome lands as a failure with
  // `failedLabel`. Answers false, doing nothing, while another run is in
  // flight.
  bool start(const QString& tabId, QFuture<NetworkToolOutcome> future, const QString& failedLabel,
             const std::function<void()>& started, Land land);

 private:
  ItToolAsyncRun(ItToolsRouteSession& session, const QString& toolId);
  Landing landingFor(const QString& tabId, bool atOnce) const;
  bool tabExists(const QString& tabId) const;
  static NetworkToolOutcome outcomeOf(const QFuture<NetworkToolOutcome>& future, const QString& failedLabel);

  ItToolsRouteSession& session_;
  QString toolId_;
  QString tabId_;
  QFutureWatcher<NetworkToolOutcome>* watcher_ = nullptr;
};
