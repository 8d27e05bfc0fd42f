/*
 * Plays a mascot's behaviour as chains of timed steps: the mood picks a resting frame, and cycle
 * repeats that mood's actions for as long as its token is current. Steps change the face through
 * setFrame and the body through the hop and squash motions. Those motions are formulas over the
 * clock; tick samples them, stores the pose and announces it. Cancelling advances loop_ and leaves
 * the timers running, so a pending step finds its token out of date when it fires.
 */
#include "ui/theme/mascot_script.h"

#include <QEasingCurve>
#include <QPointF>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <numbers>

namespace quirn {

namespace {

const QString kCenter = QStringLiteral("center");
const QString kHappy = QStringLiteral("happy");
const QString kHalf = QStringLiteral("half");
const QString kClosed = QStringLiteral("closed");
const QString kTalk = QStringLiteral("talk");

// The usual ease curves of the desktop's animations, as cubic Béziers.
const QEasingCurve &easeCurve(MascotCurve::Kind kind) {
  static const QEasingCurve in = [] {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
    return c;
  }();
  static const QEasingCurve out = [] {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return c;
  }();
  return kind == MascotCurve::Kind::easeIn ? in : out;
}

// An underdamped spring from an offset and a speed: where it is and how fast
// it goes t seconds later.
struct Spring {
  // The response must not be zero, as it is a divisor. Damping is clamped below 1 because b is
  // divided by damped, which would be zero at 1. b is chosen so that speed(0) gives back the
  // starting speed and offset(0) the starting offset.
  double omega, zeta, damped, a, b;
  Spring(const MascotCurve &curve, double offset, double speed)
      : omega(2 * std::numbers::pi / curve.response), zeta(std::clamp(curve.damping, 0.01, 0.99)),
        damped(omega * std::sqrt(1 - zeta * zeta)), a(offset), b((speed + zeta * omega * offset) / damped) {}
  double offset(double t) const {
    return std::exp(-zeta * omega * t) * (a * std::cos(damped * t) + b * std::sin(damped * t));
  }
  double speed(double t) const {
    const double c = std::cos(damped * t), s = std::sin(damped * t);
    return std::exp(-zeta * omega * t) * (-zeta * omega * (a * c + b * s) + damped * (b * c - a * s));
  }
  // When the swing has shrunk below a thousandth of the value's unit.
  double settles() const {
    // The sum bounds the swing whatever its phase, so the time follows from the decay alone. With
    // response 0.35 and damping 0.5, an offset of 0.6 at rest gives an amplitude of about 0.95 and
    // settles in about 0.76 s.
    const double amplitude = std::abs(a) + std::abs(b);
    return amplitude <= 1e-3 ? 0 : std::log(amplitude / 1e-3) / (zeta * omega);
  }
};

}  // namespace

// Names match exactly, case included; any other text, the empty one too, means idle.
QuirnMood moodNamed(const QString &name) {
  if (name == QLatin1String("happy")) return QuirnMood::happy;
  if (name == QLatin1String("thinking")) return QuirnMood::thinking;
  if (name == QLatin1String("talking")) return QuirnMood::talking;
  if (name == QLatin1String("sleepy")) return QuirnMood::sleepy;
  return QuirnMood::idle;
}

SteadyMascotClock::SteadyMascotClock() { elapsed_.start(); }

double SteadyMascotClock::now() const { return double(elapsed_.nsecsElapsed()) / 1e9; }

void SteadyMascotClock::after(double seconds, QObject *context, std::function<void()> step) {
  // A negative wait counts as zero, and the rest is rounded to whole milliseconds: 0.055 s becomes
  // 55.
  const auto ms = std::chrono::milliseconds(std::lround(std::max(seconds, 0.0) * 1000));
  // The context ties the step to its object: Qt drops the call if that object is destroyed first.
  QTimer::singleShot(ms, Qt::PreciseTimer, context, std::move(step));
}

double SeededMascotRandom::real(double low, double high) {
  // Dividing by the generator's largest value lets both ends come up.
  return low + (high - low) * (double(generator_() - generator_.min()) / double(generator_.max() - generator_.min()));
}

// Both ends are included, so integer(0, 9) has ten outcomes.
int SeededMascotRandom::integer(int low, int high) { return std::uniform_int_distribution<int>(low, high)(generator_); }

void MascotMotion::set(double now, double target, const MascotCurve &curve) {
  // Read while the old curve is still in place, so a motion replaced halfway goes on from where
  // the figure stands.
  from_ = value(now);
  speed_ = velocity(now);
  to_ = target;
  start_ = now;
  curve_ = curve;
  // end_ is the moment from which value gives the exact target. An immediate curve ends as it
  // starts, and a negative duration is treated as zero.
  switch (curve.kind) {
    case MascotCurve::Kind::immediate: end_ = now; break;
    case MascotCurve::Kind::easeIn:
    case MascotCurve::Kind::easeOut: end_ = now + std::max(curve.duration, 0.0); break;
    case MascotCurve::Kind::spring: end_ = now + Spring(curve, from_ - to_, speed_).settles(); break;
  }
}

double MascotMotion::value(double now) const {
  if (now >= end_) return to_;
  const double t = std::max(now - start_, 0.0);
  if (curve_.kind == MascotCurve::Kind::spring) return to_ + Spring(curve_, from_ - to_, speed_).offset(t);
  // With a zero duration end_ equals the start, so from that moment on the test above returns the
  // target before this division is reached.
  return from_ + (to_ - from_) * easeCurve(curve_.kind).valueForProgress(std::clamp(t / curve_.duration, 0.0, 1.0));
}

double MascotMotion::velocity(double now) const {
  if (now >= end_) return 0;
  const double t = std::max(now - start_, 0.0);
  if (curve_.kind == MascotCurve::Kind::spring) return Spring(curve_, from_ - to_, speed_).speed(t);
  // The easing curve gives positions, not speeds, so the speed is the slope between 0.1 ms before
  // and 0.1 ms after.
  const double h = 1e-4;
  return (value(now + h) - value(now - h)) / (2 * h);
}

MascotScript::MascotScript(QObject *parent)
    : MascotScript(std::make_shared<SteadyMascotClock>(), std::make_unique<SeededMascotRandom>(std::random_device{}()),
                   parent) {}

// start_ reads the member clock_, as the parameter has been moved from by then; clock_ therefore
// has to be declared ahead of start_.
MascotScript::MascotScript(std::shared_ptr<MascotClock> clock, std::unique_ptr<MascotRandom> random, QObject *parent)
    : QObject(parent), clock_(std::move(clock)), random_(std::move(random)), start_(clock_->now()) {}

MascotScript::~MascotScript() = default;

const QStringList &MascotScript::frameNames() {
  static const QStringList names{kCenter, kHappy, QStringLiteral("left"), QStringLiteral("right"),
                                 QStringLiteral("up"), kClosed, kHalf, kTalk};
  return names;
}

QString MascotScript::restingFrame(QuirnMood mood) {
  switch (mood) {
    case QuirnMood::thinking: return QStringLiteral("up");
    case QuirnMood::sleepy: return kClosed;
    default: return kCenter;
  }
}

double MascotScript::speedFor(QuirnMood mood, bool hovering) {
  switch (mood) {
    case QuirnMood::happy: return 1.6;
    case QuirnMood::sleepy: return 0.55;
    default: return hovering ? 1.6 : 1.0;
  }
}

double MascotScript::tiltAmplitude(QuirnMood mood) { return mood == QuirnMood::sleepy ? 1.0 : 2.4; }

QString MascotScript::moodName() const {
  // Indexed by the enum's value, so the order must follow QuirnMood's enumerators, and a new mood
  // needs a name here.
  static const std::array<QString, 5> names{QStringLiteral("idle"), QStringLiteral("happy"),
                                            QStringLiteral("thinking"), QStringLiteral("talking"),
                                            QStringLiteral("sleepy")};
  return names[std::size_t(mood_)];
}

void MascotScript::setMood(const QString &name) { setMood(moodNamed(name)); }

void MascotScript::setMood(QuirnMood mood) {
  if (mood == mood_) return;
  mood_ = mood;
  emit moodChanged();
  emit poseChanged();  // the bob's speed and amplitude
  // While QML is still setting properties the mood is just stored; componentComplete starts the
  // loop.
  if (building_) return;
  // Cancelling comes first because startLoop takes the token that cancelLoop has just advanced.
  // The other way round, the new loop would be cancelled at once.
  cancelLoop();
  setFrame(restingFrame(mood_));
  startLoop();
}

void MascotScript::setAnimated(bool animated) {
  // The loop follows the mood alone: this neither starts nor stops it.
  if (animated == animated_) return;
  animated_ = animated;
  emit animatedChanged();
  emit poseChanged();
}

void MascotScript::setInteractive(bool interactive) {
  if (interactive == interactive_) return;
  interactive_ = interactive;
  emit interactiveChanged();
}

void MascotScript::setRunning(bool running) {
  if (running == running_) return;
  running_ = running;
  emit runningChanged();
  if (building_) return;
  if (running_)
    appear();
  else
    cancelLoop();
}

void MascotScript::setFrame(const QString &frame) {
  if (frame == frame_) return;
  frame_ = frame;
  emit frameChanged();
  // While the face is held, frame_ runs ahead of face_. Letting go shows the latest frame and
  // skips those in between.
  if (!faceHeld_) showFrame();
}

void MascotScript::holdFace(bool held) {
  faceHeld_ = held;
  if (!held) showFrame();
}

void MascotScript::showFrame() {
  if (face_ == frame_) return;
  face_ = frame_;
  emit faceChanged();
}

// Width and height move in opposite directions, so the figure widens as it sinks: with no breath,
// a squash of 1 gives scales of 1.06 and 0.92. Switching animation off here removes the sway but
// not the breath or squash.
MascotScript::Pose MascotScript::poseAt(double bobTime, double squash) const {
  const double breath = std::sin(2.2 * bobTime * speed());
  const double sway = std::sin(0.9 * bobTime * speed());
  return {1 - 0.012 * breath + 0.06 * squash, 1 + 0.024 * breath - 0.08 * squash,
          animated_ ? tiltAmplitude(mood_) * sway : 0.0};
}

double MascotScript::xScale() const { return poseAt(bobTime_, squash_).xScale; }

double MascotScript::yScale() const { return poseAt(bobTime_, squash_).yScale; }

double MascotScript::tilt() const { return poseAt(bobTime_, squash_).tilt; }

void MascotScript::setPixelSize(double pixels) {
  if (pixels == pixelSize_) return;
  pixelSize_ = pixels;
  emit pixelSizeChanged();
}

// Compares the stored pose with a candidate by the corner that travels farthest, as a fraction of
// the figure's size. For an upright figure of 100 pixels, a hop going from 0 to 0.5 moves every
// corner 0.06, which is 6 pixels.
double MascotScript::shiftInPixels(double bobTime, double hop, double squash) const {
  const Pose a = poseAt(bobTime_, squash_), b = poseAt(bobTime, squash);
  const double ra = a.tilt * std::numbers::pi / 180, rb = b.tilt * std::numbers::pi / 180;
  // The square's corners about its bottom centre, scaled, turned, then lifted.
  static constexpr std::array<std::array<double, 2>, 4> corners{{{-0.5, -1.0}, {0.5, -1.0}, {-0.5, 0.0}, {0.5, 0.0}}};
  double most = 0;
  for (const auto &[x, y] : corners) {
    const double ax = x * a.xScale, ay = y * a.yScale, bx = x * b.xScale, by = y * b.yScale;
    const double dx = (ax * std::cos(ra) - ay * std::sin(ra)) - (bx * std::cos(rb) - by * std::sin(rb));
    const double dy = (ax * std::sin(ra) + ay * std::cos(ra) - 0.12 * hop_) - (bx * std::sin(rb) + by * std::cos(rb) - 0.12 * hop);
    most = std::max(most, std::hypot(dx, dy));
  }
  return most * pixelSize_;
}

bool MascotScript::poseDue(bool bobbing) const {
  // Without a known size the shift cannot be measured in pixels, so every tick counts as due.
  if (pixelSize_ <= 0) return true;
  const double now = clock_->now();
  // The pose a hop comes to rest in is drawn.
  if (moving_ && !hopMotion_.moving(now) && !squashMotion_.moving(now)) return true;
  // The bob moves the figure a fraction of a pixel a tick, and a settling
  // spring less: a pose that would draw the same picture again waits until
  // the figure has gone far enough.
  return shiftInPixels(bobbing ? now - start_ : bobTime_, hopMotion_.value(now), squashMotion_.value(now)) >=
         kLeastShift;
}

// Changes nothing; a held face that lags behind its frame also counts as something to draw.
bool MascotScript::tickDraws(bool bobbing) const { return face_ != frame_ || poseDue(bobbing); }

void MascotScript::tick(bool bobbing, bool drawing) {
  // A tick that draws anyway takes the pose with it.
  if (!drawing && !poseDue(bobbing)) return;
  const double now = clock_->now();
  // Without bobbing the old bob time stays, so the breath and sway freeze where they were.
  if (bobbing) bobTime_ = now - start_;
  hop_ = hopMotion_.value(now);
  squash_ = squashMotion_.value(now);
  emit poseChanged();
  // Comes after the pose is stored: poseDue lets the resting pose through because moving_ is still
  // true, and clearing it earlier could leave the figure just short of rest.
  updateMoving();
}

void MascotScript::hoverChanged(bool inside) {
  if (!interactive_ || !animated_) return;
  if (inside != hovering_) {
    hovering_ = inside;
    emit hoveringChanged();
    emit poseChanged();
  }
  if (inside) performHop();
}

// Token zero files the hop under freeHops_, which cancelLoop does not reset.
void MascotScript::performHop(std::function<void()> done) { hopSteps(0, std::move(done)); }

void MascotScript::blink(std::function<void()> done) { blinkSteps(0, std::move(done)); }

// QML calls this before it sets the properties and componentComplete after them, so the loop
// starts once, with the final mood and flags.
void MascotScript::classBegin() { building_ = true; }

void MascotScript::componentComplete() {
  building_ = false;
  if (running_) appear();
}

void MascotScript::wait(Token token, double seconds, Step next) {
  clock_->after(seconds, this, [this, token, next = std::move(next)] {
    // A cancelled loop stops at its next step and writes nothing more.
    if (live(token)) next();
  });
}

void MascotScript::move(MascotMotion &motion, double target, const MascotCurve &curve) {
  motion.set(clock_->now(), target, curve);
  // Updated at once, so that movingChanged goes out as a motion begins and not at some later tick.
  updateMoving();
}

void MascotScript::updateMoving() {
  const double now = clock_->now();
  const bool moving = hopMotion_.moving(now) || squashMotion_.moving(now);
  if (moving == moving_) return;
  moving_ = moving;
  emit movingChanged();
}

// The four waits add up to 0.54 s. The callback runs as the last spring begins, so the body is
// still settling when the next action starts.
void MascotScript::hopSteps(Token token, Step done) {
  ++(token ? loopHops_ : freeHops_);
  const Step finish = [this, token, done = std::move(done)] {
    --(token ? loopHops_ : freeHops_);
    if (done) done();
  };
  // Crouch, spring up stretched, fall back, squash on landing, settle.
  move(squashMotion_, 1, MascotCurve::easeOut(0.09));
  wait(token, 0.09, [this, token, finish] {
    // A negative squash stretches: -0.4 alone gives a height of 1.032 and a width of 0.976.
    move(squashMotion_, -0.4, MascotCurve::spring(0.22, 0.55));
    move(hopMotion_, 1, MascotCurve::spring(0.22, 0.55));
    wait(token, 0.2, [this, token, finish] {
      // The fall takes as long as the wait that follows, so the landing squash sets in when the
      // hop reaches zero.
      move(hopMotion_, 0, MascotCurve::easeIn(0.16));
      move(squashMotion_, 0, MascotCurve::easeIn(0.16));
      wait(token, 0.16, [this, token, finish] {
        move(squashMotion_, 0.6, MascotCurve::spring(0.25, 0.4));
        wait(token, 0.09, [this, finish] {
          move(squashMotion_, 0, MascotCurve::spring(0.35, 0.5));
          finish();
        });
      });
    });
  });
}

void MascotScript::blinkSteps(Token token, Step done) {
  // Remembered before the lid moves, so a blink during a sideways look returns to that look. The
  // whole blink takes 0.21 s.
  const QString previous = frame_;
  setFrame(kHalf);
  wait(token, 0.055, [this, token, previous, done = std::move(done)] {
    setFrame(kClosed);
    wait(token, 0.1, [this, token, previous, done] {
      setFrame(kHalf);
      wait(token, 0.055, [this, previous, done] {
        // Blinking from a closed eye opens it to the mood's rest.
        setFrame(previous == kClosed || previous == kHalf ? restingFrame(mood_) : previous);
        if (done) done();
      });
    });
  });
}

void MascotScript::appear() {
  setFrame(restingFrame(mood_));
  startLoop();
}

void MascotScript::cancelLoop() {
  // Makes the old loop's token out of date; its timers still fire, but wait drops their steps.
  ++loop_;
  if (loopHops_ == 0) return;
  // Reset by hand, since a dropped hop never reaches the step that would count it down.
  loopHops_ = 0;
  // The cancelled hop never reaches its landing: bring the figure down,
  // unless a hover hop is moving it anyway.
  if (freeHops_ > 0) return;
  move(hopMotion_, 0, MascotCurve::easeIn(0.16));
  move(squashMotion_, 0, MascotCurve::spring(0.35, 0.5));
}

void MascotScript::startLoop() {
  // A mascot that runs without animation keeps its resting frame.
  if (!animated_ || !running_) return;
  const Token token = loop_;
  // A happy mascot hops straight away; the other moods go directly to their cycle.
  if (mood_ == QuirnMood::happy)
    hopSteps(token, [this, token] { cycle(token); });
  else
    cycle(token);
}

// Plays one turn and hands itself on as the next step. Each mood waits on the clock at least once
// before that, so the turns follow one another through timers and do not nest.
void MascotScript::cycle(Token token) {
  if (!live(token)) return;
  const Step next = [this, token] { cycle(token); };
  switch (mood_) {
    case QuirnMood::happy:
      wait(token, random_->real(1.4, 2.6), [this, token, next] {
        if (random_->integer(0, 1) == 0) {
          setFrame(kHappy);
          hopSteps(token, [this, token, next] {
            wait(token, 0.45, [this, next] {
              setFrame(kCenter);
              next();
            });
          });
        } else {
          hopSteps(token, next);
        }
      });
      break;
    case QuirnMood::thinking:
      wait(token, random_->real(0.7, 1.3), [this, next] {
        // "up" stands twice, so it comes up in half of the draws. The clamp below keeps the index
        // in range whatever the random source returns.
        static const std::array<QString, 4> looks{QStringLiteral("up"), QStringLiteral("left"), QStringLiteral("up"),
                                                  QStringLiteral("right")};
        setFrame(looks[std::size_t(std::clamp(random_->integer(0, 3), 0, 3))]);
        next();
      });
      break;
    case QuirnMood::talking:
      setFrame(frame_ == kTalk ? kCenter : kTalk);
      // Between 110 and 220 ms for each mouth change, with a blink after one change in eighteen on
      // average. The blink reopens on the frame it interrupted.
      wait(token, (110 + random_->integer(0, 110)) / 1000.0, [this, token, next] {
        if (random_->integer(0, 17) == 0)
          blinkSteps(token, next);
        else
          next();
      });
      break;
    case QuirnMood::sleepy:
      // The eye opens halfway for 0.6 s between longer sleeps, and the turn ends on the closed
      // frame it started from.
      wait(token, random_->real(3, 5), [this, token, next] {
        setFrame(kHalf);
        wait(token, 0.6, [this, next] {
          setFrame(kClosed);
          next();
        });
      });
      break;
    case QuirnMood::idle:
      wait(token, random_->real(1.6, 3.4), [this, token, next] { idleAction(token, random_->integer(0, 9), next); });
      break;
  }
}

// For r from 0 to 9 the split is four parts blink, three a look aside, one a double blink and two
// a happy hop. Each path must end in next, or the idle loop would stop.
void MascotScript::idleAction(Token token, int r, Step next) {
  if (r <= 3) {
    blinkSteps(token, next);
  } else if (r <= 6) {
    static const std::array<QString, 3> looks{QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("up")};
    setFrame(looks[std::size_t(std::clamp(random_->integer(0, 2), 0, 2))]);
    wait(token, random_->real(0.8, 1.6), [this, token, next] {
      // A blink here reopens on the look.
      if (random_->integer(0, 1) == 0) {
        // The look outlasts this turn, since the frame goes back to it and the next turn starts
        // from there.
        blinkSteps(token, next);
      } else {
        setFrame(kCenter);
        next();
      }
    });
  } else if (r == 7) {
    blinkSteps(token, [this, token, next] {
      // The short gap keeps the two blinks apart; the second begins once the first has restored
      // its frame.
      wait(token, 0.14, [this, token, next] { blinkSteps(token, next); });
    });
  } else {
    setFrame(kHappy);
    hopSteps(token, [this, token, next] {
      // The happy face stays for half a second after the hop's callback, while the body settles.
      wait(token, 0.5, [this, next] {
        setFrame(kCenter);
        next();
      });
    });
  }
}

}  // namespace quirn
