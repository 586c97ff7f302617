/*
 * Writes the given spaces as one HTML page with its styles and script inline, then hands the file
 * to an opener. exportSpaces drives the run: it asks for a folder, names the file by the clock,
 * builds the page in memory, writes it and reports the outcome as a result. The build functions
 * append to one shared string, going from page to space to category to link, and close the
 * elements they open. Record texts pass through escapeHtml before they enter the markup. The ids,
 * class names and data attributes written there are what the embedded script and styles look up,
 * so they have to change together.
 */
#include "features/navigation/infrastructure/navigation_export.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>
#include <cerrno>

#include "core/storage/path_utils.h"
#include "core/storage/storage_fs.h"

namespace {

// Two rules carry behaviour besides looks. The ::after box of the title link stretches over the
// nearest positioned ancestor, which is .item, so the whole card is clickable; giving .item-title
// or .item-body a position would shrink that area. The [hidden] rule needs !important because the
// display values set on classes such as .item would otherwise override the browser's own hiding,
// and the script's hidden flags would have no visible effect.
const char* const kStyle = R"CSS(:root {
  --bg: #f5f7fa;
  --panel: #ffffff;
  --border: #e2e8f0;
  --text: #1e293b;
  --muted: #64748b;
  --accent: #2d68c4;
  --accent-soft: #e8f0fc;
}
* { box-sizing: border-box; }
body { margin: 0; background: var(--bg); color: var(--text); font-family: system-ui, -apple-system, "Segoe UI", "Noto Sans", "Noto Sans CJK SC", "Microsoft YaHei", sans-serif; font-size: 14px; line-height: 1.6; }
.layout { display: flex; flex-direction: row; min-height: 100vh; }
.sidebar { width: 260px; flex: 0 0 260px; position: sticky; top: 0; height: 100vh; overflow-y: auto; background: var(--panel); border-right: 1px solid var(--border); padding: 20px 14px; }
.sidebar h1 { font-size: 16px; margin: 0 0 12px; }
.space-list { display: flex; flex-direction: column; gap: 6px; }
.space-button { display: block; width: 100%; text-align: left; border: 1px solid transparent; border-radius: 10px; background: transparent; padding: 8px 10px; cursor: pointer; color: inherit; font: inherit; }
.space-button[aria-current="true"] { background: var(--accent-soft); border-color: var(--accent); }
.space-name { display: block; font-weight: 600; }
.space-stats { display: block; font-size: 12px; color: var(--muted); }
.content { flex: 1; min-width: 0; padding: 20px 28px 40px; }
.toolbar { margin-bottom: 18px; }
#nav-search { width: 100%; max-width: 420px; padding: 8px 12px; border: 1px solid var(--border); border-radius: 10px; font: inherit; background: var(--panel); }
#nav-search:focus { outline: none; border-color: var(--accent); box-shadow: 0 0 0 3px var(--accent-soft); }
.space-section h2 { margin: 0 0 4px; font-size: 20px; }
.space-description { margin: 0 0 16px; color: var(--muted); }
.category { background: var(--panel); border: 1px solid var(--border); border-radius: 14px; padding: 16px; margin-bottom: 16px; }
.category h3 { margin: 0 0 4px; font-size: 16px; }
.category-description { margin: 0 0 12px; color: var(--muted); }
.item-list { list-style: none; margin: 0; padding: 0; display: grid; grid-template-columns: repeat(auto-fill, minmax(260px, 1fr)); gap: 10px; }
.item { position: relative; display: flex; gap: 10px; align-items: flex-start; border: 1px solid var(--border); border-radius: 12px; padding: 10px; background: var(--panel); }
.item:hover { border-color: var(--accent); }
.item-title a { color: inherit; text-decoration: none; font-weight: 600; }
.item-title a::after { content: ""; position: absolute; inset: 0; }
.item-title a:focus-visible { outline: 2px solid var(--accent); outline-offset: 2px; }
.item-icon { position: relative; flex: 0 0 36px; width: 36px; height: 36px; border-radius: 9px; background: var(--accent-soft); display: flex; align-items: center; justify-content: center; overflow: hidden; font-size: 18px; }
.item-icon img { width: 100%; height: 100%; object-fit: cover; }
.item-body { min-width: 0; display: flex; flex-direction: column; }
.star { color: #e0a100; margin-left: 4px; }
.item-description { font-size: 12px; color: var(--muted); overflow: hidden; display: -webkit-box; -webkit-line-clamp: 2; -webkit-box-orient: vertical; }
.item-tags { display: flex; flex-wrap: wrap; gap: 4px; margin-top: 4px; }
.tag { font-size: 11px; padding: 0 8px; border-radius: 999px; background: var(--accent-soft); color: var(--accent); }
.empty { color: var(--muted); }
[hidden] { display: none !important; }
@media (max-width: 720px) {
  .layout { flex-direction: column; }
  .sidebar { width: 100%; flex: none; position: static; height: auto; border-right: none; border-bottom: 1px solid var(--border); }
}
)CSS";

