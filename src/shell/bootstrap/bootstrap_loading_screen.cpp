#include "shell/bootstrap/bootstrap_loading_screen.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <utility>

const QString& BootstrapLoadingScreen::text() {
  static const QString value = QStringLiteral("正在初始化本地数据根目录...");
  return value;
}

BootstrapLoadingScreen::BootstrapLoadingScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("bootstrapLoadingScreen"));
  auto* column = new QWidget(this);
  column->setFixedWidth(320);
  auto* columnLayout = new QVBoxLayout(column);
  columnLayout->setContentsMargins(0, 0, 0, 0);
  columnLayout->setSpacing(0);
  // The bar starts as an empty track and turns into the busy indicator (a
  // range of 0..0) only when the wait lasts: each of its frames is a window
  // update, and the first one after the window's first frame waited for the
  // display server to take that frame (10-30 ms of the UI thread under
  // Xvfb), often just when the workspace read ended and the shell was due.
  spinner_ = new QProgressBar(column);
  spinner_->setObjectName(QStringLiteral("bootstrapSpinner"));
  spinner_->setRange(0, 1);
  spinner_->setValue(0);
  spinner_->setTextVisible(false);
  spinner_->setFixedHeight(6);
  columnLayout->addWidget(spinner_);
  columnLayout->addSpacing(16);
  auto* label = new QLabel(text(), column);
  label->setObjectName(QStringLiteral("bootstrapLoadingText"));
  label->setAlignment(Qt::AlignCenter);
  columnLayout->addWidget(label);

  auto* layout = new QVBoxLayout(this);
  layout->addStretch(1);
  layout->addWidget(column, 0, Qt::AlignHCenter);
  layout->addStretch(1);
  // The switch is a timer of this screen, so it goes with the screen: a
  // one-shot timer of the application would still fire after a quick read
  // had taken the screen out, waking the UI thread half a second into the
  // session for nothing (the call skipped, its timer event not).
  auto* busySwitch = new QTimer(this);
  busySwitch->setSingleShot(true);
  connect(busySwitch, &QTimer::timeout, spinner_, [this] { spinner_->setRange(0, 0); });
  busySwitch->start(kBusyAfterMs);
}

void BootstrapLoadingScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The window's own object exists once the window is shown, which shows
  // this screen with it.
  QWindow* handle = window()->windowHandle();
  if (!handle || handle == watchedWindow_) return;
  if (watchedWindow_) watchedWindow_->removeEventFilter(this);
  watchedWindow_ = handle;
  handle->installEventFilter(this);
}

bool BootstrapLoadingScreen::eventFilter(QObject* watched, QEvent* event) {
  // Only while the screen is shown in the window (taken out, it is hidden
  // first).
  if (watched != watchedWindow_ || !isVisible()) return false;
  switch (event->type()) {
    case QEvent::Enter:
      pointerAt_ = static_cast<QEnterEvent*>(event)->position();
      return true;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      pointerAt_ = static_cast<QMouseEvent*>(event)->position();
      return true;
    case QEvent::Leave:
      pointerAt_.reset();
      return false;
    default:
      return false;
  }
}

void BootstrapLoadingScreen::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  QWindow* handle = watchedWindow_;
  if (handle) handle->removeEventFilter(this);
  watchedWindow_ = nullptr;
  const std::optional<QPointF> at = std::exchange(pointerAt_, std::nullopt);
  // Only a screen taken out of a window still shown: a window minimised or
  // closed hides its screens too, and the pointer is not over them then.
  if (!at || !handle || event->spontaneous() || !handle->isVisible()) return;
  QCoreApplication::postEvent(handle, new QEnterEvent(*at, *at, handle->mapToGlobal(*at)));
}

bool BootstrapLoadingScreen::isBusyShown() const { return spinner_->minimum() == 0 && spinner_->maximum() == 0; }
