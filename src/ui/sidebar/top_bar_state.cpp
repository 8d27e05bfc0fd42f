/*
 * Gathers the bar's texts, the next meeting and its join link in one pass and announces them
 * through a single change signal. A change of mailbox, account filter or engine revision leads to
 * the same refresh, and the constructor runs it once so the state is filled from the start. The
 * actions work on the values stored by the last refresh and do not ask the engine again.
 */
#include "ui/sidebar/top_bar_state.h"

#include "engine/mail_engine.h"
#include "settings/app_state.h"
#include "ui/sidebar/top_bar.h"

#include <QDesktopServices>

namespace quirn {

TopBarState::TopBarState(AppState &app, MailEngine &engine, QObject *parent)
    : QObject(parent), app_(app), engine_(engine), clock_([] { return QDateTime::currentDateTimeUtc(); }),
      opener_([](const QUrl &url) { return QDesktopServices::openUrl(url); }) {
  connect(&app_, &AppState::mailboxChanged, this, &TopBarState::refresh);
  connect(&app_, &AppState::accountFilterChanged, this, &TopBarState::refresh);
  connect(&engine_, &MailEngine::revisionChanged, this, &TopBarState::refresh);
  refresh();
}

void TopBarState::refresh() {
  const QString placeholder = TopBar::placeholder(app_.mailbox());
  std::optional<MailMessage> meeting;
  QString summary, countdown;
  std::optional<QUrl> join;
  if (auto next = engine_.nextMeeting(app_.accountFilter())) {
    meeting = next->second;
    summary = next->first.summary;
    countdown = TopBar::countdownText(next->first.start, clock_());
    join = TopBar::findURLs(next->first);
  }
  const bool same = placeholder == placeholder_ && summary == summary_ && countdown == countdown_ && join == join_ &&
                    meeting.has_value() == meeting_.has_value() && (!meeting || meeting->id == meeting_->id);
  // Stored even when the comparison finds no difference: it knows a meeting by its id alone, so
  // the record that openMeeting hands on may have changed without a signal.
  placeholder_ = placeholder;
  meeting_ = meeting;
  summary_ = summary;
  countdown_ = countdown;
  join_ = join;
  if (!same) emit changed();
}

void TopBarState::openPalette() { app_.setShowPalette(true); }

void TopBarState::openMeeting() {
  if (meeting_) app_.openMessage(*meeting_);
}

void TopBarState::join() {
  // findURLs gives web links only; checked again at the edge to the desktop.
  if (join_ && TopBar::isJoinable(*join_)) opener_(*join_);
}

}  // namespace quirn