// Holds three independent parts. A space button shows the section whose data-space equals its
// target and hides the others. The search box hides links whose data-search lacks the query, then
// categories left without a shown link; it covers the hidden sections too, so a space is already
// narrowed when it is switched to. An icon that fails to load is hidden and its fallback shown.
// With a single space there are no buttons, and the first part has nothing to attach to.
const char* const kScript = R"JS((function () {
  var targets = document.querySelectorAll('[data-space-target]');
  var sections = document.querySelectorAll('[data-space]');
  targets.forEach(function (button) {
    button.addEventListener('click', function () {
      targets.forEach(function (other) { other.removeAttribute('aria-current'); });
      button.setAttribute('aria-current', 'true');
      var target = button.getAttribute('data-space-target');
      sections.forEach(function (section) { section.hidden = section.getAttribute('data-space') !== target; });
    });
  });
  var search = document.getElementById('nav-search');
  if (search) {
    search.addEventListener('input', function () {
      var query = search.value.trim().toLowerCase();
      document.querySelectorAll('[data-category]').forEach(function (category) {
        var shown = 0;
        category.querySelectorAll('[data-item]').forEach(function (item) {
          var match = query === '' || (item.getAttribute('data-search') || '').indexOf(query) !== -1;
          item.hidden = !match;
          if (match) shown += 1;
        });
        category.hidden = shown === 0;
      });
    });
  }
  document.querySelectorAll('img[data-icon]').forEach(function (image) {
    image.addEventListener('error', function () {
      image.hidden = true;
      var fallback = image.parentElement ? image.parentElement.querySelector('.icon-fallback') : null;
      if (fallback) fallback.hidden = false;
    });
  });
})();
)JS";

