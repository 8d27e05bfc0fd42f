#pragma once
// What the mascot does: its frame, its mood's script, its hops and the bob of
// breathing and swaying. It draws nothing; QuirnMascot.qml shows the values.
// Time comes from a MascotClock and every draw from a MascotRandom, so tests
// run the scripts on a fake clock with fixed draws. Everything runs on the
// thread that owns the script.
//
// A script is a chain of steps, each after a wait on the clock. A mood change
// or the view leaving the screen cancels the running loop: its pending step
// never runs, so a cancelled loop writes nothing after the new mood's resting
// frame. A hop the loop had begun is brought down to rest, so the figure is
// not left in the air. Hover hops run on their own and are not cancelled.

#include <QElapsedTimer>
#include <QObject>
#include <QQmlParserStatus>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>

namespace quirn {

enum class QuirnMood { idle, happy, thinking, talking, sleepy };

// The mood of a name ("idle", "happy", "thinking", "talking", "sleepy");
// idle for any other name.
QuirnMood moodNamed(const QString &name);

// A monotonic clock in seconds with one-shot waits. `context` going away
// drops its pending waits.
class MascotClock {
 public:
  virtual ~MascotClock() = default;
  virtual double now() const = 0;
  virtual void after(double seconds, QObject *context, std::function<void()> step) = 0;
};

// The steady clock and Qt's precise timers.
class SteadyMascotClock : public MascotClock {
 public:
  SteadyMascotClock();
  double now() const override;
  void after(double seconds, QObject *context, std::function<void()> step) override;

 private:
  QElapsedTimer elapsed_;
};

// The scripts' draws. Both ends of each range can come up.
class MascotRandom {
 public:
  virtual ~MascotRandom() = default;
  virtual double real(double low, double high) = 0;
  virtual int integer(int low, int high) = 0;
};

class SeededMascotRandom : public MascotRandom {
 public:
  explicit SeededMascotRandom(std::uint32_t seed) : generator_(seed) {}
  double real(double low, double high) override;
  int integer(int low, int high) override;

 private:
  std::mt19937 generator_;
};

// How a value goes to a new target: at once, on an ease curve over a
// duration, or on a spring of a response (its period undamped) and a damping
// fraction, starting from the value's speed at that moment.
struct MascotCurve {
  enum class Kind { immediate, easeIn, easeOut, spring };
  Kind kind = Kind::immediate;
  double duration = 0;  // ease curves
  double response = 0;  // springs
  double damping = 0;   // springs, below 1
  friend bool operator==(const MascotCurve &, const MascotCurve &) = default;

  static MascotCurve easeIn(double duration) { return {Kind::easeIn, duration, 0, 0}; }
  static MascotCurve easeOut(double duration) { return {Kind::easeOut, duration, 0, 0}; }
  static MascotCurve spring(double response, double damping) { return {Kind::spring, 0, response, damping}; }
};

// One animated value: where it is at a time, on its way to its target.
class MascotMotion {
 public:
  void set(double now, double target, const MascotCurve &curve);
  double value(double now) const;
  double velocity(double now) const;
  bool moving(double now) const { return now < end_; }
  double target() const { return to_; }
  const MascotCurve &curve() const { return curve_; }

