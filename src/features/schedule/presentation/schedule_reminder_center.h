#pragma once

// Reminders of the schedule (a child of the shell): the scan the 15 s tick
// and the first frame run, the delivery through the system-notification
// channel, the in-app cards for refused notifications, and the tap on a
// notification.
//
// A delivery sends one reminder after the other and marks each delivered
// one at once; the tick does not wait for it, so the events of a delivery
// still under way are left out of later scans until it has ended: each due
// reminder goes out once. The channel's call may block (D-Bus); the default
// sender runs it on a worker and every answer comes back to the UI thread.

#include <QDateTime>
#include <QFrame>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <vector>

#include "features/schedule/domain/schedule_event.h"

class QPushButton;
class QScrollArea;
class QVBoxLayout;
class ShellContext;

struct ReminderNotificationCardState {
  QString key;  // "reminder-" + event id + "-" + microseconds
  ScheduleEvent event;  // as it was when the reminder was delivered
};

// One card: bell, kind, title, owner, time, "打开任务" (linked events),
// "打开日程" and the close button.
class ScheduleReminderCard : public QFrame {
  Q_OBJECT
 public:
  ScheduleReminderCard(const ReminderNotificationCardState& card, QWidget* parent);
  const QString& key() const { return key_; }
  QPushButton* openTaskButton() const { return openTask_; }
  QPushButton* openScheduleButton() const { return openSchedule_; }
  QPushButton* closeButton() const { return close_; }

 signals:
  void openTaskRequested();
  void openScheduleRequested();
  void closeRequested();

 private:
  QString key_;
  QPushButton* openTask_ = nullptr;
  QPushButton* openSchedule_ = nullptr;
  QPushButton* close_ = nullptr;
};

class ScheduleReminderCenter : public QObject {
  Q_OBJECT
 public:
  // Sends one notification (id, title, body); answers whether it was shown.
  // A failed future (an exception) ends the delivery unmarked.
  using Sender = std::function<QFuture<bool>(const QString& id, const QString& title, const QString& body)>;

  static ScheduleReminderCenter* of(ShellContext& shell);

  void setSender(Sender sender) { sender_ = std::move(sender); }
  // The program's sender: showSystemReminderNotification on a worker.
  static Sender systemSender();

  // One scan; starts a delivery when something is due.
  void checkScheduleReminders();
  // The tap on a notification: opens the linked task or the event's day.
  void handleSystemNotificationActivated(const QString& notificationId);
  // At the shell's teardown: the cards and their overlay go.
  void tearDown();

  const std::vector<ReminderNotificationCardState>& cards() const { return cards_; }
  // The overlay while there are cards, else null.
  QWidget* overlay() const { return overlay_; }
  ScheduleReminderCard* cardWidget(const QString& key) const;
  void dismissReminderNotification(const QString& key);
  void openScheduleEventFromReminder(const ScheduleEvent& event);
  void openLinkedTaskFromReminder(const ScheduleEvent& event);
  // Ids of the events whose delivery is still under way.
  const QSet<QString>& deliveringIds() const { return delivering_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit ScheduleReminderCenter(ShellContext& shell);
  struct Delivery;
  void deliverReminderNotifications(const std::vector<ScheduleEvent>& due);
  void sendNext(std::shared_ptr<Delivery> delivery);
  void finish(std::shared_ptr<Delivery> delivery);
  void showReminderNotifications(const std::vector<ScheduleEvent>& events);
  void syncReminderNotificationOverlay();
  void placeOverlay();
  void mark(const QString& eventId, const QString& stamp);

  ShellContext& shell_;
  Sender sender_;
  QSet<QString> delivering_;
  std::vector<ReminderNotificationCardState> cards_;
  QPointer<QWidget> overlay_;
  QScrollArea* overlayScroll_ = nullptr;
  QVBoxLayout* overlayColumn_ = nullptr;
  QPointer<QWidget> watchedWindow_;
};
