/*
 * Records when the first complete screen settled, for a benchmark to read. The base watch receives
 * a condition, a writer and a quiet period; observe() notes which shell has painted, and the
 * condition compares that with the current shell.
 */
#include "shell/bootstrap/settled_screen_probe.h"

#include <QFile>
#include <QPointer>

#include "core/diagnostics/ui_settle_watch.h"
#include "shell/bootstrap/ombrix_bootstrap.h"
#include "workspace/workspace_controller.h"

namespace {

class SettledScreenProbe final : public UiSettleWatch {
 public:
  // The condition captures this before bootstrap_ and painted_ are constructed, so the base must
  // not call it from its own constructor.
  SettledScreenProbe(OmbrixBootstrap* bootstrap, const QString& file)
      : UiSettleWatch([this] { return screenComplete(); }, [file](Clock::time_point at) { write(file, at); },
                      kDefaultQuiet, bootstrap),
        bootstrap_(bootstrap) {}

 protected:
  void observe(QObject* watched, QEvent* event) override {
    // Only a paint of the shell itself counts, not one of another widget. A replaced shell has to
    // paint anew, since painted_ no longer matches.
    if (event->type() == QEvent::Paint && bootstrap_ && watched == bootstrap_->shell()) painted_ = watched;
  }

 private:
  bool screenComplete() const {
    if (!bootstrap_ || bootstrap_->stage() != BootstrapStage::ready) return false;
    QWidget* shell = bootstrap_->shell();
    const WorkspaceController* controller = bootstrap_->controller();
    return shell && painted_ == shell && controller && controller->loadSucceeded() &&
           !controller->deferredLoadPending();
  }

  static void write(const QString& file, Clock::time_point at) {
    const QString temporary = file + QStringLiteral(".tmp");
    QFile out(temporary);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    out.write(QByteArray::number(static_cast<qint64>(epochMicros(at))));
    // Closing flushes the buffered digits to disk files before the rename makes them visible.
    out.close();
    // QFile::rename does not overwrite an existing file, so an earlier result has to go first.
    QFile::remove(file);
    QFile::rename(temporary, file);
  }

  QPointer<OmbrixBootstrap> bootstrap_;
  // Cleared when the painted shell is destroyed, so a later shell at the same address is not taken
  // for it.
  QPointer<QObject> painted_;
};

}  // namespace

QObject* armSettledScreenProbe(OmbrixBootstrap* bootstrap) {
  const QString file = qEnvironmentVariable(kSettledScreenFileVariable);
  if (file.isEmpty() || !bootstrap) return nullptr;
  return new SettledScreenProbe(bootstrap, file);
}
