/*
 * Runs a user's pattern over a sample and writes the matches out as text, and supplies the
 * ready-made examples. A pattern is compiled, searched within the given limits, then listed match
 * by match with its groups. Compile errors arrive as exceptions and search problems as a status;
 * both become the same failed result, so the caller handles one shape. Cancellation is watched in
 * the search and again while listing.
 */
#include "features/it_tools/domain/text/regex_tool.h"

namespace RegexTool {

const std::vector<Example>& examples() {
  // Built on the first call and kept, so the returned reference stays valid. The second line of
  // the ID sample has 15 digits, so its 18-character pattern lists just the first line.
  static const std::vector<Example> list{
      {QStringLiteral("手机"), QStringLiteral("\\b1[3-9]\\d{9}\\b"),
       QStringLiteral("13800138000\n15912345678\n18688889999")},
      {QStringLiteral("邮箱"), QStringLiteral("\\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}\\b"),
       QStringLiteral("alice@example.com\nbob.chen@example.org")},
      {QStringLiteral("身份证"), QStringLiteral("\\b\\d{17}[\\dXx]\\b"), QStringLiteral("11010519491231002X\n110105491231002")},
      {QStringLiteral("时间"), QStringLiteral("\\b\\d{4}-\\d{2}-\\d{2}(?:[ T]\\d{2}:\\d{2}:\\d{2})?\\b"),
       QStringLiteral("2026-04-11\n2026-04-11 09:30:45\n2026-04-11T11:20:30")},
      {QStringLiteral("IP地址"), QStringLiteral("\\b(?:\\d{1,3}\\.){3}\\d{1,3}\\b"),
       QStringLiteral("client=192.168.1.10 proxy=10.0.0.8")},
      {QStringLiteral("URL"), QStringLiteral("https?://[^\\s]+"),
       QStringLiteral("Docs: https://example.com/docs\nAPI: https://api.example.com/v1/users")},
  };
  return list;
}

QString exampleToast(const QString& label) { return QStringLiteral("已填入 ") + label + QStringLiteral(" 示例。"); }

QString timeoutText() { return QStringLiteral("匹配超时：回溯过多或超过 2 秒，已停止。"); }

Preview preview(const QString& pattern, const QString& sample, bool recordRun, const EcmaRegexLimits& limits,
                const std::atomic_bool* cancel) {
  Preview p;
  if (pattern.trimmed().isEmpty()) {
    p.kind = Preview::Kind::Waiting;
    p.resultLabel = sample.trimmed().isEmpty() ? QStringLiteral("等待输入") : QStringLiteral("等待正则");
    return p;
  }
  // Returns a copy of p; the output is still empty here because it is assigned after the listing
  // loop.
  const auto failed = [&p](const QString& error) {
    p.kind = Preview::Kind::Failed;
    p.error = error;
    p.resultLabel = QStringLiteral("匹配失败");
    return p;
  };
  EcmaRegexSearch search;
  try {
    search = EcmaRegex::compile(pattern).findAll(sample, limits, cancel);
  } catch (const TextToolError& e) {
    return failed(e.text());
  }
  switch (search.status) {
    case EcmaRegexSearch::Status::Completed: break;
    case EcmaRegexSearch::Status::LimitExceeded: return failed(timeoutText());
    case EcmaRegexSearch::Status::Failed: return failed(QStringLiteral("匹配失败：") + search.error);
    case EcmaRegexSearch::Status::Cancelled: p.kind = Preview::Kind::Cancelled; return p;
  }
  const EcmaRegexMatches& m = search.matches;
  const std::size_t count = m.size();
  QString out = QStringLiteral("命中数：%1").arg(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Polls at matches 0, 4096, 8192 and so on, which keeps the atomic read cheap. Relaxed order
    // is enough because the flag guards no other data.
    if (cancel && (i & 0xFFF) == 0 && cancel->load(std::memory_order_relaxed)) {
      p.kind = Preview::Kind::Cancelled;
      return p;
    }
    out += QStringLiteral("\n#%1 [%2, %3) ").arg(i + 1).arg(m.start(i)).arg(m.end(i));
    // Sample text is appended rather than passed through arg(), where a "%1" inside it could be
    // taken for a placeholder.
    out += QStringView(sample).mid(m.start(i), m.end(i) - m.start(i));
    for (int g = 1; g <= m.groupCount; ++g) {
      out += QStringLiteral("\n  分组 %1：").arg(g);
      // A negative start marks a group that took no part in the match; its line is still written,
      // with nothing after the colon.
      const qsizetype s = m.groupStart(i, g);
      if (s >= 0) out += QStringView(sample).mid(s, m.groupEnd(i, g) - s);
    }
  }
  while (!out.isEmpty() && out.back().isSpace()) out.chop(1);
  p.kind = Preview::Kind::Listed;
  p.output = out;
  p.matchCount = static_cast<int>(count);
  p.resultLabel = QStringLiteral("%1 个命中").arg(count);
  // A completed search without matches is recorded too, as "0 matches".
  if (recordRun) p.run = TextToolRun{QStringLiteral("matched"), QStringLiteral("%1 matches").arg(count)};
  return p;
}

}  // namespace RegexTool
