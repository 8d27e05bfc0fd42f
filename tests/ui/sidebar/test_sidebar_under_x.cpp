// The real quirn program on an X server (Xvfb through xvfb-run) over a
// generated store: the sidebar and the account strip with 0, 1 and 2
// accounts (their servers refuse, so each account shows its error), smart
// inbox on and off, light and dark, text scale 1.0 and 1.25, one account
// filtered by its strip button; the command palette opened with Ctrl+K,
// empty, after "arc", and with local mail and "On your mail servers"; the top
// bar with a meeting chip.
// Each picture is grabbed from the X server for a person to look at, and
// checked for a blank window, for a sidebar not drawn in the chosen look,
// and for parts that do not follow what changed (accounts, smart inbox, text
// scale, palette, meeting, filter). The test program starts itself again under
// xvfb-run; that second run starts quirn.
#include "bench/store_fixture/fixture_gen.h"
#include "model/app_folder.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "support/test_env.h"
#include "support/under_x.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace quirn;

namespace {

QString shotPath(const QString &name) {
  const QString dir = test::binaryDir() + "/tests/ui/screenshots";
  QDir().mkpath(dir);
  return dir + "/app-sidebar-" + name + ".png";
}

int distinctColours(const QImage &img, const QRect &area) {
  QSet<QRgb> colours;
  const QRect a = area.intersected(img.rect());
  for (int y = a.top(); y <= a.bottom(); y += 2)
    for (int x = a.left(); x <= a.right(); x += 2) colours.insert(img.pixel(x, y));
  return int(colours.size());
}

// The mean lightness of an area, 0 to 255.
double lightness(const QImage &img, const QRect &area) {
  const QRect a = area.intersected(img.rect());
  double sum = 0;
  int n = 0;
  for (int y = a.top(); y <= a.bottom(); y += 2)
    for (int x = a.left(); x <= a.right(); x += 2, ++n) sum += QColor(img.pixel(x, y)).lightness();
  return n ? sum / n : 0;
}

// Share of the area's pixels that differ between two pictures of one size.
double changed(const QImage &a, const QImage &b, const QRect &area) {
  if (a.size() != b.size()) return 1;
  const QRect r = area.intersected(a.rect());
  int differ = 0, n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x, ++n) differ += a.pixel(x, y) != b.pixel(x, y);
  return n ? double(differ) / n : 0;
}

// The window's parts, as the main window lays them out below its menu bar:
// the top bar across, the account strip (70 wide) at the left under it, the
// sidebar (228) beside the strip, the palette's sheet in the middle.
QRect stripArea(const QImage &img) { return QRect(0, 90, 66, img.height() - 180); }
QRect sidebarArea(const QImage &img) { return QRect(74, 90, 220, img.height() - 120); }
QRect topBarRightArea(const QImage &img) { return QRect(img.width() - 340, 40, 340, 44); }
QRect paletteArea(const QImage &img) { return QRect(img.width() / 2 - 300, 190, 600, 440); }

// Pixels of the accent blue (the Join button's fill) in an area.
int bluePixels(const QImage &img, const QRect &area) {
  const QRect a = area.intersected(img.rect());
  int n = 0;
  for (int y = a.top(); y <= a.bottom(); ++y)
    for (int x = a.left(); x <= a.right(); ++x) {
      const QColor c(img.pixel(x, y));
      n += c.blue() > 200 && c.red() < 90 && c.green() < 150;
    }
  return n;
}

