// The real quirn program on an X server (Xvfb through xvfb-run) over a
// generated store with invitations and attachments: the brief, the sender
// clean-up and the attachments browser reached by the command palette, the
// calendar by its button in the account strip, grabbed in light and dark, at
// two text scales and in German, for a person to look at; at scale 1.0 the
// brief also failed, busy and written by the stand-in AI provider; there the
// clean-up's bulk bar comes with a ticked box and goes with Clear, and a
// meeting's Open Email shows its invitation card, which Accept turns into its
// answer line. Last, an emptied store shows the clean-up's and attachments'
// empty texts in light and dark. What must show is read back from the
// pictures by tesseract. Each run must end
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
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <utility>

using namespace quirn;

namespace {

// The brief's Write My Brief at text scale 1.0, in the window.
constexpr int kWriteBriefX = 1150, kWriteBriefY = 348;

// The Calendar button of the account strip, in the window: the menu bar and
// the 46-point top bar, then the strip's fourth view button.
constexpr int kCalendarButtonY = 235;

// The clean-up's first box at text scale 1.0, in the window: the view's
// head, then the first row's box.
constexpr int kFirstBoxX = 353, kFirstBoxY = 184;

// The attachments' search field at text scale 1.0, in the window.
constexpr int kFileSearchX = 1160, kFileSearchY = 121;

// In the reading pane at text scale 1.0: the invitation card's Accept
// button, and a point of the card's own fill on the buttons' line.
constexpr int kInviteAcceptX = 820, kInviteButtonsY = 311, kInviteCardFillX = 1200;

QString utcStamp(const QDateTime &t) { return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")); }

// The day list shows today's meetings only: the fixture and the program run
// in a zone where it is now about noon, so that meetings two hours either
// side of now fall on today whatever the hour of the run.
void runNearNoon() {
  const int east = 12 - QDateTime::currentDateTimeUtc().time().hour();
  // These zones' names count hours west of UTC.
  qputenv("TZ", "Etc/GMT" + QByteArray(east > 0 ? "-" : "+") + QByteArray::number(std::abs(east)));
  tzset();
}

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

// A word tesseract read, where it stands in the picture.
struct Word {
  QString text;
  QRect box;
};

// The words of `area` of a picture (all of it when empty) as tesseract reads
// them, placed in the picture; a dark picture is read inverted and twice its
// size, where small text reads better.
QList<Word> wordsIn(const QImage &picture, const QRect &area = {}) {
  const QRect part = area.isEmpty() ? picture.rect() : area & picture.rect();
  QImage img = picture.copy(part).convertToFormat(QImage::Format_RGB32);
  qint64 light = 0;
  for (int y = 0; y < img.height(); y += 8)
    for (int x = 0; x < img.width(); x += 8) light += qGray(img.pixel(x, y));
  if (light / ((img.height() / 8 + 1) * (img.width() / 8 + 1)) < 128) img.invertPixels();
  img = img.scaled(img.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QTemporaryDir dir;
  const QString shot = dir.path() + "/shot.png";
  if (!img.save(shot)) return {};
  QProcess tesseract;
  // One thread: its threads only fight each other on a loaded machine.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
  tesseract.setProcessEnvironment(env);
  tesseract.start(QStringLiteral("tesseract"), {shot, QStringLiteral("stdout"), QStringLiteral("tsv")});
  if (!tesseract.waitForFinished(120000) || tesseract.exitCode() != 0) return {};
  QList<Word> words;
  for (const QString &line : QString::fromUtf8(tesseract.readAllStandardOutput()).split(u'\n')) {
    const QStringList f = line.split(u'\t');
    if (f.size() < 12 || f[0] != QLatin1String("5") || f[11].trimmed().isEmpty()) continue;
    words.append({f[11].trimmed(), QRect(part.x() + f[6].toInt() / 2, part.y() + f[7].toInt() / 2, f[8].toInt() / 2,
                                         f[9].toInt() / 2)});
  }
  return words;
}

// The words read, in order, one space apart.
QString textOf(const QList<Word> &words) {
  QStringList out;
  for (const Word &w : words) out << w.text;
  return out.join(u' ');
}

// The first word read as exactly `text` at or below `top`, or an empty box.
QRect boxOf(const QList<Word> &words, const QString &text, int top = 0) {
  for (const Word &w : words)
    if (w.text == text && w.box.top() >= top) return w.box;
  return {};
}

// Pixels of `rect` within a few steps of `colour` on each channel.
int pixelsNear(const QImage &img, const QRect &rect, QColor colour) {
  int n = 0;
  const QRect r = rect & img.rect();
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) < 12 && std::abs(c.green() - colour.green()) < 12 &&
          std::abs(c.blue() - colour.blue()) < 12)
        ++n;
    }
  return n;
}

