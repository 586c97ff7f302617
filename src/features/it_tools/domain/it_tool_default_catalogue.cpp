// The built-in tool catalogue: 4 categories, 24 tools, with their sample
// templates and seed run history.

#include "features/it_tools/domain/it_tool_catalogue.h"

namespace {

// One row of the tables below. Rows are brace lists filled by position, so the field order is a
// contract with every row: swapping two neighbouring text fields still compiles and puts the words
// in the wrong place. A row that stops early also compiles and leaves its remaining fields empty.
struct ToolSeed {
  // mergeMissingDefaultItTools matches stored tools by this id. Changing it makes the tool count
  // as missing, so the renamed default is appended next to the stored one.
  const char* id;
  const char* title;
  // The rows use "ready", "beta" and "draft"; makeTool copies the text without checking it.
  const char* status;
  bool favorite;
  const char* summary;
  // Already in the catalogue's full date and time form. It is copied as it stands, unlike run
  // times, which get their day from run().
  const char* lastEditedAt;
  const char* templateLabel;
  const char* templateText;
  const char* platform;
  const char* runMode;
  QStringList tags;
  const char* outputPreview;
  const char* safeInputHint;
  QStringList notes;
  // Newest first, because makeTool takes the last run time from the front entry. Rows ending in {}
  // have no history.
  std::vector<ITToolRunRecord> runs;
};

// Turns a row into a catalogue item. The literals hold Chinese text as narrow strings, hence the
// explicit UTF-8 conversion of each one. The category name is needed only for the owner line; the
// tool keeps no other link to its category.
ITToolItem makeTool(const ToolSeed& s, const QString& categoryName) {
  ITToolItem t;
  t.id = QString::fromUtf8(s.id);
  t.title = QString::fromUtf8(s.title);
  t.summary = QString::fromUtf8(s.summary);
  t.status = QString::fromUtf8(s.status);
  t.favorite = s.favorite;
  t.platform = QString::fromUtf8(s.platform);
  t.runMode = QString::fromUtf8(s.runMode);
  t.tags = s.tags;
  t.templateLabel = QString::fromUtf8(s.templateLabel);
  t.templateText = QString::fromUtf8(s.templateText);
  t.outputPreview = QString::fromUtf8(s.outputPreview);
  t.safeInputHint = QString::fromUtf8(s.safeInputHint);
  // Derived rather than listed in the row, so it cannot disagree with the history: "tool-json" has
  // runs at 14:08 and 11:26 and gets the 14:08 one. The empty test is required because front() on
  // an empty vector is undefined.
  t.lastRunAt = s.runs.empty() ? QString() : s.runs.front().time;
  t.lastEditedAt = QString::fromUtf8(s.lastEditedAt);
  // For the first category this gives "IT 工具 / 通用".
  t.owner = QStringLiteral("IT 工具 / ") + categoryName;
  t.notes = s.notes;
  t.recentRuns = s.runs;
  return t;
}

// Builds a seed run from an hour and minute such as "14:08". The fixed day in front completes the
// "yyyy-MM-dd HH:mm" form that ITToolRunRecord documents, so rows must not pass a date themselves.
ITToolRunRecord run(const char* time, const char* result, const char* detail) {
  return {QStringLiteral("2026-03-31 ") + QString::fromUtf8(time), QString::fromUtf8(result), QString::fromUtf8(detail)};
}

// Builds a category with its tools in row order. That order is visible to callers: findItTool
// walks it, and the merge appends missing tools in it. Ids should be unique across all categories,
// not just within one, since lookup stops at the first match.
ITToolCategory makeCategory(const char* id, const char* name, const char* description, const char* focus,
                            const std::vector<ToolSeed>& tools) {
  ITToolCategory c;
  c.id = QString::fromUtf8(id);
  c.name = QString::fromUtf8(name);
  c.description = QString::fromUtf8(description);
  c.focus = QString::fromUtf8(focus);
  // The name has to be set before this loop, because makeTool copies it into each owner line;
  // otherwise the owners would end after the slash.
  for (const auto& t : tools) c.tools.push_back(makeTool(t, c.name));
  return c;
}

// Shared input hint for rows whose work stays on the machine. It is a plain char pointer so that
// it fits the same field as the literals and goes through the same UTF-8 conversion. Editing it
// changes the hint of every row that uses it.
const char* const kLocalHint = "只在本机处理，不上传任何内容。";

// Assembles the four categories with 14, 4, 4 and 2 tools, 24 in all, the totals that the header
// states. The order of the push_back calls is the order of the default list, and also the order in
// which the merge adds categories that a stored list lacks.
ITToolCategoryList buildCatalogue() {
  ITToolCategoryList list;
  // Within a row, the braces after the run mode are tags, those after the input hint are notes,
  // and the last ones are runs. "tool-cron" ends in {}, so it starts with no history and an empty
  // last run time.
  list.push_back(makeCategory(
      "tool-category-general", "通用", "放 JSON、URL Encode、正则表达式、时间戳等日常高频工具。",
      "文本处理 / 编码转换 / 快速校验",
      {
          {"tool-json", "JSON", "ready", true, "用来格式化、压缩、校验和比对 JSON，是联调时最常用的通用工具。",
           "2026-03-31 13:46", "payload.json",
           "{\n  \"module\": \"it-tools\",\n  \"enabled\": true,\n  \"features\": [\"json\", \"url-encode\", \"regex\"]\n}",
           "Desktop / 双栏编辑", "原始文本 + 格式化 / Diff", {"JSON", "Pretty", "Diff"},
           "格式化完成\n- 结构有效\n- 发现 1 处字段差异\n- 可继续做 Diff 高亮",
           "默认只建议放脱敏返回体，不直接粘贴长期保存的真实敏感响应。",
           {"后续可补 JSON 树视图和一键复制格式化结果。", "这一项适合作为默认落点。"},
           {run("14:08", "formatted", "联调响应格式化 · 4 ms"), run("11:26", "diff found", "测试环境配置比对")}},
          {"tool-url-encode", "URL Encode", "ready", false,
           "处理 query、callback、redirect_uri 这类参数时快速完成 Encode / Decode。", "2026-03-31 12:58", "redirect_uri",
           "https://app.orvelle.test/callback?source=desktop&tab=it-tools", "Desktop / 单栏", "Encode / Decode",
           {"URL", "Encode"}, "编码完成\n- 保留协议与路径\n- 参数已转义", "回跳地址里的 token 请先去掉。",
           {"后续可补逐个参数拆分展示。"}, {run("13:40", "encoded", "OAuth 回跳参数转换")}},
          {"tool-regex", "正则表达式", "ready", true, "验证匹配规则、脱敏逻辑和提取结果，减少去第三方站点临时测试。",
           "2026-03-31 12:36", "match-sample.txt",
           "Pattern: (?<=.{3}).(?=.*@)\nSamples:\n- dev.sample@example.com\n- 13800000000", "Desktop / 双栏",
           "规则 + 样本 / 匹配列表", {"Regex", "Mask"}, "2 处匹配\n- 捕获组已列出", "样本请使用脱敏数据。",
           {"后续可补替换预览。"}, {run("13:20", "2 matches", "脱敏规则校验")}},
          {"tool-time", "时间工具", "draft", false, "实时查看当前时间，自动解析任意常见时间格式，并支持手动微调年月日时分秒。",
           "2026-03-31 09:40", "time-input", "2026-04-13 15:30:45", "Desktop / 单栏", "解析 / 换算",
           {"Time", "Timestamp"}, "已解析\n- 本地时间\n- Unix 秒与毫秒", kLocalHint, {"后续可补时区对照。"},
           {run("10:12", "converted", "Sentry 时间戳对齐")}},
          {"tool-cron", "Cron 表达式", "ready", false, "校验标准 5 段 cron 表达式，输出字段说明，并预览接下来几次执行时间。",
           "2026-04-11 10:30", "cron.txt", "*/15 9-18 * * 1-5", "Desktop / 单栏", "校验 / 预览", {"Cron"},
           "表达式有效\n- 工作日 9-18 点每 15 分钟", kLocalHint, {"后续可补秒级字段。"}, {}},
          {"tool-uuid", "UUID 生成", "ready", false, "生成常见 UUID 版本，当前支持 v4 和 v7，适合本地联调、数据造数和日志链路排查。",
           "2026-04-25 16:30", "uuid-demo", "version=v4\ncount=1", "Desktop / 单栏", "批量生成", {"UUID"},
           "已生成 1 个 UUID", kLocalHint, {"后续可补更多版本。"}, {}},
          {"tool-pdf-to-image", "PDF 转图片", "ready", false, "将本机 PDF 按页渲染为 PNG 图片，适合预览、分享和后续图片标注。",
           "2026-09-24 10:00", "选择本机 PDF", "PDF 只在本机读取和转换，不会上传。", "Desktop / 文件", "按页渲染",
           {"PDF", "PNG"}, "已渲染全部页面", kLocalHint, {"适合预览与标注前的准备。"}, {}},
          {"tool-image-transform", "图片压缩与转换", "ready", false, "批量缩放图片、压缩体积并转换为 JPEG、PNG 或 WebP，全程本地处理。",
           "2026-09-27 10:00", "拖入或选择图片", "支持 JPEG、PNG、WebP、GIF、BMP、TIFF。", "Desktop / 文件", "批量转换",
           {"Image", "Compress"}, "已生成压缩副本", kLocalHint, {"原图不会被修改。"}, {}},
          {"tool-image-collage", "图片拼接", "ready", false, "把多张图片按纵向、横向或网格布局拼成一张长图或拼图，全程本地处理。",
           "2026-09-27 10:30", "拖入多张图片", "支持拖入多张图片并调整顺序。", "Desktop / 文件", "拼接导出",
           {"Image", "Collage"}, "已生成拼图", kLocalHint, {"可调整间距与背景。"}, {}},
          {"tool-image-metadata", "图片元数据清理", "ready", false, "查看图片尺寸与 EXIF 信息，并批量移除 GPS、设备、拍摄时间等元数据。",
           "2026-09-27 11:00", "拖入或选择图片", "原图不会修改，清理后生成不含元数据的副本。", "Desktop / 文件",
           "检查 / 清理", {"Image", "EXIF"}, "已生成清理后的副本", kLocalHint, {"分享照片前建议先清理。"}, {}},
          {"tool-file-checksum", "文件校验", "ready", false, "计算本机文件的 SHA-256、SHA-1、MD5，并核对已有校验值。",
           "2026-09-29 10:00", "选择本机文件", "大文件以流式方式读取，不会整体载入内存。", "Desktop / 文件",
           "流式计算", {"Checksum", "SHA-256"}, "校验值已计算", kLocalHint, {"可粘贴期望值进行核对。"}, {}},
          {"tool-image-palette", "图片颜色提取", "ready", false, "从本机图片提取主色与调色板，复制 HEX、RGB 或 CSS 变量。",
           "2026-09-29 10:00", "拖入或选择图片", "采样图片可见像素，在本地提取主要颜色。", "Desktop / 文件",
           "取色", {"Image", "Color"}, "已提取主色", kLocalHint, {"可复制为 CSS 变量。"}, {}},
          {"tool-pdf-text", "PDF 信息与文字提取", "ready", false, "查看页数、尺寸、文件大小和文字层，并按需导出为 TXT。",
           "2026-09-29 10:00", "选择本机 PDF", "读取 PDF 的文字层；扫描件不会被当作 OCR 文本。", "Desktop / 文件",
           "读取文字层", {"PDF", "Text"}, "已读取文字层", kLocalHint, {"扫描件没有文字层。"}, {}},
          {"tool-qr-code", "二维码生成", "ready", false, "将文本、URL 或 Wi-Fi 配置生成二维码，支持预览与 PNG 导出。",
           "2026-09-29 10:00", "输入要编码的内容", "支持文本、完整 URL 和 Wi-Fi 网络配置。", "Desktop / 单栏",
           "生成 / 导出", {"QR"}, "二维码已生成", kLocalHint, {"可导出为 PNG。"}, {}},
      }));
  // The template of "tool-http" is two adjacent literals that the compiler joins into one field; a
  // comma between them would make them two fields. Its password is shown as eight bullet
  // characters, so the sample holds no real value.
  list.push_back(makeCategory(
      "tool-category-network", "网络", "覆盖接口调试、域名解析、端口连通等诊断工具。", "接口联调 / 环境核验 / 网络排障",
      {
          {"tool-http", "HTTP 调试", "ready", true, "把 URL、Headers、Body 和响应摘要收在一个工作台里，减少接口联调时来回切换。",
           "2026-03-31 14:02", "POST /auth/login",
           "POST https://api.orvelle.test/auth/login\nContent-Type: application/json\n{\n  \"email\": \"dev@example.com\",\n"
           "  \"password\": \"\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\"\n}",
           "Desktop / 请求面板", "请求 / 响应摘要", {"HTTP", "API"}, "200 OK\n- 响应头已列出\n- 耗时已记录",
           "不要在模板里保存真实密码或长期 Token。", {"后续可补环境变量。"},
           {run("14:20", "200 OK", "登录模板回放 · 412 ms")}},
          {"tool-dns", "DNS 检查", "ready", false, "把 A / AAAA / CNAME / TTL 汇总为排障卡片，适合值班时快速确认入口域名。",
           "2026-03-31 11:54", "api.orvelle.test", "Host: api.orvelle.test\nResolvers: system + 1.1.1.1\nChecks: A / AAAA / CNAME",
           "Desktop / 单栏", "解析汇总", {"DNS"}, "解析正常\n- A 记录 2 条", "只查询公开记录。", {"后续可补多解析器对比。"},
           {run("12:42", "TTL 300", "生产域名解析正常")}},
          {"tool-port", "网络端口查询", "beta", false, "指定 Host 和 Port 做网络端口探测，支持区分 TCP / UDP 两种协议。",
           "2026-03-31 08:50", "localhost:3000", "Host: 127.0.0.1\nPort: 3000\nProtocol: TCP", "Desktop / 单栏",
           "连通探测", {"TCP", "UDP"}, "端口可达", "只探测自己负责的主机。", {"UDP 结果仅供参考。"},
           {run("09:02", "tcp-open", "127.0.0.1:3000 / 6 ms")}},
          {"tool-local-port", "本地进程分析", "beta", false, "通过 PID、进程名或应用名模糊匹配本地进程，并输出详细运行信息。",
           "2026-04-11 16:20", "Code", "Query: Code\nMode: fuzzy process match", "Desktop / 单栏", "进程匹配",
           {"Process", "Port"}, "已匹配进程", kLocalHint, {"可按端口反查进程。"}, {}},
      }));
  // "tool-base64" and "tool-jwt" carry one run each and so get a last run time, 11:18 and 10:36;
  // the other two rows start without one.
  list.push_back(makeCategory(
      "tool-category-security", "安全", "面向 Base64、JWT、鉴权类内容的只读辅助工具。", "鉴权排查 / 安全辅助 / 临时解析",
      {
          {"tool-password-generator", "密码生成", "ready", false,
           "独立生成高强度随机密码，支持长度、字符类别、每类至少一个和易混淆字符过滤。", "2026-04-17 14:20", "default-policy",
           "length=16 / count=10 / lower+upper+digits+symbols / requireEach=true", "Desktop / 单栏", "批量生成",
           {"Password"}, "已生成 10 个密码", "生成的密码不会写入任何文件。", {"可排除易混淆字符。"}, {}},
          {"tool-hash", "摘要 / 密码", "ready", false, "统一处理 MD5、SHA 系列和 bcrypt 哈希 / 校验，适合做本地摘要比对与密码验证。",
           "2026-04-12 15:10", "workspace-local-demo", "workspace-local-demo", "Desktop / 单栏", "摘要 / 校验",
           {"Hash", "bcrypt"}, "摘要已计算", "bcrypt 模式下的输入不会保存。", {"可切换大写输出。"}, {}},
          {"tool-base64", "Base64", "ready", false, "快速做 Base64 Encode / Decode，适合处理日志片段或本地联调数据。",
           "2026-03-31 10:44", "sample.txt", "T21icml4IElUIFRvb2xz", "Desktop / 单栏", "Encode / Decode", {"Base64"},
           "解码完成", kLocalHint, {"解码结果按 UTF-8 显示。"}, {run("11:18", "decoded", "日志片段解析")}},
          {"tool-jwt", "JWT 解析", "draft", false, "只做本地解析和过期时间检查，不负责保存或传播真实 Token。",
           "2026-03-31 09:58", "local-preview-token", "eyJhbGciOi...local-preview...signature", "Desktop / 单栏",
           "解析 / 过期检查", {"JWT"}, "已解析头部与载荷", "签名密钥只保存在内存中。", {"后续可补签名校验。"},
           {run("10:36", "exp in 24m", "本地联调 Token 检查")}},
      }));
  // The templates here are key=value lines, but this builder treats them as plain text and parses
  // nothing. Neither tool has seed runs.
  list.push_back(makeCategory(
      "tool-category-random", "随机", "随机数、骰子这类一次性取值工具，全部在本地生成，不依赖网络。", "随机取值 / 掷骰 / 造数与抽样",
      {
          {"tool-random", "随机数", "ready", false, "按区间批量生成随机整数或小数，可去重、可排序，适合造数和抽样。",
           "2026-09-17 21:30", "1-100 / 5 个整数", "min=1\nmax=100\ncount=5\ntype=integer\ndecimals=2\nunique=false\nsort=false",
           "Desktop / 单栏", "批量生成", {"Random"}, "已生成 5 个整数", kLocalHint, {"可去重与排序。"}, {}},
          {"tool-dice", "骰子", "ready", false, "按面数与个数掷骰，输出每个骰子的点数和总和，可附加固定修正值。",
           "2026-09-17 21:30", "2d6+3", "sides=6\ncount=2\nmodifier=3", "Desktop / 单栏", "掷骰", {"Dice"},
           "已掷 2 个骰子", kLocalHint, {"支持固定修正值。"}, {}},
      }));
  return list;
}

}  // namespace

// Builds the list on the first call and hands out the same one afterwards. The list is const
// because all callers share it: to change a category or tool, copy it first, as
// mergeMissingDefaultItTools does.
std::shared_ptr<const ITToolCategoryList> buildDefaultITToolCategories() {
  // Initialisation of a local static runs once even when threads race to the first call. Returning
  // the pointer by value gives each caller its own share in the list's lifetime.
  static const std::shared_ptr<const ITToolCategoryList> catalogue =
      std::make_shared<const ITToolCategoryList>(buildCatalogue());
  return catalogue;
}
