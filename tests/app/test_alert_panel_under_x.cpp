// The new-mail alert as the application shows it on an X server (the test
// starts itself again under xvfb-run on the xcb platform), driven by real
// pointer moves, clicks and typing through xdotool: the pointer holds it,
// leaving starts its 4 s, a reply holds it, a blank reply is not sent,
// Return sends, and Sign in hands the https link to the xdg-open on PATH (a
// recording one of the test's); a code reaches the X clipboard.
#include "app/app_delegate.h"
#include "integration/new_mail_presenter.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace quirn;

namespace {

// Set to "1" only for the inner run. It tells the restarted program to do the real test instead of
// starting itself again.
constexpr const char *kInnerRun = "QUIRN_TEST_ALERT_UNDER_X";
// Names the file the recording opener appends to. The shell script spells out the same variable,
// so the two must be changed together.
constexpr const char *kOpened = "QUIRN_TEST_OPENED";

// Null once the panel is hidden as well as before it exists, so the rows can wait on both changes.
QQuickWindow *panelWindow() {
  for (QWindow *w : QGuiApplication::topLevelWindows())
    if (auto *q = qobject_cast<QQuickWindow *>(w); q && q->objectName() == "notchPanel" && q->isVisible()) return q;
  return nullptr;
}

// First match by object name among the visual children, hidden ones included.
QQuickItem *findItem(QQuickItem *root, const QString &name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *hit = findItem(child, name)) return hit;
  return nullptr;
}

// xdotool, waited for while the event loop runs (the program answers the X
// server meanwhile).
bool xdotool(const QStringList &args) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), args);
  // False here also covers xdotool not being installed.
  if (!p.waitForStarted(30000)) return false;
  if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000)) return false;
  // A crash and a non-zero exit code both count as failure.
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// xdotool works in screen coordinates, so the item's centre is mapped to global ones and not to
// the window's.
bool pointAt(QQuickItem *item) {
  const QPoint at = item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  return xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
}
// The pointer is moved first, because an X click lands wherever the pointer is; button 1 is the
// left one.
bool clickOn(QQuickItem *item) { return pointAt(item) && xdotool({"click", "1"}); }
// Near the lower left corner of the 1280x800 virtual screen, well away from a panel at the top. A
// smaller screen would need another point.
bool pointAway() { return xdotool({"mousemove", "5", "795"}); }

// Still shown after `ms`: the hide it should not have had would have come by then.
bool stillShownAfter(int ms) {
  // Waits with the event loop running, since the timers that would hide the panel fire only there.
  QTest::qWait(ms);
  return panelWindow() != nullptr;
}

MailMessage message() {
  MailMessage m;
  m.id = "m1";
  m.threadID = "t1";
  m.subject = "Harbour dues";
  m.snippet = "Please sign in to see the new rates.";
  m.from = {QString("Ada Lovelace"), "ada@example.org"};
  return m;
}

