// The mail application. A second copy in the same session hands its
// arguments (mailto: links) to the first and exits before it opens the store.
#include "accounts/account_store.h"
#include "app/app_delegate.h"
#include "app/app_intents.h"
#include "app/intent_command.h"
#include "engine/mail_engine.h"
#include "platform/keychain.h"
#include "platform/single_instance.h"
#include "ui/list/main_window.h"
#include "ui/theme/scene_graph.h"
#include "ui/thread/message_web_profile.h"
#include "model/app_folder.h"
#include "store/mail_store.h"

#include <QDBusConnection>
#include <QQmlEngineExtensionPlugin>
#include <QElapsedTimer>
#include <QApplication>
#include <QLockFile>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTextStream>
#include <QTimer>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <string>
#include <utility>
#include <sys/socket.h>
#include <unistd.h>

// The views' QML modules are static plugins of this program.
Q_IMPORT_QML_PLUGIN(QuirnThemePlugin)
Q_IMPORT_QML_PLUGIN(QuirnSettingsPlugin)
Q_IMPORT_QML_PLUGIN(QuirnListPlugin)
Q_IMPORT_QML_PLUGIN(QuirnAppPlugin)
Q_IMPORT_QML_PLUGIN(QuirnComposePlugin)
Q_IMPORT_QML_PLUGIN(QuirnDashboardsPlugin)

// The web engine frees some of its own objects by a base type of another
// size (inside its library, not ours); a sanitized build keeps every other
// check on.
extern "C" const char *__asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
  const char c = 1;
  [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

struct TestOptions {
  // End the run (through the normal quit) after this many ms.
  int quitAfterMs = 0;
  // Restore from the backup file after this many ms, as the settings
  // window's restore does.
  int restoreAfterMs = 0;
  // The password of this account from the first line of standard input,
  // kept in memory only (the keychain is not touched).
  QString passwordAccount;
  bool passwordStdin = false;
  // CA certificates (PEM) trusted in place of the system's for every TLS
  // connection: the test servers' own CA.
  QString caFile;
};

// Arguments that are data for the application: everything but options (and
// the "--" the desktop entry puts before the link).
QStringList dataArguments(const QStringList &all, TestOptions *test) {
  QStringList out;
  bool optionsEnded = false;
  for (int i = 1; i < all.size(); ++i) {
    const QString &a = all[i];
    if (!optionsEnded && a == QLatin1String("--")) {
      optionsEnded = true;
    } else if (!optionsEnded && a == QLatin1String("--quit-after-ms") && i + 1 < all.size()) {
      test->quitAfterMs = all[++i].toInt();
    } else if (!optionsEnded && a == QLatin1String("--restore-after-ms") && i + 1 < all.size()) {
      test->restoreAfterMs = all[++i].toInt();
    } else if (!optionsEnded && a == QLatin1String("--account") && i + 1 < all.size()) {
      test->passwordAccount = all[++i];
    } else if (!optionsEnded && a == QLatin1String("--ca-file") && i + 1 < all.size()) {
      test->caFile = all[++i];
    } else if (!optionsEnded && a == QLatin1String("--password-stdin")) {
      test->passwordStdin = true;
    } else if (!optionsEnded && a.startsWith(QLatin1Char('-'))) {
      continue;  // Qt's own options are taken by QApplication
    } else {
      out << a;
    }
  }
  return out;
}

// Logs the main window's close requests.
class CloseLog : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Close) quirn::log(QStringLiteral("quirn: main window closed"));
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

