/*
 * Scans the events for due reminders, sends each one through a replaceable sender, and falls back
 * to in-app cards for those the sender answers were not shown. One due batch travels as a shared
 * Delivery whose sends are chained by futures, so the UI thread never waits. Ids enter delivering_
 * before the first send and leave it when the batch ends, which keeps overlapping scans from
 * sending an event twice. The list cards_ is the source for the overlay: a change to it is
 * followed by a sync that rebuilds the card widgets. Taps on cards and on system notifications end
 * in the same two navigation methods.
 */
#include "features/schedule/presentation/schedule_reminder_center.h"

#include <QDebug>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "core/diagnostics/diagnostic_log.h"
#include "core/platform/system_notifications.h"
#include "core/threads/ui_thread.h"
#include "core/time/clock.h"
#include "core/time/date_time_format.h"
#include "features/schedule/application/workspace_controller_schedule.h"
#include "features/schedule/domain/schedule_queries.h"
#include "features/schedule/domain/schedule_reminders.h"
#include "features/schedule/presentation/schedule_route_session.h"
#include "features/schedule/presentation/schedule_style.h"
#include "features/schedule/presentation/schedule_view_support.h"
#include "shell/api/shell_context.h"

namespace {

// Also the width at which placeOverlay asks a card for its wrapped height, so both uses must
// change together.
constexpr int kOverlayWidth = 360;
constexpr int kOverlayTop = 14;
constexpr int kOverlayRight = 16;
// A fraction of the window's height; cards beyond it are reached by scrolling.
constexpr double kOverlayMaxHeight = 0.72;

void consoleLine(const QString& text) { qDebug().noquote() << text; }

}  // namespace

// State of one batch, shared by the chained continuations until the last one lets go. `next`
// indexes the event being sent, `stamp` is one time for the whole batch, and `failed` collects
// events answered with false. With a, b, c due and b refused, a and c are marked as their answers
// arrive; at next = 3 finish shows a card for b and marks it.
struct ScheduleReminderCenter::Delivery {
  std::vector<ScheduleEvent> events;
  std::size_t next = 0;
  QString stamp;
  std::vector<ScheduleEvent> failed;
};

// --- card ---

