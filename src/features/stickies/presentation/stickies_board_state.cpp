/*
 * Holds the live state of the sticky board between redraws and turns input into finished changes.
 * setInputs() brings in the stored stickies and viewport; gestures and typing then lay live values
 * over them, in maps keyed by sticky id and in one transform. Those values leave through the
 * callbacks when a gesture ends, a delay timer fires or flushPendingSaves() runs. A callback may
 * redraw at once and so re-enter setInputs(), so a live drag, resize or edit is taken out of its
 * map before it is reported. Scene points become view pixels by scaling and then adding the
 * offset, and screen deltas are divided by the scale to go back.
 */
#include "features/stickies/presentation/stickies_board_state.h"

#include <QRectF>
#include <algorithm>
#include <cmath>
#include <set>

// The timer factory must be callable, since it is used without a check when the first save is
// scheduled. The callbacks used here may be left empty: each is tested before its call.
StickiesPageContentState::StickiesPageContentState(StickiesPageCallbacks callbacks, TimerFactory timers)
    : callbacks_(std::move(callbacks)), timers_(std::move(timers)) {}

// The timers' functions capture `this`, so none may fire once the object is gone. Retired timers
// were already stopped in forget().
StickiesPageContentState::~StickiesPageContentState() {
  for (auto& [id, timer] : textTimers_) timer->stop();
  for (auto& [id, timer] : titleTimers_) timer->stop();
  if (viewportTimer_) viewportTimer_->stop();
}

// --- inputs ---

std::vector<QString> StickiesPageContentState::setInputs(const SharedList<StickyNote>& notes,
                                                         const StickyViewport& viewport) {
  // Cleared before anything is forgotten below, so a timer retired by this call lives until the
  // next one.
  retiredTimers_.clear();
  // Equal ids alone are not enough: an edit or gesture can belong to a sticky that is in neither
  // list, and only the full pass below drops it.
  if (sameIds(*notes, *notes_) && editsKnownIn(*notes)) {
    // The usual redraw (one sticky moved or edited, or another module's
    // change): the same stickies in the same places, and every sticky with
    // an edit or a gesture under way is still there.
    notes_ = notes;
    // After the new list is in place, because applying the viewport may call the redraw, which
    // reads the stickies.
    applyViewportInput(viewport);
    dropFocusedStickyIfMissing();
    return {};
  }
  // Known ids come from the old list and the four live maps. A set joins them, so a sticky that is
  // both in the old list and being edited is returned once: old list a, b with a pending text for
  // b, new list a, gives just b.
  std::set<QString> present;
  for (const StickyNote& note : *notes) present.insert(note.id);
  std::set<QString> known;
  for (const StickyNote& note : *notes_) known.insert(note.id);
  for (const auto& [id, value] : pendingTexts_) known.insert(id);
  for (const auto& [id, value] : pendingTitles_) known.insert(id);
  for (const auto& [id, value] : dragPositions_) known.insert(id);
  for (const auto& [id, value] : resizeSizes_) known.insert(id);
  std::vector<QString> removed;
  for (const QString& id : known) {
    if (present.count(id)) continue;
    // A sticky deleted meanwhile takes its unsaved edits with it.
    forget(id);
    removed.push_back(id);
  }
  notes_ = notes;
  applyViewportInput(viewport);
  dropFocusedStickyIfMissing();
  return removed;
}

// Order counts: a, b against b, a is false, and setInputs() then takes the full pass, which finds
// nothing to remove. One and the same list is recognised by its address without a scan.
bool StickiesPageContentState::sameIds(const std::vector<StickyNote>& a, const std::vector<StickyNote>& b) {
  if (&a == &b) return true;
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].id != b[i].id) return false;
  }
  return true;
}

// Each live entry costs a scan of the list, but empty maps cost nothing. Timers need no check
// here: one whose edit was already reported has nothing left to lose.
bool StickiesPageContentState::editsKnownIn(const std::vector<StickyNote>& notes) const {
  const auto known = [&notes](const QString& id) {
    return std::any_of(notes.begin(), notes.end(), [&id](const StickyNote& note) { return note.id == id; });
  };
  for (const auto& [id, value] : pendingTexts_) {
    if (!known(id)) return false;
  }
  for (const auto& [id, value] : pendingTitles_) {
    if (!known(id)) return false;
  }
  for (const auto& [id, value] : dragPositions_) {
    if (!known(id)) return false;
  }
  for (const auto& [id, value] : resizeSizes_) {
    if (!known(id)) return false;
  }
  return true;
}

