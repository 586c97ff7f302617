/*
 * Draws and maintains a vertical strip of route buttons: a scrolling list with a settings button
 * pinned beneath it. A tap only reports its route through the callback given at construction; the
 * highlight moves when show() is next called with the new current route. show() matches the
 * existing buttons against the wanted order, so a button survives from one redraw to the next, and
 * hands the unread-update flag to the settings button, which displays it as a small dot.
 */
#include "shell/frame/navigation_rail_pane.h"

#include <QPainter>
#include <algorithm>
#include <QScrollArea>
#include <QVBoxLayout>

#include "shell/api/route_meta.h"
#include "shell/api/app_theme.h"

SettingsBadgeDot::SettingsBadgeDot(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SettingsBadgeDot"));
  setFixedSize(12, 12);
  // Clicks on the dot fall through to the button beneath, so the badge leaves no dead spot on it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SettingsBadgeDot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::white, 2));
  painter.setBrush(QColor(app_theme::kDanger));
  // The 2 px pen straddles the ellipse's edge and adds 1 px outside it, so the drawing spans 0 to
  // 12, exactly the fixed size. A thicker pen or a larger ellipse would be clipped.
  painter.drawEllipse(QRectF(1, 1, 10, 10));
}

RailButton::RailButton(const QString& icon, const QString& label, bool selected, bool badge, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), label_(label), selected_(selected) {
  setObjectName(QStringLiteral("RailButton"));
  setText(label);
  setAccessibleName(label);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(NavigationRailPane::kWidth, 60);
  setBadge(badge);
}

void RailButton::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

void RailButton::setBadge(bool badge) {
  // A non-null badge_ is itself the "on" state, so repeating the same value on every redraw
  // returns here and never stacks a second dot.
  if (badge == (badge_ != nullptr)) return;
  if (!badge) {
    delete badge_;
    badge_ = nullptr;
    return;
  }
  badge_ = new SettingsBadgeDot(this);
  // The dot sits on the icon's top right corner.
  badge_->move(NavigationRailPane::kWidth / 2 + 6, 6);
  // A child made after its parent is already visible stays hidden until it is shown explicitly.
  badge_->show();
}

QSize RailButton::sizeHint() const { return {NavigationRailPane::kWidth, 60}; }

void RailButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // With a height of 60 the box runs from y 4 to 56; the icon then takes 7 to 33 and the label 33
  // to 51, so the two text areas meet without overlapping.
  const QRectF box = QRectF(rect()).adjusted(8, 4, -8, -4);
  const QColor fg = selected_ ? QColor(Qt::white) : QColor(0xFF6F7882);
  if (selected_) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(app_theme::kAccent));
    painter.drawRoundedRect(box, 12, 12);
  } else if (underMouse()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFFE6ECF4));
    painter.drawRoundedRect(box, 12, 12);
  }
  painter.setPen(fg);
  QFont iconFont = font();
  iconFont.setPointSizeF(15);
  painter.setFont(iconFont);
  painter.drawText(QRectF(box.left(), box.top() + 3, box.width(), 26), Qt::AlignCenter, icon_);
  QFont labelFont = font();
  labelFont.setPointSizeF(9);
  if (selected_) labelFont.setWeight(QFont::DemiBold);
  painter.setFont(labelFont);
  painter.drawText(QRectF(box.left(), box.top() + 29, box.width(), 18), Qt::AlignCenter, label_);
}