ScheduleReminderCard::ScheduleReminderCard(const ReminderNotificationCardState& card, QWidget* parent)
    : QFrame(parent), key_(card.key) {
  const ScheduleEvent& event = card.event;
  setObjectName(QStringLiteral("reminderCard"));
  // The rules name the card's object because QLabel is itself a QFrame: a bare QFrame rule would
  // draw the border around each label too.
  setStyleSheet(QStringLiteral("QFrame#reminderCard{background:#FFFFFF;border:1px solid #D8E1EC;border-radius:14px;}"
                               "QFrame#reminderCard QLabel{border:none;background:transparent;}"));
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(18);
  shadow->setOffset(0, 4);
  shadow->setColor(QColor(15, 30, 50, 40));
  setGraphicsEffect(shadow);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 12, 10, 12);
  column->setSpacing(6);
  auto* top = new QHBoxLayout();
  top->setSpacing(10);
  auto* bell = new QLabel(this);
  bell->setPixmap(schedule_style::icon(schedule_style::Icon::bell, QColor(0x2D, 0x68, 0xC4)).pixmap(20, 20));
  top->addWidget(bell, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  auto* kind = new QLabel(scheduleReminderKindLabel(event), this);
  kind->setObjectName(QStringLiteral("reminderCardKind"));
  kind->setStyleSheet(QStringLiteral("color:#5A6978;font-size:12px;"));
  texts->addWidget(kind);
  auto* title = new QLabel(this);
  title->setObjectName(QStringLiteral("reminderCardTitle"));
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  title->setWordWrap(true);
  const QFontMetrics metrics(bold);
  // At most two lines, cut with an ellipsis.
  title->setText(metrics.elidedText(event.title, Qt::ElideRight, 2 * 270 - 16));
  // Caps the wrapped text at two lines plus 2 px of slack; a line spacing of 16 gives 34 px. The
  // elision above works on one long line of 2 * 270 - 16 = 524 px, so wrapping alone could still
  // need more height.
  title->setMaximumHeight(metrics.lineSpacing() * 2 + 2);
  texts->addWidget(title);
  top->addLayout(texts, 1);
  close_ = new QPushButton(this);
  close_->setObjectName(QStringLiteral("reminderCardClose"));
  close_->setIcon(schedule_style::icon(schedule_style::Icon::close));
  close_->setToolTip(QStringLiteral("关闭提醒"));
  close_->setFlat(true);
  close_->setFixedSize(26, 26);
  close_->setStyleSheet(QStringLiteral("border:none;"));
  top->addWidget(close_, 0, Qt::AlignTop);
  column->addLayout(top);
  const QString owner = scheduleOwnerLabel(event);
  if (!owner.isEmpty()) {
    auto* ownerLabel = new QLabel(owner, this);
    ownerLabel->setObjectName(QStringLiteral("reminderCardOwner"));
    ownerLabel->setStyleSheet(QStringLiteral("color:#5A6978;"));
    column->addWidget(ownerLabel);
  }
  // Text that does not parse as a date and time gives no time row.
  if (const auto reminder = reminderDateTimeFromString(event.reminderAt)) {
    auto* time = new QLabel(formatScheduleReminderDateTime(*reminder), this);
    time->setObjectName(QStringLiteral("reminderCardTime"));
    time->setStyleSheet(QStringLiteral("color:#5A6978;"));
    column->addWidget(time);
  }
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  // Without a linked task openTask_ stays null, so callers of openTaskButton() must check it.
  if (scheduleEventHasLinkedTask(event)) {
    openTask_ = new QPushButton(QStringLiteral("打开任务"), this);
    openTask_->setObjectName(QStringLiteral("reminderCardOpenTask"));
    buttons->addWidget(openTask_);
    connect(openTask_, &QPushButton::clicked, this, &ScheduleReminderCard::openTaskRequested);
  }
  openSchedule_ = new QPushButton(QStringLiteral("打开日程"), this);
  openSchedule_->setObjectName(QStringLiteral("reminderCardOpenSchedule"));
  openSchedule_->setProperty("tonal", true);
  buttons->addWidget(openSchedule_);
  column->addLayout(buttons);
  connect(openSchedule_, &QPushButton::clicked, this, &ScheduleReminderCard::openScheduleRequested);
  connect(close_, &QPushButton::clicked, this, &ScheduleReminderCard::closeRequested);
}

// --- centre ---

ScheduleReminderCenter* ScheduleReminderCenter::of(ShellContext& shell) {
  // The constructor makes the centre a direct child of the shell's widget, which is how later
  // calls find the same instance and why the shell's widget owns it.
  if (auto* center = shell.widget()->findChild<ScheduleReminderCenter*>(QString(), Qt::FindDirectChildrenOnly)) {
    return center;
  }
  return new ScheduleReminderCenter(shell);
}

ScheduleReminderCenter::ScheduleReminderCenter(ShellContext& shell)
    : QObject(shell.widget()), shell_(shell), sender_(systemSender()) {
  setObjectName(QStringLiteral("scheduleReminderCenter"));
}

ScheduleReminderCenter::Sender ScheduleReminderCenter::systemSender() {
  // The worker gets its own copies of the strings, since the references end with this call while
  // the notification may still be waiting to run.
  return [](const QString& id, const QString& title, const QString& body) {
    // The host's notifier may block on the session bus: never on the UI thread.
    return QtConcurrent::run([id, title, body] { return showSystemReminderNotification(id, title, body); });
  };
}

void ScheduleReminderCenter::checkScheduleReminders() {
  if (!shell_.isMounted()) return;
  const WorkspaceState& state = shell_.controller().state();
  // Switched off, the check ends before the scan, so nothing is sent and no event is marked as
  // notified.
  if (!state.preferences.desktopNotify) {
    consoleLine(QStringLiteral("[reminders] skipped: desktopNotify disabled"));
    return;
  }
  const QDateTime now = Clock::current().nowLocal();
  // Passing delivering_ leaves out events that are already being sent but may not carry their mark
  // yet.
  const ScheduleReminderScan scan = scanScheduleReminders(*state.events, now, delivering_);
  consoleLine(scheduleReminderScanLine(scan, now));
  if (!scan.due.empty()) deliverReminderNotifications(scan.due);
}

