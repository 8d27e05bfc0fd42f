// "Unsubscribe & Archive" against real servers: a real Dovecot holding the
// list's mail, Python's HTTPS server as the list's one-click endpoint, and
// Python's imaplib as an independent client that sees the mail leave INBOX.
#include "engine/account_sync_adapter.h"
#include "engine/mail_engine.h"
#include "peers/dovecot_server.h"
#include "peers/test_ca.h"
#include "store/mail_store.h"
#include "support/manual_clock.h"
#include "support/qt_print.h"
#include "support/recording_services.h"
#include "support/test_env.h"
#include "sync/imap_client_session.h"
#include "ui/dashboards/cleanup_model.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <atomic>

using namespace quirn;
using namespace quirn::test;

namespace {

// Python's HTTPS server with a certificate of the run's test CA, printing
// every POST it answers.
class OneClickServer {
 public:
  // Blocks until the script prints its first line, which carries the port the system picked for
  // it. If no line comes within a minute port stays 0, which the test checks before it builds a
  // link.
  explicit OneClickServer(const QString &dir) : ca(dir) {
    const TestCa::Issued cert = ca.issue("oneclick");
    proc.setProgram(kPython);
    // With -c the arguments after the script begin at sys.argv[1], so the certificate must come
    // before the key. Each print flushes, because Python buffers output to a pipe and the port
    // line would otherwise stay inside the script while the constructor waits.
    proc.setArguments({"-c", R"(
import sys, json, ssl, http.server
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get('Content-Length', 0))).decode()
        print(json.dumps({"path": self.path, "body": body}), flush=True)
        self.send_response(200)
        self.send_header('Content-Length', '0')
        self.end_headers()
    def log_message(self, *a):
        pass
srv = http.server.HTTPServer(('127.0.0.1', 0), H)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(sys.argv[1], sys.argv[2])
srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
print(json.dumps({"port": srv.server_address[1]}), flush=True)
srv.serve_forever()
)",
                       cert.certFile, cert.keyFile});
    proc.start();
    if (proc.waitForReadyRead(60'000)) port = QJsonDocument::fromJson(proc.readLine()).object()["port"].toInt();
  }
  // The script serves forever and has to be killed; the wait lets the process end before its
  // QProcess is destroyed.
  ~OneClickServer() {
    proc.kill();
    proc.waitForFinished(5'000);
  }
  // Moves the complete lines printed so far into seen and returns the whole history, so repeated
  // calls lose nothing. A half-written line waits for the next call. New output arrives through
  // the event loop, so poll this inside qWaitFor.
  QList<QJsonObject> requests() {
    while (proc.canReadLine()) {
      const QJsonObject o = QJsonDocument::fromJson(proc.readLine()).object();
      if (o.contains("path")) seen << o;
    }
    return seen;
  }
  TestCa ca;
  QProcess proc;
  int port = 0;
  QList<QJsonObject> seen;
};

// One-click unsubscribing needs both headers: the HTTPS link and the List-Unsubscribe-Post line.
// The subject also makes up the Message-ID, so give each mail its own.
QByteArray listMail(const QString &subject, const QString &url) {
  const QByteArray date = QDateTime::currentDateTimeUtc().toString(Qt::RFC2822Date).toLatin1();
  return "From: Weekly News <news@lists.example.com>\r\nTo: ann@example.com\r\nSubject: " + subject.toUtf8() +
         "\r\nDate: " + date + "\r\nMessage-ID: <" + subject.toUtf8() +
         "@lists.example.com>\r\nList-Unsubscribe: <" + url.toUtf8() +
         ">\r\nList-Unsubscribe-Post: List-Unsubscribe=One-Click\r\nContent-Type: text/plain\r\n\r\nNews.\r\n";
}

TEST(CleanupOnDovecot, UnsubscribeAndArchivePostsOnceAndTheMailLeavesTheInbox) {
  DovecotServer server;
  ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
  OneClickServer endpoint(freshDir("cleanup-oneclick"));
  ASSERT_GT(endpoint.port, 0);
  const QString user = "ann", password = "s3cret pass";
  ASSERT_TRUE(server.addUser(user, password));
  for (const char *box : {"Archive", "Trash"}) ASSERT_TRUE(server.createMailbox(user, box));
  const QString url = QString("https://127.0.0.1:%1/u/7?t=abc").arg(endpoint.port);
  // Two issues, because a sender with a single mail is not listed. Carol's one mail below stays
  // off the list and must still be in INBOX at the end.
  for (const char *s : {"Issue 1", "Issue 2"}) ASSERT_TRUE(server.deliver(user, "INBOX", listMail(s, url)));
  ASSERT_TRUE(server.deliver(user, "INBOX", carolToAnn("keep")));

  // The undo delay runs on this clock, so the archive stays on hold until the test moves it.
  ManualClock clock(QDateTime::currentDateTimeUtc());
  RecordingServices services;
  MailStore store(freshDir("cleanup-dovecot") + "/mail.sqlite");
  Account account;
  account.id = "dove-ann";
  account.email = "ann@example.com";
  account.displayName = "Ann";
  account.imap = {server.host(), int(server.imapsPort()), ConnectionSecurity::tls};
  account.smtp = {server.host(), 465, ConnectionSecurity::tls};
  account.username = user;
  // Declared outside the block below because the end callback refers to them and can run after the
  // engine is gone. They are atomic since that call may come from another thread.
  std::atomic<int> made{0}, ended{0};
  {
    MailEngine engine(clock, &services);
    engine.setStore(&store);
    // No connection of this name exists, so badge and sleep handling reach no real desktop bus.
    engine.setBadgeBus(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
    engine.setSleepBus(QDBusConnection(QStringLiteral("quirn-test-no-bus")));
    engine.setAccounts({account});
    auto host = std::make_shared<EngineSyncHost>(engine, [&](const Account &) { return password; });
    AccountSync::Environment env;
    env.store = &store;
    IMAPClientOptions imapOptions;
    imapOptions.extraCaCertificates = server.caCertificates();
    env.sessions = imapClientSessions(imapOptions);
    env.bodiesDirectory = freshDir("cleanup-dovecot-bodies");
    auto make = accountSyncFactory(host, env, [&](const QString &) { ++ended; });
    engine.setSyncFactory([&, make](const Account &a) {
      ++made;
      return make(a);
    });
    engine.start();

    CleanupModel model;
    model.setEngine(&engine);
    Unsubscriber::Options o;
    // The endpoint's certificate comes from a CA of its own, apart from the one given to the IMAP
    // client above.
    o.extraCaCertificates = endpoint.ca.caCertificates();
    model.setUnsubscribeOptions(o);
    // Mail arrives in the background, so each poll reads again. A count of 1 means both issues
    // have been stored.
    ASSERT_TRUE(QTest::qWaitFor([&] { model.reload(); return model.count() == 1; }, 60'000));
    EXPECT_EQ(model.stats()[0].email, "news@lists.example.com");
    EXPECT_TRUE(model.stats()[0].canUnsubscribe);

    model.setSelected("news@lists.example.com", true);
    model.unsubscribeSelected();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, 60'000));
    // The run may be over before the script's line has come through the pipe, hence a second wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return endpoint.requests().size() >= 1; }, 60'000));
    EXPECT_EQ(model.selectedCount(), 0);

    // Asks the server through the separate client on every call, so it shows what the server holds
    // and not what the engine hides.
    const auto inbox = [&] {
      QStringList out;
      for (const QJsonValue &v : server.peekFolders(user, password, {"INBOX"}).value("INBOX").toArray())
        out << v.toObject().value("subject").toString();
      out.sort();
      return out;
    };
    EXPECT_EQ(inbox(), (QStringList{"Issue 1", "Issue 2", "keep"})) << "held back for undo";
    clock.advance(MailEngine::kHoldBackMs);
    EXPECT_TRUE(QTest::qWaitFor([&] { return inbox() == QStringList{"keep"}; }, 60'000)) << inbox().join(",").toStdString();
    // Read last, after the archive went through, so a second POST sent for the other issue would
    // be counted too.
    const auto reqs = endpoint.requests();
    ASSERT_EQ(reqs.size(), 1) << "one POST for the sender";
    EXPECT_EQ(reqs[0]["path"].toString(), "/u/7?t=abc");
    EXPECT_EQ(reqs[0]["body"].toString(), "List-Unsubscribe=One-Click");
    // Stopping lets the account's actor finish, which the count after the block waits for.
    engine.stopSync(account.id);
  }
  // An actor ends on its own lane: the store must outlive it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ended.load() == made.load(); }, 120'000));
}

}  // namespace
