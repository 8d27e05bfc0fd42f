/*
 * Feeds the greeting header from the window state, the engine's invitations and a replaceable
 * clock. Reading the meetings also refreshes a private list of them, and the open and join actions
 * take positions in that list. A card's index is therefore good only against the latest read.
 */
#include "ui/list/greeting_model.h"

#include "engine/mail_engine.h"
#include "settings/app_state.h"
#include "ui/list/list_logic.h"
#include "ui/list/main_window_state.h"
#include "ui/sidebar/top_bar.h"
#include "ui/theme/theme.h"

#include <QDesktopServices>
#include <QLocale>

namespace quirn {

GreetingModel::GreetingModel(QObject *parent) : QObject(parent) {}

void GreetingModel::setMainState(MainWindowState *state) {
  if (state == state_) return;
  // Leaves a single set of connections alive, so one change in the mailbox, filter or mail is
  // announced once.
  for (const QMetaObject::Connection &c : std::as_const(watch_)) disconnect(c);
  watch_.clear();
  state_ = state;
  if (state_) {
    watch_ << connect(&state_->app(), &AppState::mailboxChanged, this, &GreetingModel::changed)
           << connect(&state_->app(), &AppState::accountFilterChanged, this, &GreetingModel::changed)
           << connect(&state_->engine(), &MailEngine::revisionChanged, this, &GreetingModel::changed);
  }
  emit changed();
}

QString GreetingModel::dateText() const {
  return QStringLiteral("Today is ") + QLocale().toString(now().date(), QStringLiteral("dddd d MMMM"));
}

QString GreetingModel::mailboxTitle() const {
  return state_ ? ListLogic::greetingMailboxTitle(state_->app().mailbox()) : QString();
}

// Not const, since it refills the list that open() and join() index. Without a state both the list
// and the result are empty.
QVariantList GreetingModel::meetings() {
  meetings_.clear();
  QVariantList out;
  if (!state_) return out;
  // Taken once, so the choice of today's meetings and their times and liveness rest on the same
  // moment, even across midnight.
  const QDateTime at = now();
  for (const auto &pair : state_->engine().invitations(state_->app().accountFilter()))
    if (ListLogic::startsToday(pair.first, at)) meetings_ << pair;
  // Cards are built from the filtered list in its own order, which keeps card number and list
  // position equal.
  for (const auto &pair : std::as_const(meetings_)) {
    const ListLogic::MeetingTimes t = ListLogic::meetingTimes(pair.first, at);
    const std::optional<QUrl> link = TopBar::findURLs(pair.first);
    out << QVariantMap{{QStringLiteral("summary"), pair.first.summary},
                       {QStringLiteral("timeText"), t.timeText},
                       {QStringLiteral("live"), t.live},
                       {QStringLiteral("joinable"), t.live && link && TopBar::isJoinable(*link)}};
  }
  return out;
}

QColor GreetingModel::blue() const { return Theme::blue(); }

void GreetingModel::open(int meeting) {
  // A stale or negative index from QML is ignored and does not read past the list.
  if (state_ && meeting >= 0 && meeting < meetings_.size()) state_->app().openMessage(meetings_[meeting].second);
}

void GreetingModel::join(int meeting) {
  if (meeting < 0 || meeting >= meetings_.size()) return;
  // The link is looked up again from the invitation, since the cards carry only whether it can be
  // joined and not the address.
  const std::optional<QUrl> link = TopBar::findURLs(meetings_[meeting].first);
  // Only web links: a calendar text may name any scheme.
  if (link && TopBar::isJoinable(*link)) QDesktopServices::openUrl(*link);
}

}  // namespace quirn
