// The calendar and the brief on the generated 100,000-message, 3-account
// fixture plus 2,000 stored invitations, GUI-thread time only (no window):
//   - calendar: one rebuild as a revision causes it (the engine's invitation
//     list, the day list's rows, the grid's cells and titles);
//   - brief: one redraw (the four list queries, the meetings, every text
//     and row list the view reads).
// Prints median and p95 of each, with the machine's load average.

#include "accounts/account_store.h"
#include "bench/store_fixture/fixture_gen.h"
#include "bench/support/engine_on_fixture.h"
#include "bench/support/figures.h"
#include "engine/mail_engine.h"
#include "model/invitation.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "ui/dashboards/brief_model.h"
#include "ui/dashboards/calendar_model.h"
#include "ui/list/main_window_state.h"

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <functional>
#include <vector>

using namespace quirn;
using bench::loadAverage;
using bench::report;

namespace {

// Invitations spread over two months around now, a tenth of them updates of
// an earlier event, received over the last three weeks.
bool plantInvitations(MailStore &store, const QList<Account> &accounts, int count) {
  // A single reading of the clock serves every message date and event start. It is in UTC, which
  // the literal Z in the calendar times below relies on. The account list must not be empty, since
  // its size is used as a divisor.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  QList<MailMessage> chunk;
  for (int i = 0; i < count; ++i) {
    MailMessage m;
    m.id = QStringLiteral("bench-invite-%1").arg(i);
    m.account = accounts[i % accounts.size()].id;
    m.folder = QStringLiteral("INBOX");
    m.folderRole = FolderRole::inbox;
    m.uid = 5'000'000 + i;
    m.messageID = QStringLiteral("<%1@example.org>").arg(m.id);
    // With its own id as thread id, each invitation is a conversation by itself.
    m.threadID = m.id;
    m.subject = QStringLiteral("Invitation %1").arg(i);
    m.from = Address{QStringLiteral("Organizer %1").arg(i % 40), QStringLiteral("org%1@example.org").arg(i % 40)};
    // Dates go back a quarter of an hour at a time: the last of 2,000 lies 1999 * 900 = 1,799,100
    // s, almost 21 days, before now.
    m.date = now.addSecs(-qint64(i) * 900);
    chunk << m;
  }
  // The messages go in first, in one call, because the bodies below are stored under their ids.
  if (!store.upsertMessages(chunk)) return false;
  for (int i = 0; i < count; ++i) {
    // Starts lie in whole hours from 120 before now to 599 after it. Since 37 and 720 share no
    // factor, 720 consecutive invitations take 720 different hours: i = 1 gives 37 - 120 = -83, i
    // = 20 gives 740 % 720 - 120 = -100.
    const QDateTime start = now.addSecs((qint64(i) * 37 % 720 - 120) * 3600);
    // An update is made by repeating the UID of the invitation before it: i = 10 goes out as
    // bench-9. The first one has no predecessor and keeps its own.
    const int uid = i % 10 == 0 && i > 0 ? i - 1 : i;
    MailStore::LoadedBody body;
    body.text = QStringLiteral("invitation");
    body.fullText = body.text;
    // The order of the arg calls matters, as each fills the lowest markers left: uid goes into all
    // three %1, the two times into %2 and %3, and the sequence number, 0 to 2, into %4.
    body.invite = QStringLiteral("BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:bench-%1\r\nSUMMARY:Meeting %1\r\n"
                                 "ORGANIZER;CN=Org:mailto:org@example.org\r\nLOCATION:https://zoom.us/j/%1\r\n"
                                 "DTSTART:%2\r\nDTEND:%3\r\nSEQUENCE:%4\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                      .arg(uid)
                      .arg(start.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")),
                           start.addSecs(1800).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")))
                      .arg(i % 3);
    // The first body that cannot be stored ends the planting; messages and bodies written before
    // it stay in the store.
    if (!store.storeLoadedBody(chunk[i].id, body)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  // This has to precede the application object, because Qt picks its platform plugin from the
  // environment while constructing it.
  bench::prepareEnvironment();
  QGuiApplication application(argc, argv);

  fixture::Options o;
  o.messages = 100000;
  o.accounts = 3;
  const QString db = bench::engineOnFixture(QStringLiteral("dashboards"), QStringLiteral("sidebar-100000-3"), o);
  if (db.isEmpty()) {
    std::fprintf(stderr, "no fixture\n");
    return 1;
  }
  MailEngine &engine = MailEngine::shared();
  // Planted before either model exists, so the first rebuild already reads the 2,000 invitations.
  if (!plantInvitations(engine.store(), AccountStore::shared().accounts(), 2000)) {
    std::fprintf(stderr, "could not store the invitations\n");
    return 1;
  }
  AppState &app = AppState::shared();
  app.setMailbox(Mailbox::calendar());
  std::printf("load average at the start: %s\n", qPrintable(loadAverage()));

  MainWindowState state(app, engine, Prefs::shared());
  CalendarModel calendar;
  calendar.setMainState(&state);
  std::vector<double> rebuild;
  qsizetype rows = 0;
  for (int i = 0; i < 60; ++i) {
    QElapsedTimer t;
    t.start();
    calendar.goToToday();
    // Reading every list inside the timed span counts the cost of handing it to a view as well;
    // the sum only gives the results a use.
    rows = calendar.groups().size() + calendar.cells().size() + calendar.monthTitle().size() +
           calendar.weekdays().size();
    // The first three runs warm the caches and are dropped, which leaves 57 samples.
    if (i >= 3) rebuild.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  std::printf("calendar: %lld listed meetings\n", qlonglong(calendar.listed().size()));
  report("calendar", rebuild);

  app.setMailbox(Mailbox::brief());
  BriefModel brief;
  brief.setMainState(&state);
  std::vector<double> redraw;
  for (int i = 0; i < 60; ++i) {
    QElapsedTimer t;
    t.start();
    brief.reload();
    rows = brief.dateLine().size() + brief.greeting().size() + brief.summary().size() + brief.meetings().size() +
           brief.replies().size() + brief.unread().size() + brief.waiting().size() + brief.receipts().size();
    if (i >= 3) redraw.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  // Where a redraw's time goes, one part at a time.
  const auto part = [](const char *name, const std::function<void()> &run) {
    // Same scheme as the loops above, with 20 of 23 runs kept.
    std::vector<double> ms;
    for (int i = 0; i < 23; ++i) {
      QElapsedTimer t;
      t.start();
      run();
      if (i >= 3) ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    report(name, ms);
  };
  part("invitations", [&] { engine.invitations(); });
  // The texts are collected before the clock starts, so "parse" holds the parsing alone, one pass
  // over all listed invitations per sample.
  QStringList texts;
  for (const auto &entry : engine.invitations()) texts << entry.first.raw;
  part("parse", [&] {
    for (const QString &t : texts) Invitation::parse(t);
  });
  part("meetings", [&] { DailyBrief::upcomingMeetings(engine.store(), QDateTime::currentDateTime()); });
  part("needsReply", [&] { engine.messages(Mailbox::needsReply(), std::nullopt, 8); });
  part("important", [&] { engine.messages(Mailbox::important(), std::nullopt, 60); });
  part("waitingOn", [&] { engine.messages(Mailbox::waitingOn(), std::nullopt, 8); });
  part("receipts", [&] { engine.messages(Mailbox::receipts(), std::nullopt, 30); });
  part("recentReceipts", [&] { BriefLogic::recentReceipts(engine, QDateTime::currentDateTime()); });
  // By now rows holds the sum from the last redraw, as the brief's loop has overwritten the
  // calendar's.
  std::printf("brief: %d replies, %d unread, %d waiting, %d meetings (%lld texts)\n", brief.repliesCount(),
              brief.unreadCount(), brief.waitingCount(), brief.meetingsCount(), qlonglong(rows));
  report("brief", redraw);
  std::printf("load average at the end: %s\n", qPrintable(loadAverage()));
  return 0;
}
