/*
 * Decides for each wheel event whether it scrolls the list or drags a row. eventFilter() turns the
 * event into a Scroll and handleScroll() runs it through the gesture's states: the start notes the
 * hovered row as candidate_, the first clearly sideways move makes it activeID_, later moves add
 * up in offset_, and the end may call perform_ and springs the offset back. Input without phases
 * takes the same path, with begin and end made up from pauses that clock_ and the quiet_ timer
 * measure.
 */
#include "ui/list/swipe_tracker.h"

#include "settings/prefs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QInputDevice>
#include <QThread>
#include <QWheelEvent>

#include <algorithm>

namespace quirn {

namespace {

// Counts from the first call, so a single value means nothing and only differences between two
// readings are used.
qint64 monotonicMs() {
  static QElapsedTimer since = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return since.elapsed();
}

}  // namespace

SwipeTracker::SwipeTracker(Prefs &prefs, QObject *parent) : QObject(parent), prefs_(prefs), clock_(monotonicMs) {
  quiet_.setSingleShot(true);
  connect(&quiet_, &QTimer::timeout, this, &SwipeTracker::checkQuiet);
}

void SwipeTracker::setHovered(const QString &id) {
  // An empty id is stored as no value, so handleScroll() can test hovered_ alone to learn whether
  // a row is under the pointer.
  std::optional<QString> next = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
  if (next == hovered_) return;
  hovered_ = std::move(next);
  emit hoveredChanged();
}

// If the next row has already reported itself, hovered_ holds its id and this late call changes
// nothing.
void SwipeTracker::leave(const QString &id) {
  if (hovered_ && *hovered_ == id) setHovered(QString());
}

void SwipeTracker::setActive(std::optional<QString> id) {
  if (id == activeID_) return;
  activeID_ = std::move(id);
  emit activeIDChanged();
}

void SwipeTracker::setOffset(double offset, bool springing) {
  // The flag is compared too: a gesture that ends at exactly 0 still has to announce springing.
  if (offset == offset_ && springing == springing_) return;
  offset_ = offset;
  springing_ = springing;
  emit offsetChanged();
}

// An offset of 0 counts as a swipe to the right, so a resting row reports that action's look.
SwipeAction SwipeTracker::actionFor(double offset) const {
  return offset < 0 ? prefs_.swipeLeft() : prefs_.swipeRight();
}

SwipeTracker::Look SwipeTracker::look(SwipeAction action) {
  switch (action) {
    case SwipeAction::archive: return {QStringLiteral("Archive"), QStringLiteral("archivebox"), QStringLiteral("#34C759")};
    case SwipeAction::trash: return {QStringLiteral("Trash"), QStringLiteral("trash"), QStringLiteral("#FF3B30")};
    case SwipeAction::read:
      return {QStringLiteral("Read / Unread"), QStringLiteral("envelope.open"), QStringLiteral("#007AFF")};
    case SwipeAction::star: return {QStringLiteral("Star"), QStringLiteral("star"), QStringLiteral("#FF9500")};
    case SwipeAction::snooze: return {QStringLiteral("Snooze"), QStringLiteral("clock"), QStringLiteral("#AF52DE")};
    case SwipeAction::none: break;
  }
  return {QStringLiteral("Nothing"), QStringLiteral("minus"), QStringLiteral("#8E8E93")};
}

SwipeTracker::Verdict SwipeTracker::handleScroll(const Scroll &s) {
  if (!s.precise) return Verdict::passOn;
  if (s.momentum != Phase::none) {
    // The flag is set when a row swipe ends, so the glide after it does not scroll the list. The
    // filter reports momentum only as changed, so for its events the flag falls at the next
    // gesture's start.
    if (!swallowMomentum_) return Verdict::passOn;
    if (s.momentum == Phase::ended || s.momentum == Phase::cancelled) swallowMomentum_ = false;
    return Verdict::consume;
  }
  const double delta = s.inverted ? s.dx : -s.dx;
  switch (s.phase) {
    case Phase::began:
    case Phase::mayBegin:
      // A row still springing back from the last swipe would otherwise take
      // this gesture's moves even though the pointer is over another row.
      if (activeID_ && activeID_ != hovered_) {
        setOffset(0);
        setActive(std::nullopt);
      }
      // The row is fixed here, at the start; a pointer that reaches another row in mid-gesture
      // does not change it.
      candidate_ = hovered_;
      swallowMomentum_ = false;
      return Verdict::passOn;
    case Phase::changed:
      if (activeID_) {
        setOffset(std::clamp(offset_ + delta, -kLimit, kLimit));
        return Verdict::consume;
      }
      if (!candidate_) return Verdict::passOn;
      if (prefs_.swipeLeft() == SwipeAction::none && prefs_.swipeRight() == SwipeAction::none) return Verdict::passOn;
      // Sideways must clearly win: dx 6 with dy 3 starts a swipe (6 > 4.5), while dx 4 with dy 3
      // stays undecided and waits for the next event.
      if (std::abs(s.dx) > 1.5 * std::abs(s.dy) && std::abs(s.dx) > 1.5) {
        setActive(candidate_);
        setOffset(std::clamp(delta, -kLimit, kLimit));
        candidate_.reset();
        return Verdict::consume;
      }
      // A mostly vertical move drops the candidate, so this gesture cannot turn into a swipe
      // later.
      if (std::abs(s.dy) > std::abs(s.dx)) candidate_.reset();
      return Verdict::passOn;
    case Phase::ended:
    case Phase::cancelled: {
      candidate_.reset();
      if (!activeID_) return Verdict::passOn;
      swallowMomentum_ = true;
      if (s.phase == Phase::ended && isArmed(offset_)) {
        // Direction and row are read before the reset below puts the offset at 0.
        const bool left = offset_ < 0;
        const SwipeAction action = left ? prefs_.swipeLeft() : prefs_.swipeRight();
        if (action != SwipeAction::none && perform_) perform_(*activeID_, left);
      }
      setOffset(0, true);
      // The row stays active for the spring back, then is released.
      QTimer::singleShot(kClearAfterMs, this, [this] {
        // A new gesture that moved the row again keeps it.
        if (offset_ == 0) setActive(std::nullopt);
      });
      return Verdict::consume;
    }
    case Phase::none:
    case Phase::stationary: break;
  }
  return Verdict::passOn;
}

void SwipeTracker::checkQuiet() {
  if (!phaselessOpen_ || !lastPhaseless_) return;
  const qint64 quiet = clock_() - *lastPhaseless_;
  // The timer can fire before clock_ agrees. With the last event at 1000 and the clock at 1100, it
  // waits the remaining 50 ms.
  if (quiet < kQuietMs) {
    quiet_.start(int(kQuietMs - quiet));
    return;
  }
  phaselessOpen_ = false;
  handleScroll({Phase::ended, Phase::none, 0, 0, true, false});
}

bool SwipeTracker::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() != QEvent::Wheel) return QObject::eventFilter(watched, event);
  Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
  auto *wheel = static_cast<QWheelEvent *>(event);
  Scroll s;
  // Only a touchpad has the fine deltas of a gesture; a wheel's clicks
  // never swipe, whatever deltas its driver reports.
  s.precise = wheel->device() && wheel->device()->type() == QInputDevice::DeviceType::TouchPad;
  const QPointF d = !wheel->pixelDelta().isNull() ? QPointF(wheel->pixelDelta()) : QPointF(wheel->angleDelta()) / 8.0;
  s.dx = d.x();
  s.dy = d.y();
  s.inverted = wheel->inverted();
  Verdict verdict = Verdict::passOn;
  switch (wheel->phase()) {
    case Qt::ScrollBegin: s.phase = Phase::began; verdict = handleScroll(s); break;
    case Qt::ScrollUpdate: s.phase = Phase::changed; verdict = handleScroll(s); break;
    case Qt::ScrollEnd: s.phase = Phase::ended; verdict = handleScroll(s); break;
    case Qt::ScrollMomentum: s.momentum = Phase::changed; verdict = handleScroll(s); break;
    case Qt::NoScrollPhase:
      if (!s.precise) break;
      {
        // No phases from this platform: quiet before it opens a gesture,
        // quiet after it closes one.
        const qint64 now = clock_();
        // Covers an event that arrives before the timer has run: after a last event at 1000, one
        // at 1160 closes the old gesture and opens a new one instead of moving the old row.
        if (phaselessOpen_ && lastPhaseless_ && now - *lastPhaseless_ >= kQuietMs) {
          phaselessOpen_ = false;
          handleScroll({Phase::ended, Phase::none, 0, 0, true, false});
        }
        if (!phaselessOpen_) {
          phaselessOpen_ = true;
          // The start carries no movement; this event's deltas follow as a change just below and
          // so count once.
          handleScroll({Phase::began, Phase::none, 0, 0, true, s.inverted});
        }
        lastPhaseless_ = now;
        s.phase = Phase::changed;
        verdict = handleScroll(s);
        quiet_.start(kQuietMs);
      }
      break;
  }
  if (verdict == Verdict::passOn) return false;
  wheel->accept();
  return true;
}

}  // namespace quirn