int main(int argc, char **argv) {
  QElapsedTimer sinceStart;
  sinceStart.start();
  // A verb for the running copy: no window, no store, no claim on the name.
  if (quirn::isIntentCommand(argc, argv)) {
    QCoreApplication client(argc, argv);
    return quirn::runIntentCommand(client.arguments());
  }
  // Message bodies: the web engine and our document scheme must exist before
  // the application object.
  quirn::MessageDocumentStore::registerScheme();
  QtWebEngineQuick::initialize();
  QApplication app(argc, argv);  // the tray item and its menu are widgets
  QCoreApplication::setOrganizationName("Quirn");
  QCoreApplication::setApplicationName("Quirn");
  QGuiApplication::setDesktopFileName("quirn");
  QQuickStyle::setStyle(QStringLiteral("Basic"));

  // Options for tests: --quit-after-ms MS, --restore-after-ms MS, and --password-stdin with
  // --account ID as quirn-sync takes them.
  TestOptions test;
  const QStringList arguments = dataArguments(app.arguments(), &test);

  // The name is claimed before anything slow (the store, the engine, the
  // window): a copy started meanwhile then finds this one and waits for it.
  QDBusConnection bus = QDBusConnection::sessionBus();
  quirn::SingleInstance instance(bus);
  // Requests that arrive before the window exists are kept until it does.
  QList<QStringList> early;
  quirn::AppDelegate *ready = nullptr;
  QObject::connect(&instance, &quirn::SingleInstance::openRequested, &instance,
                   [&early, &ready](const QStringList &args) {
                     if (ready) ready->openArguments(args);
                     else early << args;
                   });
  const auto role = instance.claim(arguments);
  if (role == quirn::SingleInstance::Role::handedOver) return 0;
  if (role == quirn::SingleInstance::Role::unanswered) {
    QTextStream(stderr) << "quirn: another copy of Quirn is running but did not answer ("
                        << instance.lastError() << "); this copy exits without opening the mail database\n";
    return 1;
  }

  // Whatever the bus says (none, or another session's), one program per
  // data folder: a second one on the same database would fight the first.
  QLockFile dataLock(quirn::appSupportDirectory() + QStringLiteral("/quirn.lock"));
  dataLock.setStaleLockTime(0);  // held for the whole run; a dead holder's lock is taken over
  if (!dataLock.tryLock(0) && dataLock.error() == QLockFile::LockFailedError) {
    QTextStream(stderr) << "Quirn is already running.\n";
    return 1;
  }

  // Before the first window: every window of the run draws the same way.
  const quirn::SceneGraphChoice drawing = quirn::chooseSceneGraph();

  quirn::MailStore &store = quirn::MailStore::shared();
  if (!store.isOpen()) {
    quirn::log(QStringLiteral("quirn: store unavailable at ") + store.path());
    quirn::flushLog();
    QTextStream(stderr) << "quirn: the mail database could not be opened, see quirn.log\n";
    return 1;
  }
  quirn::log(QStringLiteral("quirn: store ready at ") + store.path());
  quirn::log(QStringLiteral("quirn: drawing with ") +
             (drawing.software ? drawing.reason : QStringLiteral("Qt Quick's default (") + drawing.reason + ")"));
  if (role == quirn::SingleInstance::Role::alone)
    quirn::log(QStringLiteral("quirn: no session bus; running without the single-copy check"));

  if (test.passwordStdin) {
    const QList<quirn::Account> accounts = quirn::AccountStore::shared().accounts();
    const bool known = std::any_of(accounts.cbegin(), accounts.cend(),
                                   [&](const quirn::Account &a) { return a.id == test.passwordAccount; });
    if (!known) {
      QTextStream(stderr) << "quirn: --password-stdin needs --account with the id of an account in accounts.json\n";
      return 1;
    }
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    quirn::Keychain::setBackend(quirn::makeMemoryKeychainBackend());
    quirn::Keychain::save(QString::fromStdString(line), test.passwordAccount);
  }

  if (!test.caFile.isEmpty()) {
    const QList<QSslCertificate> cas = QSslCertificate::fromPath(test.caFile, QSsl::Pem);
    if (cas.isEmpty()) {
      QTextStream(stderr) << "quirn: --ca-file names no readable PEM certificate\n";
      return 1;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(cas);
    QSslConfiguration::setDefaultConfiguration(tls);
  }

  quirn::AppDelegate delegate(bus);
  delegate.setReleaseBeforeRelaunch([&instance, &dataLock] {
    instance.release();
    dataLock.unlock();
  });

  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &delegate, [&delegate] {
      char c;
      [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &c, 1);
      delegate.quit();
    });
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
  }

  if (!delegate.launch()) {
    QTextStream(stderr) << "quirn: the main window could not be created\n";
    return 1;
  }
  quirn::log(QStringLiteral("quirn: main window shown"));
  if (QQuickWindow *window = delegate.mainWindow()->window()) {
    auto *once = new QObject(window);
    QObject::connect(window, &QQuickWindow::frameSwapped, once, [once, sinceStart] {
      if (once->property("logged").toBool()) return;
      once->setProperty("logged", true);
      quirn::log(QStringLiteral("quirn: first frame %1 ms after start").arg(sinceStart.elapsed()));
      // Only now: on a large store they take seconds the window must not wait.
      quirn::MailEngine::shared().makeListIndexes();
      once->deleteLater();
    });
    // With the tray's line after it, the log tells what a close request meant.
    window->installEventFilter(new CloseLog(window));
  }
  if (!arguments.isEmpty()) delegate.openArguments(arguments);
  ready = &delegate;
  quirn::AppIntents intents;
  instance.intents().setHandler([&intents](const quirn::IntentsAdaptor::Request &request,
                                           const quirn::IntentsAdaptor::Reply &reply) {
    intents.handle(request, reply);
  });
  for (const QStringList &args : std::exchange(early, {})) delegate.openArguments(args);
  if (test.quitAfterMs > 0) QTimer::singleShot(test.quitAfterMs, &delegate, &quirn::AppDelegate::quit);
  if (test.restoreAfterMs > 0)
    QTimer::singleShot(test.restoreAfterMs, &delegate, &quirn::AppDelegate::restoreFromBackup);
  return app.exec();
}
