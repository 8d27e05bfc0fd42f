// The real quirn program on an X server (Xvfb through xvfb-run) with three
// accounts of a generated store: its settings window opened by Ctrl+, and
// each of its nine tabs chosen with the pointer through xdotool, in light and
// dark and at text scales 1.0 and 1.25. Each tab is grabbed from the X server
// for a person to look at, and checked for a blank window and for a tab
// click that changed nothing. The test program starts itself again under
// xvfb-run; that second run starts quirn.
//
// A second run shows the window's states a person reaches by hand: accounts
// signed in (Dovecot), failing (no password; its server a closed port) and
// turned off, the restore
// alert over a backup file, the template editor and a key being recorded.
// Buttons are found by their words (tesseract on the grab), as a person
// finds them.
#include "accounts/account_store.h"
#include "bench/store_fixture/fixture_gen.h"
#include "model/account.h"
#include "model/app_folder.h"
#include "peers/counting_server.h"
#include "peers/dovecot_server.h"
#include "settings/prefs.h"
#include "support/foreign_backup.h"
#include "support/test_env.h"
#include "support/under_x.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace quirn;

namespace {

const char *const kTabs[] = {"general", "accounts", "writing", "ai",        "rules",
                             "sidebar", "shortcuts", "appearance", "privacy"};
constexpr int kWindowWidth = 780;

QString shotDir() {
  const QString dir = test::binaryDir() + "/tests/ui/settings/screenshots";
  QDir().mkpath(dir);
  return dir;
}

int distinctColours(const QImage &img) {
  QSet<QRgb> colours;
  for (int y = 0; y < img.height(); y += 3)
    for (int x = 0; x < img.width(); x += 3) colours.insert(img.pixel(x, y));
  return colours.size();
}

// The centres of the nine tabs in a picture of the window, read along a
// line near the bar's foot: each tab is a run of one colour there, the tabs
// not chosen parted by a pixel of the bar. Tabs are as wide as their
// titles, so their places are read rather than assumed. Empty when the bar
// does not show nine.
QList<QPoint> tabCentres(const QImage &img) {
  constexpr int kFoot = 36;
  QList<QPoint> centres;
  int start = 0;
  for (int x = 1; x <= img.width(); ++x) {
    if (x < img.width() && img.pixel(x, kFoot) == img.pixel(start, kFoot)) continue;
    if (x - start >= 10) centres << QPoint((start + x) / 2, 14);
    start = x;
  }
  return centres.size() == int(std::size(kTabs)) ? centres : QList<QPoint>();
}

// The tabs' centres once the window shows its bar (a minute at most).
QList<QPoint> waitForTabs(WId window) {
  QList<QPoint> tabs;
  for (int i = 0; i < 300 && tabs.isEmpty(); ++i) {
    QTest::qWait(200);
    tabs = tabCentres(QGuiApplication::primaryScreen()->grabWindow(window).toImage());
  }
  return tabs;
}

// Ctrl+, typed into the main window as a user opens the settings, again
// until the window shows (a busy program may miss the first key); 0 if none.
WId openSettings(WId main) {
  WId settings = 0;
  for (int i = 0; i < 60 && !settings; ++i) {
    if (!test::xdotool({"windowfocus", "--sync", QString::number(main)}) || !test::xdotool({"key", "ctrl+comma"}))
      return 0;
    for (int j = 0; j < 20 && !settings; ++j) {
      QTest::qWait(50);
      settings = test::windowNamed(QStringLiteral("Settings"));
    }
  }
  return settings;
}

TEST(SettingsUnderX, EveryTabOfTheRealProgramInEachLookAndSize) {
  if (test::ranUnderX(1200000, true)) return;

  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  fixture::Options o;
  o.messages = 300;
  o.accounts = 3;
  ASSERT_TRUE(fixture::generate(appSupportDirectory(), o).ok);

  struct Look {
    const char *name;
    AppearanceMode appearance;
    double scale;
  };
  const Look looks[] = {{"light-1.0", AppearanceMode::light, 1.0},
                        {"dark-1.0", AppearanceMode::dark, 1.0},
                        {"light-1.25", AppearanceMode::light, 1.25},
                        {"dark-1.25", AppearanceMode::dark, 1.25}};
  for (const Look &look : looks) {
    SCOPED_TRACE(look.name);
    Prefs::shared().setAppearance(look.appearance);
    Prefs::shared().setTextScale(look.scale);
    QFile::remove(logFilePath());

    QProcess quirn;
    quirn.setProcessEnvironment(test::underXEnvironment());
    test::ViewWarnings warnings(quirn);
    quirn.start(test::quirnProgram(), {});
    ASSERT_TRUE(quirn.waitForStarted());
    const bool drawn = test::waitForFirstFrame(quirn, logFilePath());
    ASSERT_TRUE(drawn) << "no first frame; log:\n" << qPrintable(test::readText(logFilePath()));
    const WId main = test::windowNamed(QStringLiteral("Quirn"));
    ASSERT_NE(main, WId(0));

    const WId settings = openSettings(main);
    ASSERT_NE(settings, WId(0)) << "Ctrl+, opened no settings window";
    QTest::qWait(500);

    const QList<QPoint> tabs = waitForTabs(settings);
    ASSERT_FALSE(tabs.isEmpty()) << "no bar of nine tabs";
    QImage previous;
    for (int t = 0; t < int(std::size(kTabs)); ++t) {
      SCOPED_TRACE(kTabs[t]);
      ASSERT_TRUE(test::xdotool({"mousemove", "--window", QString::number(settings), QString::number(tabs[t].x()),
                                 QString::number(tabs[t].y()), "click", "1"}));
      QImage img;
      // Grabs until the page has changed and then stays as it is (pictures
      // and lists that load late have come in).
      for (int i = 0; i < 200; ++i) {
        QTest::qWait(150);
        const QImage now = QGuiApplication::primaryScreen()->grabWindow(settings).toImage();
        const bool settled = !img.isNull() && now == img && now != previous;
        img = now;
        if (settled) break;
      }
      ASSERT_FALSE(img.isNull());
      EXPECT_EQ(img.width(), kWindowWidth);
      EXPECT_EQ(img.height(), 600);
      EXPECT_NE(img, previous) << "the tab click changed nothing";
      EXPECT_GT(distinctColours(img), 12) << "the window looks blank";
      EXPECT_TRUE(img.save(shotDir() + QStringLiteral("/app-settings-%1-%2.png").arg(kTabs[t], look.name)));
      previous = img;
    }

    quirn.terminate();  // SIGTERM: the orderly quit
    ASSERT_TRUE(quirn.waitForFinished(120000)) << "quirn did not quit";
    EXPECT_TRUE(warnings.lines().isEmpty()) << qPrintable(warnings.lines().join('\n'));
    EXPECT_EQ(quirn.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quirn.exitCode(), 0);
  }
}

// --- The window's states, from the real program ---------------------------

struct Word {
  QString text;
  QRect box;
  int confidence = 0;
};

double luminance(QRgb c) {
  const auto lin = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
}

double contrast(QRgb a, QRgb b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour most pixels of `area` have.
QRgb commonColour(const QImage &img, QRect area) {
  QHash<QRgb, int> counts;
  area = area.intersected(img.rect());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ++counts[img.pixel(x, y)];
  QRgb best = 0;
  int most = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > most) most = it.value(), best = it.key();
  return best;
}

// The words tesseract reads in the picture, with their boxes in its pixels.
// Read at three times the size, grey, dark on light, as it reads best; once
// as a page and once as scattered words (lone button texts).
QList<Word> readWords(const QImage &img) {
  QImage big = img.convertToFormat(QImage::Format_Grayscale8)
                   .scaled(img.width() * 3, img.height() * 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (luminance(commonColour(img, img.rect())) < 0.3) big.invertPixels();
  const QString file = test::tempRoot() + QStringLiteral("/settings-ocr-%1.png").arg(QCoreApplication::applicationPid());
  if (!big.save(file)) return {};
  QList<Word> words;
  for (const char *layout : {"3", "11"}) {
    QProcess p;
    p.start(QStringLiteral("tesseract"), {file, QStringLiteral("stdout"), QStringLiteral("--psm"),
                                          QString::fromLatin1(layout), QStringLiteral("tsv")});
    if (!p.waitForFinished(120000)) return {};
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
      const QStringList f = line.split('\t');
      if (f.size() < 12 || f[0] != QLatin1String("5") || f[11].trimmed().isEmpty()) continue;
      Word w;
      w.text = f[11].trimmed();
      w.box = QRect(f[6].toInt() / 3, f[7].toInt() / 3, f[8].toInt() / 3 + 1, f[9].toInt() / 3 + 1);
      w.confidence = int(f[10].toDouble());
      words << w;
    }
  }
  return words;
}

QString wordsText(const QList<Word> &words) {
  QStringList all;
  for (const Word &w : words) all << w.text;
  return all.join(' ');
}

// A word as compared: punctuation at its ends and case aside, and the
// letters OCR takes for digits ("l" for "1") as those digits.
QString comparable(QString word) {
  static const QRegularExpression edges(QStringLiteral("^\\W+|\\W+$"));
  word.remove(edges);
  for (QChar &c : word)
    if (c == u'l' || c == u'I' || c == u'|') c = u'1';
    else if (c == u'O') c = u'0';
  return word.toLower();
}

// The box of the first run of words that reads `phrase`, or an empty box.
QRect phraseBox(const QList<Word> &words, const QStringList &phrase) {
  for (qsizetype i = 0; i + phrase.size() <= words.size(); ++i) {
    bool match = true;
    QRect box;
    for (qsizetype j = 0; j < phrase.size() && match; ++j) {
      match = comparable(words[i + j].text) == comparable(phrase[j]);
      box |= words[i + j].box;
    }
    if (match) return box;
  }
  return {};
}

// Pixels of `area` in the theme's fixed orange.
int orangePixels(const QImage &img, QRect area) {
  int n = 0;
  area = area.intersected(img.rect());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb c = img.pixel(x, y);
      if (qRed(c) > 215 && qGreen(c) > 80 && qGreen(c) < 150 && qBlue(c) < 80) ++n;
    }
  return n;
}

