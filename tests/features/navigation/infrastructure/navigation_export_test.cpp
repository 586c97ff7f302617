/*
 * Checks the HTML page made from exported spaces and the exporter that writes it to a folder. Most
 * checks look for exact fragments, newlines included, so the layout of the markup is part of what
 * is held fixed. The exporter gets its clock, folder picker and file opener through an Environment
 * of callbacks, which lets the tests choose the time, cancel, throw and record without a dialog or
 * a browser. The last test hands the page to python3's parser, so that its structure is judged by
 * something other than text search.
 */
#include "features/navigation/infrastructure/navigation_export.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "support/test_support.h"

using testing_support::readText;
using testing_support::TempDir;
using testing_support::writeText;

namespace {

// The emoji and the icon are optional, and leaving them out is a case of its own: the page then
// falls back to a symbol chosen from the url.
NavItem link(const QString& title, const QString& url, bool favorite = false, QStringList tags = {},
             const QString& description = {}, std::optional<QString> emoji = std::nullopt,
             std::optional<QString> icon = std::nullopt) {
  NavItem i;
  i.id = "navigation/s/c/" + title + ".txt";
  i.title = title;
  i.url = url;
  i.favorite = favorite;
  i.tags = tags;
  i.description = description;
  i.emoji = emoji;
  i.iconPath = icon;
  return i;
}

// The first space has one category with two links and one without any; the second has no category
// and a name with angle brackets. Together they reach both empty texts and the escaping of names.
std::vector<NavExportSpace> twoSpaces() {
  NavExportSpace work{{"navigation/工作", "工作", "工作链接", {"c1", "c2"}},
                      {{"c1", "开发", "代码", {link("Git", "https://github.com", true, {"code"}), link("Wiki", "wiki.local")}},
                       {"c2", "空", "", {}}}};
  NavExportSpace empty{{"navigation/空", "空间<二>", "", {}}, {}};
  return {work, empty};
}

int count(const QString& text, const QString& needle) { return static_cast<int>(text.count(needle)); }

}  // namespace

TEST(NavigationExport, OneSpaceHasNoSidebarAndItsNameAsTitle) {
  std::vector<NavExportSpace> one = {twoSpaces()[0]};
  // The page title is a separate argument; for a single space the test passes the space's own
  // name.
  const QString html = buildNavigationExportHtml(one, one[0].space.name);
  EXPECT_TRUE(html.startsWith("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"));
  EXPECT_TRUE(html.contains("<title>工作</title>\n"));
  EXPECT_FALSE(html.contains("class=\"sidebar\""));
  EXPECT_TRUE(html.contains("<section class=\"space-section\" data-space=\"s0\">\n<h2>工作</h2>\n"
                            "<p class=\"space-description\">工作链接</p>\n<article class=\"category\" data-category>\n"));
  EXPECT_TRUE(html.contains("<h3>空</h3>\n<p class=\"empty\">暂无链接。</p>\n</article>\n"));
  EXPECT_TRUE(html.contains("<a href=\"https://github.com\" target=\"_blank\" rel=\"noreferrer noopener\">Git</a>\n"
                            "<span class=\"star\" title=\"已收藏\">&#9733;</span>\n"));
  EXPECT_TRUE(html.endsWith("</script>\n</body>\n</html>\n"));
  // One element or tag per line.
  for (const QString& lineText : html.split('\n')) {
    // Lines that do not start with a tag, such as style or script text, are skipped, and so are
    // the doctype and HTML comments.
    if (!lineText.startsWith('<') || lineText.startsWith("<!")) continue;
    // The pattern wants a letter after the bracket, so closing tags do not count: a line holding
    // an anchor, its text and "</a>" counts as one.
    EXPECT_LE(lineText.count(QRegularExpression("<[a-z]")), 1) << lineText.toStdString();
  }
}