bool isDottedIpv4(const QString& host) {
  const QStringList parts = host.split(QLatin1Char('.'));
  if (parts.size() != 4) return false;
  for (const QString& part : parts) {
    if (part.isEmpty() || part.size() > 3) return false;
    for (const QChar c : part) {
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
    if (part.toInt() > 255) return false;
  }
  return true;
}

// Segments are encoded one by one and joined afterwards, because encoding a whole path would also
// turn its slashes into %2F. "my docs" and "a#b" give "my%20docs/a%23b".
QString encodedSegments(const QStringList& segments) {
  QStringList out;
  for (const QString& segment : segments) out.push_back(QString::fromLatin1(QUrl::toPercentEncoding(segment)));
  return out.join(QLatin1Char('/'));
}

void line(QString& out, const QString& text) {
  out += text;
  out += QLatin1Char('\n');
}

// Builds the text the page's search looks through. It is lower-cased here because the script folds
// just the query. The parts are joined by a blank, so a query can also match across the end of one
// part and the start of the next.
QString searchText(const QString& shownTitle, const NavItem& item) {
  QStringList parts{shownTitle};
  const QString description = item.description.trimmed();
  if (!description.isEmpty()) parts.push_back(description);
  for (const QString& tag : item.tags) {
    if (!tag.trimmed().isEmpty()) parts.push_back(tag.trimmed());
  }
  const QString url = item.url.trimmed();
  if (!url.isEmpty()) parts.push_back(url);
  return parts.join(QLatin1Char(' ')).toLower();
}

void buildItem(QString& out, const NavItem& item) {
  // A link with a blank title shows its url, since the anchor would otherwise have no text.
  const QString title = item.title.trimmed().isEmpty() ? item.url.trimmed() : item.title.trimmed();
  const QString emoji = item.emoji.value_or(QString()).trimmed();
  // A link symbol for local targets, a globe for the others. Both are ready-made character
  // references and are inserted without escapeHtml, which would escape their ampersand and show
  // the code as text.
  const QString fallback = isLikelyLocalExportTarget(item.url) ? QStringLiteral("&#128279;") : QStringLiteral("&#127760;");
  line(out, QStringLiteral("<li class=\"item\" data-item data-search=\"%1\">").arg(escapeHtml(searchText(title, item))));
  line(out, QStringLiteral("<span class=\"item-icon\">"));
  const QString icon = item.iconPath.value_or(QString()).trimmed();
  // With an icon, the fallback is written hidden and the script uncovers it on a load error.
  // Without one, the emoji or the symbol is visible from the start.
  if (!icon.isEmpty()) {
    line(out, QStringLiteral("<img data-icon src=\"%1\" alt=\"\" loading=\"lazy\">").arg(escapeHtml(navigationExportFileUrl(icon))));
    // What shows when the image does not load: the emoji, else the symbol.
    line(out, QStringLiteral("<span class=\"icon-fallback\" hidden>%1</span>")
                  .arg(emoji.isEmpty() ? fallback : escapeHtml(emoji)));
  } else if (!emoji.isEmpty()) {
    line(out, QStringLiteral("<span class=\"icon-fallback\">%1</span>").arg(escapeHtml(emoji)));
  } else {
    line(out, QStringLiteral("<span class=\"icon-fallback\">%1</span>").arg(fallback));
  }
  line(out, QStringLiteral("</span>"));
  line(out, QStringLiteral("<span class=\"item-body\">"));
  line(out, QStringLiteral("<span class=\"item-title\">"));
  // Both values go into a single arg call, which fills the two places in one pass. Chained calls
  // would search the inserted url again, and a "%20" in it could be taken for a place marker.
  line(out, QStringLiteral("<a href=\"%1\" target=\"_blank\" rel=\"noreferrer noopener\">%2</a>")
                .arg(escapeHtml(item.url.trimmed()), escapeHtml(title)));
  if (item.favorite) line(out, QStringLiteral("<span class=\"star\" title=\"已收藏\">&#9733;</span>"));
  line(out, QStringLiteral("</span>"));
  const QString description = item.description.trimmed();
  if (!description.isEmpty()) {
    line(out, QStringLiteral("<span class=\"item-description\">%1</span>").arg(escapeHtml(description)));
  }
  // Collected before anything is written, so a list of blank tags leaves no empty wrapper behind.
  QStringList tags;
  for (const QString& tag : item.tags) {
    if (!tag.trimmed().isEmpty()) tags.push_back(tag.trimmed());
  }
  if (!tags.isEmpty()) {
    line(out, QStringLiteral("<span class=\"item-tags\">"));
    for (const QString& tag : tags) line(out, QStringLiteral("<span class=\"tag\">#%1</span>").arg(escapeHtml(tag)));
    line(out, QStringLiteral("</span>"));
  }
  line(out, QStringLiteral("</span>"));
  line(out, QStringLiteral("</li>"));
}

// The data-category mark makes the article the unit that the search hides when none of its links
// match.
void buildCategory(QString& out, const NavCategory& category) {
  line(out, QStringLiteral("<article class=\"category\" data-category>"));
  line(out, QStringLiteral("<h3>%1</h3>").arg(escapeHtml(category.name)));
  const QString description = category.description.trimmed();
  if (!description.isEmpty()) {
    line(out, QStringLiteral("<p class=\"category-description\">%1</p>").arg(escapeHtml(description)));
  }
  if (category.items.empty()) {
    line(out, QStringLiteral("<p class=\"empty\">暂无链接。</p>"));
  } else {
    line(out, QStringLiteral("<ul class=\"item-list\">"));
    for (const NavItem& item : category.items) buildItem(out, item);
    line(out, QStringLiteral("</ul>"));
  }
  line(out, QStringLiteral("</article>"));
}

void buildSidebar(QString& out, const std::vector<NavExportSpace>& spaces) {
  line(out, QStringLiteral("<aside class=\"sidebar\">"));
  line(out, QStringLiteral("<h1>导航空间</h1>"));
  line(out, QStringLiteral("<nav class=\"space-list\">"));
  for (std::size_t i = 0; i < spaces.size(); ++i) {
    // Buttons are numbered by position, "s0", "s1" and so on, and not by the space's id, so the
    // values need no escaping. The first is marked as current because its section is the one that
    // starts visible.
    line(out, QStringLiteral("<button type=\"button\" class=\"space-button\" data-space-target=\"s%1\"%2>")
                  .arg(i)
                  .arg(i == 0 ? QStringLiteral(" aria-current=\"true\"") : QString()));
    line(out, QStringLiteral("<span class=\"space-name\">%1</span>").arg(escapeHtml(spaces[i].space.name)));
    line(out, QStringLiteral("<span class=\"space-stats\">%1 个分组 · %2 个链接</span>")
                  .arg(spaces[i].categories.size())
                  .arg(spaces[i].linkCount()));
    line(out, QStringLiteral("</button>"));
  }
  line(out, QStringLiteral("</nav>"));
  line(out, QStringLiteral("</aside>"));
}

void buildMain(QString& out, const std::vector<NavExportSpace>& spaces) {
  line(out, QStringLiteral("<main class=\"content\">"));
  line(out, QStringLiteral("<header class=\"toolbar\">"));
  // The script finds this field by its id, and the style rules use the same id.
  line(out, QStringLiteral("<input id=\"nav-search\" type=\"search\" placeholder=\"搜索分组和链接\" autocomplete=\"off\">"));
  line(out, QStringLiteral("</header>"));
  const bool several = spaces.size() > 1;
  for (std::size_t i = 0; i < spaces.size(); ++i) {
    const NavExportSpace& space = spaces[i];
    // The number must follow the same list order as in buildSidebar; otherwise a button would show
    // another space's section. Sections after the first start hidden until their button is
    // clicked.
    line(out, QStringLiteral("<section class=\"space-section\" data-space=\"s%1\"%2>")
                  .arg(i)
                  .arg(several && i != 0 ? QStringLiteral(" hidden") : QString()));
    line(out, QStringLiteral("<h2>%1</h2>").arg(escapeHtml(space.space.name)));
    const QString description = space.space.description.trimmed();
    if (!description.isEmpty()) {
      line(out, QStringLiteral("<p class=\"space-description\">%1</p>").arg(escapeHtml(description)));
    }
    if (space.categories.empty()) {
      line(out, QStringLiteral("<p class=\"empty\">这个空间还没有分组。</p>"));
    } else {
      for (const NavCategory& category : space.categories) buildCategory(out, category);
    }
    line(out, QStringLiteral("</section>"));
  }
  line(out, QStringLiteral("</main>"));
}

}  // namespace

