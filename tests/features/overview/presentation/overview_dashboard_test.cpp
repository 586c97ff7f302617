// The overview's cards follow their counts: texts that change (a count read,
// a card's lines growing or shrinking) are set on the cards shown, which
// stay the same widgets and keep working; a change of which cards match
// makes them anew.
#include "features/overview/presentation/overview_dashboard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

OverviewCard card(WorkspaceRoute target, const QString& title, QStringList lines) {
  OverviewCard c;
  c.title = title;
  c.description = title + QStringLiteral(" 的说明");
  c.statLines = std::move(lines);
  c.searchText = title;
  c.target = target;
  return c;
}

QStringList statsOf(QWidget* frame) {
  QStringList lines;
  for (int i = 0;; ++i) {
    auto* line = frame->findChild<QLabel*>(QStringLiteral("stat%1").arg(i));
    if (!line) return lines;
    lines << line->text();
  }
}

QWidget* cardFor(OverviewDashboard& dashboard, const char* route) {
  return dashboard.findChild<QWidget*>(QStringLiteral("overviewCard_") + QLatin1String(route));
}

}  // namespace

TEST(OverviewDashboard, TextsChangeOnTheCardsShownAndTheirButtonsStillEnter) {
  std::vector<WorkspaceRoute> entered;
  OverviewDashboard dashboard([&](WorkspaceRoute r) { entered.push_back(r); });
  dashboard.resize(900, 700);
  dashboard.QWidget::show();
  const auto boards = card(WorkspaceRoute::boards, QStringLiteral("看板"), {QStringLiteral("3 个任务")});
  dashboard.show({boards, card(WorkspaceRoute::notes, QStringLiteral("笔记"), {kOverviewLoadingText})}, QString());
  QPointer<QWidget> notesCard = cardFor(dashboard, "notes");
  QPointer<QWidget> boardsCard = cardFor(dashboard, "boards");
  ASSERT_TRUE(notesCard && boardsCard);
  EXPECT_EQ(statsOf(notesCard), QStringList{kOverviewLoadingText});

  const struct {
    const char* name;
    QString title;
    QStringList lines;
  } steps[] = {
      {"the counts read", QStringLiteral("笔记"), {QStringLiteral("4 个目录"), QStringLiteral("12 条内容")}},
      {"one count changes", QStringLiteral("笔记"), {QStringLiteral("4 个目录"), QStringLiteral("13 条内容")}},
      {"back to one line", QStringLiteral("笔记"), {kOverviewLoadingText}},
      {"a new title", QStringLiteral("知识库"), {QStringLiteral("1 个目录"), QStringLiteral("2 条内容")}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    dashboard.show({boards, card(WorkspaceRoute::notes, step.title, step.lines)}, QString());
    ASSERT_EQ(cardFor(dashboard, "notes"), notesCard.data()) << "the card was made anew";
    EXPECT_EQ(cardFor(dashboard, "boards"), boardsCard.data());
    EXPECT_EQ(statsOf(notesCard), step.lines);
    // Every line is shown by the same pass, a line added too: a frame
    // painted before the event loop turns again shows all of them.
    for (QLabel* label : notesCard->findChildren<QLabel*>(QRegularExpression(QStringLiteral("^stat")))) {
      EXPECT_TRUE(label->isVisible()) << label->text().toStdString();
    }
    EXPECT_EQ(notesCard->findChild<QLabel*>(QStringLiteral("cardTitle"))->text(), step.title);
    EXPECT_EQ(notesCard->findChild<QLabel*>(QStringLiteral("cardDescription"))->text(),
              step.title + QStringLiteral(" 的说明"));
    auto* enter = notesCard->findChild<QPushButton*>(QStringLiteral("enterButton"));
    EXPECT_EQ(enter->text(), QString::fromUtf16(u"\u2192 进入") + step.title);
    // A line added sits above the button, in order.
    QApplication::processEvents();
    const auto labels = notesCard->findChildren<QLabel*>(QRegularExpression(QStringLiteral("^stat")));
    for (QLabel* label : labels) EXPECT_LT(label->geometry().bottom(), enter->geometry().top());
    QTest::mouseClick(enter, Qt::LeftButton);
  }
  EXPECT_EQ(entered, std::vector<WorkspaceRoute>(4, WorkspaceRoute::notes));

  // Another set of cards (a search that leaves one): made anew.
  dashboard.show({boards, card(WorkspaceRoute::notes, QStringLiteral("笔记"), {QStringLiteral("1 个目录")})},
                 QStringLiteral("看板"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(notesCard.isNull());
  EXPECT_EQ(cardFor(dashboard, "notes"), nullptr);
  ASSERT_NE(cardFor(dashboard, "boards"), nullptr);
  EXPECT_EQ(statsOf(cardFor(dashboard, "boards")), QStringList{QStringLiteral("3 个任务")});
}
