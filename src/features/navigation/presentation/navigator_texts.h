/*
 * Holds the Chinese wording the navigator shows, as inline constants for fixed text and small
 * functions for text that carries a count or a name. Nothing here keeps state or depends on call
 * order; a caller passes plain values and gets a finished QString back.
 */
#pragma once

// The navigator's own texts.

#include <QString>

namespace NavigatorTexts {

inline const QString searchHint = QStringLiteral("搜索分组和链接");
inline const QString favoritesOnly = QStringLiteral("仅看收藏");
inline const QString newLink = QStringLiteral("新建链接");
inline const QString newCategory = QStringLiteral("新建分组");
inline const QString importLinks = QStringLiteral("导入链接");
inline const QString allTags = QStringLiteral("全部标签");
inline const QString categoryFallbackDescription = QStringLiteral("把相关链接集中放在同一个分组里，方便快速访问。");
inline const QString collapse = QStringLiteral("折叠分组");
inline const QString expand = QStringLiteral("展开分组");
inline const QString addLink = QStringLiteral("添加链接");
inline const QString categoryActions = QStringLiteral("分组操作");
inline const QString emptyCategory = QStringLiteral("这个分组里还没有链接，可以从上方的添加链接入口开始整理。");
inline const QString noCategoriesTitle = QStringLiteral("当前空间还没有分组");
inline const QString noCategoriesMessage = QStringLiteral("先创建当前空间下的第一个导航分组，再开始整理链接。");
inline const QString noMatchesTitle = QStringLiteral("没有匹配的链接");
inline const QString noMatchesMessage = QStringLiteral("换个关键词，或者清除收藏/标签筛选后再试试。");
inline const QString clearFilters = QStringLiteral("清除筛选");
inline const QString unstar = QStringLiteral("取消收藏");
inline const QString star = QStringLiteral("标记收藏");
inline const QString copyLink = QStringLiteral("复制链接");
inline const QString linkActions = QStringLiteral("链接操作");

inline const QString openFailed = QStringLiteral("无法打开这个链接。");
inline const QString linkFileMissing = QStringLiteral("这个链接文件在磁盘上不存在。");
// Differs from itemDuplicated below only in word order, so check which of the two messages a
// caller needs before reusing one.
inline const QString linkCopied = QStringLiteral("链接已复制。");
inline const QString categoryFolderMissing = QStringLiteral("这个分组文件夹在磁盘上不存在。");
inline const QString createCategoryFirst = QStringLiteral("请先在当前空间里创建分组。");
inline const QString itemDuplicated = QStringLiteral("已复制链接。");
inline const QString categoryDuplicated = QStringLiteral("已复制分组。");
inline const QString keepOneSpace = QStringLiteral("至少保留一个导航空间。");

inline const QString paneTitle = QStringLiteral("导航空间");
inline const QString exportTooltip = QStringLiteral("导出为网页");
inline const QString newSpace = QStringLiteral("新建空间");
inline const QString spaceActions = QStringLiteral("导航空间操作");

inline QString collapsedText(int shown) { return QStringLiteral("分组已折叠，当前隐藏 %1 个链接。").arg(shown); }
inline QString linkCount(int n) { return QStringLiteral("%1 个链接").arg(n); }
inline QString favoriteCount(int n) { return QStringLiteral("%1 个收藏").arg(n); }
inline QString spaceCount(int n) { return QStringLiteral("%1 个空间").arg(n); }
// Each chained arg fills the lowest numbered marker still left, so categories takes %1 and links
// takes %2: 3 and 12 give "3 个分组 / 12 个链接". Chaining works here because digits can't bring in a
// new marker.
inline QString spaceStats(int categories, int links) {
  return QStringLiteral("%1 个分组 / %2 个链接").arg(categories).arg(links);
}
inline QString imported(int n) { return QStringLiteral("已导入 %1 个链接。").arg(n); }
// The two-argument form of arg takes strings, hence the conversion of both numbers.
inline QString importProgress(int handled, int total) {
  return QStringLiteral("正在导入 %1 / %2…").arg(QString::number(handled), QString::number(total));
}
inline const QString cancelImport = QStringLiteral("取消导入");
inline const QString importRunning = QStringLiteral("正在导入链接，请等这次导入结束或取消它。");
inline QString importCancelled(int n) {
  return QStringLiteral("已取消导入，之前导入的 %1 个链接已保留。").arg(n);
}
inline QString deleteItemQuestion(const QString& title) { return QStringLiteral("删除“%1”？").arg(title); }
// An empty category gets the short question. Otherwise both markers are filled in one pass, so a
// name that itself contains "%2" stays as typed; with chained calls the link count would land
// inside the name as well.
inline QString deleteCategoryQuestion(const QString& name, int links) {
  return links == 0 ? QStringLiteral("删除“%1”？").arg(name)
                    : QStringLiteral("删除“%1”以及其中的 %2 个链接？").arg(name, QString::number(links));
}
// The wording promises that the groups and links go with the space, so it has to stay in step with
// what the deletion does.
inline QString deleteSpaceQuestion(const QString& name) {
  return QStringLiteral("删除“%1”后，空间里的分组和链接也会一起删除。").arg(name);
}

}  // namespace NavigatorTexts
