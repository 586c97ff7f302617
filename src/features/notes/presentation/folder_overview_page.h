#pragma once

#include <QWidget>
#include <functional>

#include "features/notes/presentation/notes_content_queries.h"

// The overview of one folder (live or in the trash): the header with its top
// line, title, tags and location, a divider, then one clickable row per child
// folder and per child entry, or the empty-folder box.
class FolderOverviewPage : public QWidget {
  Q_OBJECT

 public:
  using OpenId = std::function<void(const QString& id)>;

  FolderOverviewPage(FolderOverviewContent content, OpenId openFolder, OpenId openNote, QWidget* parent = nullptr);

  const FolderOverviewContent& content() const { return content_; }
  // Clicks the row of that id (the row's own click path).
  bool activateRow(const QString& id);

 private:
  FolderOverviewContent content_;
  OpenId openFolder_;
  OpenId openNote_;
};