// Compared with the last input, not with the live transform. If the input offset is 0 and the user
// pans to -50, a redraw still bringing 0 changes nothing. Once -50 is saved and comes back, it is
// a new input, but applyViewport() finds the transform already there.
void StickiesPageContentState::applyViewportInput(const StickyViewport& viewport) {
  if (lastViewportInput_ && *lastViewportInput_ == viewport) return;
  lastViewportInput_ = viewport;
  applyViewport(viewport);
}

// Drops the sticky's edits and gestures without reporting them. The timers are moved out before
// their map entries go, as erasing would destroy one that may be running. The focus is left to
// dropFocusedStickyIfMissing().
void StickiesPageContentState::forget(const QString& id) {
  for (auto* timers : {&textTimers_, &titleTimers_}) {
    auto it = timers->find(id);
    if (it == timers->end()) continue;
    it->second->stop();
    retiredTimers_.push_back(std::move(it->second));
    timers->erase(it);
  }
  pendingTexts_.erase(id);
  pendingTitles_.erase(id);
  dragPositions_.erase(id);
  resizeSizes_.erase(id);
}

// The pointer leads into the current list and lasts only as long as that list does. Look it up
// again after any callback, which may have replaced the list.
const StickyNote* StickiesPageContentState::note(const QString& id) const {
  for (const StickyNote& note : *notes_) {
    if (note.id == id) return &note;
  }
  return nullptr;
}

// --- order and focus ---

std::vector<StickyNote> StickiesPageContentState::orderedNotes(const std::vector<StickyNote>& notes) {
  // Sorts a copy, so the stored order stays. Stickies equal in both keys keep their list order,
  // which stops them from swapping places between redraws.
  std::vector<StickyNote> ordered = notes;
  std::stable_sort(ordered.begin(), ordered.end(), [](const StickyNote& a, const StickyNote& b) {
    if (a.zIndex != b.zIndex) return a.zIndex < b.zIndex;
    return a.createdAt < b.createdAt;
  });
  return ordered;
}

std::optional<StickyNote> StickiesPageContentState::focusedNoteIn(const std::vector<StickyNote>& notes) const {
  if (!focusedId_) return std::nullopt;
  for (const StickyNote& note : notes) {
    if (note.id == *focusedId_) return note;
  }
  return std::nullopt;
}

// The id is not checked against the list; an unknown one is dropped by the next setInputs().
void StickiesPageContentState::focusSticky(const QString& id) {
  if (focusedId_ == id) return;
  focusedId_ = id;
  if (redraws_.focus) redraws_.focus();
}

void StickiesPageContentState::collapseFocusedSticky() {
  if (!focusedId_) return;
  focusedId_.reset();
  if (redraws_.focus) redraws_.focus();
}

// Does not call the focus redraw: setInputs() runs this as part of a redraw that is already under
// way.
bool StickiesPageContentState::dropFocusedStickyIfMissing() {
  if (!focusedId_ || note(*focusedId_)) return false;
  focusedId_.reset();
  return true;
}

// --- the view ---

QTransform StickiesPageContentState::matrixForViewport(const StickyViewport& viewport) {
  // With scale 2 and offsets (100, 50), scene point (10, 10) lands on view pixel (120, 70).
  return QTransform(viewport.scale, 0, 0, viewport.scale, viewport.offsetX, viewport.offsetY);
}

bool StickiesPageContentState::matrixEquals(const QTransform& a, const QTransform& b) {
  const double ea[] = {a.m11(), a.m12(), a.m13(), a.m21(), a.m22(), a.m23(), a.m31(), a.m32(), a.m33()};
  const double eb[] = {b.m11(), b.m12(), b.m13(), b.m21(), b.m22(), b.m23(), b.m31(), b.m32(), b.m33()};
  for (int i = 0; i < 9; ++i) {
    if (std::abs(ea[i] - eb[i]) > kMatrixTolerance) return false;
  }
  return true;
}

// The lengths of the two axis rows. matrixForViewport() builds both from one scale, so for a
// positive scale they agree and the maximum just returns it.
double StickiesPageContentState::currentScale() const {
  const double sx = std::hypot(transform_.m11(), transform_.m12());
  const double sy = std::hypot(transform_.m21(), transform_.m22());
  return std::max(sx, sy);
}

