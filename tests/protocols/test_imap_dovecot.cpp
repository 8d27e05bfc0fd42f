// The IMAP client against a real Dovecot: sign-in, mailboxes, search and
// fetch, changes and IDLE. One server for the program, one user per test.
#include "protocols/imap_client.h"

#include "peers/dovecot_server.h"
#include "peers/python_peer.h"
#include "support/imap_support.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <thread>

using namespace quirn;
using namespace quirn::test;

namespace {

class DovecotIMAP : public ::testing::Test {
protected:
  // Google Test calls this once before the first test of the suite, so the tests share one server
  // and stay apart only through their user names.
  static void SetUpTestSuite() { server = new DovecotServer(); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test talks to a server that
    // failed to start.
    ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
    // The lower-cased test name becomes the user, such as "movereportsthenewuids". Each test
    // therefore starts with empty mailboxes and can count on UIDs from 1 upwards.
    user = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()).toLower();
    ASSERT_TRUE(server->addUser(user, password));
  }
  void TearDown() override {
    if (HasFailure()) {
      // Keeps the last 30 lines. With a shorter log the difference is negative, and the max with 0
      // makes mid() start at the beginning.
      const QStringList lines = server->log().split('\n');
      std::cerr << "Dovecot log:\n" << lines.mid(std::max<qsizetype>(0, lines.size() - 30)).join('\n').toStdString();
    }
  }
  std::unique_ptr<IMAPClient> signedIn(MailSecurity security = MailSecurity::tls) {
    auto c = std::make_unique<IMAPClient>(dovecotAccount(*server, user, security));
    c->connectionTimeout = 20;
    c->connect(password);
    return c;
  }
  void deliver(const QString &mailbox, const QByteArray &message) {
    // ASSERT macros return from the enclosing function without a value, so they need a void helper
    // like this one; doveadm() returns the output and has to use EXPECT.
    ASSERT_TRUE(server->deliver(user, mailbox, message)) << server->error().toStdString();
  }
  QByteArray doveadm(const QStringList &args) {
    bool ok = false;
    QByteArray out = server->doveadm(args, {}, &ok);
    EXPECT_TRUE(ok) << server->error().toStdString();
    return out;
  }

  // TrimmedDovecot stores its own server in this same pointer. That works because the suites run
  // one after the other and each teardown deletes its server and resets the pointer.
  static inline DovecotServer *server = nullptr;
  QString user;
  // The value is pa"ss\word: a quote and a backslash, the two characters that a quoted IMAP string
  // must escape, so sign-ins test the escaping too.
  QString password = QStringLiteral("pa\"ss\\word");
};

} // namespace

TEST_F(DovecotIMAP, SignsInOverEachSecurity) {
  const struct {
    const char *name;
    MailSecurity security;
    bool encrypted;
  } cases[] = {{"IMAPS", MailSecurity::tls, true},
               {"STARTTLS", MailSecurity::startTLS, true},
               {"plain on loopback", MailSecurity::none, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    IMAPClient client(dovecotAccount(*server, user, c.security));
    // Created before connect() so that the sign-in lines are caught. Its constructor also empties
    // the list, so each case sees only its own lines.
    LogCapture log;
    ASSERT_NO_THROW(client.connect(password));
    EXPECT_TRUE(client.capabilities().contains("IMAP4REV1"));
    EXPECT_TRUE(client.capabilities().contains("IDLE"));
    // After the upgrade the client has to hold the capabilities sent inside TLS, where STARTTLS is
    // no longer offered. For the other two cases the condition is false and the check passes.
    EXPECT_FALSE(client.capabilities().contains("STARTTLS") && c.security == MailSecurity::startTLS);
    client.noop();
    client.logout();
    EXPECT_FALSE(client.isConnected());
    // "word" is the end of the password after its backslash. Escaping leaves those letters alone,
    // so the search finds the password in raw and in quoted form.
    for (const auto &line : log.lines()) EXPECT_FALSE(line.contains("word")) << line.toStdString();
  }
}

// A loopback listener standing in for the desktop's web proxy: it accepts
// nothing, so a connection made to it waits in its backlog to be seen.
class ProxyTrap {
public:
  ProxyTrap() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in the zeroed address is 0, which lets the kernel pick a free one; getsockname()
    // then reads it back. If any step fails, port_ stays 0, and the test checks for that.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&a), len) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
  }
  ~ProxyTrap() {
    if (fd_ >= 0) ::close(fd_);
  }
  int port() const { return port_; }
  bool sawConnection() const {
    // A listening socket turns readable once a connection waits in its backlog. The zero timeout
    // makes this a look at the present moment, so it has to be asked after the connection attempts
    // are over.
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }

private:
  int fd_ = -1;
  int port_ = 0;
};

