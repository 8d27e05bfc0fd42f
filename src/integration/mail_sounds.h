#pragma once
// The new-mail sound: silence, the application's own chime (synthesised in
// memory, never written to disk) or a sound of the desktop's sound theme by
// name. GUI thread.

#include <QBuffer>
#include <QByteArray>
#include <QObject>
#include <QStringList>

struct ca_context;
class QAudioSink;

namespace quirn {

class Prefs;

class MailSounds : public QObject {
  Q_OBJECT
 public:
  static constexpr int kSampleRate = 44100;
  static constexpr int kSamples = 18522;  // 0.42 s

  explicit MailSounds(Prefs &prefs, QObject *parent = nullptr);
  ~MailSounds() override;
  static MailSounds &shared();

  // Plays the sound the newMailSound setting names. A chime still sounding
  // starts again from the beginning rather than doubling.
  void play();

  // The chime as a WAV image (mono, 16-bit, 44.1 kHz), built once.
  static const QByteArray &chimeWAV();
  // The sound theme's names ("freedesktop", in every XDG data folder),
  // without extensions, sorted, built once.
  static const QStringList &systemSoundNames();
  // The same for the given theme folders.
  static QStringList soundNamesIn(const QStringList &folders);

 signals:
  // Each play() that sounds something, with the choice it played.
  void played(const QString &choice);

 private:
  void playChime();
  void playNamed(const QString &name);

  Prefs &prefs_;
  QAudioSink *sink_ = nullptr;
  QBuffer pcm_;
  ca_context *canberra_ = nullptr;
};

}  // namespace quirn
