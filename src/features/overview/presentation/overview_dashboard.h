#pragma once

#include <QDate>
#include <QWidget>
#include <functional>
#include <vector>

#include "features/overview/application/overview_counts.h"
#include "workspace/workspace_state.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

// The overview route's content: one card per module that has one, with
// its counts and an "进入…" button, filtered by the shared search text; a
// full-width grey box when nothing matches. `show` rebuilds the cards when
// the matching cards changed in number or route, sets the texts (and adds
// or drops stat lines) of the cards shown when only their texts changed
// (counts filled in once read), and keeps them otherwise.
class OverviewDashboard : public QWidget {
  Q_OBJECT
 public:
  using EnterRoute = std::function<void(WorkspaceRoute)>;
  explicit OverviewDashboard(EnterRoute onEnter, QWidget* parent = nullptr);

  // Shows the cards that match the search text (all when it is blank).
  void show(const std::vector<OverviewCard>& cards, const QString& searchQuery);
  using QWidget::show;

 private:
  EnterRoute onEnter_;
  QWidget* body_;
  QVBoxLayout* bodyLayout_;
  // The labels of a card shown, for its texts to be set in place.
  struct CardTexts {
    QVBoxLayout* layout = nullptr;
    QLabel* title = nullptr;
    QLabel* description = nullptr;
    std::vector<QLabel*> statLines;
    QPushButton* enter = nullptr;
  };
  bool setTextsInPlace(const std::vector<OverviewCard>& cards);

  QWidget* content_ = nullptr;
  std::vector<OverviewCard> shownCards_;
  std::vector<CardTexts> shownTexts_;
};
