#pragma once

// The rules of the sticky board page, free of widgets: the view's
// transform and its conversions, zoom and pan, where new stickies go, the
// live drag and resize of one card, the debounced reporting of title, text
// and view changes, the enlarged sticky, and what the editors should show.
// The page (stickies_page.h) draws from it and forwards its input to it;
// every finished change leaves through the callbacks.

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "features/stickies/domain/sticky_records.h"
#include "shell/api/shell_timer.h"
#include "workspace/workspace_state.h"

// Where the page's finished changes go (the sticky actions and the shell's
// confirmations).
struct StickiesPageCallbacks {
  std::function<void(double x, double y)> create;
  std::function<void()> clearAll;
  std::function<void(const QString& id)> deleteSticky;
  std::function<void(const QString& id, double x, double y)> move;
  std::function<void(const QString& id, double width, double height)> resize;
  std::function<void(const QString& id, const QString& title)> titleChanged;
  std::function<void(const QString& id, const QString& text)> textChanged;
  std::function<void(const QString& id, bool checked)> checkedChanged;
  std::function<void(const QString& id)> bringToFront;
  std::function<void(const StickyViewport& viewport)> viewportChanged;
};

// What the page redraws when the rules change something outside a redraw
// of the shell.
struct StickiesPageRedraws {
  // The live transform changed.
  std::function<void()> viewport;
  // The live position or size of one card changed.
  std::function<void(const QString& id)> card;
  // The enlarged sticky changed.
  std::function<void()> focus;
};

class StickiesPageContentState {
 public:
  static constexpr double kSceneWidth = 3600;
  static constexpr double kSceneHeight = 2400;
  static constexpr double kGridSpacing = 40;
  static constexpr double kMinScale = 0.5;
  static constexpr double kMaxScale = 2.5;
  static constexpr double kBoundaryMargin = 400;
  static constexpr double kZoomStep = 0.1;
  static constexpr double kNewWidth = 240;
  static constexpr double kNewHeight = 180;
  static constexpr double kMinWidth = 180;
  static constexpr double kMinHeight = 130;
  static constexpr int kEditSaveDelayMs = 180;
  static constexpr int kViewportSaveDelayMs = 140;
  static constexpr double kMatrixTolerance = 1e-4;

  using TimerFactory = std::function<std::unique_ptr<ShellTimer>()>;

  StickiesPageContentState(StickiesPageCallbacks callbacks, TimerFactory timers);
  ~StickiesPageContentState();
  void setRedraws(StickiesPageRedraws redraws) { redraws_ = std::move(redraws); }

  // --- inputs ---
  // The shell's stickies and viewport of a redraw. The first call applies
  // the viewport; later ones only when it differs from the previous input,
  // so a pan whose save is pending survives redraws. Returns the ids that
  // left the board: their pending edits are dropped and their editors are
  // to be released.
  std::vector<QString> setInputs(const SharedList<StickyNote>& notes, const StickyViewport& viewport);
  const SharedList<StickyNote>& notes() const { return notes_; }
  // Whether two lists hold the same ids in the same order.
  static bool sameIds(const std::vector<StickyNote>& a, const std::vector<StickyNote>& b);
  const StickyNote* note(const QString& id) const;

  // --- order and focus ---
  // By zIndex, then createdAt text; later ones are drawn in front.
  static std::vector<StickyNote> orderedNotes(const std::vector<StickyNote>& notes);
  std::optional<StickyNote> focusedNoteIn(const std::vector<StickyNote>& notes) const;
  const std::optional<QString>& focusedId() const { return focusedId_; }
  void focusSticky(const QString& id);
  void collapseFocusedSticky();
  // Clears the focus when no sticky has the id any more; true when it did.
  bool dropFocusedStickyIfMissing();

  // --- the view ---
  // Identity translated by the offsets and scaled by the scale.
  static QTransform matrixForViewport(const StickyViewport& viewport);
  static bool matrixEquals(const QTransform& a, const QTransform& b);
  const QTransform& transform() const { return transform_; }
  // The transform read back: the largest axis scale, the translation.
  StickyViewport currentViewport() const;
  // Sets the transform unless it is already (within 1e-4) the viewport's.
  void applyViewport(const StickyViewport& viewport);
  // Applies and reports at once.
  void setViewport(const StickyViewport& viewport);
  // (Re)starts the 140 ms save of the current viewport.
  void scheduleViewportSave();
  bool viewportSavePending() const;
  // A scroll delta: the offsets move against it, the save is scheduled.
  void panViewportBy(double dx, double dy);
  // The size of the board's visible box; none until it is laid out.
  void setBoardSize(const std::optional<QSizeF>& size) { boardSize_ = size; }
  const std::optional<QSizeF>& boardSize() const { return boardSize_; }
  // The scene point under the box's centre; the scene centre until laid out.
  QPointF viewportCenterInScene() const;
  StickyViewport centeredViewportForScale(double scale) const;
  void zoomBy(double step);
  void resetViewport();
  void centerViewport();

