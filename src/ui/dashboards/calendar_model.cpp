/*
 * Keeps a shown month and a selected day, which move separately, and builds the grid and the day
 * list from them. reload() asks the engine for invitations, marks busy days, keeps the items from
 * the selected day on and prebuilds the grouped rows; cells() is worked out on each read. Each row
 * carries its position in listed_, and openMessage(), join() and answer() take that position back.
 * Whatever changes the selected day must therefore go through reload(), while paging months needs
 * only changed().
 */
#include "ui/dashboards/calendar_model.h"

#include "engine/mail_engine.h"
#include "settings/app_state.h"
#include "ui/list/main_window_state.h"
#include "ui/theme/theme.h"
#include "ui/sidebar/top_bar.h"
#include "ui/thread/invite_card.h"

#include <QDesktopServices>
#include <QLocale>

namespace quirn {

QColor CalendarModel::blue() const { return Theme::blue(); }

CalendarModel::CalendarModel(QObject *parent) : QObject(parent) {
  // Nothing is queried yet: the lists stay empty until a main state is set.
  day_ = now().date();
  month_ = CalendarLogic::monthOf(day_);
}

void CalendarModel::setMainState(MainWindowState *state) {
  if (state == state_) return;
  // Drops the former state's connections, so its filter and revisions no longer reload this pane.
  for (const QMetaObject::Connection &c : std::as_const(watch_)) disconnect(c);
  watch_.clear();
  state_ = state;
  if (state_) {
    watch_ << connect(&state_->app(), &AppState::accountFilterChanged, this, &CalendarModel::reload)
           << connect(&state_->engine(), &MailEngine::revisionChanged, this, &CalendarModel::reload);
  }
  reload();
}

void CalendarModel::setClock(std::function<QDateTime()> now) {
  now_ = std::move(now);
  // The parameter hides the method of the same name and has just been moved from, hence this->.
  day_ = this->now().date();
  month_ = CalendarLogic::monthOf(day_);
  reload();
}

QString CalendarModel::monthTitle() const { return CalendarLogic::monthTitle(month_); }

QStringList CalendarModel::weekdays() const {
  const QLocale locale;
  return CalendarLogic::weekdaySymbols(locale, locale.firstDayOfWeek());
}

QVariantList CalendarModel::cells() const {
  const QDate today = now().date();
  QVariantList out;
  for (const std::optional<QDate> &cell : CalendarLogic::cells(month_, QLocale().firstDayOfWeek())) {
    if (!cell) {
      out << QVariantMap{{QStringLiteral("blank"), true}};
      continue;
    }
    // "selected" compares full dates, so no cell is selected while another month than the selected
    // day's is shown.
    out << QVariantMap{{QStringLiteral("blank"), false},
                       {QStringLiteral("day"), cell->day()},
                       {QStringLiteral("selected"), *cell == day_},
                       {QStringLiteral("today"), *cell == today},
                       {QStringLiteral("busy"), busy_.contains(*cell)}};
  }
  return out;
}

void CalendarModel::reload() {
  listed_.clear();
  groups_.clear();
  busy_.clear();
  if (state_) {
    const QList<CalendarLogic::Item> all = state_->engine().invitations(state_->app().accountFilter());
    // Taken from all invitations before the day filter, so days before the selected one keep their
    // mark in the grid.
    busy_ = CalendarLogic::busyDays(all);
    listed_ = CalendarLogic::fromDay(all, day_);
  }
  // One moment serves the grouping, the titles and each row's live or ended state, so they cannot
  // disagree within one reload.
  const QDateTime at = now();
  const QDate today = at.date();
  for (const CalendarLogic::DayItems &group : CalendarLogic::groupByDay(listed_, at)) {
    QVariantList rows;
    for (int i : group.rows) {
      const Invitation &event = listed_[i].first;
      const CalendarLogic::RowState s = CalendarLogic::rowState(event, at);
      const std::optional<QUrl> link = TopBar::findURLs(event);
      // The saved answer is read here and kept in the row, so a new answer shows only after
      // another reload().
      const std::optional<QString> answer = InviteCard::savedAnswer(event.uid);
      const std::optional<QString> label = Invitation::answerLabel(answer);
      rows << QVariantMap{{QStringLiteral("index"), i},
                          {QStringLiteral("summary"), event.summary},
                          {QStringLiteral("startText"), s.startText},
                          {QStringLiteral("endText"), s.endText},
                          {QStringLiteral("allDay"), event.allDay},
                          {QStringLiteral("live"), s.live},
                          {QStringLiteral("ended"), s.ended},
                          {QStringLiteral("endedText"), label ? QStringLiteral("Ended \u00B7 you answered ") + *label
                                                              : QStringLiteral("This meeting has ended")},
                          {QStringLiteral("answer"), answer.value_or(QString())},
                          {QStringLiteral("subline"), CalendarLogic::subline(event)},
                          {QStringLiteral("organizer"), event.organizer.has_value()},
                          {QStringLiteral("joinable"), link && TopBar::isJoinable(*link)}};
    }
    groups_ << QVariantMap{{QStringLiteral("title"), CalendarLogic::dayTitle(group.day, today)},
                           {QStringLiteral("today"), group.day == today},
                           {QStringLiteral("rows"), rows}};
  }
  emit changed();
}

void CalendarModel::shift(int months) {
  // month_ is always a 1st, so adding months never has to shorten the day; December plus 1 gives
  // January 1 of the next year.
  const QDate next = month_.addMonths(months);
  if (!next.isValid()) return;
  month_ = next;
  // No reload is needed: the day list follows day_, which stays put, and busy_ is not limited to
  // the shown month.
  emit changed();
}

void CalendarModel::goToToday() {
  day_ = now().date();
  month_ = CalendarLogic::monthOf(day_);
  reload();
}

void CalendarModel::selectCell(int cell) {
  // Rebuilt with the same month and first weekday as the grid, so positions match: after 3 blanks,
  // cell 3 is the 1st.
  const QList<std::optional<QDate>> all = CalendarLogic::cells(month_, QLocale().firstDayOfWeek());
  if (cell < 0 || cell >= all.size() || !all[cell]) return;
  // The cell belongs to the shown month, so month_ stays as it is.
  day_ = *all[cell];
  reload();
}

void CalendarModel::openMessage(int index) {
  if (state_ && index >= 0 && index < listed_.size()) state_->app().openMessage(listed_[index].second);
}

void CalendarModel::join(int index) {
  if (index < 0 || index >= listed_.size()) return;
  // Found again with the same two checks that set the row's "joinable", so a row without that mark
  // opens nothing.
  const std::optional<QUrl> link = TopBar::findURLs(listed_[index].first);
  // Only web links: a calendar text may name any scheme.
  if (link && TopBar::isJoinable(*link)) QDesktopServices::openUrl(*link);
}

bool CalendarModel::answer(int index, const QString &partstat) {
  if (!state_ || index < 0 || index >= listed_.size()) return false;
  // A copy, not a reference: a revision signalled while the reply is being queued would run
  // reload() and clear listed_.
  const CalendarLogic::Item item = listed_[index];
  // A queued reply records its answer, which the rows read back.
  if (!InviteCard::respond(state_->engine(), item.first, item.second, partstat)) return false;
  reload();
  return true;
}

}  // namespace quirn