TEST(NavigationExport, TwoSpacesGetTheSidebarAndOnlyTheFirstSectionShows) {
  const QString html = buildNavigationExportHtml(twoSpaces(), QStringLiteral("导航"));
  // Searching with the attribute and its quotes counts the buttons themselves, not other uses of
  // the class name in the page.
  EXPECT_EQ(count(html, "class=\"space-button\""), 2);
  // The first button carries aria-current and the first section is not hidden, so both must name
  // the same space, s0. The empty category counts as a group but adds no link, hence 2 groups and
  // 2 links.
  EXPECT_TRUE(html.contains("<button type=\"button\" class=\"space-button\" data-space-target=\"s0\" aria-current=\"true\">\n"
                            "<span class=\"space-name\">工作</span>\n<span class=\"space-stats\">2 个分组 · 2 个链接</span>\n"));
  EXPECT_TRUE(html.contains("data-space-target=\"s1\">\n<span class=\"space-name\">空间&lt;二&gt;</span>\n"
                            "<span class=\"space-stats\">0 个分组 · 0 个链接</span>\n"));
  EXPECT_TRUE(html.contains("<section class=\"space-section\" data-space=\"s0\">\n"));
  // The hidden attribute on the second section means that one space shows when the page opens.
  EXPECT_TRUE(html.contains("<section class=\"space-section\" data-space=\"s1\" hidden>\n<h2>空间&lt;二&gt;</h2>\n"
                            "<p class=\"empty\">这个空间还没有分组。</p>\n</section>\n"));
}

// The search key joins title, description, tags and url with blanks, in lower case, and is escaped
// because it sits in an attribute. The visible texts keep their case, and the blank tag leaves no
// trace in either place.
TEST(NavigationExport, TextsAreEscapedInTheBodyAndTheSearchKey) {
  NavExportSpace space{{"s", "S", "", {"c"}},
                       {{"c", "C&D", "", {link("a<b", "https://x.io/?a=1&b=\"2\"", false, {"it's", " "}, "Tom & \"Jerry\"")}}}};
  const QString html = buildNavigationExportHtml({space}, "S");
  EXPECT_TRUE(html.contains("<h3>C&amp;D</h3>"));
  EXPECT_TRUE(html.contains("data-search=\"a&lt;b tom &amp; &quot;jerry&quot; it&#39;s https://x.io/?a=1&amp;b=&quot;2&quot;\""));
  EXPECT_TRUE(html.contains("<a href=\"https://x.io/?a=1&amp;b=&quot;2&quot;\" target=\"_blank\" rel=\"noreferrer noopener\">a&lt;b</a>"));
  EXPECT_TRUE(html.contains("<span class=\"item-description\">Tom &amp; &quot;Jerry&quot;</span>"));
  EXPECT_TRUE(html.contains("<span class=\"item-tags\">\n<span class=\"tag\">#it&#39;s</span>\n</span>\n"));
  // The ampersands of entities just made must not be escaped again: "<" gives "&lt;" and not
  // "&amp;lt;".
  EXPECT_EQ(escapeHtml("&<>\"'"), "&amp;&lt;&gt;&quot;&#39;");
}

