// Reminders in the real shell: the 15 s tick and the first frame scan, the
// delivery through a sender the test holds, the in-app cards, the tap on a
// notification, and the host's notification stack behind the channel.

#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "core/time/clock.h"
#include "features/schedule/presentation/schedule_reminder_center.h"
#include "features/schedule/presentation/schedule_route_session.h"
#include "host/host_channels.h"
#include "host/reminder_toast.h"
#include "support/platform_fakes.h"
#include "support/private_session_bus.h"
#include "support/schedule_test_support.h"
#include "support/shell_test_support.h"

using namespace schedule_test;
using testing_support::FakeShellTimer;
using testing_support::ShellHarness;

namespace {

struct Sent {
  QString id;
  QString title;
  QString body;
};

ScheduleEvent reminded(const QString& id, const QString& title, const QString& reminderAt) {
  ScheduleEvent e = timed(id, "2025-01-06", "09:00", "10:00", title);
  e.owner = QStringLiteral("QEV");
  e.reminderAt = reminderAt;
  return e;
}

class ScheduleRemindersTest : public ::testing::Test {
 protected:
  void open(const WorkspaceState& state) {
    harness_ = std::make_unique<ShellHarness>(state);
    center()->setSender([this](const QString& id, const QString& title, const QString& body) {
      sent.push_back({id, title, body});
      if (throwing) {
        QPromise<bool> failing;
        failing.start();
        failing.setException(std::make_exception_ptr(std::runtime_error("bus gone")));
        failing.finish();
        return failing.future();
      }
      if (holding) {
        held.push_back(std::make_shared<QPromise<bool>>());
        held.back()->start();
        return held.back()->future();
      }
      return QtFuture::makeReadyFuture(answer);
    });
    tick_ = harness_->timers.lastWithInterval(15000);
  }
  void scan() {
    tick_->fire();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  ScheduleReminderCenter* center() { return ScheduleReminderCenter::of(harness_->shell()); }
  const WorkspaceState& state() { return harness_->state(); }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(QDateTime(QDate(2025, 1, 6), QTime(8, 59, 59)));
  ScopedClock scoped_{clock_};
  std::unique_ptr<ShellHarness> harness_;
  FakeShellTimer* tick_ = nullptr;
  std::vector<Sent> sent;
  bool answer = true;
  bool throwing = false;
  bool holding = false;
  std::vector<std::shared_ptr<QPromise<bool>>> held;
};

TEST_F(ScheduleRemindersTest, DueFromItsSecondSentOnceAndMarked) {
  open(stateWith({reminded("event-1", "周会", "2025-01-06T09:00:00.000")}));
  ASSERT_NE(tick_, nullptr);
  EXPECT_EQ(tick_->interval, 15000);
  EXPECT_TRUE(tick_->isPeriodic);
  QCoreApplication::processEvents();  // the first frame's scan
  scan();
  EXPECT_TRUE(sent.empty());
  clock_->advanceMs(1000);
  scan();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].id, "event-1::2025-01-06T09:00:00.000::");
  EXPECT_EQ(sent[0].title, "日程提醒：周会");
  EXPECT_EQ(sent[0].body, "QEV\n2025-01-06 09:00");
  EXPECT_EQ(find(state(), "event-1")->reminderNotifiedAt, "2025-01-06T09:00:00.000");
  clock_->advanceMs(15000);
  scan();
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_TRUE(center()->cards().empty());
  // With desktopNotify off nothing is sent.
  WorkspaceState off = state();
  off.preferences.desktopNotify = false;
  ScheduleEvent again = reminded("event-2", "晚会", "2025-01-06T09:00:00.000");
  std::vector<ScheduleEvent> events = *off.events;
  events.push_back(again);
  harness_->controller().apply(off.copyWith({.events = makeSharedList(events)}), ApplyMode::notify);
  scan();
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(ScheduleRemindersTest, RefusedRemindersBecomeCardsOncePerEvent) {
  clock_->set(QDateTime(QDate(2025, 1, 6), QTime(9, 30)));
  ScheduleEvent later = reminded("later", "晚一点", "2025-01-06T09:10:00.000");
  ScheduleEvent earlier = reminded("earlier", "早一点", "2025-01-06T09:05:00.000");
  earlier.linkedTaskId = QStringLiteral("t-gone");
  open(stateWith({later, earlier}));
  answer = false;
  scan();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].title, "任务提醒：早一点");  // earliest reminder first
  ASSERT_EQ(center()->cards().size(), 2u);
  EXPECT_EQ(center()->cards()[0].event.id, "earlier");  // on top
  ASSERT_NE(center()->overlay(), nullptr);
  EXPECT_FALSE(center()->overlay()->isHidden());
  EXPECT_EQ(center()->overlay()->width(), 360);
  EXPECT_EQ(center()->overlay()->y(), 14);
  EXPECT_FALSE(find(state(), "earlier")->reminderNotifiedAt.isEmpty());
  EXPECT_FALSE(find(state(), "later")->reminderNotifiedAt.isEmpty());
  // A second refusal for an event whose card is open adds no card.
  ScheduleEvent moved = *find(state(), "later");
  moved.reminderAt = QStringLiteral("2025-01-06T09:20:00.000");
  moved.reminderNotifiedAt.clear();  // as an edit of the reminder does
  std::vector<ScheduleEvent> events{moved, *find(state(), "earlier")};
  harness_->controller().apply(state().copyWith({.events = makeSharedList(events)}), ApplyMode::notify);
  scan();
  EXPECT_EQ(sent.size(), 3u);
  EXPECT_EQ(center()->cards().size(), 2u);

  // "打开任务" of a deleted task: told, and the card closes.
  ScheduleReminderCard* first = center()->cardWidget(center()->cards()[0].key);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->openTaskButton(), nullptr);
  first->openTaskButton()->click();
  EXPECT_EQ(harness_->shell().visiblePlanMessage(), "关联任务不存在。");
  ASSERT_EQ(center()->cards().size(), 1u);
  // "打开日程": the event's day on the schedule route.
  ScheduleReminderCard* second = center()->cardWidget(center()->cards()[0].key);
  EXPECT_EQ(second->openTaskButton(), nullptr);
  ScheduleRouteSession::of(harness_->shell())->setSelectedDate(QDate(2025, 3, 1));
  second->openScheduleButton()->click();
  EXPECT_EQ(state().route, WorkspaceRoute::schedule);
  EXPECT_EQ(ScheduleRouteSession::of(harness_->shell())->selectedDate(), QDate(2025, 1, 6));
  EXPECT_TRUE(center()->cards().empty());
  EXPECT_EQ(center()->overlay(), nullptr);
}

