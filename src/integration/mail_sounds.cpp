/*
 * Turns the new-mail setting into sound: play() reads the choice and sends it either to a chime
 * computed in memory and fed to a QAudioSink, or to libcanberra as an event name. Both outputs are
 * set up at first use and kept for later plays. A failed set-up leaves its pointer null, so the
 * next play tries again.
 */
#include "integration/mail_sounds.h"

#include "model/app_folder.h"
#include "settings/prefs.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QDir>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSet>
#include <QStandardPaths>

#include <canberra.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace quirn {

namespace {

// Lowest byte first, as WAV wants: 44100 (0xAC44) in four bytes becomes 44 AC 00 00.
void putLE(QByteArray &out, quint32 value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.append(char((value >> (8 * i)) & 0xff));
}

QByteArray synthesiseChime() {
  struct Note {
    double frequency, start, duration;
  };
  // The second note enters at 0.09 s while the first still sounds until 0.16 s, and ends at 0.37
  // s, inside the 0.42 s buffer.
  static constexpr Note notes[] = {{880.0, 0.00, 0.16}, {1318.5, 0.09, 0.28}};
  constexpr int n = MailSounds::kSamples;
  constexpr double rate = MailSounds::kSampleRate;
  constexpr double pi = std::numbers::pi;
  // Mixed in single precision, as the chime was designed.
  std::vector<float> mix(n, 0.0f);
  for (const Note &note : notes) {
    const int first = int(note.start * rate), count = int(note.duration * rate);
    for (int i = 0; i < count; ++i) {
      const int index = first + i;
      // Cuts off a note that would run past the buffer; the two above end before it, so this
      // matters once their times change.
      if (index > n - 1) continue;
      const double t = i / rate;
      // The factor climbs from 1 towards 1.06, so 880 Hz heads for 932.8 Hz.
      const double f = note.frequency * (1 + 0.06 * (1 - std::exp(-30 * t)));
      // Rises in a straight line for the first 1/120 s, which avoids a click, while decaying
      // throughout. With the overtone a note stays within 0.28 * 1.25 = 0.35, so two together stay
      // below full scale.
      const double a = std::exp(-11 * t) * std::min(120 * t, 1.0) * 0.28;
      const double v = a * (std::sin(2 * pi * f * t) + 0.25 * std::sin(4 * pi * f * t));
      mix[index] += float(v);
    }
  }
  QByteArray wav;
  wav.reserve(44 + 2 * n);
  wav.append("RIFF");
  // The RIFF size leaves out its own first 8 bytes: 44 + 37044 - 8 = 37080.
  putLE(wav, 36 + 2 * n, 4);
  wav.append("WAVEfmt ");
  putLE(wav, 16, 4);
  putLE(wav, 1, 2);  // PCM
  putLE(wav, 1, 2);  // mono
  putLE(wav, MailSounds::kSampleRate, 4);
  putLE(wav, MailSounds::kSampleRate * 2, 4);
  putLE(wav, 2, 2);
  putLE(wav, 16, 2);
  wav.append("data");
  putLE(wav, 2 * n, 4);
  for (const float x : mix) {
    // Clamps to full scale and cuts towards zero: 0.5 becomes 16383, and -1 becomes -32767.
    const qint16 s = x >= 1.0f ? qint16(32767) : qint16(std::trunc(double(std::max(x, -1.0f)) * 32767.0));
    putLE(wav, quint16(s), 2);
  }
  return wav;
}

}  // namespace

MailSounds::MailSounds(Prefs &prefs, QObject *parent) : QObject(parent), prefs_(prefs) {}

MailSounds::~MailSounds() {
  // The sink reads from `pcm_`, which is destroyed before QObject deletes the sink as a child, so
  // playback has to end here.
  if (sink_) sink_->stop();
  if (canberra_) ca_context_destroy(canberra_);
}

MailSounds &MailSounds::shared() {
  static MailSounds *one = new MailSounds(Prefs::shared());
  return *one;
}

const QByteArray &MailSounds::chimeWAV() {
  static const QByteArray wav = synthesiseChime();
  return wav;
}

QStringList MailSounds::soundNamesIn(const QStringList &folders) {
  // A set, because the same name can occur in several folders or with several extensions.
  QSet<QString> names;
  for (const QString &folder : folders)
    for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
      names.insert(f.completeBaseName());
  QStringList out(names.begin(), names.end());
  std::sort(out.begin(), out.end());  // plain code-unit order, not localised
  return out;
}

const QStringList &MailSounds::systemSoundNames() {
  static const QStringList names = [] {
    QStringList folders;
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
      folders << data + QStringLiteral("/sounds/freedesktop/stereo");
    return soundNamesIn(folders);
  }();
  return names;
}

void MailSounds::play() {
  const QString choice = prefs_.newMailSound();
  if (choice == QLatin1String("None")) return;
  // Sent before playback is attempted, so it reports the choice even when no output device is
  // found.
  emit played(choice);
  if (choice == QLatin1String("Quirn")) playChime();
  else playNamed(choice);
}

void MailSounds::playChime() {
  if (!sink_) {
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || !device.isFormatSupported(format)) return;  // no output: silence
    sink_ = new QAudioSink(device, format, this);
    // Skips the 44-byte WAV header: the sink takes bare samples, and the header would be heard as
    // noise.
    pcm_.setData(chimeWAV().mid(44));
    pcm_.open(QIODevice::ReadOnly);
  }
  // A replay restarts the one chime instead of sounding a second copy.
  sink_->stop();
  // The last play left the buffer at its end, where the sink would find nothing to read.
  pcm_.seek(0);
  sink_->start(&pcm_);
}

void MailSounds::playNamed(const QString &name) {
  if (!canberra_) {
    if (ca_context_create(&canberra_) != CA_SUCCESS) {
      canberra_ = nullptr;
      return;
    }
    ca_context_change_props(canberra_, CA_PROP_APPLICATION_NAME, "Quirn", CA_PROP_APPLICATION_ID, "quirn", nullptr);
  }
  // An unknown name plays nothing; the error is not the user's concern.
  const QByteArray id = name.toUtf8();
  const int rc = ca_context_play(canberra_, 0, CA_PROP_EVENT_ID, id.constData(), nullptr);
  if (rc != CA_SUCCESS && rc != CA_ERROR_NOTFOUND) log(QStringLiteral("quirn: sound not played (%1)").arg(rc));
}

}  // namespace quirn