  // --- the view's own gestures ---
  // A drag on empty board space moved the pointer by `delta` pixels.
  void panByGesture(const QPointF& delta);
  // A wheel step at `pointer` (view pixels) with a scroll delta (pixels,
  // positive downwards): zooms about the pointer, then pans by the delta;
  // the save is scheduled.
  void wheelAt(const QPointF& pointer, const QPointF& scrollDelta, bool zoom);
  // A pinch step: the scale times `factor` (within the range) about the
  // pointer. The save is scheduled when the pinch ends.
  void pinchAt(const QPointF& pointer, double factor);
  // Keeps the visible part of the scene within the scene grown by the
  // boundary margin (centred when the view is larger than that).
  StickyViewport clampToBoundary(const StickyViewport& viewport) const;
  // The scene point under a view point.
  QPointF sceneAt(const QPointF& viewPoint) const;

  // --- creating ---
  static QPointF clampStickyPosition(const QSizeF& size, const QPointF& point);
  // `point` (clamped), or the first spot down and to the right of it (then
  // up and to the left) where no sticky starts: a new sticky never lands
  // exactly on another and hides it.
  static QPointF freeStickyPosition(const std::vector<StickyNote>& notes, const QSizeF& size, const QPointF& point);
  static constexpr double kStackOffset = 24;
  void handleCreateSticky();
  void handleCanvasDoubleTap(const QPointF& scenePoint);

  // --- drag and resize (deltas in screen pixels) ---
  void startDragging(const QString& id);
  void updateDragging(const QString& id, const QPointF& screenDelta);
  void endDragging(const QString& id);
  void startResizing(const QString& id);
  void updateResizing(const QString& id, const QPointF& screenDelta);
  void endResizing(const QString& id);
  std::optional<QPointF> dragPosition(const QString& id) const;
  std::optional<QSizeF> resizeSize(const QString& id) const;
  // Where a card stands now: the live drag and resize values over the stored.
  QRectF displayedRect(const StickyNote& note) const;

  // --- debounced edits ---
  void scheduleTextSave(const QString& id, const QString& text);
  void scheduleTitleSave(const QString& id, const QString& title);
  std::optional<QString> pendingText(const QString& id) const;
  std::optional<QString> pendingTitle(const QString& id) const;
  // What the editors should hold: the pending edit, else the stored text
  // (the resolved title for titles).
  QString wantedText(const StickyNote& note) const;
  QString wantedTitle(const StickyNote& note) const;
  // Where a collapsed caret goes when an editor's text is replaced.
  static int caretAfterReplace(int oldCaret, int newLength);

  // Reports every pending title, text and viewport save now (the shell's
  // flush at its teardown and before an overview navigation).
  void flushPendingSaves();

 private:
  // Whether every sticky with a pending edit, drag or resize is in `notes`.
  bool editsKnownIn(const std::vector<StickyNote>& notes) const;
  // Applies a redraw's viewport unless it equals the previous input.
  void applyViewportInput(const StickyViewport& viewport);
  void scheduleSave(bool title, const QString& id, const QString& value);
  void report(bool title, const QString& id);
  void forget(const QString& id);
  double currentScale() const;
  StickyViewport zoomedAbout(const StickyViewport& from, const QPointF& pointer, double factor) const;

  StickiesPageCallbacks callbacks_;
  TimerFactory timers_;
  StickiesPageRedraws redraws_;
  SharedList<StickyNote> notes_ = makeSharedList<StickyNote>();
  std::optional<StickyViewport> lastViewportInput_;
  QTransform transform_;
  std::optional<QSizeF> boardSize_;
  // Per sticky id: the last edit not reported yet, and its save timer.
  std::map<QString, QString> pendingTexts_;
  std::map<QString, QString> pendingTitles_;
  std::map<QString, std::unique_ptr<ShellTimer>> textTimers_;
  std::map<QString, std::unique_ptr<ShellTimer>> titleTimers_;
  // Stopped timers of stickies that left the board; one of them may be
  // the timer whose callback is running, so they go at the next input.
  std::vector<std::unique_ptr<ShellTimer>> retiredTimers_;
  std::map<QString, QPointF> dragPositions_;
  std::map<QString, QSizeF> resizeSizes_;
  std::unique_ptr<ShellTimer> viewportTimer_;
  std::optional<QString> focusedId_;
};
