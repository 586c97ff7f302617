#pragma once

// The namespace manager: create, rename, delete and reorder namespaces.
// Modal; redraws from the controller's state after every action; its
// messages go to the window's message bar.

#include <QDialog>
#include <QListWidget>

#include "features/resources/domain/resource_records.h"

class QLabel;
class QLineEdit;
class QPushButton;
class ResourcesRouteSession;

// The card list: a drag starts only on a card's handle; a drop reports the
// dragged card's position and the new position counted before its removal,
// and leaves the order to the state.
class ResourceNamespaceCardList : public QListWidget {
  Q_OBJECT
 public:
  static constexpr int kHandleWidth = 30;
  explicit ResourceNamespaceCardList(QWidget* parent);

 signals:
  void reorderRequested(int oldIndex, int newIndex);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void dropEvent(QDropEvent* event) override;

 private:
  int pressedRow_ = -1;
  bool pressOnHandle_ = false;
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