// Every well-read word of three letters or more inside `area` stands out
// from what is behind it: its farthest pixel from the box's commonest
// colour. Gives the lowest contrast and its word.
std::pair<double, QString> lowestContrast(const QImage &img, const QList<Word> &words, QRect area) {
  std::pair<double, QString> lowest{100.0, QString()};
  for (const Word &w : words) {
    if (w.confidence < 90 || w.text.size() < 3 || !area.contains(w.box.center())) continue;
    const QRect box = w.box.intersected(img.rect());
    // The theme's orange marks an error on purpose, as the colour check of
    // the controls allows; its own check is the failing line's.
    if (orangePixels(img, box) >= 3) continue;
    const QRgb back = commonColour(img, box);
    double best = 1.0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) best = std::max(best, contrast(back, img.pixel(x, y)));
    if (best < lowest.first) lowest = {best, w.text};
  }
  return lowest;
}

// The window's picture once it has stopped changing, and differs from
// `other` when `other` is given.
QImage settledGrab(WId window, const QImage &other = {}) {
  QImage img;
  for (int i = 0; i < 400; ++i) {
    QTest::qWait(150);
    const QImage now = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
    const bool settled = !img.isNull() && now == img && (other.isNull() || now != other);
    img = now;
    if (settled) break;
  }
  return img;
}

