/*
 * An application-wide event filter decides when the ring shows, and a child widget laid over the
 * control draws it. A keyboard FocusIn leads to showOn, which picks the target, creates the frame
 * and connects an item view's signals. Later resizes, scrolls and changes of the current row pass
 * through schedulePlace to place, which alone sets the frame's geometry. hideRing drops frame,
 * target and view together; all three are guarded pointers, so they also turn null when Qt
 * destroys the widget.
 */
#include "shell/api/focus_ring.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>

#include "shell/api/app_theme.h"

namespace {

FocusRing* g_ring = nullptr;

// Drawn over its parent, inside its edge; takes no input.
class FocusRingFrame final : public QWidget {
 public:
  explicit FocusRingFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("focusRing"));
    // The frame lies over the control, so without this it would take the clicks meant for it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half of the 3-pixel pen falls on each side of the path; an inset of 1.5 keeps the whole
    // stroke inside the widget, where it isn't clipped.
    const QRectF outer = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    // Small controls get a smaller radius: a frame 13 high leaves 10 after the inset, so the
    // radius is 5 instead of 8.
    const double radius = std::min(8.0, std::min(outer.width(), outer.height()) / 2);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(app_theme::kAccent), 3));
    painter.drawRoundedRect(outer, radius, radius);
    // A white line inside: the ring also shows on an accent-filled control.
    painter.setPen(QPen(Qt::white, 1));
    // The accent stroke reaches 1.5 inwards from its path; a 1-pixel line centred 2 inwards covers
    // 1.5 to 2.5, so the two touch without overlapping.
    const QRectF inner = outer.adjusted(2, 2, -2, -2);
    painter.drawRoundedRect(inner, std::max(0.0, radius - 2), std::max(0.0, radius - 2));
  }
};

bool fromKeyboard(Qt::FocusReason reason) {
  return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

// Fields show their focus with their own border.
bool isTextField(const QWidget* widget) {
  if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
      qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget)) {
    return true;
  }
  const auto* combo = qobject_cast<const QComboBox*>(widget);
  return combo && combo->isEditable();
}

}  // namespace

FocusRing::FocusRing(QObject* parent) : QObject(parent) {}

void FocusRing::install() {
  // Needs an existing QApplication, which then owns the ring; a second call changes nothing, so
  // the filter is installed once.
  if (g_ring || !qApp) return;
  g_ring = new FocusRing(qApp);
  qApp->installEventFilter(g_ring);
}

QWidget* FocusRing::target() { return g_ring ? g_ring->target_.data() : nullptr; }

QWidget* FocusRing::frame() {
  return g_ring && g_ring->frame_ && g_ring->frame_->isVisible() ? g_ring->frame_.data() : nullptr;
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::FocusIn: {
      auto* widget = qobject_cast<QWidget*>(watched);
      // A window itself never carries the ring; its focused control does.
      if (!widget || widget->isWindow() || widget->focusProxy()) break;
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      // Qt hands the focus of a control that is hidden or disabled to the
      // next one in the chain as if by Tab; after a click that is no
      // keyboard's doing.
      const bool passedOn = pointerLast_ && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason);
      // Focus that comes back through window activation or a popup leaves the ring as it was. Any
      // other reason that doesn't earn a ring removes the one shown.
      if (fromKeyboard(reason) && !passedOn && !isTextField(widget)) {
        showOn(widget);
      } else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
        hideRing();
      }
      break;
    }
    case QEvent::MouseButtonPress:
      pointerLast_ = true;
      if (frame_) hideRing();
      break;
    case QEvent::KeyPress:
      pointerLast_ = false;
      break;
    case QEvent::Resize:
    case QEvent::LayoutRequest:
      if (watched == target_ || (view_ && watched == view_->viewport())) schedulePlace();
      break;
    case QEvent::Hide:
      if (watched == target_) hideRing();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void FocusRing::showOn(QWidget* widget) {
  // Drops the earlier frame first, so at most one ring is on screen.
  hideRing();
  view_ = qobject_cast<QAbstractItemView*>(widget);
  // In an item view the ring marks the current row inside the viewport.
  target_ = view_ ? view_->viewport() : widget;
  frame_ = new FocusRingFrame(target_);
  if (view_) {
    auto follow = [this] { schedulePlace(); };
    if (view_->selectionModel()) {
      // The frame is the context object of these connections: they end when it is destroyed, so
      // repeated focus on the same view doesn't pile up old ones.
      connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, frame_, follow);
    }
    connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, frame_, follow);
    connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, frame_, follow);
    if (view_->model()) {
      connect(view_->model(), &QAbstractItemModel::layoutChanged, frame_, follow);
      connect(view_->model(), &QAbstractItemModel::modelReset, frame_, follow);
      connect(view_->model(), &QAbstractItemModel::rowsInserted, frame_, follow);
      connect(view_->model(), &QAbstractItemModel::rowsRemoved, frame_, follow);
    }
  }
  place();
}

void FocusRing::hideRing() {
  if (frame_) {
    frame_->hide();
    frame_->deleteLater();
  }
  frame_ = nullptr;
  target_ = nullptr;
  view_ = nullptr;
}

// The filter sees a resize or layout request before the widget has handled it, so placing waits
// until control is back in the event loop. The flag folds a burst of signals into one call.
void FocusRing::schedulePlace() {
  if (placeScheduled_) return;
  placeScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    placeScheduled_ = false;
    place();
  });
}

void FocusRing::place() {
  // The ring may have been taken away between the scheduling and this call.
  if (!frame_ || !target_) return;
  QRect area = target_->rect();
  if (view_) {
    const QModelIndex current = view_->currentIndex();
    if (!current.isValid()) {
      frame_->hide();
      return;
    }
    QRect row = view_->visualRect(current);
    // The whole row: every column of a table or tree.
    if (!qobject_cast<QListView*>(view_.data())) row = QRect(0, row.top(), target_->width(), row.height());
    // Clips a partly scrolled row to what is visible: a row at y -10 and 30 high gets a ring from
    // 0, 20 high. When nothing is left the frame is only hidden, not dropped, so scrolling back
    // shows it again.
    area = row.intersected(target_->rect());
    if (area.isEmpty()) {
      frame_->hide();
      return;
    }
  }
  frame_->setGeometry(area);
  frame_->raise();
  frame_->show();
}