bool clickAt(const QString &window, QPoint at) {
  return test::xdotool({"mousemove", "--window", window, QString::number(at.x()), QString::number(at.y()), "click",
                        "1"}) &&
         test::xdotool({"mousemove", "1590", "990"});
}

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
  if (test::ranUnderX(1800000, true)) return;

  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  runNearNoon();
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
    {
      // Each run answers the invitation afresh.
      QSettings settings(QStringLiteral("Quirn"), QStringLiteral("Quirn"));
      settings.remove(QStringLiteral("rsvpAnswers"));
      settings.sync();
    }
    QProcess quirn;
    const WId window = startQuirn(quirn, QString::fromLatin1(r.locale));
    ASSERT_NE(window, WId(0));
    const QString id = QString::number(window);
    ASSERT_TRUE(test::xdotool({"windowfocus", "--sync", id}));
    QTest::qWait(300);

    // The brief's AI panel at each step, and what a picture reads.
    const auto briefStates = [&](const char *name) {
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
        EXPECT_TRUE(grab(window).save(dir + "/app-dashboard-brief-ai-failed-" + name + ".png"));
        fake.script(QJsonArray{QJsonObject{
            {"answer", "Two replies wait on you: the draft review and the invoice. The design review is under way."},
            {"delay", 4}}});
        ASSERT_TRUE(test::xdotool({"mousemove", "--window", id, x, y, "click", "1"}));
        ASSERT_TRUE(waitForRequests(2)) << "Write My Brief did not ask again after a failure";
        QTest::qWait(800);
        EXPECT_TRUE(grab(window).save(dir + "/app-dashboard-brief-ai-busy-" + name + ".png"));
        QTest::qWait(5500);
        EXPECT_TRUE(grab(window).save(dir + "/app-dashboard-brief-ai-written-" + name + ".png"));
      ASSERT_TRUE(test::xdotool({"mousemove", "1590", "990"}));
    };
    // Reads `area` of the window until `ready` holds for what it reads (a
    // loaded machine draws late); the last picture and its words.
    const auto readUntil = [&](const QRect &area, const std::function<bool(const QString &)> &ready) {
      std::pair<QImage, QList<Word>> read;
      for (int i = 0; i < 30; ++i) {
        read.first = grab(window);
        read.second = wordsIn(read.first, area);
        if (ready(textOf(read.second))) break;
        QTest::qWait(1000);
      }
      return read;
    };
    // A ticked box brings the bulk bar and draws in the accent, which the
    // checked period segment shows; Clear takes both away.
    const auto bulkBar = [&](const QImage &shown, const char *name) {
      const QColor accent = shown.pixelColor(1150, 108);
      const QRect boxes(kFirstBoxX - 14, 150, 28, shown.height() - 150);
      EXPECT_EQ(pixelsNear(shown, boxes, accent), 0) << "a box is ticked before any click";
      // The view's head, the bulk bar and the first rows.
      const QRect head(300, 86, shown.width() - 300, 240);
      EXPECT_FALSE(textOf(wordsIn(shown, head)).contains("selected"));
      ASSERT_TRUE(clickAt(id, {kFirstBoxX, kFirstBoxY}));
      const auto [ticked, words] = readUntil(head, [](const QString &t) { return t.contains("1 selected"); });
      EXPECT_TRUE(ticked.save(dir + "/app-dashboard-cleanup-bulk-" + name + ".png"));
      const QString text = textOf(words);
      EXPECT_TRUE(text.contains("1 selected")) << qPrintable(text);
      EXPECT_TRUE(text.contains("Move to Other")) << qPrintable(text);
      EXPECT_GT(pixelsNear(ticked, boxes, accent), 100) << "the ticked box is not drawn in the accent";
      const QRect clear = boxOf(words, "Clear");
      ASSERT_TRUE(clear.isValid()) << qPrintable(text);
      ASSERT_TRUE(clickAt(id, clear.center()));
      const auto [cleared, after] = readUntil(head, [](const QString &t) { return !t.contains("selected"); });
      EXPECT_FALSE(textOf(after).contains("selected")) << "Clear left the bulk bar";
      EXPECT_EQ(pixelsNear(cleared, boxes, accent), 0) << "Clear left a box ticked";
    };
    // Typing into the attachments' search narrows the grid and backspaces
    // widen it again: the grid hands the cards that leave to the rows that
    // come, and must still let the program end cleanly.
    const auto searchFiles = [&](const char *name) {
      ASSERT_TRUE(clickAt(id, {kFileSearchX, kFileSearchY}));
      ASSERT_TRUE(test::xdotool({"type", "--delay", "120", "slides"}));
      const QImage shown = grab(window);
      const QRect grid(300, 200, shown.width() - 300, shown.height() - 200);
      const auto [narrowed, words] = readUntil(grid, [](const QString &t) { return !t.contains("budget"); });
      EXPECT_TRUE(narrowed.save(dir + "/app-dashboard-attachments-search-" + name + ".png"));
      const QString text = textOf(words);
      EXPECT_TRUE(text.contains("slides.pptx")) << qPrintable(text);
      EXPECT_FALSE(text.contains("budget.xlsx")) << qPrintable(text);
      for (int i = 0; i < 6; ++i) ASSERT_TRUE(test::xdotool({"key", "--delay", "120", "BackSpace"}));
      const auto [widened, all] = readUntil(grid, [](const QString &t) { return t.contains("Quarterly report"); });
      EXPECT_TRUE(textOf(all).contains("Quarterly report")) << qPrintable(textOf(all));
      ASSERT_TRUE(test::xdotool({"key", "Escape"}));
    };
    // The ended meeting's Open Email shows its message with the invitation
    // card; Accept turns the buttons into the answer line.
    const auto inviteCard = [&](const char *name) {
      // The calendar's day list, then the reading pane's head.
      const QImage calendar = grab(window);
      const QList<Word> shown = wordsIn(calendar, QRect(560, 86, calendar.width() - 560, 500));
      const QRect open = boxOf(shown, "Open");
      ASSERT_TRUE(open.isValid()) << qPrintable(textOf(shown));
      ASSERT_TRUE(clickAt(id, open.center()));
      const QRect pane(672, 86, calendar.width() - 672, 300);
      // The subject is read from the band above the card: with the card's
      // filled buttons in the same crop the reader can skip the subject line.
      const QRect subject(672, 86, calendar.width() - 672, 110);
      readUntil(subject, [](const QString &t) { return t.contains("Invitation: Standup"); });
      QTest::qWait(1000);  // the card under the header
      const QImage unanswered = grab(window);
      EXPECT_TRUE(unanswered.save(dir + "/app-invite-card-" + name + ".png"));
      const QString title = textOf(wordsIn(unanswered, subject));
      EXPECT_TRUE(title.contains("Invitation: Standup")) << qPrintable(title);
      const QString text = textOf(wordsIn(unanswered, pane));
      EXPECT_FALSE(text.contains("answered", Qt::CaseInsensitive)) << qPrintable(text);
      // Accept stands out of the card in its own fill; its white text reads
      // too poorly to find it by.
      const QColor cardFill = unanswered.pixelColor(kInviteCardFillX, kInviteButtonsY);
      const QColor acceptFill = unanswered.pixelColor(kInviteAcceptX - 30, kInviteButtonsY);
      // The button's padding left of its text.
      const QRect buttons(kInviteAcceptX - 44, kInviteButtonsY - 12, 22, 24);
      EXPECT_GT(pixelsNear(unanswered, buttons, acceptFill), 400) << "no Accept button on the card";
      EXPECT_EQ(pixelsNear(unanswered, buttons, cardFill), 0) << "no Accept button on the card";
      ASSERT_TRUE(clickAt(id, {kInviteAcceptX, kInviteButtonsY}));
      const auto [answered, after] =
          readUntil(pane, [](const QString &t) { return t.contains("answered: Accepted", Qt::CaseInsensitive); });
      EXPECT_TRUE(answered.save(dir + "/app-invite-card-answered-" + name + ".png"));
      const QString answer = textOf(after);
      EXPECT_TRUE(answer.contains("You answered: Accepted", Qt::CaseInsensitive)) << qPrintable(answer);
      EXPECT_LT(pixelsNear(answered, buttons, acceptFill), 50) << "Accept stays beside the answer line";
    };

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
      if (r.scale != 1.0) continue;
      const QLatin1String place(p.name);
      if (place == QLatin1String("brief")) {
        ASSERT_NO_FATAL_FAILURE(briefStates(r.name));
      } else if (place == QLatin1String("cleanup")) {
        ASSERT_NO_FATAL_FAILURE(bulkBar(img, r.name));
      } else if (place == QLatin1String("attachments")) {
        ASSERT_NO_FATAL_FAILURE(searchFiles(r.name));
      } else if (place == QLatin1String("calendar")) {
        ASSERT_NO_FATAL_FAILURE(inviteCard(r.name));
      }
    }
    quirn.terminate();
    ASSERT_TRUE(quirn.waitForFinished(60000)) << "quirn did not quit";
    EXPECT_EQ(quirn.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quirn.exitCode(), 0) << "quirn's exit (its leak check is above)";
    if (r.scale == 1.0) {
      QSettings settings(QStringLiteral("Quirn"), QStringLiteral("Quirn"));
      const QString answers = QString::fromUtf8(settings.value(QStringLiteral("rsvpAnswers")).toByteArray());
      EXPECT_TRUE(answers.contains(QLatin1String("\"shot-1\":\"ACCEPTED\""))) << qPrintable(answers);
    }
  }

  // Nothing stored: the clean-up's and the attachments' empty texts.
  {
    MailStore store(made.databasePath);
    ASSERT_TRUE(store.exec(QStringLiteral("DELETE FROM messages")));
  }
  struct Empty {
    const char *place;
    const char *command;
    const char *text;
  };
  const Empty empties[] = {{"cleanup", "Go to Clean Up", "No senders with more than one email in this period."},
                           {"attachments", "Go to Attachments",
                            "No attachments yet. Files show up here as messages download."}};
  for (const Run &r : {runs[0], runs[1]}) {
    SCOPED_TRACE(std::string("empty ") + r.name);
    Prefs::shared().setAppearance(r.appearance);
    Prefs::shared().setTextScale(r.scale);
    QProcess quirn;
    const WId window = startQuirn(quirn, QString::fromLatin1(r.locale));
    ASSERT_NE(window, WId(0));
    const QString id = QString::number(window);
    ASSERT_TRUE(test::xdotool({"windowfocus", "--sync", id}));
    QTest::qWait(300);
    for (const Empty &e : empties) {
      SCOPED_TRACE(e.place);
      ASSERT_TRUE(test::xdotool({"key", "--window", id, "ctrl+k"}));
      QTest::qWait(700);
      ASSERT_TRUE(test::xdotool({"type", "--delay", "30", e.command}));
      QTest::qWait(400);
      ASSERT_TRUE(test::xdotool({"key", "Return"}));
      const QString want = QString::fromUtf8(e.text);
      QImage img;
      QString text;
      for (int i = 0; i < 30 && !text.contains(want); ++i) {
        QTest::qWait(1000);
        img = grab(window);
        text = textOf(wordsIn(img, QRect(300, 86, img.width() - 300, 300)));
      }
      EXPECT_TRUE(img.save(dir + "/app-dashboard-" + e.place + "-empty-" + r.name + ".png"));
      EXPECT_TRUE(text.contains(want)) << qPrintable(text);
    }
    quirn.terminate();
    ASSERT_TRUE(quirn.waitForFinished(60000)) << "quirn did not quit";
    EXPECT_EQ(quirn.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quirn.exitCode(), 0) << "quirn's exit (its leak check is above)";
  }
}

}  // namespace
