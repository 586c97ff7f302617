#pragma once

// The unlocked passwords route: the toolbar (search, "新建条目",
// "导入 KDBX", "锁定", "打开目录"), the current vault's entry list and the
// side card (the selected entry in detail, or the vault's summary).

#include <QBoxLayout>
#include <QFrame>
#include <QWidget>
#include <optional>

#include "features/passwords/domain/password_records.h"
#include "features/passwords/domain/password_rules.h"
#include "workspace/workspace_state.h"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class PasswordEntryListView;
class PasswordsRouteSession;

// A label that shows at most `maxLines` lines, the last one cut with an
// ellipsis (no limit when 0).
class ClampedLabel : public QWidget {
  Q_OBJECT
 public:
  ClampedLabel(const QString& text, int maxLines, QWidget* parent = nullptr);
  QString text() const { return text_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int lineCountFor(int width) const;
  QString text_;
  int maxLines_;
};

// One labelled line of the cards: the label in small bold grey above the
// value (or "未填写" for a blank value).
class PasswordDetailLine : public QWidget {
  Q_OBJECT
 public:
  PasswordDetailLine(const QString& label, const QString& value, bool monospace = false, bool multiline = false,
                     QWidget* parent = nullptr);
  QString label() const { return label_; }
  QString value() const;
  bool isMonospace() const { return monospace_; }

 private:
  QString label_;
  ClampedLabel* value_;
  bool monospace_;
};

class PasswordDetailCard : public QFrame {
  Q_OBJECT
 public:
  // Shows `entry`; its buttons act on the entry with that id as the state
  // holds it when clicked (the card keeps no copy of the entry or its secret).
  PasswordDetailCard(PasswordsRouteSession* session, const PasswordEntry& entry,
                     const password_rules::PasswordHealth& health, QWidget* parent = nullptr);
  const QString& entryId() const { return entryId_; }
  QPushButton* copyButton() const { return copy_; }
  QPushButton* openWebsiteButton() const { return openWebsite_; }
  // The value shown under a label, none when the card has no such line.
  std::optional<QString> lineValue(const QString& label) const;
  // True while the two buttons stand one under the other (a narrow card).
  bool buttonsStacked() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrangeButtons();

  QString entryId_;
  QPushButton* copy_;
  QPushButton* openWebsite_;
  QBoxLayout* buttons_ = nullptr;
  QLabel* website_ = nullptr;
  QString websiteText_;
};

class PasswordVaultInfoCard : public QFrame {
  Q_OBJECT
 public:
  PasswordVaultInfoCard(const PasswordVault& vault, const WorkspaceState& state, QWidget* parent = nullptr);
  QStringList tagTexts() const;
};

class PasswordsEntriesPage : public QWidget {
  Q_OBJECT
 public:
  PasswordsEntriesPage(PasswordsRouteSession* session, QWidget* parent);
  void syncWithState(const WorkspaceState& state);

  QLineEdit* searchField() const { return search_; }
  QPushButton* newEntryButton() const { return newEntry_; }
  QPushButton* importButton() const { return import_; }
  QPushButton* lockButton() const { return lock_; }
  QPushButton* openFolderButton() const { return openFolder_; }
  PasswordEntryListView* list() const { return list_; }
  QLabel* countLabel() const { return count_; }
  bool showsEmptyListText() const;
  bool showsNoVaultCard() const;
  // The side card now shown: a PasswordDetailCard or a PasswordVaultInfoCard.
  QFrame* sideCard() const { return sideCard_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutColumns();
  void showSideCard(QFrame* card, const QString& key);

  PasswordsRouteSession* session_;
  QGridLayout* toolbar_;
  QWidget* actions_;
  QLineEdit* search_;
  QPushButton* newEntry_;
  QPushButton* import_;
  QPushButton* lock_;
  QPushButton* openFolder_;
  QStackedWidget* body_;
  QWidget* noVault_;
  QWidget* content_;
  QHBoxLayout* columns_;
  QFrame* listCard_;
  QLabel* count_;
  QStackedWidget* listStack_;
  PasswordEntryListView* list_;
  QLabel* emptyList_;
  QWidget* sideHolder_;
  QVBoxLayout* sideLayout_;
  QFrame* sideCard_ = nullptr;
  QString sideKey_;
  QString currentVaultId_;
};
