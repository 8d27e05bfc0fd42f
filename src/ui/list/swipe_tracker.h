#pragma once
// Two-finger sideways swipes on list rows. One event filter on the main
// window sees every wheel event before the list's Flickable: a touchpad's
// horizontal gesture over a row moves that row and, ended past 90 points,
// runs the swipe action of its direction; everything else scrolls as usual.
//
// handleScroll() is the whole decision over a plain Scroll value, so the
// cases run without a window. The filter turns QWheelEvents into Scrolls:
// only a touchpad counts as precise (a wheel never swipes), deltas are
// pixelDelta, else angleDelta / 8 (X11 touchpads give only that). Where the
// platform sends no phases (X11), a gesture begins after 150 ms of quiet and
// ends 150 ms after its last event, by the injectable clock.
//
// GUI thread only.

#include "settings/settings_values.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <cmath>
#include <functional>
#include <optional>

namespace quirn {

class Prefs;

class SwipeTracker : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The main window's state owns the tracker.")
  Q_PROPERTY(QString hovered READ hovered WRITE setHovered NOTIFY hoveredChanged)
  Q_PROPERTY(QString activeID READ activeID NOTIFY activeIDChanged)
  Q_PROPERTY(double offset READ offset NOTIFY offsetChanged)
  // The offset went back to 0 at a gesture's end: the row springs there.
  Q_PROPERTY(bool springing READ springing NOTIFY offsetChanged)
  // What the background under the moved row shows at this offset.
  Q_PROPERTY(bool armed READ armed NOTIFY offsetChanged)
  Q_PROPERTY(QString actionTitle READ actionTitle NOTIFY offsetChanged)
  Q_PROPERTY(QString actionSymbol READ actionSymbol NOTIFY offsetChanged)
  Q_PROPERTY(QString actionColor READ actionColor NOTIFY offsetChanged)

 public:
  enum class Phase { none, mayBegin, began, changed, stationary, ended, cancelled };
  struct Scroll {
    Phase phase = Phase::none;
    Phase momentum = Phase::none;
    double dx = 0;
    double dy = 0;
    bool precise = false;
    bool inverted = false;
  };
  enum class Verdict { passOn, consume };

  struct Look {
    QString title;
    QString symbol;
    QString color;  // "#RRGGBB"
  };

  static constexpr double kLimit = 170;
  static constexpr double kFireBeyond = 90;
  static constexpr int kClearAfterMs = 300;
  static constexpr int kQuietMs = 150;

  explicit SwipeTracker(Prefs &prefs, QObject *parent = nullptr);

  QString hovered() const { return hovered_.value_or(QString()); }
  // "" clears it.
  void setHovered(const QString &id);
  // A row's pointer left: only its own id is cleared.
  Q_INVOKABLE void leave(const QString &id);
  QString activeID() const { return activeID_.value_or(QString()); }
  double offset() const { return offset_; }
  bool springing() const { return springing_; }
  bool armed() const { return isArmed(offset_); }
  QString actionTitle() const { return look(actionFor(offset_)).title; }
  QString actionSymbol() const { return look(actionFor(offset_)).symbol; }
  QString actionColor() const { return look(actionFor(offset_)).color; }

  // Message id, and true for a swipe to the left.
  void setPerform(std::function<void(const QString &, bool)> perform) { perform_ = std::move(perform); }
  // Milliseconds of a monotonic clock; tests pass their own.
  void setClock(std::function<qint64()> clock) { clock_ = std::move(clock); }

  Verdict handleScroll(const Scroll &s);

  // The action of a swipe at this offset: left for a negative one.
  SwipeAction actionFor(double offset) const;
  static bool isArmed(double offset) { return std::abs(offset) > kFireBeyond; }
  static Look look(SwipeAction action);

 signals:
  void hoveredChanged();
  void activeIDChanged();
  void offsetChanged();

 protected:
  // Wheel events of the watched window; the rest pass.
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void setActive(std::optional<QString> id);
  void setOffset(double offset, bool springing = false);
  // Ends a phaseless gesture once it has been quiet long enough.
  void checkQuiet();

  Prefs &prefs_;
  std::optional<QString> hovered_;
  std::optional<QString> activeID_;
  double offset_ = 0;
  bool springing_ = false;
  std::function<void(const QString &, bool)> perform_;
  std::optional<QString> candidate_;
  bool swallowMomentum_ = false;
  std::function<qint64()> clock_;
  // Phaseless events: when the last came, and whether a gesture is open.
  std::optional<qint64> lastPhaseless_;
  bool phaselessOpen_ = false;
  QTimer quiet_;
};

}  // namespace quirn
