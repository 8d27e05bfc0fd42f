// Stored invitations as events: the newest version of each, in start order.
#include "engine/mail_engine.h"
#include "store/mailbox_queries.h"
#include "store/mail_store.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QTimeZone>

#include <algorithm>

namespace quirn {

namespace {

qint64 sequenceNumber(const QString &text) {
  bool ok = false;
  const qint64 n = text.toLongLong(&ok, 10);
  return ok ? n : 0;
}

// Invitations already parsed, by message id with the text they came from: a
// revision re-parses only what changed. The text decides, so any engine and
// store may share it.
struct ParsedInvite {
  QString text;
  std::optional<Invitation> event;
};
QMutex parsedMutex;
QHash<QString, ParsedInvite> parsedInvites;
QByteArray parsedZone;

}  // namespace

QList<QPair<Invitation, MailMessage>> MailEngine::invitations(const std::optional<QString> &account) {
  (void)revision();
  const SQLFilter f = MailboxQueries::invitationsFilter(account, enabledAccountIDs());
  QMap<QString, QPair<Invitation, MailMessage>> byUID;
  QStringList order;
  // A date alone starts at local midnight: a new system zone parses anew.
  const QByteArray zone = QTimeZone::systemTimeZoneId();
  QMutexLocker lock(&parsedMutex);
  // Bounded: a few lists of 500 stay, a store full of stale ones does not.
  if (zone != parsedZone || parsedInvites.size() > 2000) {
    parsedInvites.clear();
    parsedZone = zone;
  }
  for (const MailMessage &m : store().messages(f.sql, f.values, 500)) {
    if (!m.calendarInvite) continue;
    auto known = parsedInvites.constFind(m.id);
    if (known == parsedInvites.constEnd() || known->text != *m.calendarInvite)
      known = parsedInvites.insert(m.id, {*m.calendarInvite, Invitation::parse(*m.calendarInvite)});
    const std::optional<Invitation> &inv = known->event;
    if (!inv || inv->method == QLatin1String("REPLY") || !inv->start) continue;
    auto it = byUID.find(inv->uid);
    if (it == byUID.end()) {
      byUID.insert(inv->uid, {*inv, m});
      order << inv->uid;
    } else if (sequenceNumber(inv->sequence) > sequenceNumber(it->first.sequence)) {
      *it = {*inv, m};
    }
  }
  QList<QPair<Invitation, MailMessage>> out;
  for (const QString &uid : order) {
    const auto &entry = byUID[uid];
    if (entry.first.method != QLatin1String("CANCEL")) out << entry;
  }
  std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) {
    if (!a.first.start) return false;
    if (!b.first.start) return true;
    return *a.first.start < *b.first.start;
  });
  return out;
}

std::optional<QPair<Invitation, MailMessage>> MailEngine::nextMeeting(const std::optional<QString> &account) {
  const QDateTime now = clock_.now();
  for (const auto &entry : invitations(account)) {
    const Invitation &inv = entry.first;
    if (!inv.start || inv.allDay) continue;
    const QDateTime end = inv.end.value_or(inv.start->addSecs(1800));
    if (end <= now) continue;
    if (*inv.start < now.addSecs(43'200)) return entry;
  }
  return std::nullopt;
}

}  // namespace quirn
