#pragma once

// One management table of the resource page: a read-only item model over
// the rows the page derives from the state, and a table view without
// sorting or selection. The note column shows at most two lines (the whole
// note as tooltip); the last column draws the row's action (a "⋯" menu
// button, or the text button "释放") and reports clicks on it.

#include <QAbstractTableModel>
#include <QTableView>

#include "features/resources/application/resources_queries.h"

class ResourceTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;

  void setTable(ResourceTable table);
  const ResourceTable& table() const { return table_; }
  int actionColumn() const { return static_cast<int>(table_.columns.size()) - 1; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  ResourceTable table_;
};

class ResourceTableView : public QTableView {
  Q_OBJECT
 public:
  explicit ResourceTableView(QWidget* parent = nullptr);

  ResourceTableModel* tableModel() const { return model_; }
  // Shows a new table; column widths are laid out again only when the
  // columns changed.
  void showTable(ResourceTable table);
  // Where the action of a row is drawn, in global coordinates.
  QPoint actionAnchor(int row) const;

 signals:
  void rowActionRequested(int row, const QPoint& globalPos);

 private:
  ResourceTableModel* model_;
  QAbstractItemDelegate* noteDelegate_;
  QAbstractItemDelegate* actionDelegate_;
  QStringList shownColumns_;
};
