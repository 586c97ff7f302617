// Listings on workers: the newest listing of a tab lands in that tab, older
// and cancelled ones never do, and the runner's bounds apply.
#include "features/it_tools/infrastructure/regex_preview_runner.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Landed {
  RegexPreviewRequest request;
  RegexTool::Preview preview;
};

// The listings that land, recorded from before the first start: a listing
// whose work is done before its continuation is attached lands within
// start() itself.
class Landings {
 public:
  explicit Landings(RegexPreviewRunner& runner) : runner_(runner) {
    QObject::connect(&runner, &RegexPreviewRunner::finished, &runner,
                     [this](const RegexPreviewRequest& r, const RegexTool::Preview& p) {
                       landed_.push_back({r, p});
                     });
  }
  // What landed once no listing of `tabs` runs any more.
  std::vector<Landed> after(const QStringList& tabs) {
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          for (const QString& tab : tabs) {
            if (runner_.isRunning(tab)) return false;
          }
          return true;
        },
        20000));
    // Continuations already queued for dropped jobs get their chance to run.
    QTest::qWait(50);
    return landed_;
  }

 private:
  RegexPreviewRunner& runner_;
  std::vector<Landed> landed_;
};

TEST(RegexPreviewRunner, AnEditReplacesTheRunningListing) {
  RegexPreviewRunner runner;
  Landings landings(runner);
  // A listing with many matches, replaced before its result can land.
  runner.start({QStringLiteral("tab-1"), QStringLiteral("x*"), QString(300000, u'a'), false, false});
  runner.start({QStringLiteral("tab-1"), QStringLiteral("b+"), QStringLiteral("abba"), true, true});
  const std::vector<Landed> landed = landings.after({QStringLiteral("tab-1")});
  ASSERT_EQ(landed.size(), 1u);
  EXPECT_EQ(landed[0].request.pattern, QStringLiteral("b+"));
  EXPECT_TRUE(landed[0].request.recordRun);
  EXPECT_EQ(landed[0].preview.output, QStringLiteral("命中数：1\n#1 [1, 3) bb"));
  EXPECT_EQ(landed[0].preview.run, (TextToolRun{QStringLiteral("matched"), QStringLiteral("1 matches")}));
}

TEST(RegexPreviewRunner, EachTabKeepsItsOwnResult) {
  RegexPreviewRunner runner;
  Landings landings(runner);
  runner.start({QStringLiteral("tab-1"), QStringLiteral("a"), QStringLiteral("aa"), false, false});
  runner.start({QStringLiteral("tab-2"), QStringLiteral("b"), QStringLiteral("b"), false, false});
  std::vector<Landed> landed = landings.after({QStringLiteral("tab-1"), QStringLiteral("tab-2")});
  ASSERT_EQ(landed.size(), 2u);
  std::sort(landed.begin(), landed.end(), [](const Landed& a, const Landed& b) { return a.request.tabId < b.request.tabId; });
  EXPECT_EQ(landed[0].request.tabId, QStringLiteral("tab-1"));
  EXPECT_EQ(landed[0].preview.resultLabel, QStringLiteral("2 个命中"));
  EXPECT_EQ(landed[1].request.tabId, QStringLiteral("tab-2"));
  EXPECT_EQ(landed[1].preview.resultLabel, QStringLiteral("1 个命中"));
}

TEST(RegexPreviewRunner, CancelledListingsNeverLand) {
  RegexPreviewRunner runner;
  Landings landings(runner);
  // A listing long enough to still run when it is cancelled: a short one
  // may be done before start() attaches its continuation, and then lands
  // within start() itself, before any cancel.
  runner.start({QStringLiteral("tab-1"), QStringLiteral("x*"), QString(300000, u'a'), false, false});
  runner.cancel(QStringLiteral("tab-1"));
  EXPECT_FALSE(runner.isRunning(QStringLiteral("tab-1")));
  EXPECT_TRUE(landings.after({QStringLiteral("tab-1")}).empty());
}

TEST(RegexPreviewRunner, InjectedBoundsStopACatastrophicPattern) {
  EcmaRegexLimits limits;
  limits.matchLimit = 100'000;
  RegexPreviewRunner runner(nullptr, limits);
  Landings landings(runner);
  runner.start({QStringLiteral("tab-1"), QStringLiteral("(a|aa)+$"), QString(40, u'a') + QStringLiteral("b"), true, true});
  const std::vector<Landed> landed = landings.after({QStringLiteral("tab-1")});
  ASSERT_EQ(landed.size(), 1u);
  EXPECT_EQ(landed[0].preview.kind, RegexTool::Preview::Kind::Failed);
  EXPECT_EQ(landed[0].preview.error, QStringLiteral("匹配超时：回溯过多或超过 2 秒，已停止。"));
  EXPECT_EQ(landed[0].preview.resultLabel, QStringLiteral("匹配失败"));
  EXPECT_FALSE(landed[0].preview.run);
}

TEST(RegexPreviewRunner, DestroyedWhileRunning) {
  int landed = 0;
  {
    RegexPreviewRunner runner;
    QObject::connect(&runner, &RegexPreviewRunner::finished, [&landed] { ++landed; });
    runner.start({QStringLiteral("tab-1"), QStringLiteral("x*"), QString(300000, u'a'), false, false});
  }
  QTest::qWait(50);
  EXPECT_EQ(landed, 0);
}

}  // namespace
