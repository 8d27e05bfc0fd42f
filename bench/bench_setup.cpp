// The account form and the rules, over real loopback peers and the generated
// 100,000-message, 10-account fixture:
//   - verify: verifyAccountAsync against Dovecot (IMAPS) and aiosmtpd
//     (STARTTLS), from the call to its answer on the GUI thread; beside it
//     the longest gap between 2 ms ticks of a GUI-thread timer meanwhile;
//   - apply: MailEngine::applyRules for a rule every inbox message matches
//     (the 3,000 it reads at most): a new label, read, starred; GUI-thread
//     time of the call;
//   - rules tab: RulesSettings.qml made with 200 rules and 2,000 blocked
//     senders stored (component creation, its rows included).
// Medians and 95th percentiles in milliseconds, with the load average.
#include "accounts/account_verification.h"
#include "bench/support/engine_on_fixture.h"
#include "bench/support/figures.h"
#include "engine/mail_engine.h"
#include "peers/dovecot_server.h"
#include "peers/smtp_server.h"
#include "store/mail_store.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <cstdio>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(QuirnThemePlugin)
Q_IMPORT_QML_PLUGIN(QuirnSettingsPlugin)
Q_IMPORT_QML_PLUGIN(QuirnSettingsViewsPlugin)

using namespace quirn;
using quirn::test::DovecotServer;
using quirn::test::SMTPServer;

namespace {

void verifyFigures() {
  DovecotServer dovecot;
  SMTPServer::Options so;
  so.users = QJsonObject{{"ann", "bench pony"}};
  SMTPServer smtp(so);
  if (!dovecot.isRunning() || !smtp.isRunning() || !dovecot.addUser("ann", "bench pony")) {
    std::printf("verify: no peers (%s %s)\n", qPrintable(dovecot.error()), qPrintable(smtp.error()));
    return;
  }
  Account a;
  a.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  a.email = "ann@example.org";
  a.username = "ann";
  a.imap = {dovecot.host(), dovecot.imapsPort(), ConnectionSecurity::tls};
  a.smtp = {smtp.host(), smtp.plainPort(), ConnectionSecurity::startTLS};
  VerifyOptions options;
  options.extraCaCertificates = dovecot.caCertificates() + smtp.caCertificates();

  std::vector<double> wall, gaps;
  int failures = 0;
  for (int i = 0; i < 20; ++i) {
    QElapsedTimer t, tick;
    double longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      longest = std::max(longest, double(tick.nsecsElapsed()) / 1e6);
      tick.restart();
    });
    QFutureWatcher<void> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    t.start();
    tick.start();
    ticker.start(2);
    watcher.setFuture(verifyAccountAsync(a, "bench pony", options));
    if (!watcher.isFinished()) loop.exec();
    wall.push_back(double(t.nsecsElapsed()) / 1e6);
    ticker.stop();
    gaps.push_back(longest);
    try {
      watcher.future().waitForFinished();
    } catch (...) {
      ++failures;
    }
  }
  bench::report("verify", wall);
  bench::report("verify gap", gaps);
  std::printf("verify failures: %d of %zu\n", failures, wall.size());
}

void applyFigures(MailEngine &engine) {
  // Each action alone, then all three; a fresh label each call, so every
  // call writes.
  struct Kind {
    const char *name;
    bool label, read, star;
  };
  const Kind kinds[] = {{"apply none", false, false, false}, {"apply label", true, false, false},
                        {"apply read", false, true, false},  {"apply star", false, false, true},
                        {"apply all", true, true, true}};
  int call = 0;
  for (const Kind &k : kinds) {
    std::vector<double> ms;
    int matched = 0;
    for (int i = 0; i < 5; ++i) {
      MailRule rule;
      rule.id = QUuid::createUuid();
      rule.field = MailRule::Field::from;
      rule.contains = "@";
      if (k.label) rule.label = QStringLiteral("Bench %1").arg(++call);
      rule.markRead = k.read;
      rule.star = k.star;
      QElapsedTimer t;
      t.start();
      matched = engine.applyRules(rule);
      ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    bench::report(k.name, ms);
    std::printf("%s matched %d messages a call\n", k.name, matched);
  }
}

void rulesTabFigures(MailEngine &engine) {
  for (int i = 0; i < 200; ++i) {
    MailRule rule;
    rule.id = QUuid::createUuid();
    rule.name = QStringLiteral("Rule %1").arg(i);
    rule.contains = QStringLiteral("sender%1@example.org").arg(i);
    rule.archive = i % 2 == 0;
    rule.markRead = true;
    engine.saveRule(rule);
  }
  for (int i = 0; i < 2000; ++i)
    engine.store().block(QStringLiteral("blocked%1@example.net").arg(i), QStringLiteral("Blocked %1").arg(i));
  QQmlEngine qml;
  qml.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&qml, QUrl(QStringLiteral("qrc:/Quirn/SettingsViews/RulesSettings.qml")));
  if (!component.isReady()) {
    std::printf("rules tab: %s\n", qPrintable(component.errorString()));
    return;
  }
  std::vector<double> ms;
  for (int i = 0; i < 15; ++i) {
    QElapsedTimer t;
    t.start();
    std::unique_ptr<QObject> page(component.create());
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
    if (!page) {
      std::printf("rules tab: %s\n", qPrintable(component.errorString()));
      return;
    }
  }
  bench::report("rules tab", ms);
}

}  // namespace

int main(int argc, char **argv) {
  bench::prepareEnvironment();
  // The peers' scripts and temporary folders, as the test programs set them.
  qputenv("QUIRN_SOURCE_DIR", QUIRN_SOURCE_DIR);
  qputenv("QUIRN_BINARY_DIR", QUIRN_BINARY_DIR);
  QTemporaryDir root;
  qputenv("QUIRN_TEST_ROOT", QFile::encodeName(root.path()));
  QGuiApplication application(argc, argv);
  std::printf("load average at the start: %s\n", qPrintable(bench::loadAverage()));

  verifyFigures();

  fixture::Options o;
  o.messages = 100000;
  o.accounts = 10;
  const QString db = bench::engineOnFixture(QStringLiteral("setup"), QStringLiteral("settings-100000-10"), o);
  if (db.isEmpty()) {
    std::fprintf(stderr, "no fixture\n");
    return 1;
  }
  MailEngine &engine = MailEngine::shared();
  applyFigures(engine);
  rulesTabFigures(engine);
  std::printf("load average at the end: %s\n", qPrintable(bench::loadAverage()));
  return 0;
}
