/*
 * Reads iCalendar text into an `Invitation` and writes the calendar that answers one. `parse`
 * joins folded lines, gathers the first event's properties as raw text and only then gives them
 * types, sending dates through `parseDate`, which finds the zone with `namedZone` and turns
 * wall-clock time into UTC with `inZone`. `replyCalendar` works in the other direction from the
 * uid, sequence, organizer and summary that `parse` stored. Reading and writing share one idea of
 * a line break, `isLineBreak`, so a character that would split a line on reading is not written
 * raw into a reply.
 */
#include "model/invitation.h"

#include <QHash>
#include <QPair>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <utility>

namespace quirn {

namespace {

bool isLineBreak(QChar c) {
  const char16_t u = c.unicode();
  return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// The value is changed in three passes, so `Room 1\, Floor 2` becomes `Room 1, Floor 2`. The match
// is exact: only a lower-case `\n` turns into a line break.
QString unescapeText(QString v) {
  v.replace(QLatin1String("\\n"), QLatin1String("\n"));
  v.replace(QLatin1String("\\,"), QLatin1String(","));
  v.replace(QLatin1String("\\;"), QLatin1String(";"));
  return v;
}

// Strips every quote at both ends, not just one pair; text made of quotes alone becomes empty,
// which ends both loops.
QString trimQuotes(QString s) {
  while (s.startsWith(QLatin1Char('"'))) s.remove(0, 1);
  while (s.endsWith(QLatin1Char('"'))) s.chop(1);
  return s;
}

// The first ";"-separated parameter piece starting with `name` (upper-case
// compare), without the name, its quotes trimmed.
std::optional<QString> param(const QString &params, const QString &name) {
  // `name` must be upper case and include its "=", as in `CN=`. The value is cut from the original
  // piece, so it keeps its own case: `cn="Ann Lee"` gives `Ann Lee`.
  for (const QString &piece : params.split(QLatin1Char(';'), Qt::SkipEmptyParts))
    if (piece.toUpper().startsWith(name)) return trimQuotes(piece.mid(name.size()));
  return std::nullopt;
}

// A wall-clock time in `zone`. Built from the UTC offsets a day either side
// rather than by the platform's local conversion, so that a time in the
// zone's gap takes the offset before the gap and one in an overlap its first
// occurrence.
QDateTime inZone(const QDate &date, const QTime &time, const QTimeZone &zone) {
  // The wall time is labelled UTC so that adding and subtracting seconds is plain arithmetic,
  // untouched by any clock change.
  const QDateTime wall(date, time, QTimeZone::utc());
  const int before = zone.offsetFromUtc(wall.addDays(-1));
  const int after = zone.offsetFromUtc(wall.addDays(1));
  QList<QDateTime> candidates{wall.addSecs(-before), wall.addSecs(-after)};
  // Earliest first, so that in an overlap the first occurrence is tried first. For 02:30 on 27
  // October 2024 in Berlin the candidates are 00:30 and 01:30 UTC, and 00:30 is returned because
  // the offset then is still two hours.
  std::sort(candidates.begin(), candidates.end());
  for (const QDateTime &u : candidates) {
    const int offset = int(u.secsTo(wall));
    // A candidate counts only if the zone really had, at that instant, the offset used to compute
    // it.
    if (zone.offsetFromUtc(u) == offset) return u;
  }
  // Reached when no candidate fits, as in a gap. For 02:30 on 31 March 2024 in Berlin the offsets
  // are one hour before and two after; neither 00:30 nor 01:30 UTC maps back to 02:30, so the
  // result is 01:30 UTC, shown there as 03:30.
  return wall.addSecs(-before);
}

QTimeZone namedZone(const QString &id) {
  const QTimeZone iana(id.toUtf8());
  if (iana.isValid()) return iana;
  // Invitations from some calendar servers name their zones the Windows way.
  const QByteArray mapped = QTimeZone::windowsIdToDefaultIanaId(id.toUtf8());
  if (!mapped.isEmpty()) {
    const QTimeZone windows(mapped);
    if (windows.isValid()) return windows;
  }
  return QTimeZone::systemTimeZone();
}

}  // namespace

// The result is in UTC whatever form the value had. Digits that make no valid date or time give
// nullopt, not a guess.
std::optional<QDateTime> Invitation::parseDate(const QString &value, const QString &params) {
  const QString v = value.trimmed();
  // Date and time are read apart: read as one local date-time, digits that
  // fall in this machine's own gap would not convert at all.
  auto dateTime = [&v](bool utc) -> std::optional<std::pair<QDate, QTime>> {
    // Eight date digits, "T" and six time digits make 15 characters; the "Z" makes 16. A time
    // without seconds is therefore refused.
    const qsizetype expected = utc ? 16 : 15;
    if (v.size() != expected || v.at(8) != QLatin1Char('T')) return std::nullopt;
    if (utc && v.back() != QLatin1Char('Z')) return std::nullopt;
    const QDate d = QDate::fromString(v.left(8), QStringLiteral("yyyyMMdd"));
    const QTime t = QTime::fromString(v.mid(9, 6), QStringLiteral("HHmmss"));
    if (!d.isValid() || !t.isValid()) return std::nullopt;
    return std::pair{d, t};
  };
  QDateTime out;
  // Tested before the "T" branch because a UTC value holds a "T" as well. A TZID beside a "Z"
  // value is ignored.
  if (value.endsWith(QLatin1Char('Z'))) {
    const auto dt = dateTime(true);
    if (!dt) return std::nullopt;
    out = QDateTime(dt->first, dt->second, QTimeZone::utc());
  } else if (value.contains(QLatin1Char('T'))) {
    const auto dt = dateTime(false);
    if (!dt) return std::nullopt;
    const std::optional<QString> id = param(params, QStringLiteral("TZID="));
    out = inZone(dt->first, dt->second, id ? namedZone(*id) : QTimeZone::systemTimeZone());
  } else {
    const QDate d = QDate::fromString(v, QStringLiteral("yyyyMMdd"));
    if (!d.isValid() || v.size() != 8) return std::nullopt;
    // `startOfDay` gives the first moment that exists on that date, which is not midnight where a
    // clock change skips it.
    out = d.startOfDay(QTimeZone::systemTimeZone());
  }
  if (!out.isValid()) return std::nullopt;
  return out.toUTC();
}

// For an all-day event one day is added to the local date, not 24 hours to the instant, so a day
// of 23 or 25 hours still ends where the next begins. Going back through local time matches
// `parseDate`, which places a bare date at the local start of day.
QDateTime Invitation::endOrAssumed() const {
  if (end) return *end;
  if (!start) return {};
  // An all-day event without DTEND covers its day; a timed one is taken as
  // half an hour.
  if (allDay) return start->toLocalTime().date().addDays(1).startOfDay(QTimeZone::systemTimeZone()).toUTC();
  return start->addSecs(1800);
}

std::optional<Invitation> Invitation::parse(const QString &text) {
  QString unfolded = text;
  // The CR LF form must go before the bare LF form. Replacing "\n " first would leave the CR
  // behind, and the loop below would take it for a line break and cut the property in two.
  unfolded.replace(QLatin1String("\r\n "), QString());
  unfolded.replace(QLatin1String("\n "), QString());
  unfolded.replace(QLatin1String("\r\n\t"), QString());
  unfolded.replace(QLatin1String("\n\t"), QString());

  QString method;
  bool inEvent = false;
  QHash<QString, QPair<QString, QString>> props;
  qsizetype pos = 0;
  const qsizetype n = unfolded.size();
  // `pos` may equal `n`, which yields one last empty line; `end < n` keeps the read inside the
  // text.
  while (pos <= n) {
    qsizetype end = pos;
    while (end < n && !isLineBreak(unfolded.at(end))) ++end;
    QStringView line = QStringView(unfolded).mid(pos, end - pos);
    // Advanced before any `continue`, so each round makes progress. In a CR LF pair the CR ends
    // the line and the LF yields an empty one, skipped below.
    pos = end + 1;
    while (line.startsWith(QLatin1Char('\r'))) line = line.mid(1);
    while (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (line.isEmpty()) continue;
    // Read before the `inEvent` test because METHOD stands outside the event. If several come
    // before the first END:VEVENT, the last one counts.
    if (line.startsWith(QLatin1String("METHOD:"))) method = line.mid(7).trimmed().toString().toUpper();
    if (line == QLatin1String("BEGIN:VEVENT")) {
      inEvent = true;
      continue;
    }
    if (line == QLatin1String("END:VEVENT")) break;
    if (!inEvent) continue;
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0) continue;
    const QStringView head = line.left(colon);
    QString name;
    // For `DTSTART;TZID=Europe/Berlin:20240105T090000` the name is `DTSTART`, the parameters
    // `TZID=Europe/Berlin`, and the value whatever follows the colon. Upper-casing the name lets
    // the lookups below find `dtstart` too.
    for (QStringView piece : head.split(QLatin1Char(';')))
      if (!piece.isEmpty()) {
        name = piece.toString().toUpper();
        break;
      }
    const qsizetype semi = head.indexOf(QLatin1Char(';'));
    const QString params = semi >= 0 ? head.mid(semi + 1).toString() : QString();
    // The first occurrence wins, so a SUMMARY in a block nested later in the event does not
    // replace the event's own.
    if (!props.contains(name)) props.insert(name, {params, line.mid(colon + 1).toString()});
  }
  if (props.isEmpty() || !props.contains(QStringLiteral("UID"))) return std::nullopt;

  Invitation inv;
  inv.method = method;
  inv.uid = props.value(QStringLiteral("UID")).second;
  inv.raw = text;
  inv.summary = unescapeText(props.contains(QStringLiteral("SUMMARY")) ? props.value(QStringLiteral("SUMMARY")).second
                                                                       : QStringLiteral("Event"));
  if (props.contains(QStringLiteral("LOCATION")))
    inv.location = unescapeText(props.value(QStringLiteral("LOCATION")).second);
  inv.sequence = props.contains(QStringLiteral("SEQUENCE")) ? props.value(QStringLiteral("SEQUENCE")).second
                                                            : QStringLiteral("0");
  if (props.contains(QStringLiteral("ORGANIZER"))) {
    const auto [params, value] = props.value(QStringLiteral("ORGANIZER"));
    Address a;
    a.email = QString(value).remove(QStringLiteral("mailto:"), Qt::CaseInsensitive);
    a.name = param(params, QStringLiteral("CN="));
    inv.organizer = a;
  }
  if (props.contains(QStringLiteral("DTSTART"))) {
    const auto [params, value] = props.value(QStringLiteral("DTSTART"));
    // An unreadable date only leaves `start` empty; the invitation is still returned.
    inv.start = parseDate(value, params);
    // `VALUE=DATE-TIME` also contains `VALUE=DATE`, so the value itself must lack a "T" as well.
    inv.allDay = params.toUpper().contains(QLatin1String("VALUE=DATE")) && !value.contains(QLatin1Char('T'));
  }
  if (props.contains(QStringLiteral("DTEND"))) {
    const auto [params, value] = props.value(QStringLiteral("DTEND"));
    inv.end = parseDate(value, params);
  }
  return inv;
}

namespace {

// The category test adds the control characters from 0x80 to 0x9F. U+2028 and U+2029 are
// separators, not controls, so `oneLine` names them itself.
bool isControl(QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control; }

// Drops control characters (line breaks among them) from text that stands
// inside one line.
QString oneLine(const QString &text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text)
    if (!isControl(c) && c != QChar(0x2028) && c != QChar(0x2029)) out += c;
  return out;
}

// A TEXT value: its own backslashes doubled, each line break (CR LF counts
// as one) the escape \n, tabs kept, other control characters dropped.
QString textValue(const QString &text) {
  QString out;
  out.reserve(text.size() + 8);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    // One pass over the input, so the backslash written for a line break is not doubled in turn.
    // Line breaks are tested before `isControl`, which would otherwise drop most of them.
    if (c == QLatin1Char('\\')) {
      out += QLatin1String("\\\\");
    } else if (isLineBreak(c)) {
      if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
      out += QLatin1String("\\n");
    } else if (c == QLatin1Char('\t') || !isControl(c)) {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::optional<QString> Invitation::answerLabel(const std::optional<QString> &answer) {
  if (!answer) return std::nullopt;
  if (*answer == QLatin1String("ACCEPTED")) return QStringLiteral("Accepted");
  if (*answer == QLatin1String("TENTATIVE")) return QStringLiteral("Tentative");
  if (*answer == QLatin1String("DECLINED")) return QStringLiteral("Declined");
  return std::nullopt;
}

QString Invitation::utcStamp(const QDateTime &now) {
  // The quoted Z is fixed text, not computed, so the time has to be converted to UTC first.
  return now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

QString Invitation::replyCalendar(const QString &answer, const std::optional<QString> &attendeeName,
                                  const QString &attendeeAddress, const QDateTime &now) const {
  QStringList lines = {QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("PRODID:-//Quirn//EN"),
                       QStringLiteral("VERSION:2.0"),     QStringLiteral("METHOD:REPLY"),
                       QStringLiteral("BEGIN:VEVENT"),    QStringLiteral("UID:") + oneLine(uid),
                       QStringLiteral("SEQUENCE:") + oneLine(sequence),
                       QStringLiteral("DTSTAMP:") + utcStamp(now)};
  if (organizer) lines << QStringLiteral("ORGANIZER:mailto:") + oneLine(organizer->email);
  QString attendee = QStringLiteral("ATTENDEE;PARTSTAT=") + oneLine(answer);
  // A parameter value cannot hold a double quote.
  if (attendeeName) attendee += QStringLiteral(";CN=\"") + oneLine(*attendeeName).remove(QLatin1Char('"')) + u'"';
  attendee += QStringLiteral(":mailto:") + oneLine(attendeeAddress);
  lines << attendee << QStringLiteral("SUMMARY:") + textValue(summary) << QStringLiteral("END:VEVENT")
        << QStringLiteral("END:VCALENDAR");
  // `join` only puts breaks between lines; the last line gets its own here.
  return lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n");
}

}  // namespace quirn
