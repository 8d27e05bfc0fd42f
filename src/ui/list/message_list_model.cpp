/*
 * Serves the message rows to the view and limits redrawing to what changed. setRows() merges the
 * new list into rows_ by id and then rebuilds sections_, which holds one day title per row;
 * setSelection() compares the old and new sets. data() makes its texts on demand and measures them
 * against now_, the time given to the last setRows(), so all rows agree on what today is.
 */
#include "ui/list/message_list_model.h"

#include "ui/list/list_logic.h"
#include "ui/theme/color.h"
#include "ui/theme/theme.h"
#include "ui/theme/view_helpers.h"

#include <QLocale>
#include <QTimeZone>

namespace quirn {

MessageListModel::MessageListModel(QObject *parent) : QAbstractListModel(parent) {}

// The list is flat: a valid parent is a row, and rows have no children.
int MessageListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QHash<int, QByteArray> MessageListModel::roleNames() const {
  return {{MessageIDRole, "messageID"},     {CorrespondentRole, "correspondent"},
          {WideCorrespondentRole, "wideCorrespondent"},
          {SubjectRole, "subject"},         {SnippetRole, "snippet"},
          {DateTextRole, "dateText"},       {WideDateTextRole, "wideDateText"},
          {UnreadRole, "unread"},           {FlaggedRole, "flagged"},
          {AttachmentsRole, "attachments"}, {ThreadCountRole, "threadCount"},
          {SnoozeTextRole, "snoozeText"},   {AvatarNameRole, "avatarName"},
          {AvatarEmailRole, "avatarEmail"}, {LabelChipsRole, "labelChips"},
          {SectionRole, "section"},
          {SelectedRole, "selected"},       {AccountColorRole, "accountColor"}};
}

// Today and yesterday show the time of day, other dates a day label. With now on Tuesday, a
// message from Monday 18:30 shows its time and one from Sunday its label.
static QString wideDate(const QDateTime &date, const QDateTime &now) {
  const QDate d = date.toLocalTime().date(), today = now.toLocalTime().date();
  if (d == today || d == today.addDays(-1)) return QLocale().toString(date.toLocalTime().time(), QLocale::ShortFormat);
  return relativeDayLabel(date, now);
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size()) return {};
  const MailMessage &m = rows_[index.row()];
  switch (role) {
    case MessageIDRole: return m.id;
    case CorrespondentRole: return ListLogic::correspondent(m, false);
    case WideCorrespondentRole: return ListLogic::correspondent(m, true);
    case SubjectRole: return ListLogic::subjectText(m);
    case SnippetRole: return ListLogic::snippetText(m);
    case DateTextRole: return relativeDayLabel(m.date, now_);
    case WideDateTextRole: return wideDate(m.date, now_);
    case UnreadRole: return ListLogic::isUnread(m);
    case FlaggedRole: return m.flagged;
    case AttachmentsRole: return m.hasAttachments;
    case ThreadCountRole: return m.threadCount;
    case SnoozeTextRole:
      // A snooze time that has passed by now_ gives an empty text.
      return m.snoozeUntil && *m.snoozeUntil > now_ ? relativeDayLabel(*m.snoozeUntil, now_) : QString();
    case AvatarNameRole: {
      const Address a = ListLogic::avatarAddress(m);
      return a.name.value_or(QString());
    }
    case AvatarEmailRole: return ListLogic::avatarAddress(m).email;
    case LabelChipsRole: {
      QVariantList out;
      for (const QString &l : m.labels.mid(0, 2)) {
        // Violet stands in for a label colour that cannot be parsed.
        const auto c = Color::fromHex(labelColors_.value(l));
        out << QVariantMap{{QStringLiteral("name"), l}, {QStringLiteral("color"), c ? c->name() : Theme::violet().name()}};
      }
      return out;
    }
    // sections_ can be shorter than rows_ while setRows() is still merging, and the view may ask
    // for new rows at that point.
    case SectionRole: return index.row() < sections_.size() ? sections_[index.row()] : QString();
    case SelectedRole: return selection_.contains(m.id);
    case AccountColorRole: {
      const auto it = accountColors_.constFind(m.account);
      // An account without an entry shows no dot; one whose colour cannot be parsed gets the
      // accent colour.
      if (it == accountColors_.constEnd()) return QString();
      const auto c = Color::fromHex(*it);
      return c ? c->name() : Theme::accent().name();
    }
  }
  return {};
}