 private:
  double from_ = 0, to_ = 0, speed_ = 0, start_ = 0, end_ = 0;
  MascotCurve curve_;
};

class MascotScript : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QString mood READ moodName WRITE setMood NOTIFY moodChanged)
  Q_PROPERTY(bool animated READ animated WRITE setAnimated NOTIFY animatedChanged)
  Q_PROPERTY(bool interactive READ interactive WRITE setInteractive NOTIFY interactiveChanged)
  // The view is on screen: the loop runs only then.
  Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
  Q_PROPERTY(QString frame READ frame NOTIFY frameChanged)
  // The frame drawn: while the view ticks, a change of frame waits for the
  // next tick, so frame changes add no frames beyond the ticks.
  Q_PROPERTY(QString face READ face NOTIFY faceChanged)
  Q_PROPERTY(bool hovering READ hovering NOTIFY hoveringChanged)
  // A hop or squash is still on its way: the view keeps ticking for it.
  Q_PROPERTY(bool moving READ moving NOTIFY movingChanged)
  // The pose at the last tick.
  Q_PROPERTY(double hop READ hop NOTIFY poseChanged)
  Q_PROPERTY(double squash READ squash NOTIFY poseChanged)
  Q_PROPERTY(double xScale READ xScale NOTIFY poseChanged)
  Q_PROPERTY(double yScale READ yScale NOTIFY poseChanged)
  Q_PROPERTY(double tilt READ tilt NOTIFY poseChanged)
  // The figure's edge in device pixels. With it, a tick that would move the
  // figure less than half a pixel from the pose drawn keeps that pose, so the
  // window draws no frame for it; 0 takes the pose at every tick.
  Q_PROPERTY(double pixelSize READ pixelSize WRITE setPixelSize NOTIFY pixelSizeChanged)

 public:
  explicit MascotScript(QObject *parent = nullptr);
  MascotScript(std::shared_ptr<MascotClock> clock, std::unique_ptr<MascotRandom> random, QObject *parent = nullptr);
  ~MascotScript() override;

  // The eight frames in drawing order.
  static const QStringList &frameNames();
  static QString restingFrame(QuirnMood mood);
  // The bob's speed and the tilt's amplitude in degrees.
  static double speedFor(QuirnMood mood, bool hovering);
  static double tiltAmplitude(QuirnMood mood);

  QuirnMood mood() const { return mood_; }
  QString moodName() const;
  void setMood(const QString &name);
  void setMood(QuirnMood mood);
  bool animated() const { return animated_; }
  void setAnimated(bool animated);
  bool interactive() const { return interactive_; }
  void setInteractive(bool interactive);
  bool running() const { return running_; }
  void setRunning(bool running);

  QString frame() const { return frame_; }
  // Shows a frame at once, as a script step does.
  void setFrame(const QString &frame);
  QString face() const { return face_; }
  // Held, the face changes only at showFrame(); let go, it follows at once.
  void holdFace(bool held);
  void showFrame();
  bool hovering() const { return hovering_; }
  bool moving() const { return moving_; }
  double speed() const { return speedFor(mood_, hovering_); }
  double hop() const { return hop_; }
  double squash() const { return squash_; }
  double xScale() const;
  double yScale() const;
  double tilt() const;
  double pixelSize() const { return pixelSize_; }
  void setPixelSize(double pixels);
  // The least move of the figure, in device pixels, that a tick draws.
  static constexpr double kLeastShift = 0.5;
  const MascotMotion &hopMotion() const { return hopMotion_; }
  const MascotMotion &squashMotion() const { return squashMotion_; }

  // The pose for the clock's time; `bobbing` false keeps breathing and
  // swaying where they stopped (paused timeline) while hops still move.
  // `drawing`: the window draws this tick anyway (a new face), so the pose
  // is taken however little it moved.
  Q_INVOKABLE void tick(bool bobbing = true, bool drawing = false);
  // Whether tick(bobbing) now would take a new pose or show a new face.
  bool tickDraws(bool bobbing) const;
  // The pointer entered (true) or left the view.
  Q_INVOKABLE void hoverChanged(bool inside);

  // One hop or blink on its own, not tied to the mood loop; `done` runs after
  // the last step.
  void performHop(std::function<void()> done = {});
  void blink(std::function<void()> done = {});

  void classBegin() override;
  void componentComplete() override;

 signals:
  void moodChanged();
  void animatedChanged();
  void interactiveChanged();
  void runningChanged();
  void frameChanged();
  void faceChanged();
  void hoveringChanged();
  void movingChanged();
  void poseChanged();
  void pixelSizeChanged();

 private:
  // A chain of steps: the mood loop's generation, or 0 for one that no mood
  // change cancels.
  using Token = std::uint64_t;
  using Step = std::function<void()>;

  bool live(Token token) const { return token == 0 || token == loop_; }
  void wait(Token token, double seconds, Step next);
  void hopSteps(Token token, Step done);
  void blinkSteps(Token token, Step done);
  void cycle(Token token);
  void idleAction(Token token, int r, Step next);
  void appear();
  void cancelLoop();
  void startLoop();
  void move(MascotMotion &motion, double target, const MascotCurve &curve);
  void updateMoving();
  // The scales and tilt at a time of the bob's clock and a squash.
  struct Pose {
    double xScale, yScale, tilt;
  };
  Pose poseAt(double bobTime, double squash) const;
  // How far the figure's farthest corner would move, in device pixels, from
  // the pose drawn to the one of these values.
  double shiftInPixels(double bobTime, double hop, double squash) const;
  // Whether a tick now takes its pose without being made to.
  bool poseDue(bool bobbing) const;

  std::shared_ptr<MascotClock> clock_;
  std::unique_ptr<MascotRandom> random_;
  QuirnMood mood_ = QuirnMood::idle;
  bool animated_ = true;
  bool interactive_ = true;
  bool running_ = false;
  bool building_ = false;
  QString frame_ = QStringLiteral("center");
  QString face_ = QStringLiteral("center");
  bool faceHeld_ = false;
  bool hovering_ = false;
  bool moving_ = false;
  Token loop_ = 1;
  // Hops under way, of the loop and on their own.
  int loopHops_ = 0;
  int freeHops_ = 0;
  MascotMotion hopMotion_, squashMotion_;
  double start_ = 0;
  double bobTime_ = 0;
  double hop_ = 0, squash_ = 0;
  double pixelSize_ = 0;
};

}  // namespace quirn
