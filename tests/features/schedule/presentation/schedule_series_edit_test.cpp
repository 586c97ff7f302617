// A weekly series edited from the calendar with the program's own dialogs
// on a real data root: one date renamed alone, then the whole series
// renamed from that date. Every date stays, once, with the new title, and
// events.json keeps the series as it was apart from the title.

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "core/time/clock.h"
#include "features/schedule/application/workspace_controller_schedule.h"
#include "features/schedule/infrastructure/schedule_module_storage.h"
#include "features/schedule/presentation/schedule_calendar_views.h"
#include "features/schedule/presentation/schedule_dialogs.h"
#include "features/schedule/presentation/schedule_page.h"
#include "features/schedule/presentation/schedule_prompts.h"
#include "features/schedule/presentation/schedule_reminder_center.h"
#include "features/schedule/presentation/schedule_route_session.h"
#include "shell/api/module_registry.h"
#include "support/schedule_test_support.h"
#include "support/shell_test_support.h"
#include "workspace/store_state_gateway.h"
#include "workspace/workspace_controller.h"
#include "workspace/workspace_store.h"

using namespace schedule_test;
using namespace testing_support;
using Actions = WorkspaceControllerScheduleActions;

namespace {

QDialog* dialogTitled(const QString& title) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(widget);
    if (dialog && dialog->isVisible() && dialog->windowTitle() == title) return dialog;
  }
  return nullptr;
}

QPushButton* button(QDialog* dialog, const QString& text) {
  for (auto* b : dialog->findChildren<QPushButton*>()) {
    if (b->text() == text) return b;
  }
  return nullptr;
}

// "Wk Y" on Wednesdays from 2026-12-02, 10:00 to 11:00.
TEST(ScheduleSeriesEdit, RenamingTheWholeSeriesFromADateEditedAloneKeepsEveryDate) {
  auto clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 11, 30), QTime(8, 0)));
  ScopedClock scopedClock(clock);
  TempDir dir;
  EnvGuard env;
  isolateProfile(env, dir.path());
  WorkspaceStore::resetLastRootPath();
  const QString root = dir.file("root");
  WorkspaceStore::configureRoot(root);
  QString masterId;
  startOnce(root, [&](const WorkspaceState& loaded) {
    ScheduleEventInput in;
    in.title = QStringLiteral("Wk Y");
    in.date = in.endDate = QStringLiteral("2026-12-02");
    in.time = QStringLiteral("10:00");
    in.endTime = QStringLiteral("11:00");
    in.repeat = QStringLiteral("weekly");
    in.type = QStringLiteral("待办");
    const auto created = Actions::createEvent(loaded.copyWith({.events = makeSharedList<ScheduleEvent>({})}), in);
    masterId = *created.value;
    return created.state;
  });

  // The program's next start on that root, on the schedule route, with the
  // desktop dialogs.
  std::optional<WorkspaceState> loaded;
  {
    WorkspaceController controller(std::make_shared<StoreStateGateway>(root));
    ModuleRegistry::global().installLoadReloaders(controller);
    controller.load();
    ASSERT_TRUE(waitUntil([&] { return controller.loadSucceeded() && !controller.deferredLoadPending(); }));
    loaded = controller.state().copyWith({.route = WorkspaceRoute::schedule});
  }
  ShellHarness harness(*loaded, nullptr, std::make_shared<StoreStateGateway>(root));
  ScheduleRouteSession* session = ScheduleRouteSession::of(harness.shell());
  session->setPrompts(std::make_shared<DesktopSchedulePrompts>());
  ScheduleReminderCenter::of(harness.shell())->setSender(
      [](const QString&, const QString&, const QString&) { return QtFuture::makeReadyFuture(true); });
  harness.shell().show();
  const auto settle = [&] {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    harness.controller().persistChain().waitForFinished();
  };
  session->setSelectedDate(QDate(2026, 12, 9));
  settle();
  const auto previewsOn = [&](int day) {
    auto* page = qobject_cast<SchedulePage*>(harness.shell().currentRouteContent());
    EXPECT_NE(page, nullptr);
    return page ? page->monthGrid()->cellFor(QDate(2026, 12, day))->previews() : std::vector<ScheduleEventPreview*>();
  };
  // A double click on 12-09, a title typed over the old one, "保存", and
  // the scope picked in its dialog.
  const auto renameOn9th = [&](const char* title, const char* scope) {
    const auto previews = previewsOn(9);
    ASSERT_EQ(previews.size(), 1u);
    QTest::mouseDClick(previews[0], Qt::LeftButton);
    auto* editor = qobject_cast<ScheduleEventEditorDialog*>(dialogTitled("编辑日程"));
    ASSERT_NE(editor, nullptr);
    // The date belongs to a weekly series, edited alone or not.
    EXPECT_EQ(editor->repeatBox()->currentText(), "每周");
    editor->titleField()->selectAll();
    QTest::keyClicks(editor->titleField(), QString::fromUtf8(title));
    QTest::mouseClick(editor->confirmButton(), Qt::LeftButton);
    QDialog* scopes = dialogTitled("应用到重复日程");
    ASSERT_NE(scopes, nullptr);
    QTest::mouseClick(button(scopes, QString::fromUtf8(scope)), Qt::LeftButton);
    settle();
  };
  renameOn9th("Wk Y own", "只修改这一次");
  ASSERT_EQ(previewsOn(9).size(), 1u);
  EXPECT_EQ(previewsOn(9)[0]->event().title, "Wk Y own");
  EXPECT_EQ(previewsOn(16)[0]->event().title, "Wk Y");
  renameOn9th("Wk Y renamed", "修改全部");

  // Each Wednesday shows once, renamed; no other day shows the series.
  for (int day = 1; day <= 31; ++day) {
    const auto previews = previewsOn(day);
    const bool wednesday = QDate(2026, 12, day).dayOfWeek() == Qt::Wednesday;
    ASSERT_EQ(previews.size(), wednesday ? 1u : 0u) << day;
    if (wednesday) {
      EXPECT_EQ(previews[0]->event().title, "Wk Y renamed") << day;
    }
  }
  // Stored so: the master on 12-02, still weekly, and the date edited alone
  // still its own occurrence.
  const std::vector<ScheduleEvent> stored = ScheduleModuleStorage::read(root, {});
  const ScheduleEvent* master = nullptr;
  const ScheduleEvent* ninth = nullptr;
  for (const ScheduleEvent& e : stored) {
    if (e.id == masterId) master = &e;
    if (e.date == "2026-12-09") {
      EXPECT_EQ(ninth, nullptr) << "12-09 stored twice";
      ninth = &e;
    }
  }
  ASSERT_NE(master, nullptr);
  EXPECT_EQ(master->date, "2026-12-02");
  EXPECT_EQ(master->repeat, "weekly");
  EXPECT_EQ(master->title, "Wk Y renamed");
  EXPECT_FALSE(master->done);
  ASSERT_NE(ninth, nullptr);
  EXPECT_EQ(ninth->id, masterId + "-r1");
  EXPECT_TRUE(ninth->generated && ninth->recurrenceException);
  EXPECT_EQ(ninth->title, "Wk Y renamed");
}

}  // namespace
