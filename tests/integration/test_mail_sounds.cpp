// The new-mail sound: the chime's image against an independent reference,
// and what reaches a PulseAudio null sink of the test's own.
#include "integration/mail_sounds.h"
#include "settings/prefs.h"
#include "support/test_env.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QtEndian>

#include <optional>

#include <gtest/gtest.h>

using namespace quirn;

namespace {

// Waits up to 60 s and returns the child's standard output. A program that can't start or doesn't
// finish in time gives an empty array, which the callers meet as a size mismatch or a count of
// zero. With an empty env the child inherits this process's own environment.
QByteArray run(const QString &program, const QStringList &args, const QProcessEnvironment &env = {}) {
  QProcess p;
  if (!env.isEmpty()) p.setProcessEnvironment(env);
  p.start(program, args);
  if (!p.waitForFinished(60000)) return {};
  return p.readAllStandardOutput();
}

// Samples follow a 44-byte header, two bytes each, so sample 1 is read from byte 46. There is no
// range check: i must lie inside the data.
qint16 sampleAt(const QByteArray &wav, int i) { return qFromLittleEndian<qint16>(wav.constData() + 44 + 2 * i); }

TEST(MailSounds, TheChimeEqualsTheReference) {
  const QByteArray &wav = MailSounds::chimeWAV();
  // 37088 bytes are 44 of header and 37044 of data, which is 18522 samples. The size field at byte
  // 4 leaves out the first 8 bytes, hence 37080.
  ASSERT_EQ(wav.size(), 37088);
  EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 4), 37080u);
  EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 40), 37044u);
  EXPECT_EQ(sampleAt(wav, 0), 0);
  for (int i = 16317; i < MailSounds::kSamples; ++i) ASSERT_EQ(sampleAt(wav, i), 0) << i;
  const QByteArray reference =
      run(test::kPython, {test::sourceDir() + "/tests/integration/chime_reference.py"});
  // Must hold before the loop, which indexes both arrays by the same i; it also stops the test
  // when the script produced nothing.
  ASSERT_EQ(reference.size(), wav.size());
  int differing = 0;
  for (qsizetype i = 0; i < wav.size(); ++i) differing += wav[i] != reference[i];
  EXPECT_EQ(differing, 0);
}

