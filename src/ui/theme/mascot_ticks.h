#pragma once
// The mascots' tick. Every running MascotTicks of one window hangs on that
// window's one timer, so all its mascots move in the same pass of the event
// loop and the window draws one frame a tick however many of them show; each
// on a timer of its own would tick apart and multiply the frames.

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

 public:
  // At most 24 ticks a second.
  static constexpr int kIntervalMs = 42;

  explicit MascotTicks(QQuickItem *parent = nullptr);
  ~MascotTicks() override;

  bool running() const { return running_; }
  void setRunning(bool running);
  int interval() const { return kIntervalMs; }
  // How many MascotTicks hang on the timer of `window` now.
  static int joinedIn(QQuickWindow *window);

 signals:
  void runningChanged();
  void triggered();

 protected:
  void itemChange(ItemChange change, const ItemChangeData &data) override;

 private:
  void rejoin();

  bool running_ = false;
  QPointer<MascotWindowTimer> joined_;
};

}  // namespace quirn
