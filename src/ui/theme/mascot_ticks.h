#pragma once
// The mascots' tick. Every running MascotTicks of one window hangs on that
// window's one timer, so all its mascots move in the same pass of the event
// loop and the window draws one frame a tick however many of them show; each
// on a timer of its own would tick apart and multiply the frames.

#include "ui/theme/mascot_script.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class MascotWindowTimer;

class MascotTicks : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
  Q_PROPERTY(int interval READ interval CONSTANT)
  // The script each tick moves: the bob while `bobbing`, else its hops
  // alone. The tick runs here, with no call into the view's own code.
  Q_PROPERTY(quirn::MascotScript *script READ script WRITE setScript NOTIFY scriptChanged)
  Q_PROPERTY(bool bobbing READ bobbing WRITE setBobbing NOTIFY bobbingChanged)

 public:
  // At most 24 ticks a second.
  static constexpr int kIntervalMs = 42;

  explicit MascotTicks(QQuickItem *parent = nullptr);
  ~MascotTicks() override;

  bool running() const { return running_; }
  void setRunning(bool running);
  int interval() const { return kIntervalMs; }
  MascotScript *script() const { return script_; }
  void setScript(MascotScript *script);
  bool bobbing() const { return bobbing_; }
  void setBobbing(bool bobbing);
  // Whether this tick draws the mascot anew.
  bool tickDraws() const { return script_ && script_->tickDraws(bobbing_); }
  // One tick: the script's pose and frame, then triggered(). `windowDraws`:
  // the window draws this tick anyway, so the pose is taken whatever it moved.
  void fire(bool windowDraws);
  // How many MascotTicks hang on the timer of `window` now.
  static int joinedIn(QQuickWindow *window);

 signals:
  void runningChanged();
  void scriptChanged();
  void bobbingChanged();
  void triggered();

 protected:
  void itemChange(ItemChange change, const ItemChangeData &data) override;

 private:
  void rejoin();

  bool running_ = false;
  bool bobbing_ = false;
  QPointer<MascotScript> script_;
  QPointer<MascotWindowTimer> joined_;
};

}  // namespace quirn
