#pragma once

// The namespace manager: create, rename, delete and reorder namespaces.
// Modal; redraws from the controller's state after every action; its
// messages go to the window's message bar.

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <optional>

#include "features/resources/domain/resource_records.h"

class QLineEdit;
class QPushButton;
class ResourcesRouteSession;

class ResourceNamespaceCardList;

// The grip at a card's start ("⠿"): pressing it picks the card up, moving
// shows where it would land, releasing drops it there.
class ResourceNamespaceHandle : public QLabel {
  Q_OBJECT
 public:
  ResourceNamespaceHandle(ResourceNamespaceCardList* list, int row, QWidget* parent);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ResourceNamespaceCardList* list_;
  int row_;
};

// The card list: a drag starts only on a card's handle; a drop reports the
// dragged card's position and the new position counted before its removal,
// and leaves the order to the state. The report is queued, so the list may
// be rebuilt (and the handle deleted) once the release has been handled.
class ResourceNamespaceCardList : public QListWidget {
  Q_OBJECT
 public:
  static constexpr int kHandleWidth = 30;
  explicit ResourceNamespaceCardList(QWidget* parent);

  void beginDrag(int row);
  void dragTo(const QPoint& globalPos);
  void finishDrag(const QPoint& globalPos);
  // Where a card dropped at this point would go: the number of cards whose
  // middle lies above it.
  int dropPositionAt(const QPoint& globalPos) const;
  // The line that shows where the dragged card would land.
  QWidget* dropMarker() const { return dropMarker_; }

 signals:
  void reorderRequested(int oldIndex, int newIndex);

 private:
  QWidget* dropMarker_;
  std::optional<int> dragging_;
};

class ResourceNamespaceManagerDialog : public QDialog {
  Q_OBJECT
 public:
  ResourceNamespaceManagerDialog(ResourcesRouteSession& session, QWidget* parent);

  QLineEdit* newNameField() const { return field_; }
  QPushButton* createButton() const { return createButton_; }
  QPushButton* doneButton() const { return doneButton_; }
  ResourceNamespaceCardList* cards() const { return list_; }
  QLabel* emptyLabel() const { return empty_; }
  bool busy() const { return busy_; }
  // The cards' titles and subtitles, in order.
  QStringList cardTitles() const;
  QStringList cardSubtitles() const;

  void create();
  void rename(const ResourceNamespace& entry);
  void remove(const ResourceNamespace& entry);
  void reorder(int oldIndex, int newIndex);
  int hostCount(const ResourceNamespace& entry) const;
  // A card's menu, as a click on its "⋯" button.
  void openCardMenu(int index);
  void redraw();

 private:
  void showMessage(const QString& text);

  ResourcesRouteSession& session_;
  QLineEdit* field_;
  QPushButton* createButton_;
  QPushButton* doneButton_;
  ResourceNamespaceCardList* list_;
  QLabel* empty_;
  bool busy_ = false;
};