// Sets environment variables for one scope and puts the old values back.
class ScopedEnv {
public:
  void set(const char *name, const QByteArray &value) {
    remember(name);
    qputenv(name, value);
  }
  void unset(const char *name) {
    remember(name);
    qunsetenv(name);
  }
  ~ScopedEnv() {
    for (const auto &[name, value] : old_)
      if (value)
        qputenv(name.constData(), *value);
      else
        qunsetenv(name.constData());
  }

private:
  void remember(const char *name) {
    // An empty optional records that the variable was not set. That differs from one set to an
    // empty string, which the destructor puts back as empty instead of removing it.
    old_.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
  }
  QList<QPair<QByteArray, std::optional<QByteArray>>> old_;
};

TEST_F(DovecotIMAP, SignsInWithoutTheDesktopsWebProxy) {
  ProxyTrap trap;
  ASSERT_NE(trap.port(), 0);
  const QByteArray proxy = "http://127.0.0.1:" + QByteArray::number(trap.port());
  ScopedEnv env;
  // Programs and libraries differ in whether they read the lower-case or the upper-case names, so
  // both spellings point at the trap.
  for (const char *name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
    env.set(name, proxy);
  // An exemption list inherited from the desktop could name these hosts. The trap would then stay
  // quiet even if the client did use the proxy settings.
  env.unset("no_proxy");
  env.unset("NO_PROXY");
  for (const MailSecurity security : {MailSecurity::tls, MailSecurity::startTLS}) {
    SCOPED_TRACE(security == MailSecurity::tls ? "TLS" : "STARTTLS");
    auto err = mailErrorOf([&] {
      auto c = signedIn(security);
      c->noop();
    });
    // The streamed message is evaluated only when the check fails, which is just when err holds a
    // value, so the dereference never meets an empty optional.
    EXPECT_FALSE(err) << err->errorDescription().toStdString();
  }
  // Qt never proxies loopback addresses, so the sign-ins above would pass
  // either way; a name that only a proxy could take shows the difference. It
  // must fail as a lookup here, never reach the proxy.
  auto err = mailErrorOf([] {
    // The top-level domain "invalid" is reserved and never registered, so no resolver should find
    // an address for this name.
    MailConnection c("mail.invalid", 993, MailSecurity::tls);
    c.timeout = 120;  // a resolver without network may take a while to say no
    c.readLine();
  });
  ASSERT_TRUE(err);
  EXPECT_TRUE(err->errorDescription().startsWith("Couldn't reach mail.invalid: ")) << err->errorDescription().toStdString();
  // Asked last, so that the one look at the backlog covers both sign-ins and the failed lookup.
  EXPECT_FALSE(trap.sawConnection());
}

TEST_F(DovecotIMAP, ExplainsWrongPasswordAndWrongHost) {
  IMAPClient client(dovecotAccount(*server, user, MailSecurity::tls));
  LogCapture log;
  auto err = mailErrorOf([&] { client.connect("not the password"); });
  ASSERT_TRUE(err);
  EXPECT_EQ(err->kind(), MailNetError::Kind::auth);
  // The client's own sentence comes first and the server's reply follows in parentheses, which is
  // why the next check can look for the server's response code in the same text.
  EXPECT_TRUE(err->errorDescription().startsWith("The server refused the user name or password. ("))
      << err->errorDescription().toStdString();
  EXPECT_TRUE(err->errorDescription().contains("AUTHENTICATIONFAILED"));
  for (const auto &line : log.lines()) EXPECT_FALSE(line.contains("not the password"));

  // The same server under an address that its certificate does not name.
  IMAPAccount other = dovecotAccount(*server, user, MailSecurity::tls);
  // On Linux this is a loopback address as well, so the attempt stays on this machine and the
  // failure comes from the certificate's names, as the "host name" check below confirms.
  other.host = "127.0.0.2";
  IMAPClient wrongHost(other);
  err = mailErrorOf([&] { wrongHost.connect(password); });
  ASSERT_TRUE(err);
  // A certificate that does not fit counts as a server problem, unlike the auth kind above, so a
  // user is not asked for a new password because of it.
  EXPECT_EQ(err->kind(), MailNetError::Kind::server);
  EXPECT_TRUE(err->errorDescription().startsWith("Couldn't reach 127.0.0.2: ")) << err->errorDescription().toStdString();
  EXPECT_TRUE(err->errorDescription().contains("host name", Qt::CaseInsensitive));
}

TEST_F(DovecotIMAP, ListsMailboxesWithDecodedNames) {
  for (const char *name : {"Entwürfe", "Reports/2024", "A&B", "日本語"}) ASSERT_TRUE(server->createMailbox(user, name));
  auto c = signedIn();
  const auto items = c->list();
  QMap<QString, IMAPListItem> byName;
  // The key is the decoded name, while the item keeps the path as the server sent it. The checks
  // below need both forms.
  for (const auto &i : items) byName.insert(IMAPClient::decodeMailboxName(i.path), i);
  // Mailbox names travel in modified UTF-7: "&APw-" is base64 for the 16-bit value 00FC, the
  // letter ü, and "&-" stands for a plain ampersand. A name in plain ASCII, such as
  // "Reports/2024", is the same in both forms.
  const struct {
    const char *shown, *path;
  } expected[] = {{"Entwürfe", "Entw&APw-rfe"}, {"A&B", "A&-B"}, {"日本語", "&ZeVnLIqe-"}, {"Reports/2024", "Reports/2024"}};
  for (const auto &e : expected) {
    SCOPED_TRACE(e.shown);
    ASSERT_TRUE(byName.contains(QString::fromUtf8(e.shown)));
    EXPECT_EQ(byName[QString::fromUtf8(e.shown)].path, e.path);
    EXPECT_EQ(byName[QString::fromUtf8(e.shown)].delimiter, QString("/"));
  }
  ASSERT_TRUE(byName.contains("Drafts"));
  // The test creates neither Drafts nor Sent. The new account has them already, and the server
  // marks their roles with special-use flags.
  EXPECT_TRUE(byName["Drafts"].flags.contains("\\Drafts"));
  EXPECT_TRUE(byName["Sent"].flags.contains("\\Sent"));
  // The listed path is what later commands take.
  const auto sel = c->select(byName[QString::fromUtf8("Entwürfe")].path, true);
  EXPECT_EQ(sel.exists, 0);
}

TEST_F(DovecotIMAP, SelectReportsTheMailboxNumbers) {
  for (int i = 0; i < 3; ++i) deliver("INBOX", makeMessage(QString("m%1").arg(i), "x"));
  auto c = signedIn();
  const auto s = c->select("INBOX", false);
  EXPECT_EQ(s.exists, 3);
  // The server chooses this number, so only its lower bound can be checked. The next UID is
  // predictable: three deliveries took 1 to 3, which leaves 4.
  EXPECT_GT(s.uidValidity, 0);
  EXPECT_EQ(s.uidNext, 4);
  EXPECT_EQ(c->selected(), QString("INBOX"));
  const auto e = c->select("Archive", true);
  EXPECT_EQ(e.exists, 0);
  EXPECT_EQ(e.uidNext, 1);
  auto err = mailErrorOf([&] { c->select("No Such Box", false); });
  ASSERT_TRUE(err);
  EXPECT_EQ(err->kind(), MailNetError::Kind::server);
  // The refused select must not change the name the client remembers: it stays at the last mailbox
  // that was opened successfully.
  EXPECT_EQ(c->selected(), QString("Archive"));
}

TEST_F(DovecotIMAP, HeaderFetchFillsEveryField) {
  const QByteArray msg = makeMessage("Quarterly report", "The body stays on the server.", "Ann <ann@example.com>",
                                     "List-ID: <news.example.com>\r\nList-Unsubscribe: <mailto:u@example.com>\r\n");
  deliver("INBOX", msg);
  deliver("INBOX", makeMessage("Second", "y"));
  auto c = signedIn();
  c->select("INBOX", false);
  c->storeFlags({1}, true, {"\\Flagged", "$Work"});
  // An empty UID list has to give an empty result, since an IMAP UID set cannot be empty.
  EXPECT_TRUE(c->fetchHeaders({}).isEmpty());
  const auto got = c->fetchHeaders({1, 2});
  ASSERT_EQ(got.size(), 2);
  const IMAPFetched &f = got[0];
  EXPECT_EQ(f.uid, 1);
  EXPECT_TRUE(f.flags.contains("\\Flagged"));
  EXPECT_TRUE(f.flags.contains("$Work"));
  EXPECT_FALSE(f.flags.contains("\\Seen"));  // PEEK leaves it unread
  ASSERT_TRUE(f.internalDate.has_value());
  // The internal date is the time of delivery, so it is compared with the present and not with the
  // Date header that makeMessage writes. The hour of slack applies in both directions.
  EXPECT_LT(qAbs(f.internalDate->secsTo(QDateTime::currentDateTimeUtc())), 3600);
  // The size is that of the complete message, although only chosen header fields are fetched.
  // MIME-Version is in the message too, and its absence below shows that the header is a
  // selection.
  EXPECT_EQ(f.size, msg.size());
  EXPECT_TRUE(f.header.contains("Subject: Quarterly report"));
  EXPECT_TRUE(f.header.contains("List-ID: <news.example.com>"));
  EXPECT_TRUE(f.header.contains("From: Ann <ann@example.com>"));
  EXPECT_FALSE(f.header.contains("MIME-Version"));
  EXPECT_FALSE(f.header.contains("The body"));
  EXPECT_FALSE(f.body.has_value());
  EXPECT_TRUE(f.structure.startsWith("(\"TEXT\" \"PLAIN\"")) << f.structure.toStdString();
  EXPECT_TRUE(f.gmailLabels.isEmpty());
  EXPECT_FALSE(f.gmailThreadID.has_value());
  const auto flags = c->fetchFlags("1:2");
  ASSERT_EQ(flags.size(), 2);
  EXPECT_TRUE(flags[0].flags.contains("\\Flagged"));
  EXPECT_TRUE(flags[1].header.isEmpty());
}

TEST_F(DovecotIMAP, FetchBodyReturnsTheBytesThatAppendStored) {
  QByteArray big;
  {
    const QByteArray head = makeMessage("Large", "");
    // Each loop step adds 998 + 2 = 1000 bytes and starts only below 25 MiB, so the result ends
    // less than 1000 bytes above it and fits the spare 1024 without reallocation.
    big.reserve(25 * 1024 * 1024 + 1024);
    big += head;
    QByteArray line(998, 'x');
    for (int i = 0; big.size() < 25 * 1024 * 1024; ++i) {
      // The first letter runs from A to Z and starts over, so a lost, doubled or swapped line
      // changes the bytes and cannot hide among equal lines.
      line[0] = char('A' + i % 26);
      big += line + "\r\n";
    }
  }
  // The order matters: appended to an empty mailbox, the message at index 0 gets UID 1, the next
  // UID 2 and so on. The third body imitates a literal announcement, an untagged response and a
  // tagged reply, so only the announced byte count can tell where the message ends.
  const struct {
    const char *name;
    QByteArray message;
    QStringList flags;
  } cases[] = {
      {"plain", makeMessage("Hi", "Hello"), {}},
      {"8-bit text", makeMessage("Grüße", "Schöne Grüße aus Köln\r\n€ und ✓"), {"\\Seen"}},
      {"literal look-alikes in the body", makeMessage("Tricky", "{5}\r\n* 1 EXISTS\r\nM99 OK done\r\n)"), {"\\Flagged", "\\Seen"}},
      {"25 MB", big, {}},
  };
  auto c = signedIn();
  qint64 uid = 0;
  for (const auto &tc : cases) {
    SCOPED_TRACE(tc.name);
    c->append("Drafts", tc.message, tc.flags);
    ++uid;
    c->select("Drafts", false);
    const auto body = c->fetchBody(uid);
    ASSERT_TRUE(body.has_value());
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both messages on failure, 25 MB
    // each; the two sizes are printed instead.
    EXPECT_TRUE(*body == tc.message) << body->size() << " vs " << tc.message.size();
    const auto f = c->fetchFlags(QString::number(uid));
    ASSERT_EQ(f.size(), 1);
    for (const auto &flag : tc.flags) EXPECT_TRUE(f[0].flags.contains(flag));
  }
  EXPECT_FALSE(c->fetchBody(999).has_value());
  // All of them in one command, by UID, byte for byte; a UID the server has
  // not is missing rather than empty.
  const QMap<qint64, QByteArray> all = c->fetchBodies({3, 1, 999, 2});
  // A QMap keeps its keys sorted, so the keys come out as 1, 2, 3 although the request said 3, 1,
  // 999, 2.
  EXPECT_EQ(all.keys(), (QList<qint64>{1, 2, 3}));
  for (qint64 n = 1; n <= 3; ++n) EXPECT_TRUE(all.value(n) == cases[n - 1].message) << "UID " << n;
  EXPECT_TRUE(c->fetchBodies({}).isEmpty());
  auto err = mailErrorOf([&] { c->append("No Such Box", "x", {}); });
  ASSERT_TRUE(err);
  EXPECT_EQ(err->kind(), MailNetError::Kind::server);
}

TEST_F(DovecotIMAP, MoveReportsTheNewUids) {
  // Subjects count from 0 and UIDs from 1, so UID 2 is "move 1" and UID 4 is "move 3", as the last
  // checks expect.
  for (int i = 0; i < 4; ++i) deliver("INBOX", makeMessage(QString("move %1").arg(i), "x"));
  // This message takes UID 1 in Archive. The moved ones then get 2 and 3, so the map has a pair, 4
  // to 3, whose two sides differ and a mix-up would show.
  deliver("Archive", makeMessage("already archived", "x"));
  auto c = signedIn();
  ASSERT_TRUE(c->capabilities().contains("MOVE"));
  c->select("INBOX", false);
  EXPECT_TRUE(c->move({}, "Archive").isEmpty());
  const auto map = c->move({2, 4}, "Archive");
  EXPECT_EQ(map, (QMap<qint64, qint64>{{2, 2}, {4, 3}}));
  EXPECT_EQ(c->uidSearch("ALL"), (QList<qint64>{1, 3}));
  c->select("Archive", true);
  const auto moved = c->fetchHeaders({2, 3});
  ASSERT_EQ(moved.size(), 2);
  EXPECT_TRUE(moved[0].header.contains("move 1"));
  EXPECT_TRUE(moved[1].header.contains("move 3"));
}

TEST_F(DovecotIMAP, SearchFindsUtf8AndAsciiText) {
  deliver("INBOX", makeMessage("Weekend", "Viele Grüße aus Wien"));
  deliver("INBOX", makeMessage("Invoice 42", "Please pay"));
  deliver("INBOX", makeMessage("Other", "Nothing here", "Invoice Desk <billing@example.com>"));
  deliver("INBOX", makeMessage("Line", "break"));
  auto c = signedIn();
  c->select("INBOX", true);
  // "invoice" finds UID 2 by its subject and UID 3 by its sender's name, in spite of the different
  // case. The last query would end the session if its second line reached the server as a command.
  const struct {
    const char *query;
    QList<qint64> uids;
  } cases[] = {
      {"Grüße", {1}},        {"invoice", {2, 3}}, {"nothing at all", {}},
      {"quote\"d", {}},      {"back\\slash", {}}, {"line\r\nM1 LOGOUT", {}},
  };
  for (const auto &tc : cases) {
    SCOPED_TRACE(tc.query);
    EXPECT_EQ(c->searchServer(QString::fromUtf8(tc.query), false), tc.uids);
  }
  // The connection is still in step: the hostile query did not log us out.
  EXPECT_EQ(c->uidSearch("ALL"), (QList<qint64>{1, 2, 3, 4}));
  // uidSearch takes its criteria as command text, so a line break in them cannot be quoted away
  // and must raise an error.
  EXPECT_TRUE(mailErrorOf([&] { c->uidSearch("ALL\r\nM50 LOGOUT"); }).has_value());
}

TEST_F(DovecotIMAP, HostileNamesStayOneCommand) {
  auto c = signedIn();
  // The fourth name would delete Archive if its line break ended the command. The last one
  // contains the control character U+0001.
  const QStringList names = {"quote\"d", "back\\slash", "Grüße", "evil\r\nM77 DELETE Archive", "nul\u0001byte"};
  for (const auto &n : names) c->createMailbox(n);
  // The listing comes from the server's own tool, so the check does not rely on how the client
  // encodes or decodes names.
  const QString listing = QString::fromUtf8(doveadm({"mailbox", "list", "-u", user}));
  const QStringList boxes = listing.split('\n', Qt::SkipEmptyParts);
  EXPECT_TRUE(boxes.contains("Archive"));
  EXPECT_TRUE(boxes.contains("quote\"d"));
  EXPECT_TRUE(boxes.contains("back\\slash"));
  // Still signed in and in step.
  EXPECT_NO_THROW(c->noop());
}

TEST_F(DovecotIMAP, IdleWakesOnDeliveryAndEndsAtItsLimit) {
  auto c = signedIn();
  c->select("INBOX", true);
  // No change: the limit ends the wait with DONE and the session goes on.
  EXPECT_FALSE(c->idle(1.5));
  EXPECT_FALSE(c->isIdle());
  EXPECT_NO_THROW(c->noop());

  // Another client appends a message a second after IDLE began.
  const QString code = R"(
import imaplib, ssl, sys, time
time.sleep(1)
ctx = ssl.create_default_context(cafile=sys.argv[1])
m = imaplib.IMAP4_SSL('127.0.0.1', int(sys.argv[2]), ssl_context=ctx)
m.login(sys.argv[3], sys.argv[4])
m.append('INBOX', None, None, b'Subject: pushed\r\n\r\nhi\r\n')
print(int(time.time() * 1000), flush=True)
m.logout()
)";
  QProcess other;
  // With -c, Python puts "-c" itself in sys.argv[0], so the CA file is argument 1, the port 2, the
  // user 3 and the password 4. QProcess uses no shell, so the quote and backslash in the password
  // need no escaping.
  other.start(kPython, {"-c", code, server->caFile(), QString::number(server->imapsPort()), user, password});
  ASSERT_TRUE(other.waitForStarted());
  EXPECT_TRUE(c->idle(60));
  // Read before waiting for the other process, so that its logout and exit do not count. Both
  // times are wall-clock milliseconds from the same machine and can be subtracted.
  const qint64 returnedAt = QDateTime::currentMSecsSinceEpoch();
  ASSERT_TRUE(other.waitForFinished(30000));
  EXPECT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
  // How long after the other client's APPEND the wait ended: a figure for
  // the record, not a pass mark.
  const qint64 appendedAt = other.readAllStandardOutput().trimmed().toLongLong();
  ::testing::Test::RecordProperty("idle_after_delivery_ms", int(returnedAt - appendedAt));
  std::cout << "IDLE returned " << (returnedAt - appendedAt) << " ms after the delivery\n";
  EXPECT_FALSE(c->isIdle());
  EXPECT_EQ(c->uidSearch("ALL"), (QList<qint64>{1}));
}