TEST(NavigationExport, IconsEmojiAndFallbackSymbols) {
  const std::vector<std::pair<QString, bool>> targets = {
      {"localhost:8080", true}, {"10.0.0.1/x", true},          {"/home/u/a.sh", true},
      {"http://LOCALHOST/a", true}, {"https://192.168.1.9/x", true}, {"https://example.org", false},
      {"https://999.1.1.1/x", false}};
  for (const auto& [target, local] : targets) {
    EXPECT_EQ(isLikelyLocalExportTarget(target), local) << target.toStdString();
    NavExportSpace space{{"s", "S", "", {"c"}}, {{"c", "C", "", {link("t", target)}}}};
    const QString html = buildNavigationExportHtml({space}, "S");
    EXPECT_TRUE(html.contains(QStringLiteral("<span class=\"icon-fallback\">%1</span>")
                                  .arg(local ? "&#128279;" : "&#127760;")))
        << target.toStdString();
  }
  // Three links cover the choices: an emoji alone, an icon file alone, and both.
  NavExportSpace space{{"s", "S", "", {"c"}},
                       {{"c", "C", "",
                         {link("e", "https://e.io", false, {}, {}, QStringLiteral("🎨")),
                          link("i", "https://i.io", false, {}, {}, std::nullopt, QStringLiteral("/d/navigation/默认/开发/i.icon.png")),
                          link("j", "https://j.io", false, {}, {}, QStringLiteral("🔗"), QStringLiteral("/d/j.icon.png"))}}}};
  const QString html = buildNavigationExportHtml({space}, "S");
  EXPECT_TRUE(html.contains("<span class=\"item-icon\">\n<span class=\"icon-fallback\">🎨</span>\n</span>\n"));
  // The image comes with a hidden fallback beside it that can stand in for it. The icon path
  // becomes a file URL with its non-ASCII folder names percent-encoded as UTF-8.
  EXPECT_TRUE(html.contains(
      "<span class=\"item-icon\">\n<img data-icon src=\"file:///d/navigation/%E9%BB%98%E8%AE%A4/%E5%BC%80%E5%8F%91/i.icon.png\" "
      "alt=\"\" loading=\"lazy\">\n<span class=\"icon-fallback\" hidden>&#127760;</span>\n</span>\n"));
  // With both set, the icon is shown and the emoji becomes the hidden fallback in place of the
  // symbol.
  EXPECT_TRUE(html.contains("<img data-icon src=\"file:///d/j.icon.png\" alt=\"\" loading=\"lazy\">\n"
                            "<span class=\"icon-fallback\" hidden>🔗</span>\n"));
}

TEST(NavigationExport, FileUrlsNamesAndErrorTexts) {
  // A drive path gets a third slash, since the URL's host is empty, while in the next check the
  // server of a network path becomes the host.
  EXPECT_EQ(navigationExportFileUrl("D:\\Data\\navigation\\默认\\开发\\Docs.icon.png"),
            "file:///D:/Data/navigation/%E9%BB%98%E8%AE%A4/%E5%BC%80%E5%8F%91/Docs.icon.png");
  EXPECT_EQ(navigationExportFileUrl("\\\\server\\share\\x.png"), "file://server/share/x.png");
  // A bare "#" would start the URL's fragment and cut the path short, so it is encoded like the
  // blank.
  EXPECT_EQ(navigationExportFileUrl("/home/u/a b#c.png"), "file:///home/u/a%20b%23c.png");
  EXPECT_EQ(navigationExportFileUrl("file:///already"), "file:///already");
  // The name comes from the time passed in, down to the second, so a fixed time gives a fixed
  // name.
  const QString name = navigationExportFileName(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
  EXPECT_EQ(name, QStringLiteral("导航-20260102-030405.html"));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^导航-\\d{8}-\\d{6}\\.html$")).match(name).hasMatch());
  // The limit is 160 characters: 160 pass unchanged, 161 are cut to 160 and get an ellipsis.
  EXPECT_EQ(describeNavigationExportError(QString(160, 'x')), QString(160, 'x'));
  EXPECT_EQ(describeNavigationExportError(QString(161, 'x')), QString(160, 'x') + QStringLiteral("…"));
}

TEST(NavigationExport, TheExporterWritesWhereTheUserPicksAndReportsEveryOutcome) {
  TempDir dir;
  QStringList opened;
  NavigationExporter::Environment env;
  env.now = [] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); };
  // Notes the path and then throws, so the successful exports below also show that a failing
  // opener does not turn a written page into a failed export.
  env.openFile = [&](const QString& path) {
    opened.push_back(path);
    throw std::runtime_error("no browser");
  };
  const auto spaces = twoSpaces();

  // No folder means that the user cancelled. The empty space list still gets its own message in
  // the next call, so that check comes before the picker is asked.
  env.pickFolder = [] { return std::optional<QString>(); };
  EXPECT_EQ(NavigationExporter::exportSpaces({}, "x", env).message, "没有可导出的空间");
  auto result = NavigationExporter::exportSpaces(spaces, "导航", env);
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.message, "已取消导出");
  // The return type is spelled out because a lambda that just throws would otherwise return void
  // and not fit the callback. The thrown text is cut to 160 characters, not counting the prefix
  // before it.
  env.pickFolder = []() -> std::optional<QString> { throw std::runtime_error(std::string(200, 'e')); };
  EXPECT_EQ(NavigationExporter::exportSpaces(spaces, "导航", env).message,
            QStringLiteral("无法选择导出目录：") + QString(160, 'e') + QStringLiteral("…"));

  // Neither "out" nor "new" exists yet, and the picker returns the path with blanks around it: the
  // exporter has to trim it and make the folders.
  const QString folder = dir.file("out/new");
  env.pickFolder = [&] { return std::optional<QString>(" " + folder + " "); };
  result = NavigationExporter::exportSpaces(spaces, "导航", env);
  EXPECT_TRUE(result.success);
  EXPECT_EQ(result.message, "已导出并在浏览器中打开");
  EXPECT_EQ(result.path, folder + QStringLiteral("/导航-20260102-030405.html"));
  EXPECT_EQ(readText(result.path), buildNavigationExportHtml(spaces, "导航"));
  EXPECT_EQ(opened, QStringList{result.path});
  // The same second again replaces the page.
  result = NavigationExporter::exportSpaces({spaces[1]}, "空间<二>", env);
  EXPECT_TRUE(result.success);
  // The clock stands still, so the second export has the same file name; a page without a sidebar
  // shows that the one-space export took the place of the first.
  EXPECT_FALSE(readText(result.path).contains("class=\"sidebar\""));

  // An ordinary file where a folder is needed makes the export fail. The result then carries no
  // path, so a caller cannot take an unwritten page for a real one.
  writeText(dir.file("blocked"), "a file, not a folder");
  env.pickFolder = [&] { return std::optional<QString>(dir.file("blocked")); };
  result = NavigationExporter::exportSpaces(spaces, "导航", env);
  EXPECT_FALSE(result.success);
  EXPECT_TRUE(result.message.startsWith(QStringLiteral("导出失败："))) << result.message.toStdString();
  EXPECT_TRUE(result.path.isEmpty());
}

