/*
 * Reads the thread from the engine at construction and on each revisionChanged, keeps its last
 * message and row count, and emits changed() only when one of the two differs.
 */
#include "app/thread_window_state.h"

#include "engine/mail_engine.h"

namespace quirn {

ThreadWindowState::ThreadWindowState(MailEngine &engine, AppState &app, const QString &threadID, QObject *parent)
    : QObject(parent), engine_(engine), services_(engine, app), threadID_(threadID) {
  connect(&engine_, &MailEngine::revisionChanged, this, &ThreadWindowState::reload);
  reload();
}

QString ThreadWindowState::titleFor(const MailMessage &message) {
  return message.subject.isEmpty() ? QString::fromUtf8(kNoSubject) : message.subject;
}

QString ThreadWindowState::title() const { return last_ ? titleFor(*last_) : QString::fromUtf8(kSceneTitle); }

void ThreadWindowState::reload() {
  // An empty id (a window restored without its value) matches no thread.
  const QList<MailMessage> rows = threadID_.isEmpty() ? QList<MailMessage>{} : engine_.threadMessages(threadID_);
  std::optional<MailMessage> last;
  if (!rows.isEmpty()) last = rows.last();
  // Revisions that touched other mail stop here, so the QML bindings on changed() are not
  // evaluated again for nothing.
  if (last == last_ && rows.size() == count_) return;
  last_ = std::move(last);
  count_ = int(rows.size());
  emit changed();
}

}  // namespace quirn
