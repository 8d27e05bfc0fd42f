/*
 * Hands a message's attachments to a separate program and returns the text it prints, or an empty
 * text on failure. A call filters the attachments, starts the child under resource limits, writes
 * the encoded list and closes the channel, then collects output in short waits until the child
 * ends or has to be killed. The stop flag is shared by all runners in the process: once set, calls
 * that are waiting kill their child and new ones return early, until it is cleared.
 */
#include "ai/attachment_text_runner.h"

#include "ai/attachment_text.h"
#include "ai/attachment_wire.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>

#include <atomic>
#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace quirn {

namespace {

// AddressSanitizer reserves terabytes of address space that a data or
// address limit counts, so the memory cap exists only in ordinary builds.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryCap = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoryCap = false;
#else
constexpr bool kMemoryCap = true;
#endif
#else
constexpr bool kMemoryCap = true;
#endif

std::atomic<bool> stopped{false};

}  // namespace

void AttachmentTextRunner::stopAll() { stopped.store(true); }
void AttachmentTextRunner::allowAgain() { stopped.store(false); }

QString AttachmentTextRunner::defaultProgram() {
  const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/quirn-extract");
  if (QFileInfo(beside).isExecutable()) return beside;
#ifdef QUIRN_EXTRACT_BUILT
  return QStringLiteral(QUIRN_EXTRACT_BUILT);
#else
  // Returned even when it is not executable; the start then fails and the call yields an empty
  // text.
  return beside;
#endif
}

AttachmentTextRunner::AttachmentTextRunner(QString program, QStringList arguments)
    : AttachmentTextRunner(std::move(program), std::move(arguments), Limits{}) {}

AttachmentTextRunner::AttachmentTextRunner(QString program, QStringList arguments, Limits limits)
    : program_(std::move(program)), arguments_(std::move(arguments)), limits_(limits) {}

QString AttachmentTextRunner::operator()(const QList<Attachment> &attachments) const {
  QList<Attachment> wanted;
  for (const Attachment &a : attachments)
    if (!a.inline_ && a.data.size() <= AttachmentText::kLargestAttachment) wanted << a;
  if (wanted.isEmpty() || stopped.load()) return {};
  const auto log = [this](const QString &line) {
    if (log_) log_(line);
  };

  QProcess process;
  process.setProgram(program_);
  process.setArguments(arguments_);
  process.setStandardErrorFile(QProcess::nullDevice());
  const Limits limits = limits_;
  process.setChildProcessModifier([limits] {
    // Only async-signal-safe calls between fork and exec.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const rlimit core{0, 0};
    ::setrlimit(RLIMIT_CORE, &core);
    // The soft limit sends SIGXCPU and the hard one, a second later, SIGKILL: with 30 these come
    // at 30 and 31 seconds of processor time.
    const rlimit cpu{rlim_t(limits.cpuSeconds), rlim_t(limits.cpuSeconds + 1)};
    ::setrlimit(RLIMIT_CPU, &cpu);
    if (kMemoryCap && limits.dataBytes > 0) {
      const rlimit data{rlim_t(limits.dataBytes), rlim_t(limits.dataBytes)};
      ::setrlimit(RLIMIT_DATA, &data);
    }
  });
  // Set before the start, so the time the child takes to start counts too.
  QDeadlineTimer deadline(limits_.wallMilliseconds);
  process.start();
  if (!process.waitForStarted(int(qMax<qint64>(deadline.remainingTime(), 1)))) {
    log(QStringLiteral("attachment text: the extractor did not start"));
    return {};
  }
  process.write(AttachmentWire::encode(wanted));
  // The child reads its input until the end of file; without this it would wait until the
  // deadline.
  process.closeWriteChannel();

  QByteArray out;
  bool tooLong = false;
  bool halted = false;
  while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
    if ((halted = stopped.load())) break;
    // Waits 100 ms at most, so that the stop flag and the deadline are looked at even while the
    // child is silent.
    process.waitForReadyRead(int(qBound(qint64(1), deadline.remainingTime(), qint64(100))));
    out += process.readAllStandardOutput();
    if (out.size() > limits_.outputBytes) {
      tooLong = true;
      break;
    }
  }
  if (process.state() != QProcess::NotRunning) {
    process.kill();
    // Waits without a limit, which SIGKILL keeps short, so that the child is gone before the
    // QProcess is destroyed.
    process.waitForFinished(-1);
    log(halted    ? QStringLiteral("attachment text: the extractor was stopped for the quit")
        : tooLong ? QStringLiteral("attachment text: the extractor wrote too much and was stopped")
                  : QStringLiteral("attachment text: the extractor ran out of time and was stopped"));
    return {};
  }
  // Picks up output that arrived after the loop's last read; the size is therefore tested again
  // below.
  out += process.readAllStandardOutput();
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || out.size() > limits_.outputBytes) {
    log(QStringLiteral("attachment text: the extractor failed"));
    return {};
  }
  return AttachmentText::firstCharacters(QString::fromUtf8(out), AttachmentText::kMessageCharacters);
}

}  // namespace quirn
