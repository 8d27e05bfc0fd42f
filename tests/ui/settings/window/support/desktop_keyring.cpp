/*
 * Gives the window tests a Secret Service of their own and finds items in the QML windows. The
 * constructor starts the keyring on a private bus and switches the application's keychain to it
 * once the service has registered; any earlier failure leaves ok_ false. keyringLookup() asks the
 * same keyring through a separate program, which inherits the changed bus address. The item
 * lookups return pointers the caller does not own, null when nothing visible matches.
 */
#include "desktop_keyring.h"

#include "platform/keychain.h"
#include "support/test_env.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cstdlib>

namespace quirn::test {

DesktopKeyring::DesktopKeyring() {
  if (!bus_.ok()) return;
  // Qt opens the session bus once and keeps it, so the address must be set before the first use.
  setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().toUtf8().constData(), 1);
  const QString home = freshDir("keyring");
  for (const char *d : {"data", "run"}) QDir().mkpath(home + "/" + d);
  QFile::setPermissions(home + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", home);
  env.insert("XDG_DATA_HOME", home + "/data");
  env.insert("XDG_RUNTIME_DIR", home + "/run");
  daemon_.setProcessEnvironment(env);
  daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  daemon_.start("gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets"});
  if (!daemon_.waitForStarted(60000)) return;
  daemon_.write("test-login");
  daemon_.waitForBytesWritten(60000);
  // With --unlock the daemon reads the password from its input up to the end, so the channel has
  // to be closed.
  daemon_.closeWriteChannel();
  if (!QTest::qWaitFor(
          [] { return QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.secrets").value(); },
          60000))
    return;
  Keychain::setBackend(makeSecretServiceKeychainBackend());
  ok_ = true;
}

DesktopKeyring::~DesktopKeyring() {
  daemon_.terminate();
  if (!daemon_.waitForFinished(10000)) daemon_.kill();
  daemon_.waitForFinished(10000);
}

std::optional<QString> keyringLookup(const QString &item) {
  QProcess tool;
  tool.start("secret-tool", {"lookup", "server", Keychain::kService, "user", item});
  // A tool that hangs or crashes gets a text of its own, so it is not mistaken for a missing item.
  if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit) return QStringLiteral("(no answer)");
  if (tool.exitCode() != 0) return std::nullopt;
  QString out = QString::fromUtf8(tool.readAllStandardOutput());
  if (out.endsWith('\n')) out.chop(1);
  return out;
}

QQuickItem *findVisible(QQuickItem *root, const QString &name) {
  if (!root) return nullptr;
  if (root->objectName() == name && root->isVisible()) return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *hit = findVisible(child, name)) return hit;
  return nullptr;
}

QQuickItem *findInWindow(QQuickWindow *window, const QString &name) {
  QQuickItem *hit = findVisible(window->contentItem(), name);
  if (!hit && window->property("overlay").isValid())
    hit = findVisible(window->property("overlay").value<QQuickItem *>(), name);
  return hit;
}

QQuickWindow *visibleWindow(const QString &name) {
  for (QWindow *w : QGuiApplication::topLevelWindows())
    if (auto *q = qobject_cast<QQuickWindow *>(w); q && q->objectName() == name && q->isVisible()) return q;
  return nullptr;
}

void scrollIntoView(QQuickItem *item) {
  QQuickItem *flick = item->parentItem();
  while (flick && !flick->inherits("QQuickFlickable")) flick = flick->parentItem();
  if (!flick) return;
  QQuickItem *content = flick->property("contentItem").value<QQuickItem *>();
  if (!content) return;
  const QPointF top = item->mapToItem(content, QPointF(0, 0));
  const double view = flick->height();
  const double y = flick->property("contentY").toDouble();
  // Scrolls only when the item is partly out of view, and puts its top a third down: with a view
  // of 300, an item at 900 gives contentY 800, and one at 50 gives 0.
  if (top.y() < y || top.y() + item->height() > y + view)
    flick->setProperty("contentY", qMax(0.0, top.y() - view / 3));
  QTest::qWait(20);
}

}  // namespace quirn::test
