// The application's modal alert, as the update check shows it: plain text
// (a feed's notes load nothing), the buttons in order, the answer heard once.
#include "app/app_delegate.h"
#include "settings/app_state.h"
#include "support/test_env.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using namespace quirn;

namespace {

// Null both before the alert is shown and after it is hidden, so the same function serves to wait
// for either.
QQuickWindow *alertWindow() {
  for (QWindow *w : QGuiApplication::topLevelWindows())
    if (auto *q = qobject_cast<QQuickWindow *>(w); q && q->objectName() == "alertWindow" && q->isVisible()) return q;
  return nullptr;
}

// Depth first over the visual children, returning the first match. It also finds items that are
// not visible, so finding one does not prove that it is shown.
QQuickItem *findItem(QQuickItem *root, const QString &name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *hit = findItem(child, name)) return hit;
  return nullptr;
}

TEST(Alert, ShowsPlainTextAndHearsTheButtonPressed) {
  // The graphics API has to be chosen before the first Qt Quick window sets up its scene graph, so
  // this comes ahead of launch().
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  // Closing the last window would otherwise end the application in the middle of the test.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  // No connection was opened under this name, so the delegate gets a disconnected bus and the test
  // does not touch the desktop's session.
  AppDelegate delegate(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
  ASSERT_TRUE(delegate.launch());
  // No account here: the first-run sheet would cover the window.
  AppState::shared().setShowOnboarding(false);

  // Notes that carry markup: shown as text, never fetched.
  QTcpServer second;
  // No port is given, so the system picks a free one, which the notes then name in their image
  // address.
  ASSERT_TRUE(second.listen(QHostAddress::LocalHost));
  const QString notes = QString("Faster search.<img src=\"http://127.0.0.1:%1/pixel.png\">").arg(second.serverPort());
  QList<int> answers;
  delegate.showAlert("Quirn 9.0 is available", "You have version 0.1.0.\n\nWhat’s new:\n" + notes,
                     {"Download Update", "Later", "Skip This Version"}, false, [&](int i) { answers << i; });
  ASSERT_TRUE(QTest::qWaitFor([] { return alertWindow() != nullptr; }, 60000));
  QQuickWindow *w = alertWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 60000));
  const QImage shot = w->grabWindow();
  ASSERT_FALSE(shot.isNull());
  const QString dir = test::binaryDir() + "/tests/app/screenshots";
  QDir().mkpath(dir);
  shot.save(dir + "/update-alert.png");

  QQuickItem *text = findItem(w->contentItem(), "alertText");
  ASSERT_NE(text, nullptr);
  // The tag has to be in the text property character for character; stripped or rewritten markup
  // would fail here.
  EXPECT_TRUE(text->property("text").toString().endsWith(notes));
  // Connections that arrived while the earlier waits ran the event loop show up here; the next
  // check allows another 500 ms for a late one.
  EXPECT_FALSE(second.hasPendingConnections());
  EXPECT_FALSE(second.waitForNewConnection(500)) << "the alert fetched a picture named in the notes";

  for (int i = 0; i < 3; ++i) ASSERT_NE(findItem(w->contentItem(), QString("alertButton%1").arg(i)), nullptr);
  EXPECT_EQ(findItem(w->contentItem(), "alertButton0")->property("text").toString(), "Download Update");
  QQuickItem *later = findItem(w->contentItem(), "alertButton1");
  // The click is aimed in window coordinates, so the button's centre is mapped to the scene first.
  // "Later" is the second button, so the answer is index 1.
  QTest::mouseClick(w, Qt::LeftButton, {}, later->mapToScene(QPointF(later->width() / 2, later->height() / 2)).toPoint());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.isEmpty(); }, 60000));
  EXPECT_EQ(answers, QList<int>{1});
  EXPECT_TRUE(QTest::qWaitFor([] { return alertWindow() == nullptr; }, 60000));

  // Closing the window answers as the last button, once.
  delegate.showAlert("Couldn’t check for updates", "Check your internet connection and try again.", {"OK"}, true,
                     [&](int i) { answers << i; });
  ASSERT_TRUE(QTest::qWaitFor([] { return alertWindow() != nullptr; }, 60000));
  const QImage warning = alertWindow()->grabWindow();
  warning.save(dir + "/update-failure-alert.png");
  alertWindow()->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, 60000));
  // With one button the last index is 0. The list is {1, 0} only if the first alert's callback did
  // not run again and closing this one answered once.
  EXPECT_EQ(answers, (QList<int>{1, 0}));
  QTest::qWait(AppDelegate::kQuitRedrawMs * 2);  // the closed sheet's pictures go when the window draws
}

}  // namespace