void ScheduleReminderCenter::deliverReminderNotifications(const std::vector<ScheduleEvent>& due) {
  // The batch copies the due events because its continuations run after the caller's scan result
  // is gone.
  auto delivery = std::make_shared<Delivery>();
  delivery->events = due;
  delivery->stamp = isoLocalFromMicros(Clock::current().nowMicros());
  // All ids are entered before the first send, so a scan during any later send already skips the
  // whole batch.
  for (const ScheduleEvent& event : due) delivering_.insert(event.id);
  sendNext(delivery);
}

// Sends the event at `next` and returns; the continuation records the answer, advances and calls
// this again. The next notification therefore starts only after the previous answer, and running
// past the end leads to finish.
void ScheduleReminderCenter::sendNext(std::shared_ptr<Delivery> delivery) {
  if (delivery->next >= delivery->events.size()) {
    finish(delivery);
    return;
  }
  const ScheduleEvent& event = delivery->events[delivery->next];
  // Shared by a sender that throws at once and a future that fails later. It ends the chain
  // without finish, so events refused earlier in this batch get neither card nor mark, and
  // releasing all ids lets the next scan consider them again.
  auto abort = [this, delivery](const QString& reason) {
    // The failing event and the rest stay unmarked: a later scan finds them.
    DiagnosticLog::error(QStringLiteral("schedule.reminder_delivery_failed"), reason);
    for (const ScheduleEvent& e : delivery->events) delivering_.remove(e.id);
  };
  QFuture<bool> answer;
  try {
    answer = sender_(scheduleReminderNotificationId(event), scheduleReminderNotificationTitle(event),
                     reminderNotificationBody(event));
  } catch (const std::exception& error) {
    abort(QString::fromUtf8(error.what()));
    return;
  }
  // With `this` as context the continuation runs on the centre's thread and is dropped if the
  // centre is destroyed. It takes the future rather than a bool so that a stored exception reaches
  // the handlers below.
  ui_thread::after(answer).then(this, [this, delivery, abort](QFuture<bool> done) {
    bool shown = false;
    try {
      if (done.isCanceled()) throw std::runtime_error("the notification call was cancelled");
      shown = done.result();
    } catch (const std::exception& error) {
      abort(QString::fromUtf8(error.what()));
      return;
    } catch (...) {
      abort(QStringLiteral("unknown failure"));
      return;
    }
    const ScheduleEvent sent = delivery->events[delivery->next];
    ++delivery->next;
    if (shown) {
      // Marked right away, not at the end of the batch, so a failure further on does not cause
      // this one to be sent again.
      mark(sent.id, delivery->stamp);
    } else {
      delivery->failed.push_back(sent);
    }
    sendNext(delivery);
  });
}

// Ends a batch whose sends were all answered. Refused events are marked only when their cards
// could be handed over; with the shell unmounted they stay unmarked. Ids are released last, after
// the marks, so no event is briefly both unmarked and open to a scan.
void ScheduleReminderCenter::finish(std::shared_ptr<Delivery> delivery) {
  if (!delivery->failed.empty() && shell_.isMounted()) {
    showReminderNotifications(delivery->failed);
    for (const ScheduleEvent& event : delivery->failed) mark(event.id, delivery->stamp);
  }
  for (const ScheduleEvent& event : delivery->events) delivering_.remove(event.id);
}

void ScheduleReminderCenter::mark(const QString& eventId, const QString& stamp) {
  WorkspaceController& controller = shell_.controller();
  WorkspaceControllerScheduleActions::apply(
      controller, WorkspaceControllerScheduleActions::markEventReminderNotified(controller.state(), eventId, stamp));
}

void ScheduleReminderCenter::showReminderNotifications(const std::vector<ScheduleEvent>& events) {
  bool added = false;
  for (const ScheduleEvent& event : events) {
    // Compares event ids, not keys, because each key ends in a fresh number and would never match.
    // An event that already has a card keeps that card and its older copy of the event.
    const bool shown = std::any_of(cards_.begin(), cards_.end(),
                                   [&](const ReminderNotificationCardState& card) { return card.event.id == event.id; });
    if (shown) continue;
    cards_.push_back({QStringLiteral("reminder-") + event.id + QLatin1Char('-') + QString::number(MicrosIdSource::next()),
                      event});
    added = true;
  }
  if (added) syncReminderNotificationOverlay();
}