// python3's html.parser reads the page's structure back.
TEST(NavigationExportExternal, PythonHtmlParserFindsSectionsArticlesAndItems) {
  TempDir dir;
  const QString page = dir.file("page.html");
  writeText(page, buildNavigationExportHtml(twoSpaces(), QStringLiteral("导航")));
  // The script counts start tags under "tag.class", such as "li.item", counts the hidden sections
  // and collects the search keys, which the parser hands over unescaped. It prints them on one
  // line, in the order compared below.
  const QString script = QStringLiteral(R"PY(
import sys
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(self):
        super().__init__()
        self.counts = {}
        self.hidden_sections = 0
        self.search = []
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        key = tag + '.' + (a.get('class') or '')
        self.counts[key] = self.counts.get(key, 0) + 1
        if tag == 'section' and 'hidden' in a: self.hidden_sections += 1
        if 'data-search' in a: self.search.append(a['data-search'])
p = P()
p.feed(open(sys.argv[1], encoding='utf-8').read())
print(p.counts.get('section.space-section', 0), p.counts.get('article.category', 0), p.counts.get('li.item', 0),
      p.counts.get('button.space-button', 0), p.hidden_sections, '|'.join(p.search))
)PY");
  QProcess python;
  python.start("/usr/bin/python3", {"-c", script, page});
  // False if python3 could not be started or took longer than 30 seconds, so both stop the test
  // here, before the exit code is read.
  ASSERT_TRUE(python.waitForFinished(30000));
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  // Two sections, two articles (the category without links is one as well), two links and two
  // buttons, one hidden section, then both search keys joined by a bar. Trimming takes off the
  // newline that print adds.
  EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
            QStringLiteral("2 2 2 2 1 git code https://github.com|wiki wiki.local"));
}
