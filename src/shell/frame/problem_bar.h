#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>
#include <vector>

#include "core/storage/write_failure.h"

class QDialog;
class QLabel;
class QPushButton;
class QToolButton;

// The lasting bar under the page (ShellContext::reportProblem): the newest
// open problem's summary, a "详情" button that opens the details of every
// open problem, and a close button that hides the bar until a new problem
// (or a new text of an open one) comes. Resolving the last problem hides it.
class ProblemBar : public QFrame {
  Q_OBJECT
 public:
  explicit ProblemBar(QWidget* parent = nullptr);

  void report(const QString& key, const QString& summary, const QString& details);
  void resolve(const QString& key);
  bool hasProblem(const QString& key) const;
  // The text the bar shows ("" while it is hidden).
  QString shownText() const;
  // Every open problem, newest first: summary, then details.
  QString detailsText() const;
  // The details window while it is open.
  QDialog* detailsDialog() const { return details_; }
  QPushButton* detailsButton() const { return detailsButton_; }
  QToolButton* closeButton() const { return closeButton_; }

  // The wording of a failed write: "保存失败，更改尚未写入磁盘：" + reason,
  // and the files with the system's text.
  static QString writeFailureSummary(const WriteFailure& failure);
  static QString writeFailureDetails(const WriteFailure& failure);

 signals:
  // The user closed the bar (its close button).
  void closedByUser();

 private:
  struct Problem {
    QString key;
    QString summary;
    QString details;
  };
  void refresh();
  void showDetails();

  std::vector<Problem> problems_;
  bool dismissed_ = false;
  QLabel* summary_;
  QPushButton* detailsButton_;
  QToolButton* closeButton_;
  QPointer<QDialog> details_;
};
