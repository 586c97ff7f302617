#pragma once

// The bookmark spaces as one self-contained HTML page: a sidebar of spaces
// (only for two or more), a search field, each space's categories as cards
// of links with their cached icon, emoji or a fallback symbol, and a small
// script that switches spaces, filters by the search text and falls back
// when an icon image does not load. Written into a folder the user picks,
// then handed to the desktop to open. No widgets here: the folder picker
// and the opener come from the caller.

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "features/navigation/domain/nav_records.h"

struct NavExportSpace {
  NavSpace space;
  // The categories to export, in order.
  std::vector<NavCategory> categories;
  int linkCount() const;
};

struct NavigationExportResult {
  bool success = false;
  QString message;
  // The file written; empty when nothing was written.
  QString path;
};

// "&", "<", ">", the double quote and "'" as entities.
QString escapeHtml(const QString& text);
// Whether a link target names this machine: localhost, a dotted IPv4
// address, or a text without a host (a path).
bool isLikelyLocalExportTarget(const QString& target);
// The file URL of an icon path: "file://" values stay; drive paths become
// "file:///D:/..." and network paths "file://server/share/..." with their
// segments percent-encoded; POSIX paths are fully encoded file URLs.
QString navigationExportFileUrl(const QString& path);
// "导航-yyyyMMdd-HHmmss.html" for the given local time.
QString navigationExportFileName(const QDateTime& localTime);
// An error's text, cut to 160 characters followed by "…".
QString describeNavigationExportError(const QString& text);
// The page, one element or tag per line.
QString buildNavigationExportHtml(const std::vector<NavExportSpace>& spaces, const QString& title);

class NavigationExporter {
 public:
  struct Environment {
    // The folder the user picks; none when cancelled. May throw.
    std::function<std::optional<QString>()> pickFolder;
    // Opens the written page; failures are the opener's to swallow.
    std::function<void(const QString& path)> openFile;
    std::function<QDateTime()> now;
  };
  // Every failure ends in a result with its message; nothing throws.
  static NavigationExportResult exportSpaces(const std::vector<NavExportSpace>& spaces, const QString& title,
                                             const Environment& environment);
};
