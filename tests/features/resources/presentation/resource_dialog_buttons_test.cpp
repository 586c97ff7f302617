// The resource dialogs' buttons stay where they are while the dialog's own
// message bar comes and goes: after a refused save, a second click at the
// very place of the first reaches the same button again.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "features/resources/presentation/resource_allocation_dialogs.h"
#include "features/resources/presentation/resource_dialog.h"
#include "features/resources/presentation/resource_edit_dialogs.h"
#include "features/resources/presentation/resource_page.h"
#include "support/shell_test_support.h"

using testing_support::ShellHarness;

namespace {

// One namespace with one host; no plans.
WorkspaceState inventory(const QString& section) {
  return WorkspaceSeed::build().copyWith({
      .route = WorkspaceRoute::resources,
      .resourceNamespaces = makeSharedList<ResourceNamespace>({{"ns-prod", "prod", "", ""}}),
      .resourceHosts = makeSharedList<ResourceHost>({{"host-a", "prod", "a", {}, "", "", ""}}),
      .resourceNamespace = QStringLiteral("全部"),
      .resourceManagementSection = section,
  });
}

class ResourceDialogButtonsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (qobject_cast<ResourceDialog*>(widget)) delete widget;
    }
    harness.reset();
  }
  ResourceDialog* shownDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<ResourceDialog*>(widget);
      if (dialog && dialog->isVisible()) return dialog;
    }
    return nullptr;
  }
  QPushButton* toolbarButton(const QString& label) {
    auto* page = qobject_cast<ResourcePageContent*>(harness->shell().currentRouteContent());
    if (!page) return nullptr;
    for (QPushButton* button : page->toolbarButtons()) {
      if (button->text() == label) return button;
    }
    return nullptr;
  }

  testing_support::ThemeGuard theme;
  std::unique_ptr<ShellHarness> harness;
};

}  // namespace

TEST_F(ResourceDialogButtonsTest, AfterARefusedSaveTheSecondClickAtTheSamePlaceReachesTheButton) {
  struct Case {
    const char* section;
    const char* opener;
    // Types what the save refuses.
    std::function<void(ResourceDialog*)> fill;
    const char* refusal;
    const char* saveLabel;
  };
  const std::vector<Case> cases{
      {"portPlans", "新建端口规划",
       [](ResourceDialog* dialog) {
         auto* plan = qobject_cast<ResourcePortPlanEditDialog*>(dialog);
         ASSERT_NE(plan, nullptr);
         QTest::keyClicks(plan->nameField(), QStringLiteral("web"));
         QTest::keyClicks(plan->startField(), QStringLiteral("300"));
         QTest::keyClicks(plan->endField(), QStringLiteral("200"));
       },
       "端口范围必须在 1-65535 内，且起始端口不能大于结束端口。", "保存"},
      // No plan and no port: the allocation engine refuses.
      {"ports", "申请端口", [](ResourceDialog* dialog) { ASSERT_NE(qobject_cast<ResourcePortAllocationDialog*>(dialog), nullptr); },
       "未选择端口规划时，请指定端口。", "分配"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opener);
    harness = std::make_unique<ShellHarness>(inventory(QString::fromLatin1(c.section)));
    harness->shell().resize(1280, 720);
    harness->shell().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&harness->shell()));
    QPushButton* opener = toolbarButton(QString::fromUtf8(c.opener));
    ASSERT_NE(opener, nullptr);
    QTest::mouseClick(opener, Qt::LeftButton);
    ResourceDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    c.fill(dialog);
    ASSERT_EQ(dialog->saveButton()->text(), QString::fromUtf8(c.saveLabel));

    const QPoint at = dialog->saveButton()->mapToGlobal(dialog->saveButton()->rect().center());
    const int heightBefore = dialog->height();
    const std::size_t timersBefore = harness->timers.timers.size();
    // A click where the user sees the button: whatever the dialog shows
    // there gets it.
    auto clickAt = [&] {
      QWidget* target = dialog->childAt(dialog->mapFromGlobal(at));
      ASSERT_NE(target, nullptr);
      QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFromGlobal(at));
    };
    const QString refusal = QString::fromUtf8(c.refusal);
    clickAt();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->messageBarText() == refusal; }, 20000));
    EXPECT_TRUE(dialog->isVisible());
    // The bar below the buttons: the dialog grew, the buttons stayed.
    EXPECT_GT(dialog->height(), heightBefore);
    EXPECT_EQ(dialog->saveButton()->mapToGlobal(dialog->saveButton()->rect().center()), at);

    // The bar's time ends: it hides, the dialog gives its room back and the
    // buttons are still where they were.
    testing_support::FakeShellTimer* barTimer = nullptr;
    for (std::size_t i = timersBefore; i < harness->timers.timers.size(); ++i) {
      if (harness->timers.timers[i]->isActive() && harness->timers.timers[i]->intervalMs() == 4000) {
        barTimer = harness->timers.timers[i];
      }
    }
    ASSERT_NE(barTimer, nullptr);
    barTimer->fire();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->messageBarText(), QString());
    EXPECT_EQ(dialog->height(), heightBefore);
    EXPECT_EQ(dialog->childAt(dialog->mapFromGlobal(at)), dialog->saveButton());

    // The second click at the same place reaches the button: refused again.
    clickAt();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->messageBarText() == refusal; }, 20000));
    EXPECT_EQ(dialog->saveButton()->mapToGlobal(dialog->saveButton()->rect().center()), at);
    // A second refusal while the bar shows moves nothing either.
    clickAt();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->busy(); }, 20000));
    EXPECT_EQ(dialog->saveButton()->mapToGlobal(dialog->saveButton()->rect().center()), at);
    delete dialog;
    harness.reset();
  }
}