int NavExportSpace::linkCount() const {
  int count = 0;
  for (const NavCategory& category : categories) count += static_cast<int>(category.items.size());
  return count;
}

// Covers text content as well as attribute values in single or double quotes, so the build
// functions use it for both. The input is walked once and the replacements are not read again, so
// the ampersand of an inserted entity is not escaped a second time. Text that is already escaped
// does get escaped again, so call this once per value.
QString escapeHtml(const QString& text) {
  QString out;
  // Leaves an eighth of spare room: 80 characters get space for 90. A result that needs more just
  // grows.
  out.reserve(text.size() + text.size() / 8);
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '&': out += QStringLiteral("&amp;"); break;
      case '<': out += QStringLiteral("&lt;"); break;
      case '>': out += QStringLiteral("&gt;"); break;
      case '"': out += QStringLiteral("&quot;"); break;
      case '\'': out += QStringLiteral("&#39;"); break;
      default: out += c;
    }
  }
  return out;
}

// In buildItem this picks the fallback symbol. A blank target counts as not local.
bool isLikelyLocalExportTarget(const QString& target) {
  const QString t = target.trimmed().toLower();
  if (t.isEmpty()) return false;
  if (t.startsWith(QStringLiteral("http://localhost")) || t.startsWith(QStringLiteral("https://localhost"))) return true;
  const QUrl url(t);
  // Text without a host counts as local. That takes in plain paths, and also "example.com" typed
  // without a scheme, because QUrl reads it as a path.
  if (!url.isValid() || url.host().isEmpty()) return true;
  // A dotted IPv4 host counts as local whatever its range.
  return isDottedIpv4(url.host()) || url.host() == QStringLiteral("localhost");
}

QString navigationExportFileUrl(const QString& path) {
  const QString slashed = PathUtils::toSlashes(path.trimmed());
  // Already a file URL, so it is just trimmed. Encoding it again would turn a "%20" into "%2520".
  if (slashed.startsWith(QStringLiteral("file://"))) return path.trimmed();
  if (slashed.startsWith(QStringLiteral("//"))) {
    const QStringList parts = slashed.mid(2).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty()) return QStringLiteral("file://");
    // The first part is the server name and takes the host position, so it stays out of the
    // segment encoding.
    return QStringLiteral("file://") + parts.front() + QLatin1Char('/') + encodedSegments(parts.mid(1));
  }
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:/"));
  if (drive.match(slashed).hasMatch()) {
    // The drive is split off first, because encodedSegments would write its colon as %3A.
    const QStringList parts = slashed.mid(3).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return QStringLiteral("file:///") + slashed.left(2) + QLatin1Char('/') + encodedSegments(parts);
  }
  return QUrl::fromLocalFile(path.trimmed()).toString(QUrl::FullyEncoded);
}