StickyViewport StickiesPageContentState::currentViewport() const {
  return StickyViewport{currentScale(), transform_.dx(), transform_.dy()};
}

void StickiesPageContentState::applyViewport(const StickyViewport& viewport) {
  const QTransform next = matrixForViewport(viewport);
  if (matrixEquals(next, transform_)) return;
  transform_ = next;
  if (redraws_.viewport) redraws_.viewport();
}

// Reports even when the transform was already there. A save scheduled earlier is not stopped and
// will report once more, with the view of that moment.
void StickiesPageContentState::setViewport(const StickyViewport& viewport) {
  applyViewport(viewport);
  if (callbacks_.viewportChanged) callbacks_.viewportChanged(currentViewport());
}

// One timer is reused and restarted, and the viewport is read when it fires. Scroll steps at 0,
// 100 and 200 ms thus give a single report, at 340 ms, with the final view.
void StickiesPageContentState::scheduleViewportSave() {
  if (!viewportTimer_) viewportTimer_ = timers_();
  viewportTimer_->start(kViewportSaveDelayMs, false, [this] {
    if (callbacks_.viewportChanged) callbacks_.viewportChanged(currentViewport());
  });
}

bool StickiesPageContentState::viewportSavePending() const { return viewportTimer_ && viewportTimer_->isActive(); }

// Unlike wheelAt() and panByGesture(), this does not clamp to the boundary.
void StickiesPageContentState::panViewportBy(double dx, double dy) {
  const StickyViewport now = currentViewport();
  applyViewport({now.scale, now.offsetX - dx, now.offsetY - dy});
  scheduleViewportSave();
}

QPointF StickiesPageContentState::viewportCenterInScene() const {
  if (!boardSize_) return {kSceneWidth / 2, kSceneHeight / 2};
  return sceneAt(QPointF(boardSize_->width() / 2, boardSize_->height() / 2));
}

// The inverse of the transform: with scale 2 and offset 100, view pixel 300 is scene point 100.
// This needs a scale other than 0, as a matrix without an inverse yields the identity.
QPointF StickiesPageContentState::sceneAt(const QPointF& viewPoint) const {
  return transform_.inverted().map(viewPoint);
}

// Puts the scene's middle at the box's middle. For a 1200 by 800 box at scale 1 the offsets are
// 600 - 1800 = -1200 and 400 - 1200 = -800.
StickyViewport StickiesPageContentState::centeredViewportForScale(double scale) const {
  const QSizeF size = boardSize_.value_or(QSizeF());
  return {scale, size.width() / 2 - kSceneWidth / 2 * scale, size.height() / 2 - kSceneHeight / 2 * scale};
}

void StickiesPageContentState::zoomBy(double step) {
  if (!boardSize_) return;
  const double scale = std::clamp(currentScale() + step, kMinScale, kMaxScale);
  // Taken before the transform changes, so the scene point in the middle stays there. In a 1200 by
  // 800 box centred on (1800, 1200), going from scale 1 to 1.1 gives offsets 600 - 1980 = -1380
  // and 400 - 1320 = -920.
  const QPointF centre = viewportCenterInScene();
  setViewport({scale, boardSize_->width() / 2 - centre.x() * scale, boardSize_->height() / 2 - centre.y() * scale});
}

void StickiesPageContentState::resetViewport() {
  if (boardSize_) setViewport(centeredViewportForScale(1));
}

void StickiesPageContentState::centerViewport() {
  if (boardSize_) setViewport(centeredViewportForScale(currentScale()));
}

// --- the view's own gestures ---

StickyViewport StickiesPageContentState::clampToBoundary(const StickyViewport& viewport) const {
  if (!boardSize_) return viewport;
  const double s = viewport.scale;
  auto clampAxis = [s](double offset, double view, double scene) {
    // Visible scene range: [-offset / s, (view - offset) / s] within
    // [-margin, scene + margin].
    const double low = view - (scene + kBoundaryMargin) * s;
    // The high limit shows the margin before the scene, the low one the margin after it. A 1200
    // pixel wide view at scale 1 allows offsets from 1200 - 4000 = -2800 to 400.
    const double high = kBoundaryMargin * s;
    // The limits cross when the view is larger than the scene with both margins, for the width
    // above 4400 * s, or 2200 pixels at scale 0.5. std::clamp is undefined for crossed limits, so
    // the scene is centred instead.
    if (low > high) return (view - scene * s) / 2;
    return std::clamp(offset, low, high);
  };
  return {s, clampAxis(viewport.offsetX, boardSize_->width(), kSceneWidth),
          clampAxis(viewport.offsetY, boardSize_->height(), kSceneHeight)};
}