// The in-app cards with no notification server: every card stays in sight,
// whether it came while another showed or another was closed before it.
TEST_F(ScheduleRemindersTest, TheCardColumnIsAsTallAsItsCards) {
  clock_->set(QDateTime(QDate(2025, 1, 6), QTime(9, 10)));
  ScheduleEvent linked = reminded("a", "甲", "2025-01-06T09:05:00.000");
  linked.linkedTaskId = QStringLiteral("t1");
  open(stateWith({linked, reminded("b", "乙", "2025-01-06T09:20:00.000"), reminded("c", "丙", "2025-01-06T09:21:00.000")},
                 defaultCategories(), {task("t1", "任务一", "2025-01-06")}));
  harness_->shell().resize(1280, 860);
  harness_->shell().show();
  answer = false;
  const auto expectCardsInSight = [this](const char* step) {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    QWidget* overlay = center()->overlay();
    ASSERT_NE(overlay, nullptr) << step;
    EXPECT_TRUE(overlay->isVisible()) << step;
    for (const ReminderNotificationCardState& card : center()->cards()) {
      ScheduleReminderCard* widget = center()->cardWidget(card.key);
      ASSERT_NE(widget, nullptr) << step << " " << card.event.id.toStdString();
      EXPECT_TRUE(widget->isVisible()) << step << " " << card.event.id.toStdString();
      const QRect inOverlay(widget->mapTo(overlay, QPoint(0, 0)), widget->size());
      EXPECT_TRUE(overlay->rect().contains(inOverlay))
          << step << " " << card.event.id.toStdString() << ": card bottom " << inOverlay.bottom() << ", overlay height "
          << overlay->height();
    }
  };
  scan();
  ASSERT_EQ(center()->cards().size(), 1u);
  expectCardsInSight("the first card");
  clock_->set(QDateTime(QDate(2025, 1, 6), QTime(9, 20)));
  scan();
  ASSERT_EQ(center()->cards().size(), 2u);
  expectCardsInSight("a card added while one shows");
  clock_->set(QDateTime(QDate(2025, 1, 6), QTime(9, 21)));
  scan();
  ASSERT_EQ(center()->cards().size(), 3u);
  // "打开任务" on the top card closes it; the other two stay in sight.
  QTest::mouseClick(center()->cardWidget(center()->cards()[0].key)->openTaskButton(), Qt::LeftButton);
  ASSERT_EQ(center()->cards().size(), 2u);
  expectCardsInSight("one of three closed by 打开任务");
  QTest::mouseClick(center()->cardWidget(center()->cards()[0].key)->openScheduleButton(), Qt::LeftButton);
  ASSERT_EQ(center()->cards().size(), 1u);
  EXPECT_EQ(center()->cards()[0].event.id, "c");
  expectCardsInSight("one of two closed by 打开日程");

  // Many cards: the column stops at 72 % of the window and scrolls.
  std::vector<ScheduleEvent> events = *state().events;
  for (int i = 0; i < 8; ++i) {
    events.push_back(reminded(QStringLiteral("many-%1").arg(i), QStringLiteral("很多"), "2025-01-06T09:21:00.000"));
  }
  harness_->controller().apply(state().copyWith({.events = makeSharedList(events)}), ApplyMode::notify);
  scan();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  ASSERT_EQ(center()->cards().size(), 9u);
  QWidget* overlay = center()->overlay();
  EXPECT_EQ(overlay->height(), static_cast<int>(harness_->shell().window()->height() * 0.72));
  auto* scroll = overlay->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
  QTest::mouseClick(center()->cardWidget(center()->cards()[0].key)->closeButton(), Qt::LeftButton);
  EXPECT_EQ(center()->cards().size(), 8u);
}

