// The top bar's rules: which link joins a meeting, the countdown, and the
// search placeholder.
#include "ui/sidebar/top_bar.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace quirn;

namespace {

// Checks the static rules of `TopBar` on plain values, with no window and no store. Most tests
// walk a table of named cases, and `SCOPED_TRACE` puts the case's name in any failure. This helper
// fills in only the raw calendar text and the location, the two places a meeting link is looked
// for.
Invitation invitation(const QString &raw, std::optional<QString> location = std::nullopt) {
  Invitation i;
  i.raw = raw;
  i.location = location;
  return i;
}

TEST(TopBar, JoinLinksAreOnlyThoseOfMeetingServices) {
  struct Case {
    const char *name;
    QString raw;
    std::optional<QString> location;
    std::optional<QString> url;
  };
  // The host decides, and it must be a service's domain or lie below one: "us02web.zoom.us"
  // passes, "notzoom.us" does not. The location goes before the raw text, and within the text the
  // first known link wins, so example.com is passed over for the Teams link. A calendar line
  // folded with CRLF and a space is joined first, which turns "meet.goo" and "gle.com" back into
  // one host.
  const Case cases[] = {
      {"google meet", "DESCRIPTION:Join https://meet.google.com/abc-defg-hij now", std::nullopt,
       "https://meet.google.com/abc-defg-hij"},
      {"zoom below its domain", "X:https://us02web.zoom.us/j/123?pwd=x", std::nullopt, "https://us02web.zoom.us/j/123?pwd=x"},
      {"location first", "X:https://zoom.us/j/2", QString("https://meet.google.com/loc"), "https://meet.google.com/loc"},
      {"first known link in text order", "A:https://example.com/x B:https://teams.microsoft.com/l/1 C:https://zoom.us/j/9",
       std::nullopt, "https://teams.microsoft.com/l/1"},
      {"the host in the path is no host", "X:https://evil.example/meet.google.com", std::nullopt, std::nullopt},
      {"a service's host as a path", "X:https://evil.example/zoom.us/j/1", std::nullopt, std::nullopt},
      {"a longer host is no host", "X:https://meet.google.com.evil.example/abc", std::nullopt, std::nullopt},
      {"a name that only ends alike", "X:https://notzoom.us/j/1", std::nullopt, std::nullopt},
      {"user info is not the host", "X:https://meet.google.com@evil.example/x", std::nullopt, std::nullopt},
      {"cal.com needs its video path", "X:https://cal.com/ann/30min", std::nullopt, std::nullopt},
      {"cal.com video", "X:https://app.cal.com/video/abc", std::nullopt, "https://app.cal.com/video/abc"},
      {"unknown host only", "X:https://example.com/meeting", std::nullopt, std::nullopt},
      {"folded across two lines", "DESCRIPTION:https://meet.goo\r\n gle.com/abc-defg", std::nullopt,
       "https://meet.google.com/abc-defg"},
      {"escaped line break ends it", "DESCRIPTION:https://whereby.com/room\\nnext", std::nullopt,
       "https://whereby.com/room"},
      {"stops at a comma", "X:https://meet.jit.si/Room,other", std::nullopt, "https://meet.jit.si/Room"},
      {"facetime", "X:https://facetime.apple.com/join#v=1", std::nullopt, "https://facetime.apple.com/join#v=1"},
      {"capitals in the host", "X:https://MEET.Google.COM/abc", std::nullopt, "https://MEET.Google.COM/abc"},
      {"no links", "SUMMARY:Lunch", std::nullopt, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const auto url = TopBar::findURLs(invitation(c.raw, c.location));
    // Compared first and fatally, so a missing link never reaches the comparison of texts.
    ASSERT_EQ(url.has_value(), c.url.has_value()) << (url ? url->toString().toStdString() : "");
    if (url) {
      // Both sides go through `QUrl`, which lowers the host, so the case with capitals compares
      // equal.
      EXPECT_EQ(url->toString(QUrl::FullyEncoded), QUrl(*c.url).toString(QUrl::FullyEncoded));
    }
  }
}

TEST(TopBar, OnlyWebLinksAreJoinable) {
  EXPECT_TRUE(TopBar::isJoinable(QUrl("https://zoom.us/j/1")));
  EXPECT_TRUE(TopBar::isJoinable(QUrl("http://zoom.us/j/1")));
  EXPECT_FALSE(TopBar::isJoinable(QUrl("file:///etc/passwd")));
  EXPECT_FALSE(TopBar::isJoinable(QUrl("javascript:alert(1)")));
  // The scheme is right but there is no host to open.
  EXPECT_FALSE(TopBar::isJoinable(QUrl("https://")));
}

TEST(TopBar, CountdownText) {
  // The clock time in the last case depends on the locale, so it is fixed here.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  // A fixed moment, passed in as `now`, keeps the result independent of when the test runs.
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
  struct Case {
    const char *name;
    std::optional<qint64> in;  // seconds to the start
    QString text;
  };
  const QDateTime inAnHour = now.addSecs(3600);
  // Minutes are rounded down but never below one: 30 s gives "in 1 min", and 3570 s, or 59.5
  // minutes, gives "in 59 min". From 3600 s on, the local clock time takes the place of the
  // countdown.
  const Case cases[] = {
      {"no start", std::nullopt, ""},
      {"started 5 min ago", -300, "now"},
      {"starts now", 0, "now"},
      {"30 s away", 30, "in 1 min"},
      {"59 min away", 59 * 60 + 30, "in 59 min"},
      {"60 min away", 3600, QLocale().toString(inAnHour.toLocalTime().time(), QLocale::ShortFormat)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<QDateTime> start = c.in ? std::optional(now.addSecs(*c.in)) : std::nullopt;
    EXPECT_EQ(TopBar::countdownText(start, now), c.text);
  }
  // The default locale belongs to the whole program, so US English must not carry over into later
  // tests.
  QLocale::setDefault(QLocale::c());
}

TEST(TopBar, SearchPlaceholder) {
  // Every kind of inbox, a single account's included, shares one text.
  for (const Mailbox &m : {Mailbox::allInboxes(), Mailbox::important(), Mailbox::other(), Mailbox::accountInbox("a")})
    EXPECT_EQ(TopBar::placeholder(m), "Search Inbox") << Mailbox::caseName(m.kind()).toStdString();
  // Any view here that is no inbox gets the general text, folders and labels too.
  for (const Mailbox &m : {Mailbox::flagged(), Mailbox::brief(), Mailbox::folder("a", "x"), Mailbox::label("l")})
    EXPECT_EQ(TopBar::placeholder(m), "Search mail or run any command") << Mailbox::caseName(m.kind()).toStdString();
}

}  // namespace
