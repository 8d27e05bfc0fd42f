#include "model/invitation.h"

#include <QHash>
#include <QPair>
#include <QStringList>
#include <QTimeZone>

namespace quirn {

namespace {

bool isLineBreak(QChar c) {
  const char16_t u = c.unicode();
  return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QString unescapeText(QString v) {
  v.replace(QLatin1String("\\n"), QLatin1String("\n"));
  v.replace(QLatin1String("\\,"), QLatin1String(","));
  v.replace(QLatin1String("\\;"), QLatin1String(";"));
  return v;
}

QString trimQuotes(QString s) {
  while (s.startsWith(QLatin1Char('"'))) s.remove(0, 1);
  while (s.endsWith(QLatin1Char('"'))) s.chop(1);
  return s;
}

// The first ";"-separated parameter piece starting with `name` (upper-case
// compare), without the name, its quotes trimmed.
std::optional<QString> param(const QString &params, const QString &name) {
  for (const QString &piece : params.split(QLatin1Char(';'), Qt::SkipEmptyParts))
    if (piece.toUpper().startsWith(name)) return trimQuotes(piece.mid(name.size()));
  return std::nullopt;
}

}  // namespace

std::optional<QDateTime> Invitation::parseDate(const QString &value, const QString &params) {
  const QString v = value.trimmed();
  QDateTime out;
  if (value.endsWith(QLatin1Char('Z'))) {
    QDateTime local = QDateTime::fromString(v, QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    if (!local.isValid()) return std::nullopt;
    out = QDateTime(local.date(), local.time(), QTimeZone::utc());
  } else if (value.contains(QLatin1Char('T'))) {
    QDateTime local = QDateTime::fromString(v, QStringLiteral("yyyyMMdd'T'HHmmss"));
    if (!local.isValid()) return std::nullopt;
    QTimeZone zone = QTimeZone::systemTimeZone();
    if (auto id = param(params, QStringLiteral("TZID="))) {
      QTimeZone named(id->toUtf8());
      if (named.isValid()) zone = named;
    }
    out = QDateTime(local.date(), local.time(), zone);
  } else {
    const QDate d = QDate::fromString(v, QStringLiteral("yyyyMMdd"));
    if (!d.isValid()) return std::nullopt;
    out = QDateTime(d, QTime(0, 0), QTimeZone::systemTimeZone());
  }
  if (!out.isValid()) return std::nullopt;
  return out.toUTC();
}

std::optional<Invitation> Invitation::parse(const QString &text) {
  QString unfolded = text;
  unfolded.replace(QLatin1String("\r\n "), QString());
  unfolded.replace(QLatin1String("\n "), QString());
  unfolded.replace(QLatin1String("\r\n\t"), QString());
  unfolded.replace(QLatin1String("\n\t"), QString());

  QString method;
  bool inEvent = false;
  QHash<QString, QPair<QString, QString>> props;
  qsizetype pos = 0;
  const qsizetype n = unfolded.size();
  while (pos <= n) {
    qsizetype end = pos;
    while (end < n && !isLineBreak(unfolded.at(end))) ++end;
    QStringView line = QStringView(unfolded).mid(pos, end - pos);
    pos = end + 1;
    while (line.startsWith(QLatin1Char('\r'))) line = line.mid(1);
    while (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (line.isEmpty()) continue;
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
    for (QStringView piece : head.split(QLatin1Char(';')))
      if (!piece.isEmpty()) {
        name = piece.toString().toUpper();
        break;
      }
    const qsizetype semi = head.indexOf(QLatin1Char(';'));
    const QString params = semi >= 0 ? head.mid(semi + 1).toString() : QString();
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
    inv.start = parseDate(value, params);
    inv.allDay = params.toUpper().contains(QLatin1String("VALUE=DATE")) && !value.contains(QLatin1Char('T'));
  }
  if (props.contains(QStringLiteral("DTEND"))) {
    const auto [params, value] = props.value(QStringLiteral("DTEND"));
    inv.end = parseDate(value, params);
  }
  return inv;
}

}  // namespace quirn
