#include "shell/bootstrap/bootstrap_loading_screen.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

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
  QTimer::singleShot(kBusyAfterMs, spinner_, [this] { spinner_->setRange(0, 0); });
}

bool BootstrapLoadingScreen::isBusyShown() const { return spinner_->minimum() == 0 && spinner_->maximum() == 0; }