bool clickAt(WId window, QPoint at) {
  return test::xdotool(
      {"mousemove", "--window", QString::number(window), QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

// Grabs until the words in `phrase` are read (two minutes at most); the
// last picture and its words.
std::pair<QImage, QList<Word>> waitForPhrase(WId window, const QStringList &phrase) {
  QImage img;
  QList<Word> words;
  for (int i = 0; i < 60; ++i) {
    img = settledGrab(window);
    words = readWords(img);
    if (!phraseBox(words, phrase).isEmpty()) break;
    QTest::qWait(500);
  }
  return {img, words};
}

TEST(SettingsUnderX, AccountStatesRestoreTemplatesAndRecordingOfTheRealProgram) {
  if (test::ranUnderX(1800000, true)) return;
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty())
      << "tesseract (Debian tesseract-ocr) is not installed";

  test::DovecotServer dovecot;
  ASSERT_TRUE(dovecot.isRunning()) << qPrintable(dovecot.error());
  const QString user = QStringLiteral("states");
  const QString password = QStringLiteral("states pass");
  ASSERT_TRUE(dovecot.addUser(user, password));
  ASSERT_TRUE(dovecot.deliver(user, "INBOX", test::carolToAnn("Signed in")));

  fixture::Options o;
  o.messages = 300;
  o.accounts = 3;
  const fixture::Result made = fixture::generate(appSupportDirectory(), o);
  ASSERT_TRUE(made.ok);
  ASSERT_EQ(made.accounts.size(), 3);
  QList<Account> accounts = made.accounts;
  accounts[0].username = user;
  accounts[0].imap = {dovecot.host(), int(dovecot.imapPort()), ConnectionSecurity::none};
  accounts[1].imap = {QStringLiteral("127.0.0.1"), int(test::freeLoopbackPort()), ConnectionSecurity::none};
  accounts[2].enabled = false;
  ASSERT_TRUE(AccountFile::saveTo(made.accountsPath, accounts));

  // A backup written on another computer, whose names are markup: the alert
  // must show them as text and load nothing.
  test::CountingServer counting;
  const QString markup = QStringLiteral("<img src=http://127.0.0.1:%1/x>").arg(counting.httpPort());
  const QString backupDir = test::freshDir(QStringLiteral("backup-folder"));
  Prefs::shared().setBackupFolder(backupDir);
  Prefs::shared().setLiveSync(false);      // it would apply the file at start
  Prefs::shared().setICloudBackup(false);  // it would write over it
  ASSERT_TRUE(test::writeForeignBackup(markup));

  struct Look {
    const char *name;
    AppearanceMode appearance;
    double scale;
    bool dark;
  };
  // Both looks and both sizes, in two runs: reading the words makes each
  // run slow on a loaded machine.
  const Look looks[] = {{"light-1.0", AppearanceMode::light, 1.0, false},
                        {"dark-1.25", AppearanceMode::dark, 1.25, true}};
  for (const Look &look : looks) {
    SCOPED_TRACE(look.name);
    Prefs::shared().setAppearance(look.appearance);
    Prefs::shared().setTextScale(look.scale);
    QFile::remove(logFilePath());

    QProcess quirn;
    quirn.setProcessEnvironment(test::underXEnvironment());
    test::ViewWarnings warnings(quirn);
    quirn.start(test::quirnProgram(), {"--account", accounts[0].id, "--password-stdin"});
    ASSERT_TRUE(quirn.waitForStarted());
    quirn.write((password + "\n").toUtf8());
    ASSERT_TRUE(quirn.waitForBytesWritten(60000));
    quirn.closeWriteChannel();
    ASSERT_TRUE(test::waitForFirstFrame(quirn, logFilePath()))
        << "no first frame; log:\n" << qPrintable(test::readText(logFilePath()));
    const WId main = test::windowNamed(QStringLiteral("Quirn"));
    ASSERT_NE(main, WId(0));
    const WId settings = openSettings(main);
    ASSERT_NE(settings, WId(0)) << "Ctrl+, opened no settings window";
    QTest::qWait(500);
    const QList<QPoint> tabs = waitForTabs(settings);
    ASSERT_FALSE(tabs.isEmpty()) << "no bar of nine tabs";
    const auto tabAt = [&](int t) { return tabs[t]; };

    // Every picture: the window's size, not blank, the look's canvas, and
    // text that stands out from it.
    // `area` is the page, or the sheet over it (a modal sheet dims the page
    // behind it). The strongest pixel of a small word's anti-aliased strokes
    // falls short of its colour, hence 2.5:1 for what should be 3:1.
    const auto check = [&](const QImage &img, const QList<Word> &words, const QString &state, QRect area) {
      SCOPED_TRACE(state.toStdString());
      EXPECT_EQ(img.size(), QSize(kWindowWidth, 600));
      EXPECT_GT(distinctColours(img), 12) << "the window looks blank";
      const double canvas = luminance(commonColour(img, area));
      if (look.dark) EXPECT_LT(canvas, 0.1) << "a light canvas in dark";
      else EXPECT_GT(canvas, 0.6) << "a dark canvas in light";
      const auto [lowest, word] = lowestContrast(img, words, area);
      EXPECT_GE(lowest, 2.5) << "faint text: " << qPrintable(word);
      EXPECT_TRUE(img.save(shotDir() + QStringLiteral("/app-settings-%1-%2.png").arg(state, look.name)));
    };

    // Accounts: one signed in, one failing in orange, one turned off.
    ASSERT_TRUE(clickAt(settings, tabAt(1)));
    // The three status lines, in the accounts' order: the whole line of
    // each from the window's left to the switches.
    // Orange on the light canvas reads poorly, so the failing one's line is
    // found under its address.
    const QStringList upToDate = {"Up", "to", "date"};
    const QStringList turnedOff = {"Turned", "off"};
    const auto line = [](QRect phrase) { return phrase.isEmpty() ? QRect() : QRect(0, phrase.top(), 500, phrase.height()); };
    const auto below = [](QRect address) {
      return address.isEmpty() ? QRect() : QRect(0, address.bottom() + 1, 500, address.height() * 2);
    };
    QImage img;
    QList<Word> words;
    for (int i = 0; i < 60; ++i) {
      img = settledGrab(settings);
      words = readWords(img);
      if (!phraseBox(words, upToDate).isEmpty() && orangePixels(img, below(phraseBox(words, {accounts[1].email}))) > 20)
        break;
      QTest::qWait(1000);
    }
    const QRect signedIn = line(phraseBox(words, upToDate));
    const QRect failing = below(phraseBox(words, {accounts[1].email}));
    const QRect off = line(phraseBox(words, turnedOff));
    ASSERT_FALSE(signedIn.isEmpty()) << "the first account is not signed in: " << qPrintable(wordsText(words));
    ASSERT_FALSE(failing.isEmpty()) << "the second account is not in error: " << qPrintable(wordsText(words));
    ASSERT_FALSE(off.isEmpty()) << qPrintable(wordsText(words));
    EXPECT_LT(signedIn.top(), failing.top());
    EXPECT_LT(failing.top(), off.top());
    EXPECT_GT(orangePixels(img, failing), 20) << "the failing account is not in orange";
    EXPECT_LT(orangePixels(img, signedIn), 3) << "the signed-in account is in orange";
    EXPECT_LT(orangePixels(img, off), 3) << "the account turned off is in orange";
    check(img, words, "accounts-states", img.rect());

    // General, scrolled to its end: the restore alert, then Cancel.
    ASSERT_TRUE(clickAt(settings, tabAt(0)));
    (void)settledGrab(settings);
    ASSERT_TRUE(test::xdotool({"mousemove", "--window", QString::number(settings), "390", "300", "click", "--repeat",
                               "40", "--delay", "30", "5"}));
    std::tie(img, words) = waitForPhrase(settings, {"Restore", "From"});
    const QRect restore = phraseBox(words, {"Restore", "From"});
    ASSERT_FALSE(restore.isEmpty()) << "no restore button: " << qPrintable(wordsText(words));
    const QImage general = img;
    ASSERT_TRUE(clickAt(settings, restore.center()));
    std::tie(img, words) = waitForPhrase(settings, {"Restore", "from"});
    EXPECT_FALSE(phraseBox(words, {"Restore", "from", "Desk"}).isEmpty()) << qPrintable(wordsText(words));
    EXPECT_TRUE(wordsText(words).contains(QStringLiteral("img src="))) << "markup not shown as text: " << qPrintable(wordsText(words));
    // The address in the text under it, whole (its line may break before
    // "127."): as markup its tag would go.
    EXPECT_TRUE(std::any_of(words.cbegin(), words.cend(),
                            [](const Word &w) { return comparable(w.text).endsWith(comparable(QStringLiteral("x>@example.org"))); }))
        << "the backup's address is not shown as text: " << qPrintable(wordsText(words));
    for (int i = 0; i < 5; ++i) QTest::qWait(100);
    EXPECT_EQ(counting.connections(), 0) << "the alert loaded something";
    const QRect cancel = phraseBox(words, {"Cancel"});
    ASSERT_FALSE(cancel.isEmpty()) << qPrintable(wordsText(words));
    check(img, words, "restore-alert", (phraseBox(words, {"Restore", "from"}) | cancel).adjusted(-4, -4, 4, 4));
    ASSERT_TRUE(clickAt(settings, cancel.center()));
    // The pointer back where it was, so no hover tells the pages apart.
    ASSERT_TRUE(test::xdotool({"mousemove", "--window", QString::number(settings), "390", "300"}));
    img = settledGrab(settings, img);
    EXPECT_EQ(img, general) << "Cancel left something on the page";

    // Writing: New Template opens the editor; Cancel closes it.
    ASSERT_TRUE(clickAt(settings, tabAt(2)));
    std::tie(img, words) = waitForPhrase(settings, {"New", "Template"});
    const QRect newTemplate = phraseBox(words, {"New", "Template"});
    ASSERT_FALSE(newTemplate.isEmpty()) << qPrintable(wordsText(words));
    const QImage writing = img;
    ASSERT_TRUE(clickAt(settings, newTemplate.center()));
    std::tie(img, words) = waitForPhrase(settings, {"Subject"});
    const QRect editorCancel = phraseBox(words, {"Cancel"});
    ASSERT_FALSE(editorCancel.isEmpty()) << qPrintable(wordsText(words));
    EXPECT_NE(img, writing);
    check(img, words, "template-editor", (phraseBox(words, {"New", "template"}) | editorCancel).adjusted(-4, -4, 4, 4));
    ASSERT_TRUE(clickAt(settings, editorCancel.center()));
    ASSERT_TRUE(test::xdotool({"mousemove", "--window", QString::number(settings), QString::number(tabAt(2).x()),
                               QString::number(tabAt(2).y())}));
    img = settledGrab(settings, img);
    EXPECT_EQ(img, writing) << "Cancel left the editor open";

    // Shortcuts: a click on Forward's key cap records; the row asks for a key.
    ASSERT_TRUE(clickAt(settings, tabAt(6)));
    std::tie(img, words) = waitForPhrase(settings, {"Forward"});
    const QRect forward = phraseBox(words, {"Forward"});
    ASSERT_FALSE(forward.isEmpty()) << qPrintable(wordsText(words));
    // The cap is the rightmost thing on the row that is not the canvas.
    const QRgb canvas = commonColour(img, img.rect());
    int capRight = -1;
    for (int x = img.width() - 1; x > img.width() / 2 && capRight < 0; --x)
      for (int y = forward.top(); y <= forward.bottom() && capRight < 0; ++y)
        if (contrast(img.pixel(x, y), canvas) > 1.3) capRight = x;
    ASSERT_GT(capRight, 0) << "no key cap on the row";
    ASSERT_TRUE(clickAt(settings, QPoint(capRight - 6, forward.center().y())));
    std::tie(img, words) = waitForPhrase(settings, {"Press", "a", "key"});
    EXPECT_FALSE(phraseBox(words, {"Press", "a", "key"}).isEmpty()) << qPrintable(wordsText(words));
    check(img, words, "recording", img.rect());

    quirn.terminate();  // SIGTERM: the orderly quit
    ASSERT_TRUE(quirn.waitForFinished(120000)) << "quirn did not quit";
    EXPECT_TRUE(warnings.lines().isEmpty()) << qPrintable(warnings.lines().join('\n'));
    EXPECT_EQ(quirn.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quirn.exitCode(), 0);
  }
}


}  // namespace