class Quirn {
 public:
  Quirn() {
    QFile::remove(logFilePath());
    process_.setProcessEnvironment(test::underXEnvironment());
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(test::quirnProgram(), {});
  }
  ~Quirn() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();  // SIGTERM: the orderly quit
    if (!process_.waitForFinished(120000)) process_.kill();
  }
  // Until the first frame is in the log and the window is on the display.
  bool shown() {
    if (!process_.waitForStarted()) return false;
    const bool drawn = test::waitForFirstFrame(process_, logFilePath());
    if (!drawn) return false;
    for (int i = 0; i < 600 && !window_; ++i) {
      window_ = test::windowNamed(QStringLiteral("Quirn"));
      if (!window_) QTest::qWait(100);
    }
    return window_ != 0;
  }
  // A grab once the window has stopped changing (avatars, counts and the
  // first sync's errors have come in). With `ready` (a field's caret blinks,
  // so the window never stays still): once it holds, and 1.5 s later.
  QImage settled(const std::function<bool(const QImage &)> &ready = {}) {
    QImage img;
    int same = 0;
    for (int i = 0; i < 400; ++i) {
      QTest::qWait(150);
      const QImage now = grab();
      same = (!img.isNull() && now == img) ? same + 1 : 0;
      img = now;
      if (ready && ready(img)) {
        QTest::qWait(1500);
        return grab();
      }
      if (!ready && same >= 3) break;
    }
    return img;
  }
  QImage grab() const { return QGuiApplication::primaryScreen()->grabWindow(window_).toImage(); }
  bool key(const QString &keys) {
    return test::xdotool({"windowfocus", "--sync", QString::number(window_)}) && test::xdotool({"key", keys});
  }
  bool type(const QString &text) {
    return test::xdotool({"windowfocus", "--sync", QString::number(window_)}) &&
           test::xdotool({"type", "--delay", "60", text});
  }
  bool click(QPoint at) {
    return test::xdotool({"mousemove", "--window", QString::number(window_), QString::number(at.x()),
                          QString::number(at.y()), "click", "1"});
  }
  bool quit() {
    process_.terminate();
    return process_.waitForFinished(120000) && process_.exitStatus() == QProcess::NormalExit &&
           process_.exitCode() == 0;
  }

 private:
  QProcess process_;
  WId window_ = 0;
};

// The program's account list: the generated file's first `n` accounts.
void keepAccounts(const QByteArray &generated, int n) {
  const QJsonArray all = QJsonDocument::fromJson(generated).array();
  QJsonArray kept;
  for (int i = 0; i < n && i < all.size(); ++i) kept.append(all[i]);
  QFile f(appSupportDirectory() + "/accounts.json");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(QJsonDocument(kept).toJson());
}

