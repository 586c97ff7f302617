#pragma once

// The two lists of the passwords route, painted by delegates over list
// models (no widget per row, so thousands of entries draw like a few):
// the entry rows of the entries page and the vault rows of the pane, each
// with a hit-tested menu button, the vault rows also with a drag handle.

#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QStyledItemDelegate>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "features/passwords/application/passwords_queries.h"
#include "features/passwords/domain/password_records.h"

// --- entries ---

struct PasswordEntryRow {
  PasswordEntry entry;  // without its password: actions look the entry up by id
  QString healthLabel;
  QRgb healthTone = 0;
  bool selected = false;
};

// The listed entries of the page: the listing of the state's entry list
// and the indices it shows, in order. A row is made from the listing only
// when asked (painted, clicked), so a vault of thousands of entries costs
// what is on screen.
class PasswordEntryListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // Shows `order` (indices into `listing`) with `selectedId` selected; the
  // same entries in the same order only repaint.
  void setListing(std::shared_ptr<const passwords_queries::PasswordsListing> listing,
                  std::shared_ptr<const std::vector<std::uint32_t>> order, const QString& selectedId);
  // The row at `index`, made when first asked and kept until the next
  // listing; none outside the rows.
  const PasswordEntryRow* row(int index) const;
  // Every row, made now.
  std::vector<PasswordEntryRow> rows() const;
  // How many rows are made and kept now (those painted or asked for).
  std::size_t madeRowCount() const { return made_.size(); }

 private:
  PasswordEntryRow makeRow(std::size_t at) const;

  std::shared_ptr<const passwords_queries::PasswordsListing> listing_;
  std::shared_ptr<const std::vector<std::uint32_t>> order_;
  QString selectedId_;
  mutable std::unordered_map<int, PasswordEntryRow> made_;
};

class PasswordEntryDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 96;
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The "条目操作" button of a row whose rectangle is `item`.
  static QRect menuButtonRect(const QRect& item);
};

class PasswordEntryListView : public QListView {
  Q_OBJECT
 public:
  explicit PasswordEntryListView(QWidget* parent = nullptr);
  PasswordEntryListModel* entries() const { return model_; }
  // The row's rectangle in viewport coordinates (empty when not shown).
  QRect rowRect(int row) const;

 signals:
  void rowActivated(int row);
  // The menu button of a row was pressed; the position is global.
  void menuRequested(int row, const QPoint& globalPos);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  PasswordEntryListModel* model_;
};

// --- vaults ---

struct PasswordVaultRow {
  PasswordVault vault;
  QString summary;  // "N 条目 / M 收藏"
  bool selected = false;
};

class PasswordVaultListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  void setRows(std::vector<PasswordVaultRow> rows);
  const PasswordVaultRow* row(int index) const;

 private:
  std::vector<PasswordVaultRow> rows_;
};

class PasswordVaultDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 74;
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  static QRect handleRect(const QRect& item);
  static QRect menuButtonRect(const QRect& item);
};

// Rows start dragging at once when pressed on their own handle; a drop
// reports the drop position (0 to the number of rows, counted before the
// dragged row is taken out) and the row's old position.
class PasswordVaultListView : public QListView {
  Q_OBJECT
 public:
  static inline const QString kDragMimeType = QStringLiteral("application/x-orvelle-password-vault-row");
  explicit PasswordVaultListView(QWidget* parent = nullptr);
  PasswordVaultListModel* vaults() const { return model_; }
  QRect rowRect(int row) const;
  // Where a drop at `pos` (viewport coordinates) lands: before the row
  // under it (after it in its lower half), at the end below the last row.
  int dropPositionAt(const QPoint& pos) const;
  // Whether drags may start (reordering is allowed).
  void setDragAllowed(bool allowed) { dragAllowed_ = allowed; }

 signals:
  void rowActivated(int row);
  void menuRequested(int row, const QPoint& globalPos);
  void reorderRequested(int dropPosition, int oldPosition);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void startRowDrag(int row);
  PasswordVaultListModel* model_;
  std::optional<int> draggedRow_;
  std::optional<int> dropIndicator_;
  bool dragAllowed_ = true;
  bool pressedOnHandle_ = false;
};
