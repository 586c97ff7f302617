#pragma once

// The card of a tool without a card of its own: its template, output
// preview, tags and notes from the catalogue, "复制模板" and a simulated run
// recorded in the catalogue.

#include "features/it_tools/presentation/it_tool_frame.h"

class QBoxLayout;
class QGridLayout;
class QPlainTextEdit;
class QListWidget;

class ItToolFallbackCard : public ItToolFramedCard {
  Q_OBJECT
 public:
  static constexpr int kSideBySideWidth = 860;
  ItToolFallbackCard(ItToolsRouteSession& session, QWidget* parent = nullptr);
  bool sideBySide() const { return sideBySide_; }

 protected:
  void showSession(const WorkspaceState& state, const ITToolItem& tool, const ItToolTabEntry& tab) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrange(bool sideBySide);

  ITToolItem tool_;
  QWidget* tags_;
  QWidget* sections_;
  QGridLayout* grid_;
  QWidget* input_;
  QWidget* output_;
  QWidget* notesCard_;
  QLabel* templateLabel_;
  QPlainTextEdit* template_;
  QLabel* runMode_;
  QPlainTextEdit* preview_;
  QListWidget* notes_;
  bool sideBySide_ = false;
  bool arranged_ = false;
};