TEST_F(DovecotIMAP, RunsOnAWorkerThreadAndStopsIdleWhenCancelled) {
  // The owner's worker thread does all the I/O; only cancel() comes from
  // another thread.
  IMAPClient client(dovecotAccount(*server, user, MailSecurity::tls));
  std::atomic<bool> idling{false};
  // Neither this nor failure needs a lock: the worker writes them and the test reads them only
  // after join().
  std::optional<bool> changed;
  QString failure;
  std::thread worker([&] {
    try {
      client.connect(password);
      client.select("INBOX", true);
      idling = true;
      changed = client.idle(120);
      client.noop();
      client.logout();
    } catch (const std::exception &e) {
      failure = QString::fromUtf8(e.what());
    }
  });
  while (!idling) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The flag is raised just before idle() is called, so this pause gives the worker time to be
  // inside the wait when cancel() comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  client.cancel();
  worker.join();
  EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
  // An empty optional is not equal to false, so this also proves that idle() returned. The noop()
  // after it in the worker shows that cancelling ended the wait and not the session.
  EXPECT_EQ(changed, false);
}

TEST_F(DovecotIMAP, TagsContinueAcrossReconnects) {
  IMAPClient c(dovecotAccount(*server, user, MailSecurity::tls));
  c.connect(password);
  const int afterFirst = c.tagCounter();
  EXPECT_GT(afterFirst, 0);
  c.disconnect();
  EXPECT_TRUE(mailErrorOf([&] { c.noop(); }).has_value());
  c.connect(password);
  // The extra 1 allows for a tag that the failed noop() may have used up, so the second sign-in
  // must have moved the counter on itself.
  EXPECT_GT(c.tagCounter(), afterFirst + 1);
}