TEST(MailSounds, ThemeNamesWithoutExtensionsSorted) {
  const QString a = test::freshDir("sounds-a"), b = test::freshDir("sounds-b");
  // The files stay empty, since names are what counts here. The bell in both directories is
  // expected once, the capital Z sorts before lower case, and the missing directory adds nothing.
  for (const QString &f : {a + "/message-new-email.oga", a + "/bell.oga", b + "/Zap.ogg", b + "/bell.ogg"}) {
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  EXPECT_EQ(MailSounds::soundNamesIn({a, b, a + "/missing"}), QStringList({"Zap", "bell", "message-new-email"}));
}

// A PulseAudio server of the test's own with one null sink as the default.
class NullSink {
 public:
  NullSink() {
    const QString dir = test::freshDir("pulse");
    // The socket's existence is the sign of readiness, both for the wait below and for ok(). An
    // early return leaves it absent, so ok() reports false.
    socket_ = dir + "/native";
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("XDG_RUNTIME_DIR", dir);
    env_.insert("PULSE_RUNTIME_PATH", dir);
    env_.insert("HOME", dir);
    // Points pactl and parec, which are started with this environment, at the test's own server
    // and not at the desktop's.
    env_.insert("PULSE_SERVER", "unix:" + socket_);
    QFile script(dir + "/default.pa");
    if (!script.open(QIODevice::WriteOnly)) return;
    script.write("load-module module-null-sink sink_name=quirn_null\n"
                 "load-module module-native-protocol-unix auth-anonymous=1 socket=" + socket_.toUtf8() + "\n"
                 "set-default-sink quirn_null\n");
    // Closing flushes the script to disk before the daemon reads it.
    script.close();
    daemon_.setProcessEnvironment(env_);
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Staying in the foreground keeps the daemon a direct child, so terminate() in the destructor
    // reaches it. Without the idle setting it could exit while no client is connected.
    daemon_.start("pulseaudio", {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                                 "--use-pid-file=no", "--system=no", "-F", script.fileName()});
    QDeadlineTimer limit(60000);
    while (!limit.hasExpired() && !QFile::exists(socket_)) QTest::qWait(50);
  }
  ~NullSink() {
    daemon_.terminate();
    // A daemon that ignores the polite request for 5 s is killed; the wait after that reaps it
    // before the QProcess member is destroyed.
    if (!daemon_.waitForFinished(5000)) daemon_.kill();
    daemon_.waitForFinished(2000);
  }
  bool ok() const { return QFile::exists(socket_); }
  const QProcessEnvironment &env() const { return env_; }
  int sinkInputs() const { return count("sink-inputs"); }
  int sourceOutputs() const { return count("source-outputs"); }

 private:
  int count(const char *what) const {
    // The short listing prints one line per stream, so newlines count streams. A failed pactl run
    // counts as 0.
    return int(run("pactl", {"list", "short", QString::fromLatin1(what)}, env_).count('\n'));
  }
  QString socket_;
  QProcessEnvironment env_;
  QProcess daemon_;
};

TEST(MailSounds, PlaysIntoTheSink) {
  NullSink sink;
  ASSERT_TRUE(sink.ok()) << "pulseaudio did not start";
  // Qt's audio backend reads the server from the environment when it starts.
  qputenv("PULSE_SERVER", sink.env().value("PULSE_SERVER").toUtf8());
  Prefs prefs;
  MailSounds sounds(prefs);

  struct Case {
    const char *name;
    QString choice;
    bool sounds;
  };
  const QList<Case> cases = {
      {"silence", "None", false},
      {"an unknown theme name", "no-such-sound-anywhere", false},
      {"the chime", "Quirn", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    prefs.setNewMailSound(c.choice);
    QProcess rec;
    rec.setProcessEnvironment(sink.env());
    rec.start("parec", {"-d", "quirn_null.monitor", "--format=s16le", "--rate=44100", "--channels=1", "--raw"});
    ASSERT_TRUE(rec.waitForStarted(60000));
    // Recording before anything plays.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sink.sourceOutputs() >= 1; }, 60000));
    sounds.play();
    QByteArray pcm;
    int most = 0, loud = 0;
    // Recounts from the start of pcm on each call, because one read may end in the middle of a
    // sample. The i + 1 bound leaves such an odd byte for the next call.
    const auto countLoud = [&] {
      pcm += rec.readAllStandardOutput();
      loud = 0;
      for (qsizetype i = 0; i + 1 < pcm.size(); i += 2)
        if (std::abs(qFromLittleEndian<qint16>(pcm.constData() + i)) > 64) ++loud;
    };
    // Silence can only be shown over a while; a sound is waited for, then
    // given a second more to show a second stream or more signal.
    QDeadlineTimer window(c.sounds ? 60000 : 1500);
    // Stays empty until a tenth of a second's worth of loud samples has arrived; from then on it
    // ends the loop after one more second, well before the 60 s window.
    std::optional<QDeadlineTimer> after;
    while (!window.hasExpired() && !(after && after->hasExpired())) {
      most = std::max(most, sink.sinkInputs());
      countLoud();
      if (c.sounds && !after && loud > MailSounds::kSampleRate / 10) after = QDeadlineTimer(1000);
      QTest::qWait(20);
    }
    rec.terminate();
    rec.waitForFinished(5000);
    // Collects what parec wrote between the last poll and its exit.
    countLoud();
    if (c.sounds) {
      EXPECT_EQ(most, 1);
      // About 0.42 s of signal: the tail decays below the threshold early.
      EXPECT_GT(loud, MailSounds::kSampleRate / 10);
      EXPECT_LT(loud, MailSounds::kSamples);
    } else {
      EXPECT_EQ(most, 0);
      EXPECT_EQ(loud, 0);
    }
  }

  // A second chime 50 ms after the first restarts it: never two streams.
  prefs.setNewMailSound("Quirn");
  sounds.play();
  QTest::qWait(50);
  sounds.play();
  // The 1.5 s window starts once a stream exists, so a slow start can't use it up unseen.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sink.sinkInputs() >= 1; }, 60000));
  int most = 0;
  QDeadlineTimer window(1500);
  while (!window.hasExpired()) {
    most = std::max(most, sink.sinkInputs());
    QTest::qWait(20);
  }
  EXPECT_EQ(most, 1);
}

}  // namespace