// Brings the overlay in line with cards_: none left removes it, otherwise it is created if needed
// and its cards are all rebuilt.
void ScheduleReminderCenter::syncReminderNotificationOverlay() {
  if (!shell_.isMounted()) return;
  if (cards_.empty()) {
    retireScheduleWidget(overlay_);
    // The scroll area and column live inside the overlay and are plain pointers, so they must be
    // cleared together with it.
    overlay_ = nullptr;
    overlayScroll_ = nullptr;
    overlayColumn_ = nullptr;
    return;
  }
  QWidget* window = shell_.widget()->window();
  if (!window) return;
  if (!overlay_) {
    auto* overlay = new QWidget(window);
    overlay->setObjectName(QStringLiteral("reminderNotificationOverlay"));
    auto* layout = new QVBoxLayout(overlay);
    layout->setContentsMargins(0, 0, 0, 0);
    overlayScroll_ = new QScrollArea(overlay);
    overlayScroll_->setWidgetResizable(true);
    overlayScroll_->setFrameShape(QFrame::NoFrame);
    overlayScroll_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    overlayScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget(overlayScroll_);
    column->setObjectName(QStringLiteral("reminderCardColumn"));
    column->setStyleSheet(QStringLiteral("QWidget#reminderCardColumn{background:transparent;}"));
    overlayColumn_ = new QVBoxLayout(column);
    overlayColumn_->setContentsMargins(0, 0, 0, 0);
    overlayColumn_->setSpacing(10);
    overlayScroll_->setWidget(column);
    layout->addWidget(overlayScroll_);
    overlay_ = overlay;
    if (watchedWindow_ != window) {
      window->installEventFilter(this);
      watchedWindow_ = window;
    }
  }
  // takeAt hands over the layout item, and deleting an item does not delete its widget; the two
  // are disposed of separately.
  while (QLayoutItem* item = overlayColumn_->takeAt(0)) {
    retireScheduleWidget(item->widget());
    delete item;
  }
  for (const ReminderNotificationCardState& card : cards_) {
    auto* widget = new ScheduleReminderCard(card, overlayColumn_->parentWidget());
    overlayColumn_->addWidget(widget);
    // A child made while its parent is shown stays hidden until shown itself.
    widget->show();
    // The handlers hold copies because dismissing erases the entry of cards_ that `card` refers
    // to.
    const QString key = card.key;
    const ScheduleEvent event = card.event;
    connect(widget, &ScheduleReminderCard::openTaskRequested, this, [this, key, event] {
      openLinkedTaskFromReminder(event);
      dismissReminderNotification(key);
    });
    connect(widget, &ScheduleReminderCard::openScheduleRequested, this, [this, key, event] {
      openScheduleEventFromReminder(event);
      dismissReminderNotification(key);
    });
    connect(widget, &ScheduleReminderCard::closeRequested, this, [this, key] { dismissReminderNotification(key); });
  }
  placeOverlay();
  overlay_->show();
  // The overlay is a plain child of the window, so it is raised above siblings that would
  // otherwise cover it.
  overlay_->raise();
}

// Sets the overlay at the top right, as tall as its cards up to the cap. In a window 1280 by 705,
// x is 1280 - 16 - 360 = 904 and the cap is 507. Three cards of 120 px with spacing 10 make 380,
// plus 8 is 388; five make 648 and are cut to 507, with scrolling.
void ScheduleReminderCenter::placeOverlay() {
  if (!overlay_) return;
  QWidget* window = overlay_->parentWidget();
  // Every card of the column counts: the column is as tall as its cards,
  // whether or not the window has drawn them yet.
  int content = 0;
  for (int i = 0; i < overlayColumn_->count(); ++i) {
    if (QWidget* card = overlayColumn_->itemAt(i)->widget()) {
      // The title wraps, so a card can need more height at the overlay's width than its size hint
      // says; the larger value counts.
      const int cardHeight = card->hasHeightForWidth()
                                 ? std::max(card->sizeHint().height(), card->heightForWidth(kOverlayWidth))
                                 : card->sizeHint().height();
      content += cardHeight + (content > 0 ? overlayColumn_->spacing() : 0);
    }
  }
  // Room for the cards' shadow below the last one.
  const int height = std::min(content + 8, static_cast<int>(window->height() * kOverlayMaxHeight));
  overlay_->setGeometry(window->width() - kOverlayRight - kOverlayWidth, kOverlayTop, kOverlayWidth,
                        std::max(height, 1));
}