// A reminder stored with a zone reads on the user's clock in the
// notification and on the card.
TEST_F(ScheduleRemindersTest, AZonedReminderShowsTheLocalTime) {
  ScopedTimeZone berlin("Europe/Berlin");
  clock_->set(QDateTime(QDate(2025, 1, 6), QTime(4, 30)));
  open(stateWith({reminded("z", "早会", "2025-01-06T03:22:00.000Z")}));
  answer = false;
  scan();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, "QEV\n2025-01-06 04:22");
  ASSERT_EQ(center()->cards().size(), 1u);
  auto* time = center()->cardWidget(center()->cards()[0].key)->findChild<QLabel*>("reminderCardTime");
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(time->text(), "2025-01-06 04:22");
}

// A daily 09:00 series whose occurrence of today is first made when the
// program starts at 09:30 (its reminder at 08:45 passed): it still
// reminds, late, while the earlier days stay quiet.
TEST_F(ScheduleRemindersTest, TodaysOccurrenceMadeAfterItsReminderStillReminds) {
  clock_->set(QDateTime(QDate(2025, 1, 6), QTime(9, 30)));
  ScheduleEvent daily = reminded("d", "晨会", "2025-01-01T08:45:00.000");
  daily.date = QStringLiteral("2025-01-01");
  daily.endDate = daily.date;
  daily.repeat = QStringLiteral("daily");
  daily.reminderNotifiedAt = QStringLiteral("2025-01-01T08:45:03.000");
  open(stateWith({daily}));
  harness_->shell().show();
  harness_->controller().setRoute(WorkspaceRoute::schedule);
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();  // the page fills in its month
  ASSERT_NE(find(state(), "d-r5"), nullptr);
  EXPECT_EQ(find(state(), "d-r5")->date, "2025-01-06");
  scan();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].id, "d-r5::2025-01-06T08:45:00.000::");
  EXPECT_FALSE(find(state(), "d-r5")->reminderNotifiedAt.isEmpty());
  EXPECT_FALSE(find(state(), "d-r4")->reminderNotifiedAt.isEmpty());  // yesterday's was stamped, not sent
  clock_->advanceMs(15000);
  scan();
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(ScheduleRemindersTest, ADeliveryUnderWayIsNotSentAgainAndAFailureStaysDue) {
  clock_->set(QDateTime(QDate(2025, 1, 6), QTime(9, 30)));
  open(stateWith({reminded("a", "甲", "2025-01-06T09:00:00.000"), reminded("b", "乙", "2025-01-06T09:01:00.000")}));
  holding = true;
  scan();
  ASSERT_EQ(sent.size(), 1u);  // one after the other
  scan();                      // the tick does not wait for the delivery
  EXPECT_EQ(sent.size(), 1u);
  held[0]->addResult(true);
  held[0]->finish();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(find(state(), "a")->reminderNotifiedAt.isEmpty());
  scan();
  EXPECT_EQ(sent.size(), 2u);
  held[1]->addResult(true);
  held[1]->finish();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  scan();
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_FALSE(find(state(), "b")->reminderNotifiedAt.isEmpty());

  // A failing call leaves the reminder unmarked; the next scan sends it.
  holding = false;
  throwing = true;
  ScheduleEvent c = reminded("c", "丙", "2025-01-06T09:02:00.000");
  std::vector<ScheduleEvent> events = *state().events;
  events.push_back(c);
  harness_->controller().apply(state().copyWith({.events = makeSharedList(events)}), ApplyMode::notify);
  scan();
  EXPECT_EQ(sent.size(), 3u);
  EXPECT_TRUE(find(state(), "c")->reminderNotifiedAt.isEmpty());
  EXPECT_TRUE(center()->cards().empty());
  throwing = false;
  scan();
  EXPECT_EQ(sent.size(), 4u);
  EXPECT_FALSE(find(state(), "c")->reminderNotifiedAt.isEmpty());
}

