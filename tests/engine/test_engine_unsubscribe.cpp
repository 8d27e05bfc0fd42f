// Leaving a mailing list: the choice of method from List-Unsubscribe, the
// one-click POST to a loopback HTTPS server, the mail to the SMTP server, and
// the checks on targets that come from outside.
#include "engine/mail_engine.h"
#include "engine/unsubscriber.h"
#include "peers/smtp_server.h"
#include "peers/test_ca.h"
#include "settings/prefs.h"
#include "support/engine_world.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

using namespace quirn;
using namespace quirn::test;

namespace {

// Checks how the app leaves a mailing list, from reading the header to the effect on the sender's
// mail. The first test feeds bare messages to method() and compares the choice it makes. The later
// ones call perform() on a message in an EngineWorld, wait for its future while events are
// processed, and then look at the toast, the hidden set and the outbox. What leaves the app is
// caught by a local HTTPS server, a local SMTP server or a callback in place of the browser.
MailMessage listMail(const std::optional<QString> &header, bool post) {
  MailMessage m;
  m.listUnsubscribe = header;
  m.listUnsubscribePost = post;
  return m;
}

TEST(Unsubscribe, MethodFollowsTheHeader) {
  using namespace Unsubscriber;
  struct Case {
    const char *name;
    // Empty stands for a message without the header, which differs from a header that holds
    // nothing usable.
    std::optional<QString> header;
    bool post;
    // Empty means that no method is offered. Otherwise both the kind and its content must match,
    // so a right kind with a wrong URL or subject fails.
    std::optional<Method> expected;
  };
  // Order in the header does not decide. In the second row https comes first but mailto is chosen,
  // as one-click is not announced; in the third mailto comes first but https is chosen, as it is.
  // A mailto without a subject gets "unsubscribe", while "SUBJECT=Remove%20me" is found despite
  // its capitals and decoded to "Remove me".
  const QList<Case> cases = {
      {"no header", std::nullopt, true, std::nullopt},
      {"mailto before https without one-click", "<https://l.example.com/u>, <mailto:leave@example.com>", false,
       Mail{"leave@example.com", "unsubscribe"}},
      {"one-click takes https", "<mailto:leave@example.com>, <https://l.example.com/u?x=1>", true,
       OneClick{QUrl("https://l.example.com/u?x=1")}},
      {"one-click never takes plain http", "<http://l.example.com/u>", true, Web{QUrl("http://l.example.com/u")}},
      {"subject item in any case", "<mailto:leave@example.com?SUBJECT=Remove%20me>", false,
       Mail{"leave@example.com", "Remove me"}},
      {"web only", " <https://l.example.com/page> ", false, Web{QUrl("https://l.example.com/page")}},
      {"nothing usable", "<ftp://l.example.com/>", false, std::nullopt},
  };
  for (const Case &c : cases) EXPECT_EQ(method(listMail(c.header, c.post)), c.expected) << c.name;
}

// A one-click endpoint: Python's HTTPS server with a certificate of the
// run's test CA, answering every POST with `status` and printing it.
class OneClickServer {
 public:
  // Binds port 0 so the system picks a free port, which the script prints as its first line; later
  // lines are one JSON object per POST. The prints are flushed because Python buffers output that
  // goes to a pipe. If nothing arrives within 20 seconds the port stays 0, which the test checks
  // before using it. The empty answer carries a Content-Length because HTTP/1.1 keeps the
  // connection open and the client must know where the answer ends.
  OneClickServer(const QString &dir, int status) : ca(dir) {
    const TestCa::Issued cert = ca.issue("oneclick");
    proc.setProgram(kPython);
    proc.setArguments({"-c", R"(
import sys, json, ssl, http.server
cert, key, status = sys.argv[1], sys.argv[2], int(sys.argv[3])
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get('Content-Length', 0))).decode()
        print(json.dumps({"path": self.path, "type": self.headers.get('Content-Type'), "body": body}), flush=True)
        self.send_response(status)
        self.send_header('Content-Length', '0')
        self.end_headers()
    def log_message(self, *a):
        pass
srv = http.server.HTTPServer(('127.0.0.1', 0), H)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)
srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
print(json.dumps({"port": srv.server_address[1]}), flush=True)
srv.serve_forever()
)",
                       cert.certFile, cert.keyFile, QString::number(status)});
    proc.start();
    if (proc.waitForReadyRead(20'000)) port = QJsonDocument::fromJson(proc.readLine()).object()["port"].toInt();
  }
  // The script serves until it is killed; the wait lets the process end before the QProcess member
  // is destroyed.
  ~OneClickServer() {
    proc.kill();
    proc.waitForFinished(5'000);
  }
  // Takes the complete lines that have arrived so far, without blocking, and returns the requests
  // seen since the start, so a second call does not lose the earlier ones. The script prints a
  // request before it answers, so the line is written by the time the client has its reply.
  QList<QJsonObject> requests() {
    QList<QJsonObject> out;
    while (proc.canReadLine()) {
      const QJsonObject o = QJsonDocument::fromJson(proc.readLine()).object();
      if (o.contains("path")) seen << o;
    }
    out = seen;
    return out;
  }

  TestCa ca;
  QProcess proc;
  int port = 0;
  QList<QJsonObject> seen;
};

// Processes events while waiting, since a blocking wait would stall work queued for this thread.
// After 30 seconds it returns without a failure of its own, and the caller's checks then show what
// is missing.
void waitFor(QFuture<void> f) {
  QDeadlineTimer deadline(30'000);
  while (!f.isFinished() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
}

// The same sender every time, so an action on the sender has to reach each message made here. The
// display name is the one the toasts are expected to show.
MailMessage newsletter(EngineWorld &w, qint64 uid, const QString &header, bool post) {
  return w.put("acct1", "INBOX", uid, "Issue " + QString::number(uid), FolderRole::inbox, [&](MailMessage &m) {
    m.from = Address{QString("Weekly News"), "news@lists.example.com"};
    m.listUnsubscribe = header;
    m.listUnsubscribePost = post;
  });
}

TEST(Unsubscribe, OneClickPostReachesTheServerAndClearsTheSender) {
  struct Case {
    const char *name;
    int status;
    // When false only the port in the URL changes. The server still runs, so the status in that
    // row plays no part.
    bool reachable;
    bool succeeded;
  };
  const QList<Case> cases = {
      {"accepted", 200, true, true},
      {"server error", 500, true, false},
      {"nobody listening", 200, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EngineWorld w(QString("unsubscribe-post-") + c.name);
    OneClickServer server(freshDir(QString("oneclick-") + c.name), c.status);
    ASSERT_GT(server.port, 0);
    const int port = c.reachable ? server.port : 1;  // port 1: nothing listens there
    const QString url = QString("https://127.0.0.1:%1/u/42?t=abc").arg(port);
    const MailMessage m = newsletter(w, 1, "<mailto:leave@example.com>, <" + url + ">", true);
    // Not passed to perform(); it must be hidden only because it comes from the same sender.
    const MailMessage older = newsletter(w, 2, "<" + url + ">", true);
    Unsubscriber::Options o;
    // Without this the client would refuse the certificate, and the accepted row could not
    // succeed.
    o.extraCaCertificates = server.ca.caCertificates();
    waitFor(Unsubscriber::perform(*w.engine, m, o));
    if (c.reachable) {
      const auto reqs = server.requests();
      // One request even after a 500, so a failed attempt is not repeated.
      ASSERT_EQ(reqs.size(), 1);
      // The query must arrive with the path, as it may carry the token that identifies the
      // subscriber.
      EXPECT_EQ(reqs[0]["path"].toString(), "/u/42?t=abc");
      EXPECT_EQ(reqs[0]["type"].toString(), "application/x-www-form-urlencoded");
      EXPECT_EQ(reqs[0]["body"].toString(), "List-Unsubscribe=One-Click");
    }
    if (c.succeeded) {
      EXPECT_EQ(w.engine->toastText(), "Unsubscribed from Weekly News");
      EXPECT_EQ(w.engine->toastSymbol(), "hand.raised");
      EXPECT_TRUE(w.engine->toastUndoable());
      EXPECT_TRUE(w.engine->hidden().contains(m.id));
      EXPECT_TRUE(w.engine->hidden().contains(older.id));
      EXPECT_EQ(w.store->senderCategory("news@lists.example.com"), MailCategory::other);
    } else {
      // Only the start of the text is checked, so the reason that follows may differ between a
      // refused connection and an error status.
      EXPECT_TRUE(w.engine->toastText().startsWith("Couldn't unsubscribe from Weekly News")) << w.engine->toastText().toStdString();
      // After a failure the sender's mail must stay where it is.
      EXPECT_TRUE(w.engine->hidden().isEmpty());
    }
    EXPECT_TRUE(w.store->outbox().isEmpty()) << "one-click sends no mail";
  }
}

TEST(Unsubscribe, MailtoSendsOneMessageToTheListAddressOnly) {
  SMTPServer::Options so;
  so.users = QJsonObject{{"alice", "s3cret"}};
  SMTPServer smtp(so);
  ASSERT_TRUE(smtp.isRunning());
  EngineWorld w("unsubscribe-mailto");
  w.accounts[0].smtp = {smtp.host(), smtp.plainPort(), ConnectionSecurity::startTLS};
  w.accounts[0].username = "alice";
  // The changed account goes in before the restart; the transport and start() follow, so all is in
  // place when the mail is queued.
  w.restart();
  OutboxTransport t;
  t.credential = [](const Account &) { return QStringLiteral("s3cret"); };
  t.extraCaCertificates = smtp.caCertificates();
  w.engine->setOutboxTransport(t);
  w.engine->start();

  // The subject tries to add a header line and a recipient.
  const MailMessage m =
      newsletter(w, 1, "<mailto:leave@example.com?subject=Remove%0D%0ABcc:%20spy@evil.example&cc=spy2@evil.example>", false);
  // This only queues the mail: the toast already reports success while the message is still
  // pending in the outbox. It leaves once the clock has moved and tick() runs.
  waitFor(Unsubscriber::perform(*w.engine, m));
  EXPECT_EQ(w.engine->toastText(), "Unsubscribed from Weekly News");
  ASSERT_EQ(w.store->outbox("pending").size(), 1);
  w.clock.advance(1000);
  w.engine->tick();
  // Measured in real time, because the SMTP exchange does not follow the world's clock.
  QDeadlineTimer deadline(30'000);
  while (w.engine->sendingCount() > 0 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_EQ(smtp.messages().size(), 1);
  const SMTPServer::Message got = smtp.messages().first();
  // The address from the cc parameter must not become a recipient; only the mailto address itself
  // counts.
  EXPECT_EQ(got.to, QStringList({"leave@example.com"}));
  // The encoded line break, %0D%0A, has become a single space, so the would-be header stays inside
  // the subject line as text.
  EXPECT_TRUE(got.data.contains("Subject: Remove Bcc: spy@evil.example\r\n"));
  // Looks for the name at the start of a line, because the subject itself rightly contains "Bcc:".
  EXPECT_FALSE(got.data.contains("\nBcc:"));
  EXPECT_FALSE(got.data.contains("spy2"));
}

TEST(Unsubscribe, TargetsFromOutsideAreCheckedBeforeUse) {
  struct Case {
    const char *name;
    QString header;
    // Whether the URL callback is expected to be called; the rows with false must end in the
    // failure toast.
    bool opens;
  };
  // Escapes are decoded before the check matters: %2C turns into a comma and would make two
  // recipients, %0D%0A into a line break. The httpx row shows that the scheme must be compared
  // whole, not by its first letters.
  const QList<Case> cases = {
      {"two addresses in one mailto", "<mailto:a@example.com%2Cb@example.com>", false},
      {"a header line in the address", "<mailto:a@example.com%0D%0ABcc:b@example.com>", false},
      {"no address", "<mailto:?subject=x>", false},
      {"scheme that only begins with http", "<httpx://l.example.com/u>", false},
      {"a web page", "<https://l.example.com/u>", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EngineWorld w(QString("unsubscribe-check-") + c.name);
    w.engine->start();
    const MailMessage m = newsletter(w, 1, c.header, false);
    QList<QUrl> opened;
    Unsubscriber::Options o;
    // Stands in for the browser: it records the URL and reports success, so nothing opens on the
    // machine running the test.
    o.openURL = [&](const QUrl &u) {
      opened << u;
      return true;
    };
    waitFor(Unsubscriber::perform(*w.engine, m, o));
    // Holds for the web page row as well, since a page is opened and not mailed.
    EXPECT_TRUE(w.store->outbox().isEmpty());
    EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
    if (c.opens)
      EXPECT_EQ(w.engine->toastText(), "Unsubscribed from Weekly News");
    else
      EXPECT_TRUE(w.engine->toastText().startsWith("Couldn't unsubscribe")) << w.engine->toastText().toStdString();
  }
}

TEST(Unsubscribe, WithoutAHeaderNothingChanges) {
  EngineWorld w("unsubscribe-none");
  const MailMessage m = w.put("acct1", "INBOX", 1, "Hi");
  waitFor(Unsubscriber::perform(*w.engine, m));
  EXPECT_EQ(w.engine->toastText(), "This sender doesn't offer an unsubscribe link");
  EXPECT_EQ(w.engine->toastSymbol(), "xmark.circle");
  EXPECT_TRUE(w.engine->hidden().isEmpty());
  // No category is stored for the sender, whereas a successful one-click request files it under
  // Other.
  EXPECT_FALSE(w.store->senderCategory(m.from.email));
}

}  // namespace