bool ScheduleReminderCenter::eventFilter(QObject* watched, QEvent* event) {
  // No layout manages the overlay, so a resized window has to place it again. The event itself is
  // passed on, and placeOverlay copes with the overlay being gone.
  if (watched == watchedWindow_ && event->type() == QEvent::Resize) placeOverlay();
  return QObject::eventFilter(watched, event);
}

ScheduleReminderCard* ScheduleReminderCenter::cardWidget(const QString& key) const {
  if (!overlay_) return nullptr;
  for (auto* card : overlay_->findChildren<ScheduleReminderCard*>()) {
    // Hidden cards are passed over, so a widget taken out of use but not yet destroyed is not
    // returned.
    if (card->key() == key && !card->isHidden()) return card;
  }
  return nullptr;
}

void ScheduleReminderCenter::dismissReminderNotification(const QString& key) {
  cards_.erase(std::remove_if(cards_.begin(), cards_.end(),
                              [&](const ReminderNotificationCardState& card) { return card.key == key; }),
               cards_.end());
  syncReminderNotificationOverlay();
}

// Does the removal itself instead of calling the sync, which returns early when the shell is no
// longer mounted.
void ScheduleReminderCenter::tearDown() {
  cards_.clear();
  retireScheduleWidget(overlay_);
  overlay_ = nullptr;
  overlayScroll_ = nullptr;
  overlayColumn_ = nullptr;
  if (watchedWindow_) watchedWindow_->removeEventFilter(this);
}

void ScheduleReminderCenter::openScheduleEventFromReminder(const ScheduleEvent& event) {
  // An unreadable date falls back to today. From a card, the event is the copy kept at delivery,
  // so a later change of its date is not followed.
  const QDate date = scheduleDateFromString(event.date).value_or(Clock::current().nowLocal().date());
  ScheduleRouteSession::of(shell_)->setSelectedDate(date);
  shell_.redraw();
  shell_.controller().setRoute(WorkspaceRoute::schedule);
}

void ScheduleReminderCenter::openLinkedTaskFromReminder(const ScheduleEvent& event) {
  const QString id = event.linkedTaskId.trimmed();
  if (id.isEmpty()) return;
  bool exists = false;
  for (const TaskWorkspace& workspace : *shell_.controller().state().workspaces) {
    for (const TaskBoard& board : workspace.boards) {
      for (const TaskItem& task : board.tasks) exists = exists || task.id == id;
    }
  }
  // The session is asked only when the id is found among the current tasks; an unknown id and a
  // refused opening both end in the same message. A blank id has already returned silently.
  if (!exists || !ScheduleRouteSession::of(shell_)->scheduleOpenLinkedTask(shell_.widget(), id)) {
    shell_.showPlanMessage(shell_.widget(), QStringLiteral("关联任务不存在。"));
  }
}

void ScheduleReminderCenter::handleSystemNotificationActivated(const QString& notificationId) {
  const QString eventId = scheduleEventIdFromNotificationId(notificationId);
  if (eventId.isEmpty() || !shell_.isMounted()) return;
  // Looks the event up in the current state, unlike the cards with their kept copies, so a tap
  // uses its present date and link. An event deleted since then only leaves a console line.
  for (const ScheduleEvent& event : *shell_.controller().state().events) {
    if (event.id != eventId) continue;
    if (scheduleEventHasLinkedTask(event)) {
      openLinkedTaskFromReminder(event);
    } else {
      openScheduleEventFromReminder(event);
    }
    return;
  }
  consoleLine(QStringLiteral("[system_notifications] notificationActivated missing event for id=") + notificationId);
}