TEST_F(ScheduleRemindersTest, ANotificationTapOpensItsTarget) {
  clock_->set(QDateTime(QDate(2025, 1, 6), QTime(9, 30)));
  ScheduleEvent event = reminded("tap", "点我", "2025-01-06T09:00:00.000");
  event.date = QStringLiteral("2025-02-10");
  open(stateWith({event}));
  // The host's call on the channel reaches the module's tap handler.
  harness_->registry.invokeApp(QString::fromLatin1(channel_names::kSystemNotifications),
                               QStringLiteral("notificationActivated"), QVariantMap{{"id", " tap "}});
  EXPECT_EQ(state().route, WorkspaceRoute::schedule);
  EXPECT_EQ(ScheduleRouteSession::of(harness_->shell())->selectedDate(), QDate(2025, 2, 10));
  // An unreadable date opens today; an unknown id nothing.
  harness_->controller().setRoute(WorkspaceRoute::overview);
  center()->handleSystemNotificationActivated(QStringLiteral("missing::x::"));
  EXPECT_EQ(state().route, WorkspaceRoute::overview);
  ScheduleEvent undated = event;
  undated.date = QStringLiteral("someday");
  center()->openScheduleEventFromReminder(undated);
  EXPECT_EQ(ScheduleRouteSession::of(harness_->shell())->selectedDate(), QDate(2025, 1, 6));
}

// The program's sender through the host's channel: the notifier of the host
// gets the title and body on a worker; the answer marks the event.
TEST_F(ScheduleRemindersTest, TheHostStackShowsTheReminder) {
  clock_->set(QDateTime(QDate(2025, 1, 6), QTime(9, 30)));
  open(stateWith({reminded("event-1", "周会", "2025-01-06T09:00:00.000")}));
  auto notifier = std::make_shared<testing_support::RecordingReminderNotifier>();
  registerHostChannels(harness_->registry, {&harness_->shell(), std::make_shared<ReminderToast>(notifier, [] { return true; }),
                                            nullptr});
  center()->setSender(ScheduleReminderCenter::systemSender());
  tick_->fire();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !find(state(), "event-1")->reminderNotifiedAt.isEmpty(); }, 10000));
  ASSERT_EQ(notifier->shown.size(), 1u);
  EXPECT_EQ(notifier->shown[0].first, "日程提醒：周会");
  EXPECT_EQ(notifier->shown[0].second, "QEV\n2025-01-06 09:00");
  EXPECT_TRUE(center()->cards().empty());
}

// A desktop without a notification server: the freedesktop notifier on a
// private bus answers false and the reminder becomes a card.
TEST(ScheduleRemindersExternal, NoNotificationServerGivesACard) {
  testing_support::PrivateSessionBus bus;
  if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon not available";
  auto clock = std::make_shared<ManualClock>(QDateTime(QDate(2025, 1, 6), QTime(9, 30)));
  ScopedClock scoped(clock);
  ShellHarness h(stateWith({reminded("event-1", "周会", "2025-01-06T09:00:00.000")}));
  auto notifier = std::make_shared<FreedesktopReminderNotifier>(bus.connect(QStringLiteral("reminders")), 2000);
  registerHostChannels(h.registry, {&h.shell(), std::make_shared<ReminderToast>(notifier, [] { return true; }), nullptr});
  ScheduleReminderCenter* center = ScheduleReminderCenter::of(h.shell());
  center->setSender(ScheduleReminderCenter::systemSender());
  h.timers.lastWithInterval(15000)->fire();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !center->cards().empty(); }, 15000));
  EXPECT_EQ(center->cards()[0].event.id, "event-1");
  EXPECT_FALSE(find(h.state(), "event-1")->reminderNotifiedAt.isEmpty());
}

}  // namespace
