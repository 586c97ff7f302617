#pragma once

// The regular-expression tool's engine: the match listing of a pattern on a
// sample text, and the built-in examples. Matching is bounded (see
// EcmaRegexLimits); the card runs `preview` on a worker.

#include <QString>
#include <atomic>
#include <optional>
#include <vector>

#include "features/it_tools/domain/text/ecma_regex.h"
#include "features/it_tools/domain/text/text_tool_outcome.h"

namespace RegexTool {

struct Example {
  QString label;
  QString pattern;
  QString sample;
};
// "手机", "邮箱", "身份证", "时间", "IP地址", "URL".
const std::vector<Example>& examples();
// "已填入 " + label + " 示例。"
QString exampleToast(const QString& label);

// The error text of a search stopped by its bounds.
QString timeoutText();

struct Preview {
  enum class Kind {
    Waiting,    // blank pattern: "等待正则" / "等待输入", output emptied
    Listed,     // the listing, "N 个命中"
    Failed,     // compile or match failure: output emptied, "匹配失败"
    Cancelled,  // the cancel flag stopped it: nothing to apply
  };
  Kind kind = Kind::Waiting;
  QString output;
  QString error;
  QString resultLabel;
  int matchCount = 0;
  // With `recordRun` and a listing: "matched", "N matches".
  std::optional<TextToolRun> run;
};

// The listing: "命中数：N", then per match "#i [start, end) text" and per
// group "  分组 j：text" (offsets in UTF-16 units); trailing white space
// removed.
Preview preview(const QString& pattern, const QString& sample, bool recordRun, const EcmaRegexLimits& limits = {},
                const std::atomic_bool* cancel = nullptr);

}  // namespace RegexTool