// Runs as two processes. The outer one prepares the opener and the environment, starts this same
// program under xvfb-run, and reports its exit; the inner one carries on below the first block and
// does the checks.
TEST(AlertPanelUnderX, PointerClicksAndKeys) {
  if (qgetenv(kInnerRun) != "1") {
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    ASSERT_FALSE(xvfbRun.isEmpty()) << "xvfb-run (Debian xvfb) is not installed";
    // The desktop's opener as Qt finds it on PATH: this one records its arguments.
    const QString bin = test::freshDir("opener");
    QFile opener(bin + "/xdg-open");
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    // Writes each argument on its own line and appends, so one run with one link leaves exactly
    // that link and a line break. A second run or an extra argument would show.
    opener.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$QUIRN_TEST_OPENED\"\n");
    opener.close();
    // Without the execute permission a PATH search would pass this file over.
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kInnerRun, "1");
    env.insert(kOpened, bin + "/opened.txt");
    // Put ahead of the existing PATH, so this opener is found before one installed on the system.
    env.insert("PATH", bin + ":" + env.value("PATH"));
    env.remove("XDG_CURRENT_DESKTOP");
    env.insert("QT_QPA_PLATFORM", "xcb");
    // Software rendering and no GL integration, so the virtual server needs no graphics driver.
    env.insert("QT_QUICK_BACKEND", "software");
    env.insert("QT_XCB_GL_INTEGRATION", "none");
    // Added after the options already set, separated by a colon, so the caller's own sanitizer
    // settings still apply.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":suppressions=" + test::sourceDir() +
                                   "/tests/ui/list/x11_asan.supp");
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    // -a picks a free display number, so runs side by side do not collide; -s hands the screen
    // size to the server. The filter limits the inner run to this one test.
    run.start(xvfbRun, {"-a", "-s", "-screen 0 1280x800x24 -nolisten tcp", QCoreApplication::applicationFilePath(),
                        "--gtest_filter=AlertPanelUnderX.PointerClicksAndKeys"});
    ASSERT_TRUE(run.waitForStarted());
    // 900000 ms is 15 minutes: the limit covers the whole inner run, whose rows include several
    // long waits.
    ASSERT_TRUE(run.waitForFinished(900000)) << "the run under xvfb-run did not end";
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << "the run under xvfb-run failed (its output is above)";
    return;
  }

  // Guards against running the rest on a platform where xdotool's events would not reach the
  // window.
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  QGuiApplication::setQuitOnLastWindowClosed(false);
  AppDelegate delegate(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
  ASSERT_TRUE(delegate.launch());
  AppState::shared().setShowOnboarding(false);
  Prefs::shared().setNotchEnabled(true);
  NewMailPresenter &presenter = NewMailPresenter::shared();
  presenter.outlets().sharingDetected = [] { return false; };
  const QString opened = qEnvironmentVariable(kOpened);

  // One scenario: it gets the panel's window and a lookup by object name. It returns nothing,
  // which the ASSERT macros inside it require.
  struct Row {
    const char *name;
    std::function<void(QQuickWindow *, const std::function<QQuickItem *(const char *)> &)> act;
  };
  const Row rows[] = {
      {"the pointer over it holds it; leaving starts 4 s",
       [](QQuickWindow *, const auto &item) {
         ASSERT_TRUE(pointAt(item("notchCard")));
         // 9 s is longer than the 6 s after which an untouched panel hides, so still being there
         // shows that the pointer held it.
         EXPECT_TRUE(stillShownAfter(9000)) << "it hid (6 s) under the pointer";
         ASSERT_TRUE(pointAway());
         QElapsedTimer left;
         left.start();
         EXPECT_TRUE(QTest::qWaitFor([] { return panelWindow() == nullptr; }, 60000)) << "it stayed after leaving";
         // The clock starts after xdotool has returned, a little later than the pointer really
         // left, so the bound is 3 s and not the full 4.
         EXPECT_GE(left.elapsed(), 3000) << "it left before its 4 s";
       }},
      {"Reply, then leaving: it stays",
       [](QQuickWindow *w, const auto &item) {
         ASSERT_TRUE(clickOn(item("notchButton:Reply")));
         ASSERT_TRUE(QTest::qWaitFor([&] { return item("notchReply")->isVisible(); }, 60000));
         EXPECT_FALSE(w->flags() & Qt::WindowDoesNotAcceptFocus);
         ASSERT_TRUE(pointAway());
         // Longer than both the 6 s of an untouched panel and the 4 s after leaving, so neither
         // timer can still be pending.
         EXPECT_TRUE(stillShownAfter(9000)) << "it hid while a reply was open";
       }},
      {"a blank reply is not sent",
       [](QQuickWindow *, const auto &item) {
         ASSERT_TRUE(clickOn(item("notchButton:Reply")));
         QQuickItem *field = item("notchReplyField");
         ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 60000));
         ASSERT_TRUE(xdotool({"type", "--delay", "60", "   "}));
         // Makes sure the blanks really reached the field; otherwise the row would pass on an
         // empty reply.
         ASSERT_TRUE(QTest::qWaitFor([&] { return field->property("text").toString() == "   "; }, 60000));
         // The send glyph is dimmed and a click on it does nothing; nor does Return.
         EXPECT_LT(item("notchSend")->opacity(), 1.0);
         ASSERT_TRUE(clickOn(item("notchSend")));
         ASSERT_TRUE(xdotool({"key", "Return"}));
         // Had the blank been sent, the panel would either have closed or, with no account, shown
         // an error; this and the next check rule out both.
         EXPECT_TRUE(stillShownAfter(1500));
         EXPECT_FALSE(item("notchError")->isVisible()) << "a blank reply was sent";
       }},
      {"Return sends (no account: the reason shows, the text stays)",
       [](QQuickWindow *, const auto &item) {
         ASSERT_TRUE(clickOn(item("notchButton:Reply")));
         QQuickItem *field = item("notchReplyField");
         ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 60000));
         // The blanks around the word show that the field keeps the text as typed, even though
         // sending trims it.
         ASSERT_TRUE(xdotool({"type", "--delay", "60", " thanks "}));
         ASSERT_TRUE(QTest::qWaitFor([&] { return field->property("text").toString() == " thanks "; }, 60000));
         EXPECT_EQ(item("notchSend")->opacity(), 1.0);
         ASSERT_TRUE(xdotool({"key", "Return"}));
         // With no account to send from, the error is the visible sign that Return reached the
         // send step.
         EXPECT_TRUE(QTest::qWaitFor([&] { return item("notchError")->isVisible(); }, 60000)) << "Return did not send";
         EXPECT_EQ(field->property("text").toString(), " thanks ");
         EXPECT_NE(panelWindow(), nullptr);
       }},
      {"Sign in hands the https link to xdg-open",
       [opened](QQuickWindow *, const auto &item) {
         ASSERT_TRUE(clickOn(item("notchButton:Sign in")));
         QString got;
         // The opener is a separate process, so its file is read again on each turn until
         // something is in it.
         EXPECT_TRUE(QTest::qWaitFor([&] {
           QFile f(opened);
           got = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
           return !got.isEmpty();
         }, 60000)) << "xdg-open was not run";
         EXPECT_EQ(got, "https://example.org/login\n");
         EXPECT_TRUE(QTest::qWaitFor([] { return panelWindow() == nullptr; }, 60000)) << "the panel stayed";
       }},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    // A pointer left over the panel's place by the row before would hold the new panel from the
    // start and upset its timing.
    ASSERT_TRUE(pointAway());
    presenter.showPanel(message(), std::nullopt, QUrl("https://example.org/login"), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([] { return panelWindow() != nullptr; }, 60000));
    QQuickWindow *w = panelWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 60000));
    QTest::qWait(600);  // the entrance
    // Looks items up in this row's window and reports a missing one by name.
    const auto item = [w](const char *name) {
      QQuickItem *found = findItem(w->contentItem(), QString::fromLatin1(name));
      EXPECT_NE(found, nullptr) << name;
      return found;
    };
    r.act(w, item);
    // A failed ASSERT inside act only leaves that lambda, so the loop has to check for it; the
    // same check after the loop keeps the clipboard part from running.
    if (HasFatalFailure()) break;
    presenter.hidePanel();
    ASSERT_TRUE(QTest::qWaitFor([] { return panelWindow() == nullptr; }, 60000));
  }
  if (HasFatalFailure()) return;

  // A code from new mail: on the X clipboard (as xclip reads it, marked
  // secret), in the panel as "Code copied", and no notification.
  int posted = 0;
  presenter.outlets().postNotification = [&posted](const NotificationResponses::Post &) { ++posted; };
  presenter.outlets().playSound = nullptr;
  // Goes through present() with no code handed in, unlike the showPanel() calls above, so 482913
  // has to be found in the message itself.
  MailMessage code = message();
  code.subject = "Your sign-in code";
  code.snippet = "Use 482913 to sign in.";
  code.category = MailCategory::important;
  code.date = QDateTime::currentDateTimeUtc();
  presenter.present({code}, std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([] { return panelWindow() != nullptr; }, 60000));
  QQuickWindow *w = panelWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 60000));
  EXPECT_EQ(findItem(w->contentItem(), "notchReason")->property("text").toString(), "Code copied");
  EXPECT_TRUE(findItem(w->contentItem(), "notchCode")->isVisible());
  // On X the program that owns the clipboard hands over its contents on request, and here that is
  // this test. Waiting with the event loop running lets it answer; a blocking wait would leave
  // xclip without a reply. An empty string also stands for xclip not starting.
  const auto xclip = [](const QStringList &args) {
    QProcess p;
    p.start(QStringLiteral("xclip"), args);
    if (!p.waitForStarted(30000)) return QString();
    QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000);
    return QString::fromUtf8(p.readAllStandardOutput());
  };
  // An exact match: the code alone, without the words around it or a line break.
  EXPECT_EQ(xclip({"-o", "-selection", "clipboard"}), "482913");
  // A second format offered beside the text, by which clipboard managers that know it can keep the
  // code out of their history.
  EXPECT_EQ(xclip({"-o", "-selection", "clipboard", "-t", "x-kde-passwordManagerHint"}), "secret");
  // The panel takes the place of a desktop notification, so the same mail must not be announced
  // twice.
  EXPECT_EQ(posted, 0);
  presenter.hidePanel();
  EXPECT_TRUE(QTest::qWaitFor([] { return panelWindow() == nullptr; }, 60000));
  delegate.quit();
}

}  // namespace
