#pragma once

#include "model/mail_records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace quirn {

// Runs the extraction program for one message at a time: the attachments go
// in on its standard input, the text comes back on its standard output. The
// program runs with limits on processor time, memory and wall-clock time, so
// a decoder that crashes, spins or swells costs one message its attachment
// text and nothing else.
class AttachmentTextRunner {
public:
  struct Limits {
    int wallMilliseconds = 30000;
    int cpuSeconds = 30;
    qint64 dataBytes = 1024LL * 1024 * 1024;  // not applied in sanitizer builds
    qint64 outputBytes = 4 * 1024 * 1024;
  };

  // The installed program beside the running one, else the one built with it.
  static QString defaultProgram();

  explicit AttachmentTextRunner(QString program = defaultProgram(), QStringList arguments = {});
  AttachmentTextRunner(QString program, QStringList arguments, Limits limits);

  // The attachment text, or an empty text when the program failed, was
  // killed or ran out of time.
  QString operator()(const QList<Attachment> &attachments) const;

  void setLog(std::function<void(const QString &)> log) { log_ = std::move(log); }

  // Quitting: every running extraction is killed at once and none starts
  // until allowAgain(); what they would have read costs the messages their
  // attachment text, never the quit its time.
  static void stopAll();
  static void allowAgain();

private:
  QString program_;
  QStringList arguments_;
  Limits limits_;
  std::function<void(const QString &)> log_;
};

}  // namespace quirn