// Schedules no save, so neither a timer nor flushPendingSaves() reports this move unless a save is
// pending for another reason.
void StickiesPageContentState::panByGesture(const QPointF& delta) {
  const StickyViewport now = currentViewport();
  applyViewport(clampToBoundary({now.scale, now.offsetX + delta.x(), now.offsetY + delta.y()}));
}

StickyViewport StickiesPageContentState::zoomedAbout(const StickyViewport& from, const QPointF& pointer,
                                                    double factor) const {
  // The scene point under the pointer stays there.
  const double scale = std::clamp(from.scale * factor, kMinScale, kMaxScale);
  // Uses `from`, not the live transform, so wheelAt() can go on changing the result before
  // applying it. From scale 1 and offset 0, factor 2 at pixel 100 gives offset 100 - 200 = -100.
  // At a scale limit the offsets come out unchanged, so the view does not drift.
  const QPointF under = matrixForViewport(from).inverted().map(pointer);
  return {scale, pointer.x() - under.x() * scale, pointer.y() - under.y() * scale};
}

void StickiesPageContentState::pinchAt(const QPointF& pointer, double factor) {
  applyViewport(clampToBoundary(zoomedAbout(currentViewport(), pointer, factor)));
}

// The exponential makes opposite steps cancel out: a delta of 100 multiplies the scale by about
// 0.61 and -100 by about 1.65. Zoom, pan and clamp are combined first, so there is at most one
// redraw.
void StickiesPageContentState::wheelAt(const QPointF& pointer, const QPointF& scrollDelta, bool zoom) {
  StickyViewport next = currentViewport();
  if (zoom) next = zoomedAbout(next, pointer, std::exp(-scrollDelta.y() / 200.0));
  // Every scroll step also moves the board against its delta.
  next.offsetX -= scrollDelta.x();
  next.offsetY -= scrollDelta.y();
  applyViewport(clampToBoundary(next));
  scheduleViewportSave();
}

// --- creating ---

QPointF StickiesPageContentState::clampStickyPosition(const QSizeF& size, const QPointF& point) {
  // A sticky larger than the scene (only from an edited file) keeps to the
  // top-left edge.
  const double maxX = std::max(0.0, kSceneWidth - size.width());
  const double maxY = std::max(0.0, kSceneHeight - size.height());
  // A new 240 by 180 sticky can start at x 0 to 3360 and y 0 to 2220.
  return {std::clamp(point.x(), 0.0, maxX), std::clamp(point.y(), 0.0, maxY)};
}

QPointF StickiesPageContentState::freeStickyPosition(const std::vector<StickyNote>& notes, const QSizeF& size,
                                                     const QPointF& point) {
  // Only the top-left corners are compared, within one unit on both axes; stickies may still
  // overlap.
  auto taken = [&notes](const QPointF& at) {
    return std::any_of(notes.begin(), notes.end(), [&at](const StickyNote& note) {
      return std::abs(note.x - at.x()) < 1 && std::abs(note.y - at.y()) < 1;
    });
  };
  const QPointF start = clampStickyPosition(size, point);
  // Bounded: the scene holds a few hundred steps at most.
  constexpr int kMaxSteps = 400;
  // With a sticky at (100, 100), a new one asked for there goes to (124, 124). In the far corner,
  // (3360, 2220), the first step is clamped back onto the start, so the second direction finds
  // (3336, 2196). If just one axis is at its edge, the steps go on along that edge.
  for (const double direction : {1.0, -1.0}) {
    for (int step = 0; step < kMaxSteps; ++step) {
      const QPointF at = clampStickyPosition(size, start + QPointF(1, 1) * (direction * step * kStackOffset));
      if (!taken(at)) return at;
      // Stuck at the scene's corner: try the other way.
      if (step > 0 && at == clampStickyPosition(size, start + QPointF(1, 1) * (direction * (step - 1) * kStackOffset))) {
        break;
      }
    }
  }
  // Each spot tried was taken, so the new sticky does share its start with another.
  return start;
}

