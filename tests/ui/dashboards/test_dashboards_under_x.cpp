// The real quirn program on an X server (Xvfb through xvfb-run) over a
// generated store with invitations and attachments: the brief, the sender
// clean-up and the attachments browser reached by the command palette, the
// calendar by its button in the account strip, grabbed in light and dark, at
// two text scales and in German, for a person to look at; at scale 1.0 the
// brief also failed, busy and written by the stand-in AI provider. Each run must end
// with code 0: a dashboard that leaves objects behind at exit fails the
// program's leak check. The test program starts itself again under
// xvfb-run; that run starts quirn.
#include "bench/store_fixture/fixture_gen.h"
#include "model/app_folder.h"
#include "model/mail_records.h"
#include "peers/fake_ai_provider.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "support/test_env.h"
#include "support/under_x.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

using namespace quirn;

namespace {

// The brief's Write My Brief at text scale 1.0, in the window.
constexpr int kWriteBriefX = 1150, kWriteBriefY = 348;

// The Calendar button of the account strip, in the window: the menu bar and
// the 46-point top bar, then the strip's fourth view button.
constexpr int kCalendarButtonY = 235;

QString utcStamp(const QDateTime &t) { return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")); }

// Meetings of today (one under way, one ended, one all day, one later) and
// tomorrow, and mail with attachments of several kinds, all in the inbox of
// the fixture's first account.
bool plant(const QString &databasePath, const QString &account) {
  MailStore store(databasePath);
  const QDateTime now = QDateTime::currentDateTime();
  const QDate today = now.date();
  struct Invite {
    const char *summary;
    QString when;  // DTSTART and DTEND lines
  };
  const QString dateOnly = QStringLiteral("yyyyMMdd");
  const QList<Invite> invites = {
      {"Design review", "DTSTART:" + utcStamp(now.addSecs(-600)) + "\r\nDTEND:" + utcStamp(now.addSecs(3000))},
      {"Standup", "DTSTART:" + utcStamp(now.addSecs(-7200)) + "\r\nDTEND:" + utcStamp(now.addSecs(-6300))},
      {"Offsite", "DTSTART;VALUE=DATE:" + today.toString(dateOnly) + "\r\nDTEND;VALUE=DATE:" +
                      today.addDays(1).toString(dateOnly)},
      {"Budget planning", "DTSTART:" + utcStamp(now.addSecs(5400)) + "\r\nDTEND:" + utcStamp(now.addSecs(7200))},
      {"Customer call", "DTSTART:" + utcStamp(now.addDays(1)) + "\r\nDTEND:" + utcStamp(now.addDays(1).addSecs(1800))},
  };
  const QStringList files = {"Quarterly report.pdf", "Photo.JPG",   "backup.tar.gz",
                             "budget.xlsx",          "notes.txt",   "slides.pptx"};
  QList<MailMessage> rows;
  for (int i = 0; i < invites.size() + files.size(); ++i) {
    MailMessage m;
    m.id = QStringLiteral("shot-%1").arg(i);
    m.account = account;
    m.folder = QStringLiteral("INBOX");
    m.folderRole = FolderRole::inbox;
    m.uid = 9'000'000 + i;
    m.messageID = QStringLiteral("<%1@example.org>").arg(m.id);
    m.threadID = m.id;
    m.subject = i < invites.size() ? QStringLiteral("Invitation: %1").arg(invites[i].summary)
                                   : QStringLiteral("About %1").arg(files[i - invites.size()]);
    m.from = Address{QStringLiteral("Dana Meyer"), QStringLiteral("dana@example.org")};
    m.date = now.toUTC().addSecs(-3600 * (i + 1));
    rows << m;
  }
  if (!store.upsertMessages(rows)) return false;
  for (int i = 0; i < rows.size(); ++i) {
    MailStore::LoadedBody body;
    body.text = rows[i].subject;
    body.fullText = body.text;
    if (i < invites.size()) {
      body.invite = QStringLiteral("BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:shot-%1\r\nSUMMARY:%2\r\n"
                                   "ORGANIZER;CN=Dana Meyer:mailto:dana@example.org\r\n"
                                   "LOCATION:https://meet.google.com/abc-defg-hij\r\n%3\r\nSEQUENCE:0\r\n"
                                   "END:VEVENT\r\nEND:VCALENDAR\r\n")
                        .arg(i)
                        .arg(QString::fromUtf8(invites[i].summary), invites[i].when);
    } else {
      body.hasAttachments = true;
      body.attachNames = files[i - invites.size()];
    }
    if (!store.storeLoadedBody(rows[i].id, body)) return false;
  }
  return true;
}

QImage grab(WId window) { return QGuiApplication::primaryScreen()->grabWindow(window).toImage(); }

int distinctColours(const QImage &img) {
  QSet<QRgb> colours;
  for (int y = 0; y < img.height(); y += 4)
    for (int x = 0; x < img.width(); x += 4) colours.insert(img.pixel(x, y));
  return int(colours.size());
}

// Starts quirn and waits for its first frame; the window's id, or 0.
WId startQuirn(QProcess &quirn, const QString &locale) {
  QFile::remove(logFilePath());
  QProcessEnvironment env = test::underXEnvironment();
  env.insert("LANG", locale + ".UTF-8");
  env.insert("LC_ALL", locale + ".UTF-8");
  quirn.setProcessEnvironment(env);
  quirn.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  quirn.start(test::quirnProgram(), {});
  if (!quirn.waitForStarted()) return 0;
  const bool drawn = test::waitForFirstFrame(quirn, logFilePath());
  EXPECT_TRUE(drawn) << "no first frame; log:\n" << qPrintable(test::readText(logFilePath()));
  if (!drawn) return 0;
  QTest::qWait(500);
  return test::windowNamed(QStringLiteral("Quirn"));
}

TEST(DashboardsUnderX, TheRealProgramShowsEachDashboard) {
  if (test::ranUnderX(900000, true)) return;

  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  fixture::Options o;
  o.messages = 600;
  o.accounts = 2;
  const fixture::Result made = fixture::generate(appSupportDirectory(), o);
  ASSERT_TRUE(made.ok);
  ASSERT_TRUE(plant(made.databasePath, made.accounts.first().id));
  test::FakeAIProvider fake;
  ASSERT_TRUE(fake.running());
  const QString dir = test::binaryDir() + "/tests/ui/screenshots";
  QDir().mkpath(dir);

  struct Run {
    const char *name;
    AppearanceMode appearance;
    double scale;
    const char *locale;
  };
  const Run runs[] = {{"light-1.0", AppearanceMode::light, 1.0, "en_US"},
                      {"dark-1.0", AppearanceMode::dark, 1.0, "en_US"},
                      {"light-1.25", AppearanceMode::light, 1.25, "en_US"},
                      {"dark-1.25", AppearanceMode::dark, 1.25, "en_US"},
                      {"light-1.0-de_DE", AppearanceMode::light, 1.0, "de_DE"}};
  for (const Run &r : runs) {
    SCOPED_TRACE(r.name);
    Prefs::shared().setLayout(MailLayout::panels);
    Prefs::shared().setAppearance(r.appearance);
    Prefs::shared().setTextScale(r.scale);
    Prefs::shared().setAiProvider(AIProvider::ollama);
    Prefs::shared().setAiBaseURL(fake.base().toString());
    fake.reset();
    QProcess quirn;
    const WId window = startQuirn(quirn, QString::fromLatin1(r.locale));
    ASSERT_NE(window, WId(0));
    const QString id = QString::number(window);
    ASSERT_TRUE(test::xdotool({"windowfocus", "--sync", id}));
    QTest::qWait(300);

    // The palette's "Go to …" commands, and the strip's Calendar button
    // (the fourth of its views, below the menu and top bars).
    struct Place {
      const char *name;
      const char *command;
    };
    const Place places[] = {{"brief", "Go to Today"},
                            {"cleanup", "Go to Clean Up"},
                            {"attachments", "Go to Attachments"},
                            {"calendar", nullptr}};
    for (const Place &p : places) {
      SCOPED_TRACE(p.name);
      const QImage before = grab(window);
      if (p.command) {
        ASSERT_TRUE(test::xdotool({"key", "--window", id, "ctrl+k"}));
        QTest::qWait(700);
        ASSERT_TRUE(test::xdotool({"type", "--delay", "30", p.command}));
        QTest::qWait(400);
        ASSERT_TRUE(test::xdotool({"key", "Return"}));
      } else {
        ASSERT_TRUE(test::xdotool({"mousemove", "--window", id, "35", QString::number(kCalendarButtonY), "click", "1"}));
        // Off the window again: no tooltip of the button in the picture.
        ASSERT_TRUE(test::xdotool({"mousemove", "1590", "990"}));
      }
      QTest::qWait(2000);  // the dashboard's first frames, avatars and icons
      const QImage img = grab(window);
      ASSERT_FALSE(img.isNull());
      EXPECT_TRUE(img.save(dir + "/app-dashboard-" + p.name + "-" + r.name + ".png"));
      EXPECT_GT(distinctColours(img), 12) << "the window looks blank";
      EXPECT_NE(img, before) << "going there changed nothing";
      if (QLatin1String(p.name) != QLatin1String("brief") || r.scale != 1.0) continue;

      // The provider fails, then answers after a while: the brief's AI
      // panel failed, busy and written.
      const auto requests = [&] { return int(fake.requests().size()); };
      const auto waitForRequests = [&](int n) {
        for (int i = 0; i < 1200 && requests() < n; ++i) QTest::qWait(50);
        return requests() == n;
      };
      const QString x = QString::number(kWriteBriefX), y = QString::number(kWriteBriefY);
      fake.script(QJsonArray{QJsonObject{{"status", 500}, {"body", R"({"error":"overloaded"})"}}});
      ASSERT_TRUE(test::xdotool({"mousemove", "--window", id, x, y, "click", "1"}));
      ASSERT_TRUE(waitForRequests(1)) << "Write My Brief reached no provider";
      QTest::qWait(1500);
      EXPECT_TRUE(grab(window).save(dir + "/app-dashboard-brief-ai-failed-" + r.name + ".png"));
      fake.script(QJsonArray{QJsonObject{
          {"answer", "Two replies wait on you: the draft review and the invoice. The design review is under way."},
          {"delay", 4}}});
      ASSERT_TRUE(test::xdotool({"mousemove", "--window", id, x, y, "click", "1"}));
      ASSERT_TRUE(waitForRequests(2)) << "Write My Brief did not ask again after a failure";
      QTest::qWait(800);
      EXPECT_TRUE(grab(window).save(dir + "/app-dashboard-brief-ai-busy-" + r.name + ".png"));
      QTest::qWait(5500);
      EXPECT_TRUE(grab(window).save(dir + "/app-dashboard-brief-ai-written-" + r.name + ".png"));
      ASSERT_TRUE(test::xdotool({"mousemove", "1590", "990"}));
    }
    quirn.terminate();
    ASSERT_TRUE(quirn.waitForFinished(60000)) << "quirn did not quit";
    EXPECT_EQ(quirn.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quirn.exitCode(), 0) << "quirn's exit (its leak check is above)";
  }
}

}  // namespace