// An invitation starting in 20 minutes, joined on the web.
void addMeeting(const QString &account) {
  MailStore store(appSupportDirectory() + "/mail.sqlite");
  const QDateTime now = QDateTime::currentDateTime();
  const auto stamp = [](const QDateTime &t) { return t.toString("yyyyMMdd'T'HHmmss"); };
  MailMessage msg;
  msg.id = "sidebar-meeting";
  msg.account = account;
  msg.folder = "INBOX";
  msg.folderRole = FolderRole::inbox;
  msg.uid = 990001;
  msg.messageID = "<sidebar-meeting@example.org>";
  msg.threadID = msg.id;
  msg.subject = "Invitation: Design review";
  msg.from = Address{QString("Organiser"), "org@example.org"};
  msg.date = QDateTime::currentDateTimeUtc().addSecs(-3600);
  msg.calendarInvite = QStringLiteral("BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:sidebar-meeting\r\n"
                                      "SUMMARY:Design review\r\nDTSTART:%1\r\nDTEND:%2\r\n"
                                      "LOCATION:https://meet.google.com/abc-defg-hij\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                           .arg(stamp(now.addSecs(1200)), stamp(now.addSecs(3000)));
  ASSERT_TRUE(store.upsertMessages(msg));
  MailStore::LoadedBody body;
  body.text = "invitation";
  body.invite = msg.calendarInvite;
  body.fullText = "invitation";
  ASSERT_TRUE(store.storeLoadedBody(msg.id, body));
}

TEST(SidebarUnderX, StripSidebarPaletteAndTopBarOfTheRealProgram) {
  if (test::ranUnderX(1800000, true)) return;

  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  fixture::Options o;
  o.messages = 400;
  o.accounts = 3;
  const fixture::Result r = fixture::generate(appSupportDirectory(), o);
  ASSERT_TRUE(r.ok);
  ASSERT_FALSE(r.subjectWords.isEmpty());
  QFile generated(r.accountsPath);
  ASSERT_TRUE(generated.open(QIODevice::ReadOnly));
  const QByteArray accountsFile = generated.readAll();
  ASSERT_EQ(QJsonDocument::fromJson(accountsFile).array().size(), 3);

  struct Shot {
    const char *name;
    int accounts;
    AppearanceMode appearance;
    double scale;
    bool smart;
  };
  const Shot shots[] = {
      {"0-accounts-light-1.0", 0, AppearanceMode::light, 1.0, true},
      {"1-account-light-1.0", 1, AppearanceMode::light, 1.0, true},
      {"2-accounts-light-1.0", 2, AppearanceMode::light, 1.0, true},
      {"2-accounts-light-1.0-plain-inbox", 2, AppearanceMode::light, 1.0, false},
      {"2-accounts-dark-1.0", 2, AppearanceMode::dark, 1.0, true},
      {"2-accounts-light-1.25", 2, AppearanceMode::light, 1.25, true},
      {"2-accounts-dark-1.25", 2, AppearanceMode::dark, 1.25, true},
  };
  QHash<QString, QImage> taken;
  for (const Shot &s : shots) {
    SCOPED_TRACE(s.name);
    // The program reads these from the shared XDG folders at its start.
    keepAccounts(accountsFile, s.accounts);
    Prefs::shared().setAppearance(s.appearance);
    Prefs::shared().setTextScale(s.scale);
    Prefs::shared().setSmartInbox(s.smart);
    Quirn quirn;
    ASSERT_TRUE(quirn.shown()) << "no window; log:\n" << qPrintable(test::readText(logFilePath()));
    const QImage img = quirn.settled();
    ASSERT_FALSE(img.isNull());
    ASSERT_GT(img.width(), 600);
    EXPECT_TRUE(img.save(shotPath(s.name)));
    EXPECT_GT(distinctColours(img, img.rect()), 12) << "the window looks blank";
    EXPECT_GT(distinctColours(img, sidebarArea(img)), 6) << "the sidebar looks blank";
    const double sidebarLight = lightness(img, sidebarArea(img));
    if (s.accounts == 0) {
      // The first start's welcome sheet dims the whole window.
    } else if (s.appearance == AppearanceMode::dark)
      EXPECT_LT(sidebarLight, 110) << "a light sidebar in the dark look";
    else
      EXPECT_GT(sidebarLight, 150) << "a dark sidebar in the light look";
    taken.insert(s.name, img);
    EXPECT_TRUE(quirn.quit()) << "quirn did not quit cleanly";
  }

  const auto differs = [&](const char *a, const char *b, QRect (*area)(const QImage &), const char *what) {
    ASSERT_TRUE(taken.contains(a) && taken.contains(b));
    EXPECT_GT(changed(taken[a], taken[b], area(taken[a])), 0.002) << what << ": " << a << " and " << b << " look alike";
  };
  differs("0-accounts-light-1.0", "1-account-light-1.0", stripArea, "the strip ignores the accounts");
  differs("1-account-light-1.0", "2-accounts-light-1.0", stripArea, "the strip ignores the accounts");
  differs("2-accounts-light-1.0", "2-accounts-light-1.0-plain-inbox", sidebarArea, "the smart inbox setting");
  differs("2-accounts-light-1.0", "2-accounts-light-1.25", sidebarArea, "the text scale");
  differs("2-accounts-dark-1.0", "2-accounts-dark-1.25", sidebarArea, "the text scale");
  // Two accounts and their strip buttons: more colours than no account.
  EXPECT_GT(distinctColours(taken["2-accounts-light-1.0"], stripArea(taken["2-accounts-light-1.0"])),
            distinctColours(taken["0-accounts-light-1.0"], stripArea(taken["0-accounts-light-1.0"])));

  // The palette and the meeting chip, on two accounts in the light look.
  keepAccounts(accountsFile, 2);
  Prefs::shared().setAppearance(AppearanceMode::light);
  Prefs::shared().setTextScale(1.0);
  Prefs::shared().setSmartInbox(true);
  addMeeting("acc1");
  QString fewMatches;
  {
    MailStore store(appSupportDirectory() + "/mail.sqlite");
    for (const QString &word : r.subjectWords) {
      const qsizetype n = word.size() >= 3 ? store.search(word, 200).size() : 0;
      if (n >= 1 && n <= 4) {
        fewMatches = word;
        break;
      }
    }
  }
  ASSERT_FALSE(fewMatches.isEmpty()) << "no stored word of a few messages";
  {
    Quirn quirn;
    ASSERT_TRUE(quirn.shown()) << "no window; log:\n" << qPrintable(test::readText(logFilePath()));
    const QImage before = quirn.settled();
    EXPECT_TRUE(before.save(shotPath("meeting-chip-light-1.0")));
    EXPECT_GT(bluePixels(before, topBarRightArea(before)), 300) << "the top bar shows no Join";
    EXPECT_LT(bluePixels(taken["2-accounts-light-1.0"], topBarRightArea(before)), 30)
        << "a Join with no meeting";

    ASSERT_TRUE(quirn.key("ctrl+k"));
    const QImage empty = quirn.settled([&](const QImage &i) { return changed(i, before, paletteArea(i)) > 0.05; });
    EXPECT_TRUE(empty.save(shotPath("palette-empty")));
    EXPECT_GT(changed(empty, before, paletteArea(empty)), 0.05) << "Ctrl+K showed no palette";
    EXPECT_GT(lightness(empty, paletteArea(empty)), 150) << "the palette is not drawn in the light look";

    ASSERT_TRUE(quirn.type("arc"));
    const QImage arc = quirn.settled([&](const QImage &i) { return changed(i, empty, paletteArea(i)) > 0.01; });
    EXPECT_TRUE(arc.save(shotPath("palette-arc")));
    EXPECT_GT(changed(arc, empty, paletteArea(arc)), 0.01) << "typing changed nothing in the palette";

    // A word of a few stored messages: their rows, then the servers' section
    // below them once the servers' search (which their refusal ends) is over.
    ASSERT_TRUE(quirn.key("ctrl+a"));
    ASSERT_TRUE(quirn.type(fewMatches));
    QTest::qWait(2000);  // past the pause before a server search
    const QImage mail = quirn.settled([&](const QImage &i) { return changed(i, arc, paletteArea(i)) > 0.01; });
    EXPECT_TRUE(mail.save(shotPath("palette-mail-and-servers")));
    EXPECT_GT(changed(mail, arc, paletteArea(mail)), 0.01) << "the palette shows no mail";
    EXPECT_GT(distinctColours(mail, paletteArea(mail)), 8);

    ASSERT_TRUE(quirn.key("Escape"));
    const QImage closed = quirn.settled([&](const QImage &i) { return changed(i, mail, paletteArea(i)) > 0.05; });
    EXPECT_LT(changed(closed, before, paletteArea(closed)), 0.05) << "Escape left the palette up";

    // The first account's button (below All Inboxes) filters the sidebar to it.
    ASSERT_TRUE(quirn.click(QPoint(35, 352)));
    const QImage filtered = quirn.settled([&](const QImage &i) { return changed(i, closed, sidebarArea(i)) > 0.01; });
    EXPECT_TRUE(filtered.save(shotPath("2-accounts-light-1.0-filtered")));
    EXPECT_GT(changed(filtered, closed, sidebarArea(filtered)), 0.01) << "the account's button filtered nothing";
    EXPECT_TRUE(quirn.quit()) << "quirn did not quit cleanly";
  }
}

}  // namespace