// The same client against a Dovecot that does not offer MOVE, UIDPLUS, IDLE
// or CONDSTORE.
class TrimmedDovecot : public DovecotIMAP {
protected:
  // Hides the base class's function of the same name, so tests of this fixture get the reduced
  // server, while SetUp(), signedIn() and deliver() work on it unchanged.
  static void SetUpTestSuite() { server = new DovecotServer(DovecotServer::Options{true}); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
};

TEST_F(TrimmedDovecot, MovesAndExpungesWithoutTheExtensions) {
  for (int i = 0; i < 4; ++i) deliver("INBOX", makeMessage(QString("t%1").arg(i), "x"));
  auto c = signedIn();
  // Checks the premise first: if the server offered these, the rest could pass without using the
  // fallbacks.
  for (const char *cap : {"MOVE", "UIDPLUS", "IDLE", "CONDSTORE"}) EXPECT_FALSE(c->capabilities().contains(cap)) << cap;
  c->select("INBOX", false);
  // Another client marked message 3 deleted; it is not ours to expunge.
  c->storeFlags({3}, true, {"\\Deleted"});
  // Dovecot still reports COPYUID on the COPY; the map comes from there.
  const auto map = c->move({1, 2}, "Archive");
  EXPECT_EQ(map, (QMap<qint64, qint64>{{1, 1}, {2, 2}}));
  // Without UIDPLUS there is only the plain EXPUNGE, which removes all messages marked deleted.
  // UID 3 carries that mark, so the move has to spare it, and the next search shows that it still
  // has its mark afterwards.
  EXPECT_EQ(c->uidSearch("ALL"), (QList<qint64>{3, 4}));
  EXPECT_EQ(c->uidSearch("DELETED"), (QList<qint64>{3}));
  c->select("Archive", true);
  EXPECT_EQ(c->uidSearch("ALL"), (QList<qint64>{1, 2}));
  c->select("INBOX", false);
  c->storeFlags({4}, true, {"\\Deleted"});
  // UIDs 3 and 4 are both marked deleted now, and only the one named here may go.
  c->expunge({4});
  EXPECT_EQ(c->uidSearch("ALL"), (QList<qint64>{3}));
  const int tags = c->tagCounter();
  EXPECT_NO_THROW(c->expunge({}));
  EXPECT_EQ(c->tagCounter(), tags);  // an empty list sends nothing
  EXPECT_EQ(c->uidSearch("ALL"), (QList<qint64>{3}));
}

TEST_F(TrimmedDovecot, IdlePollsWhenTheServerHasNoIdle) {
  auto c = signedIn();
  c->select("INBOX", true);
  c->idlePollSeconds = 0.2;
  const int tags = c->tagCounter();
  // True comes back although nothing was delivered. Without IDLE it tells the caller that a poll
  // interval has passed and it is time to look, not that something changed.
  EXPECT_TRUE(c->idle(540));
  EXPECT_EQ(c->tagCounter(), tags);  // nothing was sent
  // Here cancel() comes before the wait begins, so the request has to be remembered until the next
  // idle(), which then throws instead of starting to wait.
  c->cancel();
  EXPECT_THROW(c->idle(540), MailCancelled);
}
