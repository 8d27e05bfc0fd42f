/*
 * Drives the running mascots of a window from one timer parented to that window. Starting,
 * stopping or changing window leads to rejoin(), which moves an item from one window's timer to
 * another's. On a timeout the timer first asks its members whether a tick would draw, then fires
 * each with the shared answer, and fire() hands it to the script before triggered() goes out. The
 * face is held while an item runs, so its changes wait for showFrame().
 */
#include "ui/theme/mascot_ticks.h"

#include <QQuickWindow>
#include <QTimer>

#include <algorithm>

namespace quirn {

// One window's timer, a child of the window, running while anyone hangs on it.
class MascotWindowTimer : public QObject {
 public:
  explicit MascotWindowTimer(QQuickWindow *window) : QObject(window) {
    setObjectName(QStringLiteral("mascotWindowTimer"));
    timer_.setInterval(MascotTicks::kIntervalMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
      // A tick may stop or start others: go through a copy.
      const QList<QPointer<MascotTicks>> now = members_;
      // One mascot's new picture redraws the window: the others take their
      // poses in the same frame rather than in frames of their own.
      const bool draws = std::any_of(now.cbegin(), now.cend(), [](const QPointer<MascotTicks> &t) {
        return t && t->tickDraws();
      });
      // A member that an earlier one made leave during this pass is still in the copy, so
      // membership is checked again before it is fired.
      for (const QPointer<MascotTicks> &t : now)
        if (t && members_.contains(t)) t->fire(draws);
    });
  }

  static MascotWindowTimer *of(QQuickWindow *window, bool make) {
    auto *found = window->findChild<MascotWindowTimer *>(QStringLiteral("mascotWindowTimer"), Qt::FindDirectChildrenOnly);
    if (!found && make) found = new MascotWindowTimer(window);
    return found;
  }

  void join(MascotTicks *t) {
    if (!members_.contains(t)) members_ << t;
    if (!timer_.isActive()) timer_.start();
  }
  void leave(MascotTicks *t) {
    members_.removeAll(t);
    // Destroyed members leave null entries behind; they must go too, or the list would never look
    // empty and the timer would run on.
    members_.removeAll(nullptr);
    if (members_.isEmpty()) timer_.stop();
  }
  int size() const { return int(members_.size()); }

 private:
  QTimer timer_;
  QList<QPointer<MascotTicks>> members_;
};

MascotTicks::MascotTicks(QQuickItem *parent) : QQuickItem(parent) {}

MascotTicks::~MascotTicks() {
  if (joined_) joined_->leave(this);
}

void MascotTicks::setRunning(bool running) {
  if (running == running_) return;
  running_ = running;
  if (script_) script_->holdFace(running_);
  rejoin();
  emit runningChanged();
}

void MascotTicks::setScript(MascotScript *script) {
  if (script == script_) return;
  // The old script gets no more showFrame() from here, so a face left held would stop following
  // its frame.
  if (script_) script_->holdFace(false);
  script_ = script;
  if (script_) script_->holdFace(running_);
  emit scriptChanged();
}

void MascotTicks::setBobbing(bool bobbing) {
  if (bobbing == bobbing_) return;
  bobbing_ = bobbing;
  emit bobbingChanged();
}

void MascotTicks::fire(bool windowDraws) {
  if (script_) {
    // The faces are compared before showFrame() makes them equal, so a new face and its pose land
    // in the same frame.
    script_->tick(bobbing_, windowDraws || script_->face() != script_->frame());
    script_->showFrame();
  }
  emit triggered();
}

void MascotTicks::itemChange(ItemChange change, const ItemChangeData &data) {
  QQuickItem::itemChange(change, data);
  if (change == ItemSceneChange) rejoin();
}

void MascotTicks::rejoin() {
  MascotWindowTimer *want = running_ && window() ? MascotWindowTimer::of(window(), true) : nullptr;
  if (want == joined_) return;
  if (joined_) joined_->leave(this);
  joined_ = want;
  if (joined_) joined_->join(this);
}

int MascotTicks::joinedIn(QQuickWindow *window) {
  // Counting must not create a timer, hence make is false.
  const MascotWindowTimer *t = window ? MascotWindowTimer::of(window, false) : nullptr;
  return t ? t->size() : 0;
}

}  // namespace quirn