QString navigationExportFileName(const QDateTime& localTime) {
  // Year to second in fixed widths makes the names sort by time. "MM" is the month and "mm" the
  // minute, so the case matters. Two exports within the same second get the same name.
  return QStringLiteral("导航-") + localTime.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".html");
}

QString describeNavigationExportError(const QString& text) {
  if (text.size() <= 160) return text;
  // Counts UTF-16 units: a text of 200 comes back as 160 plus the ellipsis.
  return text.left(160) + QStringLiteral("…");
}

QString buildNavigationExportHtml(const std::vector<NavExportSpace>& spaces, const QString& title) {
  QString out;
  line(out, QStringLiteral("<!DOCTYPE html>"));
  line(out, QStringLiteral("<html lang=\"zh-CN\">"));
  line(out, QStringLiteral("<head>"));
  line(out, QStringLiteral("<meta charset=\"utf-8\">"));
  line(out, QStringLiteral("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"));
  line(out, QStringLiteral("<title>%1</title>").arg(escapeHtml(title)));
  line(out, QStringLiteral("<style>"));
  // Appended without escapeHtml, since browsers do not decode entities inside style and script
  // elements and an escaped quote would break the rules.
  out += QString::fromUtf8(kStyle);
  line(out, QStringLiteral("</style>"));
  line(out, QStringLiteral("</head>"));
  line(out, QStringLiteral("<body>"));
  line(out, QStringLiteral("<div class=\"layout\">"));
  // The sidebar exists to switch between spaces, so a page with one space goes without it.
  if (spaces.size() > 1) buildSidebar(out, spaces);
  buildMain(out, spaces);
  line(out, QStringLiteral("</div>"));
  // Comes after the layout because the script looks up its elements as soon as it runs; in the
  // head it would find none.
  line(out, QStringLiteral("<script>"));
  out += QString::fromUtf8(kScript);
  line(out, QStringLiteral("</script>"));
  line(out, QStringLiteral("</body>"));
  line(out, QStringLiteral("</html>"));
  return out;
}

// The picker, the clock and the opener come from the environment, and each may be unset. A failed
// run returns false, a message and an empty path; standard exceptions from picking, building or
// writing end up as such a result instead of reaching the caller.
NavigationExportResult NavigationExporter::exportSpaces(const std::vector<NavExportSpace>& spaces, const QString& title,
                                                        const Environment& environment) {
  // Tested before the picker, so nobody is asked for a folder when there is nothing to write.
  if (spaces.empty()) return {false, QStringLiteral("没有可导出的空间"), QString()};
  std::optional<QString> folder;
  try {
    // Without a picker there is no folder, and the run ends like a cancelled one.
    folder = environment.pickFolder ? environment.pickFolder() : std::nullopt;
  } catch (const std::exception& error) {
    return {false, QStringLiteral("无法选择导出目录：") + describeNavigationExportError(QString::fromUtf8(error.what())),
            QString()};
  }
  if (!folder || folder->trimmed().isEmpty()) return {false, QStringLiteral("已取消导出"), QString()};
  // Read after the folder is chosen, so time spent in the picker does not make the name too early.
  const QDateTime now = environment.now ? environment.now() : QDateTime::currentDateTime();
  const QString path = PathUtils::join(folder->trimmed(), navigationExportFileName(now));
  try {
    // mkpath also succeeds when the folder is already there. It returns just a bool, so the error
    // code is taken from errno, with EIO standing in for zero.
    if (!QDir().mkpath(folder->trimmed())) {
      throw FileSystemError(QStringLiteral("Creation failed"), folder->trimmed(), errno ? errno : EIO);
    }
    // The page is built completely before the write starts, so a failure while building leaves no
    // file behind. The UTF-8 bytes match the charset declared in the page head.
    StorageFs::writeBytesSynced(path, buildNavigationExportHtml(spaces, title).toUtf8());
  } catch (const std::exception& error) {
    return {false, QStringLiteral("导出失败：") + describeNavigationExportError(QString::fromUtf8(error.what())),
            QString()};
  }
  if (environment.openFile) {
    try {
      environment.openFile(path);
    } catch (...) {
      // The page is written; a browser that does not start is not a failure.
    }
  }
  return {true, QStringLiteral("已导出并在浏览器中打开"), path};
}
