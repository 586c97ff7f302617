#pragma once

// What every tool card shares: the inline header ("title | category /
// summary"), the tab strip between two thin dividers, the error box and
// the compact button styles (drawn by the page's dense style sheet).

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <optional>
#include <vector>

#include "features/it_tools/presentation/it_tool_card.h"

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;
class ItToolsRouteSession;

enum class ItToolButtonStyle { filled, outlined, text };
QPushButton* itToolButton(const QString& text, ItToolButtonStyle style, QWidget* parent = nullptr);
// The page's dense theme: flat square-cornered cards, compact buttons,
// fields with a light border that takes the accent colour on focus.
QString itToolDenseStyleSheet();
// "<b>title</b> | <small>subtitle</small>"
QString itToolInlineHeaderHtml(const QString& title, const QString& subtitle);

// The width a chip needs: its title on one line plus 52 with a delete
// icon, else 36.
int estimateItToolTabChipWidth(const QFontMetrics& metrics, const QString& title, bool deletable);

// The tab strip of a tool card: the tool's tabs as chips, each with a
// delete icon while the tool has more than one tab, and "+" for the tools
// that open more tabs.
class ItToolTabBar : public QWidget {
  Q_OBJECT
 public:
  ItToolTabBar(ItToolsRouteSession& session, QWidget* parent = nullptr);
  void showTabs(const WorkspaceState& state, const ItToolTabEntry& current, const ITToolItem& tool);
  QPushButton* addButton() const { return add_; }
  // The chips' buttons in strip order (tests).
  std::vector<QPushButton*> chipButtons() const;
  bool addButtonInsideRow() const { return addInside_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeAddButton();

  ItToolsRouteSession& session_;
  QScrollArea* scroll_;
  QWidget* row_;
  QHBoxLayout* rowLayout_;
  QHBoxLayout* outerLayout_;
  QPushButton* add_;
  std::vector<QWidget*> chips_;
  int chipsWidth_ = 0;
  bool addInside_ = true;
  WorkspaceState state_;
  ITToolItem tool_;
  QStringList shownSignature_;
};

// A card with the shared frame above its own controls.
class ItToolFramedCard : public ItToolCard {
  Q_OBJECT
 public:
  ItToolFramedCard(ItToolsRouteSession& session, QWidget* parent = nullptr);
  void showTool(const WorkspaceState& state, const ITToolCategory& category, const ITToolItem& tool,
                const ItToolTabEntry& tab) final;
  QLabel* headerLabel() const { return header_; }
  ItToolTabBar* tabBar() const { return tabBar_; }
  QLabel* errorBox() const { return error_; }

 protected:
  // The card's own part of a redraw.
  virtual void showSession(const WorkspaceState& state, const ITToolItem& tool, const ItToolTabEntry& tab) = 0;
  QVBoxLayout* body() const { return body_; }
  void showError(const std::optional<QString>& error);
  // A toast over the card.
  void toast(const QString& message);
  // The trimmed text to the clipboard, or the toast for an empty one.
  void copyOutput(const QString& text, const QString& emptyMessage, const QString& copiedMessage);

  ItToolsRouteSession& session_;
  QString toolId_;
  QString tabId_;

 private:
  QLabel* header_;
  ItToolTabBar* tabBar_;
  QLabel* error_;
  QVBoxLayout* body_;
};