// Half the new size is taken off so that the card's middle, not its corner, is at the view's
// centre: (1800, 1200) gives (1680, 1110). A double tap uses its point as the corner.
void StickiesPageContentState::handleCreateSticky() {
  const QPointF centre = viewportCenterInScene();
  const QPointF at = freeStickyPosition(*notes(), {kNewWidth, kNewHeight},
                                        {centre.x() - kNewWidth / 2, centre.y() - kNewHeight / 2});
  if (callbacks_.create) callbacks_.create(at.x(), at.y());
}

void StickiesPageContentState::handleCanvasDoubleTap(const QPointF& scenePoint) {
  const QPointF at = freeStickyPosition(*notes(), {kNewWidth, kNewHeight}, scenePoint);
  if (callbacks_.create) callbacks_.create(at.x(), at.y());
}

// --- drag and resize ---

void StickiesPageContentState::startDragging(const QString& id) {
  if (callbacks_.bringToFront) callbacks_.bringToFront(id);
  // The action above redraws; the sticky may be gone by now.
  const StickyNote* sticky = note(id);
  if (!sticky) return;
  // Read after bringToFront, from the list that is current now. Ending the drag without a movement
  // still reports this position.
  dragPositions_[id] = QPointF(sticky->x, sticky->y);
}

void StickiesPageContentState::updateDragging(const QString& id, const QPointF& screenDelta) {
  const StickyNote* sticky = note(id);
  if (!sticky) return;
  const auto it = dragPositions_.find(id);
  QPointF at = it != dragPositions_.end() ? it->second : QPointF(sticky->x, sticky->y);
  // Pixels to scene units: 30 pixels at scale 1.5 move the card by 20.
  at += screenDelta / currentScale();
  // The clamped position is what is kept, so distance dragged past an edge is not remembered: the
  // card follows as soon as the pointer turns back.
  dragPositions_[id] = clampStickyPosition({sticky->width, sticky->height}, at);
  if (redraws_.card) redraws_.card(id);
}

void StickiesPageContentState::endDragging(const QString& id) {
  const auto it = dragPositions_.find(id);
  if (it == dragPositions_.end()) return;
  const QPointF at = it->second;
  // Erased before the report, so a redraw inside the callback shows the stored position. The same
  // redraw may forget the sticky, hence the copy above. A drag that was forgotten midway has no
  // entry and reports nothing.
  dragPositions_.erase(it);
  if (callbacks_.move) callbacks_.move(id, at.x(), at.y());
  if (redraws_.card) redraws_.card(id);
}

void StickiesPageContentState::startResizing(const QString& id) {
  if (callbacks_.bringToFront) callbacks_.bringToFront(id);
  const StickyNote* sticky = note(id);
  if (!sticky) return;
  resizeSizes_[id] = QSizeF(sticky->width, sticky->height);
}

void StickiesPageContentState::updateResizing(const QString& id, const QPointF& screenDelta) {
  const StickyNote* sticky = note(id);
  if (!sticky) return;
  const auto it = resizeSizes_.find(id);
  const QSizeF size = it != resizeSizes_.end() ? it->second : QSizeF(sticky->width, sticky->height);
  const QPointF at = dragPosition(id).value_or(QPointF(sticky->x, sticky->y));
  const double scale = currentScale();
  // The card may grow to the scene's edge, measured from its live position. At x 3500 just 100
  // units are left, so the inner maximum lifts the upper limit to the minimum width of 180;
  // otherwise the clamp's limits would cross.
  const double width =
      std::clamp(size.width() + screenDelta.x() / scale, kMinWidth, std::max(kMinWidth, kSceneWidth - at.x()));
  const double height =
      std::clamp(size.height() + screenDelta.y() / scale, kMinHeight, std::max(kMinHeight, kSceneHeight - at.y()));
  resizeSizes_[id] = QSizeF(width, height);
  if (redraws_.card) redraws_.card(id);
}

void StickiesPageContentState::endResizing(const QString& id) {
  const auto it = resizeSizes_.find(id);
  if (it == resizeSizes_.end()) return;
  const QSizeF size = it->second;
  // As in endDragging(), the live size goes before the report, so that a redraw from the callback
  // reads the stored one.
  resizeSizes_.erase(it);
  if (callbacks_.resize) callbacks_.resize(id, size.width(), size.height());
  if (redraws_.card) redraws_.card(id);
}

