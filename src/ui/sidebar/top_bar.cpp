/*
 * Holds stateless helpers for the top bar: the search hint, the countdown to a meeting and the
 * search for its join link. findURLs gathers candidate links from an invitation and passes each
 * through isJoinable, then through the table of meeting hosts.
 */
#include "ui/sidebar/top_bar.h"

#include <QLocale>
#include <QRegularExpression>

namespace quirn {

QString TopBar::placeholder(const Mailbox &mailbox) {
  switch (mailbox.kind()) {
    case Mailbox::Kind::accountInbox:
    case Mailbox::Kind::allInboxes:
    case Mailbox::Kind::important:
    case Mailbox::Kind::other:
      return QStringLiteral("Search Inbox");
    default:
      return QStringLiteral("Search mail or run any command");
  }
}

QString TopBar::countdownText(const std::optional<QDateTime> &start, const QDateTime &now) {
  if (!start) return {};
  // Checked before the division, so the minutes below are not negative.
  if (*start <= now) return QStringLiteral("now");
  // Rounded down: 59 min 59 s still reads "in 59 min", a full hour shows the clock time, and 30
  // seconds gives 0, which is raised to 1.
  const qint64 minutes = now.secsTo(*start) / 60;
  if (minutes > 59) return QLocale().toString(start->toLocalTime().time(), QLocale::ShortFormat);
  return QStringLiteral("in %1 min").arg(std::max<qint64>(minutes, 1));
}

namespace {

struct MeetingService {
  const char *host;
  const char *pathPrefix;  // "" for any path
};

// In the order they are tried for each link.
const MeetingService kServices[] = {
    {"meet.google.com", ""},   {"zoom.us", ""},          {"teams.microsoft.com", ""}, {"teams.live.com", ""},
    {"webex.com", ""},         {"whereby.com", ""},      {"meet.jit.si", ""},         {"around.co", ""},
    {"cal.com", "/video"},     {"facetime.apple.com", ""},
};

bool hostIs(const QString &host, const QString &service) {
  // The added dot keeps the match on a label boundary: "eu.zoom.us" passes for "zoom.us",
  // "notzoom.us" does not.
  return host == service || host.endsWith(QLatin1Char('.') + service);
}

}  // namespace

bool TopBar::isJoinable(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

std::optional<QUrl> TopBar::findURLs(const Invitation &invitation) {
  QString raw = invitation.raw;
  // Calendar text writes a line break as a backslash and an n; a real break ends a link there.
  raw.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  // Unfolding: a line break followed by a space continues the line.
  raw.remove(QStringLiteral("\r\n "));
  raw.remove(QStringLiteral("\n "));
  // The location comes first, so its link wins over one in the calendar text; the line break keeps
  // the two from running together.
  const QString text = invitation.location.value_or(QString()) + QLatin1Char('\n') + raw;
  static const QRegularExpression link(QStringLiteral(R"(https?://[^\s"<>\\,;]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
  for (auto it = link.globalMatch(text); it.hasNext();) {
    // Strict parsing makes a malformed link invalid, and isJoinable then rejects it.
    const QUrl url(it.next().captured(0), QUrl::StrictMode);
    if (!isJoinable(url)) continue;
    const QString host = url.host().toLower();
    // Lower case is for matching only; the link is returned with its own path, where case may
    // matter.
    const QString path = url.path().toLower();
    // An empty prefix matches any path, while "cal.com" needs one starting with "/video". Links
    // are tried in text order, so the table's order does not rank services.
    for (const MeetingService &s : kServices)
      if (hostIs(host, QLatin1String(s.host)) && path.startsWith(QLatin1String(s.pathPrefix))) return url;
  }
  return std::nullopt;
}

}  // namespace quirn
