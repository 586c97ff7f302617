#include "shell/bootstrap/bootstrap_loading_screen.h"

#include <QLabel>
#include <QProgressBar>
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
  // A range of 0..0 makes the bar an indeterminate busy indicator.
  auto* spinner = new QProgressBar(column);
  spinner->setObjectName(QStringLiteral("bootstrapSpinner"));
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedHeight(6);
  columnLayout->addWidget(spinner);
  columnLayout->addSpacing(16);
  auto* label = new QLabel(text(), column);
  label->setObjectName(QStringLiteral("bootstrapLoadingText"));
  label->setAlignment(Qt::AlignCenter);
  columnLayout->addWidget(label);

  auto* layout = new QVBoxLayout(this);
  layout->addStretch(1);
  layout->addWidget(column, 0, Qt::AlignHCenter);
  layout->addStretch(1);
}
