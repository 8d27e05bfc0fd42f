// The real quirn program on an X server (Xvfb through xvfb-run) with a
// generated store, the stand-in provider on loopback as its Ollama server,
// and a question typed with xdotool: pictures of the Ask page empty and
// answered, light and dark at two text scales. The test program starts
// itself again under xvfb-run on the xcb platform; that run starts quirn.
#include "bench/store_fixture/fixture_gen.h"
#include "accounts/account_store.h"
#include "engine/mail_engine.h"
#include "model/app_folder.h"
#include "peers/fake_ai_provider.h"
#include "settings/prefs.h"
#include "support/test_env.h"
#include "support/under_x.h"
#include "ui/ask/unread_summary_model.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace quirn;

namespace {

void save(const QImage &img, const QString &name) {
  const QString dir = test::binaryDir() + "/tests/ui/screenshots";
  QDir().mkpath(dir);
  EXPECT_TRUE(img.save(dir + "/" + name + ".png")) << name.toStdString();
  QSet<QRgb> colours;
  for (int y = 0; y < img.height(); y += 4)
    for (int x = 0; x < img.width(); x += 4) colours.insert(img.pixel(x, y));
  EXPECT_GT(colours.size(), 12) << name.toStdString() << ": the window looks blank";
}

// Starts quirn and waits for its first frame; the window's id, or 0.
WId startQuirn(QProcess &quirn) {
  QFile::remove(logFilePath());
  quirn.setProcessEnvironment(test::underXEnvironment());
  quirn.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  quirn.start(test::quirnProgram(), {});
  if (!quirn.waitForStarted()) return 0;
  const bool drawn = test::waitForFirstFrame(quirn, logFilePath());
  EXPECT_TRUE(drawn) << "no first frame; log:\n" << qPrintable(test::readText(logFilePath()));
  if (!drawn) return 0;
  QTest::qWait(500);
  return test::windowNamed(QStringLiteral("Quirn"));
}

bool waitUntil(const std::function<bool()> &done) {
  for (int i = 0; i < 1200; ++i) {
    if (done()) return true;
    QTest::qWait(50);
  }
  return done();
}

QImage grab(WId window) { return QGuiApplication::primaryScreen()->grabWindow(window).toImage(); }

TEST(AskUnderX, TheRealProgramAnswersAQuestion) {
  if (test::ranUnderX(480000, true)) return;

  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  fixture::Options o;
  o.messages = 300;
  o.accounts = 1;
  ASSERT_TRUE(fixture::generate(appSupportDirectory(), o).ok);
  test::FakeAIProvider fake;
  ASSERT_TRUE(fake.running());

  struct Shot {
    const char *name;
    AppearanceMode appearance;
    double scale;
    int fieldY;  // the line of the empty page's field in the 1320 × 840 window, below the menu bar
  };
  const Shot shots[] = {{"light-1.0", AppearanceMode::light, 1.0, 425},
                        {"dark-1.0", AppearanceMode::dark, 1.0, 425},
                        {"light-1.25", AppearanceMode::light, 1.25, 405},
                        {"dark-1.25", AppearanceMode::dark, 1.25, 405}};
  for (const Shot &s : shots) {
    SCOPED_TRACE(s.name);
    // The program reads these from the shared settings file.
    Prefs::shared().setLayout(MailLayout::panels);
    Prefs::shared().setAppearance(s.appearance);
    Prefs::shared().setTextScale(s.scale);
    Prefs::shared().setAiProvider(AIProvider::ollama);
    Prefs::shared().setAiBaseURL(fake.base().toString());
    fake.reset();

    QProcess quirn;
    const WId window = startQuirn(quirn);
    ASSERT_NE(window, WId(0));
    save(QGuiApplication::primaryScreen()->grabWindow(window).toImage(), QString("app-ask-empty-") + s.name);

    // Into the field of the empty page, a third of the way down the reader.
    const QString id = QString::number(window);
    ASSERT_TRUE(test::xdotool({"mousemove", "--window", id, "983", QString::number(s.fieldY), "click", "1"}));
    ASSERT_TRUE(test::xdotool({"type", "--delay", "20", "What needs my reply today?"}));
    QTest::qWait(300);
    save(QGuiApplication::primaryScreen()->grabWindow(window).toImage(), QString("app-ask-typed-") + s.name);
    ASSERT_TRUE(test::xdotool({"key", "Return"}));
    bool asked = false;
    for (int i = 0; i < 1200 && !asked; ++i) {
      QTest::qWait(50);
      asked = fake.requests().size() == 1;
    }
    ASSERT_TRUE(asked) << "the typed question reached no provider";
    EXPECT_TRUE(fake.lastBody()["messages"].toArray().last().toObject()["content"].toString().endsWith(
        "Question: What needs my reply today?"));
    QTest::qWait(1500);  // the answer drawn
    save(QGuiApplication::primaryScreen()->grabWindow(window).toImage(), QString("app-ask-answered-") + s.name);

    quirn.terminate();
    ASSERT_TRUE(quirn.waitForFinished(60000)) << "quirn did not quit";
    EXPECT_EQ(quirn.exitCode(), 0);
  }
}

// The Ask sheet and the unread summary from the real program's keys: the
// today layout shows Ask as the sheet (Ctrl+J); Ctrl+Alt+U summarises.
TEST(AskUnderX, TheRealProgramShowsTheSheets) {
  if (test::ranUnderX(480000, true)) return;

  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  fixture::Options o;
  o.messages = 300;
  o.accounts = 1;
  ASSERT_TRUE(fixture::generate(appSupportDirectory(), o).ok);
  test::FakeAIProvider fake;
  ASSERT_TRUE(fake.running());
  const auto requests = [&] { return int(fake.requests().size()); };

  struct Shot {
    const char *name;
    AppearanceMode appearance;
    double scale;
  };
  const Shot shots[] = {{"light-1.0", AppearanceMode::light, 1.0},
                        {"dark-1.0", AppearanceMode::dark, 1.0},
                        {"light-1.25", AppearanceMode::light, 1.25},
                        {"dark-1.25", AppearanceMode::dark, 1.25}};
  for (const Shot &s : shots) {
    SCOPED_TRACE(s.name);
    Prefs::shared().setLayout(MailLayout::today);
    Prefs::shared().setAppearance(s.appearance);
    Prefs::shared().setTextScale(s.scale);
    Prefs::shared().setAiProvider(AIProvider::ollama);
    Prefs::shared().setAiBaseURL(fake.base().toString());
    fake.reset();

    QProcess quirn;
    const WId window = startQuirn(quirn);
    ASSERT_NE(window, WId(0));
    const QString id = QString::number(window);
    ASSERT_TRUE(test::xdotool({"windowfocus", "--sync", id}));
    QTest::qWait(300);

    ASSERT_TRUE(test::xdotool({"key", "ctrl+j"}));
    QTest::qWait(800);  // the sheet shown, its field focused
    ASSERT_TRUE(test::xdotool({"type", "--delay", "20", "When does my parcel arrive?"}));
    ASSERT_TRUE(test::xdotool({"key", "Return"}));
    ASSERT_TRUE(waitUntil([&] { return requests() == 1; })) << "the sheet's question reached no provider";
    EXPECT_TRUE(fake.lastBody()["messages"].toArray().last().toObject()["content"].toString().endsWith(
        "Question: When does my parcel arrive?"));
    QTest::qWait(1500);
    save(grab(window), QString("app-ask-sheet-answered-") + s.name);

    // The question stays in the field: asked again, the provider fails.
    fake.script(QJsonArray{QJsonObject{{"status", 500}, {"body", R"({"error":"overloaded"})"}}});
    ASSERT_TRUE(test::xdotool({"key", "Return"}));
    ASSERT_TRUE(waitUntil([&] { return requests() == 2; }));
    QTest::qWait(1000);
    save(grab(window), QString("app-ask-sheet-failed-") + s.name);
    ASSERT_TRUE(test::xdotool({"key", "Escape"}));
    QTest::qWait(500);

    fake.script(QJsonArray{QJsonObject{{"answer", "Three conversations wait: a parcel note, two bills and a party."}}});
    ASSERT_TRUE(test::xdotool({"key", "ctrl+alt+u"}));
    ASSERT_TRUE(waitUntil([&] { return requests() == 3; })) << "the summary asked no provider";
    QTest::qWait(1500);
    save(grab(window), QString("app-summary-text-") + s.name);
    ASSERT_TRUE(test::xdotool({"key", "Escape"}));
    QTest::qWait(500);

    quirn.terminate();
    ASSERT_TRUE(quirn.waitForFinished(60000)) << "quirn did not quit";
    EXPECT_EQ(quirn.exitCode(), 0);
  }

  // Then with everything in the inboxes read: the summary asks nothing.
  MailEngine::shared().setAccounts(AccountStore::shared().accounts());
  MailEngine::shared().markRead(Mailbox::allInboxes());
  ASSERT_TRUE(waitUntil([] {
    return UnreadSummaryModel::unreadOf(MailEngine::shared().messages(Mailbox::allInboxes(), std::nullopt, 200))
        .isEmpty();
  }));
  for (const Shot &s : shots) {
    SCOPED_TRACE(s.name);
    Prefs::shared().setAppearance(s.appearance);
    Prefs::shared().setTextScale(s.scale);
    fake.reset();
    QProcess quirn;
    const WId window = startQuirn(quirn);
    ASSERT_NE(window, WId(0));
    ASSERT_TRUE(test::xdotool({"windowfocus", "--sync", QString::number(window)}));
    QTest::qWait(300);
    ASSERT_TRUE(test::xdotool({"key", "ctrl+alt+u"}));
    QTest::qWait(2000);
    save(grab(window), QString("app-summary-none-") + s.name);
    EXPECT_EQ(requests(), 0) << "a summary of no unread mail asked the provider";
    quirn.terminate();
    ASSERT_TRUE(quirn.waitForFinished(60000)) << "quirn did not quit";
    EXPECT_EQ(quirn.exitCode(), 0);
  }
}

}  // namespace