NavigationRailPane::NavigationRailPane(RouteSelected onRouteSelected, QWidget* parent)
    : QWidget(parent), onRouteSelected_(std::move(onRouteSelected)) {
  setObjectName(QStringLiteral("NavigationRailPane"));
  setFixedWidth(kWidth);
  // A plain QWidget subclass does not paint its style sheet background without this attribute.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("QWidget#NavigationRailPane{background:#FFFFFF;border-right:1px solid #E3E8EE;}"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 10, 0, 10);
  layout->setSpacing(4);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("railScroll"));
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setFrameShape(QFrame::NoFrame);
  // The keyboard reaches the buttons, never the list around them.
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;} QScrollBar:vertical{width:0px;}"));
  list_ = new QWidget(scroll);
  list_->setObjectName(QStringLiteral("railList"));
  list_->setStyleSheet(QStringLiteral("QWidget#railList{background:transparent;}"));
  listLayout_ = new QVBoxLayout(list_);
  listLayout_->setContentsMargins(0, 0, 0, 0);
  listLayout_->setSpacing(2);
  // The stretch stays the last item and takes the spare height, which keeps the buttons packed at
  // the top.
  listLayout_->addStretch(1);
  scroll->setWidget(list_);
  layout->addWidget(scroll, 1);
  // Pinned below the list, made once: each redraw only sets its state.
  const RouteMeta& settings = routeMetaFor(WorkspaceRoute::settings);
  settingsButton_ = new RailButton(settings.icon, settings.label, false, false, this);
  settingsButton_->setObjectName(QStringLiteral("rail_settings"));
  connect(settingsButton_, &QAbstractButton::clicked, this, [this] { onRouteSelected_(WorkspaceRoute::settings); });
  layout->addWidget(settingsButton_, 0);
}

void NavigationRailPane::show(WorkspaceRoute currentRoute, const std::vector<WorkspaceRoute>& visibleRouteOrder,
                              bool hasUnreadUpdate) {
  // The buttons stay and only change their state: a redraw may come while
  // the rail is hidden, in a dialog's event loop, or from a tap on one of
  // them, and a button made then must not depend on a later show.
  std::vector<std::pair<WorkspaceRoute, RailButton*>> kept;
  for (WorkspaceRoute route : visibleRouteOrder) {
    // Settings has its pinned button, so it gets no list button and takes up no position.
    if (route == WorkspaceRoute::settings) continue;
    auto found = std::find_if(buttons_.begin(), buttons_.end(), [route](const auto& e) { return e.first == route; });
    RailButton* button = nullptr;
    if (found != buttons_.end()) {
      button = found->second;
      // Matched buttons leave buttons_, so what remains after the loop is exactly the set to
      // remove. The order should name a route once: a repeat finds no match here and gets a second
      // button.
      buttons_.erase(found);
    } else {
      const RouteMeta& meta = routeMetaFor(route);
      button = new RailButton(meta.icon, meta.label, false, false, list_);
      button->setObjectName(QStringLiteral("rail_") + workspaceRouteName(route));
      connect(button, &QAbstractButton::clicked, this, [this, route] { onRouteSelected_(route); });
    }
    button->setSelected(route == currentRoute);
    // In the order of the list, before the stretch at its end.
    const int position = static_cast<int>(kept.size());
    // A new button has index -1 and is always inserted. With A, B, C in place and the order C, A,
    // C moves from 2 to 0, A is then already at 1 and stays, and B is left over for removal.
    if (listLayout_->indexOf(button) != position) {
      listLayout_->removeWidget(button);
      listLayout_->insertWidget(position, button);
    }
    button->setVisible(true);
    kept.emplace_back(route, button);
  }
  // Routes hidden in the settings: the button may be the sender of the tap
  // that led here, so it goes once control is back in the event loop.
  for (auto& [route, button] : buttons_) {
    button->hide();
    button->deleteLater();
  }
  buttons_ = std::move(kept);
  settingsButton_->setSelected(currentRoute == WorkspaceRoute::settings);
  settingsButton_->setBadge(hasUnreadUpdate);
}

// Lists the labels in the order last passed to show(), without the pinned settings button.
QStringList NavigationRailPane::routeLabels() const {
  QStringList labels;
  for (const auto& entry : buttons_) labels.append(entry.second->label());
  return labels;
}

// Null for a route that the last show() did not list, so callers have to check; settings is
// answered whatever the list holds.
RailButton* NavigationRailPane::buttonFor(WorkspaceRoute route) const {
  if (route == WorkspaceRoute::settings) return settingsButton_;
  for (const auto& [r, button] : buttons_) {
    if (r == route) return button;
  }
  return nullptr;
}