QStringList MessageListModel::ids() const {
  QStringList out;
  out.reserve(rows_.size());
  for (const MailMessage &m : rows_) out << m.id;
  return out;
}

int MessageListModel::indexOf(const QString &id) const {
  for (int i = 0; i < rows_.size(); ++i)
    if (rows_[i].id == id) return i;
  return -1;
}

void MessageListModel::setRows(const QList<MailMessage> &rows, const QDateTime &now) {
  const int before = count();
  // Set before the merge, because rows inserted there may be read at once and must use the new
  // time.
  now_ = now;
  // By rows, so that the list keeps the delegates of the rows that stay.
  replaceKeyedRows(*this, rows_, rows, [](const MailMessage &m) { return m.id; });
  // Day sections follow the rows and the day; only changed ones are told. A
  // title depends only on the local day and on whether the message is less
  // than a week old, so it is made once per such pair. Both are worked out
  // from milliseconds and the zone's offset: a conversion to local time per
  // row cost more than the rest of the model's refresh.
  QStringList sections;
  sections.reserve(rows_.size());
  const QTimeZone zone = QTimeZone::systemTimeZone();
  const qint64 nowMs = now_.toMSecsSinceEpoch();
  QHash<std::pair<qint64, bool>, QString> titles;
  for (const MailMessage &m : rows_) {
    // An invalid date has no usable day, so it bypasses the title cache.
    if (!m.date.isValid()) {
      sections << ListLogic::dayTitle(m.date, now_);
      continue;
    }
    const qint64 ms = m.date.toMSecsSinceEpoch();
    // The offset is the one in force at the message's date, so summer and winter messages both
    // land on their own local day.
    const qint64 local = ms + qint64(zone.offsetFromUtc(m.date)) * 1000;
    // Rounds down for times before 1970 too, where plain division rounds towards zero: -1 ms gives
    // (-1 - 86399999) / 86400000 = -1, not day 0.
    const qint64 day = local >= 0 ? local / 86400000 : (local - 86399999) / 86400000;
    // An age of 6 days 23 hours divides to 6 and is within the week; exactly 7 days is not. One
    // local day can hold messages on both sides of that limit, so the day alone would not do as
    // the key.
    const bool withinWeek = (nowMs - ms) / 1000 / 86400 < 7;  // as secsTo(now) / 86400 < 7
    auto it = titles.constFind({day, withinWeek});
    if (it == titles.constEnd()) it = titles.insert({day, withinWeek}, ListLogic::dayTitle(m.date, now_));
    sections << *it;
  }
  for (int i = 0; i < sections.size(); ++i)
    if (i >= sections_.size() || sections_[i] != sections[i]) {
      // Stored before the signal, since the view reads the titles back in response. One signal
      // covers everything from the first difference to the end: A, A, B turning into A, B, B
      // reports rows 1 to 2.
      sections_ = sections;
      emit dataChanged(index(i), index(int(sections.size()) - 1), {SectionRole, DateTextRole, WideDateTextRole});
      break;
    }
  // Still needed when the loop finds no difference: if rows only went from the end, this drops
  // their leftover titles.
  sections_ = sections;
  if (count() != before) emit countChanged();
}

void MessageListModel::setSelection(const QSet<QString> &selection) {
  // The ids in exactly one of the two sets: going from {a, b} to {b, c} redraws a and c but not b.
  const QSet<QString> changed = (selection - selection_) + (selection_ - selection);
  selection_ = selection;
  for (int i = 0; i < rows_.size(); ++i)
    if (changed.contains(rows_[i].id)) emit dataChanged(index(i), index(i), {SelectedRole});
}

}  // namespace quirn