std::optional<QPointF> StickiesPageContentState::dragPosition(const QString& id) const {
  const auto it = dragPositions_.find(id);
  return it == dragPositions_.end() ? std::nullopt : std::optional<QPointF>(it->second);
}

std::optional<QSizeF> StickiesPageContentState::resizeSize(const QString& id) const {
  const auto it = resizeSizes_.find(id);
  return it == resizeSizes_.end() ? std::nullopt : std::optional<QSizeF>(it->second);
}

QRectF StickiesPageContentState::displayedRect(const StickyNote& sticky) const {
  const QPointF at = dragPosition(sticky.id).value_or(QPointF(sticky.x, sticky.y));
  const QSizeF size = resizeSize(sticky.id).value_or(QSizeF(sticky.width, sticky.height));
  return {at, size};
}

// --- debounced edits ---

void StickiesPageContentState::scheduleTextSave(const QString& id, const QString& text) { scheduleSave(false, id, text); }

void StickiesPageContentState::scheduleTitleSave(const QString& id, const QString& title) {
  scheduleSave(true, id, title);
}

void StickiesPageContentState::scheduleSave(bool title, const QString& id, const QString& value) {
  (title ? pendingTitles_ : pendingTexts_)[id] = value;
  auto& timers = title ? titleTimers_ : textTimers_;
  // Titles and texts have separate timers per sticky, so typing in one does not delay the other.
  // The reference fills the map's own slot, and the timer is kept for later edits after it fires.
  std::unique_ptr<ShellTimer>& timer = timers[id];
  if (!timer) timer = timers_();
  timer->start(kEditSaveDelayMs, false, [this, title, id] { report(title, id); });
}

void StickiesPageContentState::report(bool title, const QString& id) {
  auto& pending = title ? pendingTitles_ : pendingTexts_;
  const auto it = pending.find(id);
  // Nothing is pending when the edit was already reported or its sticky was forgotten, so a second
  // call is harmless.
  if (it == pending.end()) return;
  const QString value = it->second;
  // Forgotten before the report: the report redraws at once, and that
  // redraw must already show the stored value.
  pending.erase(it);
  const auto& callback = title ? callbacks_.titleChanged : callbacks_.textChanged;
  if (callback) callback(id, value);
}

std::optional<QString> StickiesPageContentState::pendingText(const QString& id) const {
  const auto it = pendingTexts_.find(id);
  return it == pendingTexts_.end() ? std::nullopt : std::optional<QString>(it->second);
}

std::optional<QString> StickiesPageContentState::pendingTitle(const QString& id) const {
  const auto it = pendingTitles_.find(id);
  return it == pendingTitles_.end() ? std::nullopt : std::optional<QString>(it->second);
}

QString StickiesPageContentState::wantedText(const StickyNote& sticky) const {
  return pendingText(sticky.id).value_or(sticky.text);
}

// An emptied title is still a pending value, so the editor stays empty while the user types; the
// resolved title returns only after the report.
QString StickiesPageContentState::wantedTitle(const StickyNote& sticky) const {
  return pendingTitle(sticky.id).value_or(stickyResolvedTitle(sticky));
}

// A caret at 10 in a text replaced by one of length 4 goes to 4. The new length must not be
// negative.
int StickiesPageContentState::caretAfterReplace(int oldCaret, int newLength) {
  return std::clamp(oldCaret, 0, newLength);
}

void StickiesPageContentState::flushPendingSaves() {
  for (auto& [id, timer] : textTimers_) timer->stop();
  for (auto& [id, timer] : titleTimers_) timer->stop();
  // Copies: each report redraws the page, which may change the maps.
  std::vector<QString> titles;
  for (const auto& [id, value] : pendingTitles_) titles.push_back(id);
  std::vector<QString> texts;
  for (const auto& [id, value] : pendingTexts_) texts.push_back(id);
  // A report may redraw and forget a sticky later in these lists; report() then finds no entry and
  // skips it.
  for (const QString& id : titles) report(true, id);
  for (const QString& id : texts) report(false, id);
  // Checked after the edits, and read at the moment of the report, so it includes a viewport those
  // redraws applied. The timer is stopped first so the same view is not reported twice.
  if (viewportSavePending()) {
    viewportTimer_->stop();
    if (callbacks_.viewportChanged) callbacks_.viewportChanged(currentViewport());
  }
}
