// The update check against a loopback HTTPS feed of the run's own authority,
// which counts what it is asked.
#include "integration/update_checker.h"
#include "peers/test_ca.h"
#include "settings/prefs.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

using namespace quirn;
using namespace quirn::test;

namespace {

// Serves dir/<name>.body with the status in dir/<name>.status (200 when
// absent), 404 for a name it has no body for; /redirect-http sends to an
// http address. Prints one line a request.
class FeedServer {
 public:
  // Port 0 lets the system pick a free port, so runs side by side do not collide. The script looks
  // up body and status files at each request, which lets serve() change an answer while the server
  // runs. It prints the path before answering, so redirects and 404s are counted too, and flushes
  // because output to a pipe is otherwise held back.
  explicit FeedServer(const QString &dir) : dir_(dir), ca(dir + "/ca") {
    const TestCa::Issued cert = ca.issue("feed");
    proc.setProgram(kPython);
    proc.setArguments({"-c", R"(
import sys, json, ssl, os, http.server
cert, key, root = sys.argv[1], sys.argv[2], sys.argv[3]
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def do_GET(self):
        print(json.dumps({"path": self.path}), flush=True)
        name = self.path.strip('/')
        if name == 'redirect-http':
            self.send_response(302)
            self.send_header('Location', 'http://127.0.0.1:9/version.json')
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        body_file = os.path.join(root, name + '.body')
        if not os.path.exists(body_file):
            self.send_response(404); self.send_header('Content-Length', '0'); self.end_headers(); return
        status_file = os.path.join(root, name + '.status')
        status = int(open(status_file).read()) if os.path.exists(status_file) else 200
        body = open(body_file, 'rb').read()
        self.send_response(status)
        self.send_header('Content-Type', 'application/json')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *a):
        pass
srv = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)
srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
print(json.dumps({"port": srv.server_address[1]}), flush=True)
srv.serve_forever()
)",
                       cert.certFile, cert.keyFile, dir});
    proc.start();
    // The first line is the port and is taken here, so requests() later finds only request lines.
    // If nothing arrives in time, port stays 0 and SetUp() fails the test.
    if (proc.waitForReadyRead(60'000)) port = QJsonDocument::fromJson(proc.readLine()).object()["port"].toInt();
  }
  ~FeedServer() {
    // The script serves forever and has no way to be asked to stop.
    proc.kill();
    proc.waitForFinished(5'000);
  }
  // Opening for writing truncates, so serving a name again replaces its answer. The status is
  // written even when it is 200, or an earlier one for that name would remain. Both files are
  // closed on return, before a check can ask for them.
  void serve(const QString &name, const QByteArray &body, int status = 200) {
    QFile b(dir_ + "/" + name + ".body");
    b.open(QIODevice::WriteOnly);
    b.write(body);
    QFile s(dir_ + "/" + name + ".status");
    s.open(QIODevice::WriteOnly);
    s.write(QByteArray::number(status));
  }
  QString url(const QString &name) const { return QString("https://localhost:%1/%2").arg(port).arg(name); }
  // Requests seen so far (each printed as its request line arrives).
  QStringList requests() {
    // Lines may still be in the pipe, hence the short wait. An unfinished line is left for the
    // next call. The list grows over the server's life, so tests compare counts or filter by path.
    proc.waitForReadyRead(50);
    while (proc.canReadLine()) seen_ << QJsonDocument::fromJson(proc.readLine()).object()["path"].toString();
    return seen_;
  }

 private:
  QString dir_;
  QStringList seen_;

 public:
  TestCa ca;
  QProcess proc;
  int port = 0;
};

// No event loop runs in a test body, so events are processed here until the check is done. The
// ASSERT leaves only this helper: a caller carries on after a failure.
void finish(QFuture<void> f) {
  QDeadlineTimer bound(60'000);  // a check ends within its 15 s time-out
  while (!f.isFinished() && !bound.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  ASSERT_TRUE(f.isFinished());
}

QByteArray feed(const char *version, std::optional<int> build = std::nullopt, const char *url = "https://example.org/get") {
  QJsonObject o{{"version", version}, {"url", url}, {"notes", "Faster search."}};
  // The key is left out altogether when there is no build, which is a different case for the
  // checker than a build of 0.
  if (build) o["build"] = *build;
  return QJsonDocument(o).toJson();
}

class UpdateCheck : public ::testing::Test {
 protected:
  QString dir = freshDir("feed");
  // Members are initialised in the order of declaration, so dir has to stay above the server that
  // is built from it.
  FeedServer server{dir};
  Prefs prefs;
  QList<UpdateAlert> alerts;
  // An index into the alert's buttons; an alert with a single button is answered with 0 whatever
  // this says.
  int press = 1;  // "Later", or OK
  QList<QUrl> opened;

  // The constructor cannot use ASSERT, so a server that did not come up is caught here before any
  // test body runs.
  void SetUp() override { ASSERT_GT(server.port, 0) << "the feed server did not start"; }

  // Each call gives a new checker over the same prefs, which is how the tests imitate a restart.
  // The defaults match a feed of version 1.2 build 40, so that feed offers nothing new.
  std::unique_ptr<UpdateChecker> checker(const QString &version = "1.2", qint64 build = 40) {
    UpdateChecker::Options o;
    o.version = version;
    o.build = build;
    o.systemVersion = "12";
    o.systemName = "Debian GNU/Linux";
    // Without this authority the TLS connection to the loopback feed would be refused, as its
    // certificate comes from a CA made for the run.
    o.extraCaCertificates = server.ca.caCertificates();
    // Addresses are recorded instead of handed to a browser, and true reports that opening worked.
    o.openURL = [this](const QUrl &u) {
      opened << u;
      return true;
    };
    auto c = std::make_unique<UpdateChecker>(prefs, o);
    // The answer is given inside the presenter call, so by the time a check has finished its alert
    // has been both recorded and answered.
    c->setPresenter([this](const UpdateAlert &a, std::function<void(int)> answered) {
      alerts << a;
      answered(a.buttons.size() > 1 ? press : 0);
    });
    return c;
  }
};

TEST_F(UpdateCheck, NewerIsDecidedByVersionThenBuild) {
  struct Row {
    const char *running;
    qint64 build;
    const char *feedVersion;
    std::optional<int> feedBuild;
    bool newer;
  };
  // Parts compare as numbers, so 1.10 is above 1.9, and missing parts count as zero, so 2 equals
  // 2.0.0 and build 5 against 0 decides. The build counts only between equal versions: 1.2.9 with
  // build 99 does not beat 1.3. A part that is no number, as in 1.x, is not taken as newer than
  // 1.0.
  const Row rows[] = {
      {"1.2", 40, "1.2", 41, true},  {"1.2", 40, "1.2", 40, false},  {"1.2", 40, "1.2", std::nullopt, false},
      {"1.9", 0, "1.10", std::nullopt, true}, {"1.2.0", 0, "1.2", std::nullopt, false},
      {"2.0.0", 0, "2", 5, true},     {"1.0", 0, "1.x", std::nullopt, false}, {"1.3", 0, "1.2.9", 99, false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(r.running) + " against " + r.feedVersion);
    alerts.clear();
    server.serve("version.json", feed(r.feedVersion, r.feedBuild));
    prefs.setUpdateFeedURL(server.url("version.json"));
    auto c = checker(r.running, r.build);
    // A check on demand reports "up to date" as well, so exactly one alert is expected whichever
    // way the row goes.
    finish(c->check(true));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].kind, r.newer ? UpdateAlert::Kind::update : UpdateAlert::Kind::upToDate);
    EXPECT_EQ(c->updateAvailable(), r.newer);
  }
  EXPECT_EQ(compareVersions("1.10", "1.9"), 1);
  EXPECT_EQ(compareVersions("2", "2.0.0"), 0);
}

TEST_F(UpdateCheck, BadFeedsFailAloudOnDemandAndSilentlyOtherwise) {
  server.serve("ok.json", feed("9.0"));
  server.serve("missing-url.json", R"({"version": "9.0"})");
  server.serve("build-as-text.json", R"({"version": "9.0", "url": "https://example.org", "build": "41"})");
  server.serve("not-json.json", "<html>hello</html>");
  server.serve("server-error.json", feed("9.0"), 500);
  // Apart from its ten megabytes of notes this feed is well formed and offers a newer version, so
  // its size is what has to make it fail.
  server.serve("huge.json", "{\"version\": \"9.0\", \"url\": \"https://example.org\", \"notes\": \"" +
                                QByteArray(10 * 1024 * 1024, 'x') + "\"}");
  // Nothing is served under nowhere.json, so it gets a 404. server-error.json has a good body, so
  // there the status 500 alone must be enough to fail.
  const char *bad[] = {"missing-url.json", "build-as-text.json", "not-json.json", "server-error.json",
                       "nowhere.json", "huge.json", "redirect-http"};
  for (const char *name : bad) {
    SCOPED_TRACE(name);
    prefs.setUpdateFeedURL(server.url(name));
    for (bool userInitiated : {true, false}) {
      alerts.clear();
      auto c = checker();
      finish(c->check(userInitiated));
      EXPECT_FALSE(c->checking());
      // A failed check must leave no time behind, or the limit on automatic checks would hold back
      // the next attempt.
      EXPECT_FALSE(c->lastChecked().isValid()) << "a failed check was recorded";
      if (userInitiated) {
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts[0].message, "Couldn’t check for updates");
        EXPECT_TRUE(alerts[0].warning);
      } else {
        EXPECT_TRUE(alerts.isEmpty());
      }
    }
  }
  EXPECT_EQ(prefs.updateLastChecked(), 0.0);
  // An address that is not https is never asked: the built-in one is used,
  // and with none built in the check fails.
  prefs.setUpdateFeedURL(QString("http://localhost:%1/ok.json").arg(server.port));
  // The list is cumulative, so the count before the check is what the later one is measured
  // against.
  const qsizetype before = server.requests().size();
  alerts.clear();
  finish(checker()->check(true));
  EXPECT_EQ(server.requests().size(), before);
  ASSERT_EQ(alerts.size(), 1);
  EXPECT_EQ(alerts[0].kind, UpdateAlert::Kind::failure);
}

TEST_F(UpdateCheck, AutomaticChecksAreRateLimitedAndRespectTheSetting) {
  server.serve("version.json", feed("1.2", 40));
  prefs.setUpdateFeedURL(server.url("version.json"));
  // Counts only requests for the feed itself, over the whole test.
  auto count = [&] { return server.requests().filter("/version.json").size(); };

  prefs.setAutoCheckUpdates(false);
  checker()->checkOnLaunch();
  QCoreApplication::processEvents();
  auto c = checker();
  c->checkOnLaunch();
  EXPECT_FALSE(c->checking()) << "automatic checks are off";

  prefs.setAutoCheckUpdates(true);
  c->checkOnLaunch();
  ASSERT_TRUE(c->checking());
  // checkOnLaunch() is followed through checking() here, not through a future, so finish() does
  // not apply.
  QDeadlineTimer bound(60'000);
  while (c->checking() && !bound.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(count(), 1);
  EXPECT_TRUE(alerts.isEmpty()) << "an automatic check that finds nothing is silent";
  EXPECT_GT(prefs.updateLastChecked(), 0.0);

  // Within 20 hours, also after a restart, no second request.
  c->checkOnLaunch();
  EXPECT_FALSE(c->checking());
  // A fresh checker is held back too, so the time of the last check has to come from prefs and not
  // from the object.
  auto restarted = checker();
  restarted->checkOnLaunch();
  EXPECT_FALSE(restarted->checking());
  EXPECT_EQ(count(), 1);
  // On demand always asks.
  finish(restarted->check(true));
  EXPECT_EQ(count(), 2);
}

TEST_F(UpdateCheck, ASkippedVersionIsSilentAutomaticallyAndOfferedOnDemand) {
  server.serve("version.json", feed("1.3", std::nullopt, "https://example.org/quirn-1.3"));
  prefs.setUpdateFeedURL(server.url("version.json"));
  auto c = checker();
  press = 2;  // Skip This Version
  // An automatic check speaks up when it finds something newer; the answer 2 then stores the
  // version as skipped.
  finish(c->check(false));
  ASSERT_EQ(alerts.size(), 1);
  EXPECT_EQ(alerts[0].message, "Quirn 1.3 is available");
  EXPECT_EQ(alerts[0].buttons, (QStringList{"Download Update", "Later", "Skip This Version"}));
  EXPECT_TRUE(alerts[0].informativeText.startsWith("You have version 1.2.\n\nWhat’s new:\nFaster search."));
  EXPECT_EQ(prefs.updateSkippedVersion(), "1.3");
  EXPECT_FALSE(c->updateAvailable());

  alerts.clear();
  finish(c->check(false));
  EXPECT_TRUE(alerts.isEmpty());
  press = 0;  // Download Update
  // The skipped version is still in prefs, yet a check on demand offers it again, and button 0
  // passes the release's address to openURL.
  finish(c->check(true));
  ASSERT_EQ(alerts.size(), 1);
  EXPECT_EQ(opened, QList<QUrl>{QUrl("https://example.org/quirn-1.3")});
  EXPECT_EQ(server.requests().filter("quirn-1.3").size(), 0) << "the checker itself downloaded";
}

TEST_F(UpdateCheck, OnlyAnHttpsDownloadOpensAndARequirementIsNamed) {
  struct Row {
    const char *url;
    bool opens;
  };
  const Row rows[] = {{"https://example.org/q.tar", true}, {"http://example.org/q.tar", false},
                      {"file:///etc/passwd", false}, {"javascript:alert(1)", false}, {"not a url", false}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.url);
    opened.clear();
    // Calls openDownload() directly, so the address is tested at the point of opening, whatever
    // the feed parser would have made of it.
    checker()->openDownload(UpdateRelease{"9", std::nullopt, r.url, {}, {}});
    EXPECT_EQ(opened.size(), r.opens ? 1 : 0);
  }
  // Built by hand because feed() has no place for a minimum version. The checker is told it runs
  // on system 12, below 13.1, and the update is still shown, with the requirement added to its
  // text.
  QJsonObject o{{"version", "9.0"}, {"url", "https://example.org"}, {"minimumSystemVersion", "13.1"}};
  server.serve("needs.json", QJsonDocument(o).toJson());
  prefs.setUpdateFeedURL(server.url("needs.json"));
  // The temporary checker lives until the end of this statement, so it is still there while
  // finish() waits.
  finish(checker()->check(false));
  ASSERT_EQ(alerts.size(), 1);
  EXPECT_TRUE(alerts[0].informativeText.contains("\n\nThis update needs Debian GNU/Linux 13.1 or later."));
}

}  // namespace
