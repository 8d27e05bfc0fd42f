// The byte stream under both mail protocols, against scripted servers for
// framing and failures and against Dovecot for real TLS.
#include "protocols/mail_connection.h"

#include "peers/dovecot_server.h"
#include "peers/scripted_server.h"
#include "peers/test_ca.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <functional>
#include <thread>

using namespace quirn;
using quirn::test::ScriptedServer;

namespace {

// Runs `f` and returns the kind of the MailNetError it throws, copying the error's text into
// `text` when asked. If nothing is thrown, it records a test failure before it returns `server`,
// so a caller that expects `server` still fails. An exception of any other type passes through to
// the test.
MailNetError::Kind kindOf(const std::function<void()> &f, QString *text = nullptr) {
  try {
    f();
  } catch (const MailNetError &e) {
    if (text) *text = e.errorDescription();
    return e.kind();
  }
  ADD_FAILURE() << "no MailNetError";
  return MailNetError::Kind::server;
}

} // namespace

TEST(MailConnection, FramesLinesAndBytesAsTheServerSplitsThem) {
  struct Case {
    const char *name;
    QString scenario;  // server steps after accepting
    std::function<void(MailConnection &)> check;
  };
  // Script escapes are doubled in C++: `\\r\\n` reaches the server as escape text and goes out as
  // CR LF, while a single `\n` ends a step of the script. An `SJ` step adds no line end, which
  // lets one line be sent in pieces; an `S` step adds its own.
  const Case cases[] = {
      {"line in two pieces", "SJ: * OK re\nX: sleep 0.05\nSJ: ady\\r\\n\nX: drain\n",
       [](MailConnection &c) { EXPECT_EQ(c.readLine(), "* OK ready"); }},
      {"CR CR LF keeps one CR; bare LF ends a line",
       "SJ: one\\r\\r\\ntwo\\nthree\\r\\n\nX: drain\n",
       [](MailConnection &c) {
         // Only the CR directly before the LF belongs to the line end, so `one\r\r\n` yields
         // `one\r`.
         EXPECT_EQ(c.readLine(), "one\r");
         EXPECT_EQ(c.readLine(), "two");
         EXPECT_EQ(c.readLine(), "three");
       }},
      {"bytes across reads, surplus stays", "SJ: abc\nX: sleep 0.05\nSJ: defg\\r\\nnext\\r\\n\nX: drain\n",
       [](MailConnection &c) {
         // The first piece holds 3 bytes, so a read of 5 has to join `abc` with `de` from the
         // second piece. `fg` then has to stay buffered in front of its CR LF, and `next` behind
         // it.
         c.fill();
         EXPECT_EQ(c.readBytes(5), "abcde");
         EXPECT_EQ(c.readLine(), "fg");
         EXPECT_EQ(c.readLine(), "next");
         // The buffer is empty and the server sends nothing more, so a zero-byte read that waited
         // for data would run into the time-out.
         EXPECT_EQ(c.readBytes(0), "");
       }},
      {"byte by byte", "SB: * OK split everywhere\nX: drain\n",
       [](MailConnection &c) { EXPECT_EQ(c.readLine(), "* OK split everywhere"); }},
      {"NUL and 8-bit bytes pass untouched", "SJ: a\\x00b\\xff\\r\\n\nX: drain\n",
       [](MailConnection &c) { EXPECT_EQ(c.readLine(), QByteArray("a\0b\xff", 4)); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server(c.scenario);
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    {
      // The inner scope closes and destroys the client before finish() asks the server how its
      // script went.
      MailConnection conn(server.host(), server.port(), MailSecurity::none);
      conn.timeout = 5;
      c.check(conn);
      conn.close();
    }
    EXPECT_TRUE(server.finish()) << server.transcript().toStdString();
  }
}

TEST(MailConnection, ReportsClosedSilentUnreachableAndOverlongLines) {
  {
    ScriptedServer server("S: * OK bye\nX: close\n");
    MailConnection conn(server.host(), server.port(), MailSecurity::none);
    conn.timeout = 5;
    EXPECT_EQ(conn.readLine(), "* OK bye");
    QString text;
    // The line sent before the hang-up is delivered first; only the next read, with nothing left
    // to return, reports the close.
    EXPECT_EQ(kindOf([&] { conn.readLine(); }, &text), MailNetError::Kind::closed);
    EXPECT_EQ(text, "The mail server closed the connection.");
  }
  {
    ScriptedServer server("X: sleep 3\n");
    MailConnection conn(server.host(), server.port(), MailSecurity::none);
    // A tenth of the server's 3 s sleep, so the time-out comes before the server does anything
    // else.
    conn.timeout = 0.3;
    QString text;
    EXPECT_EQ(kindOf([&] { conn.readLine(); }, &text), MailNetError::Kind::timeout);
    EXPECT_EQ(text, "The mail server didn't answer in time.");
  }
  {
    const quint16 port = quirn::test::freeLoopbackPort();
    // The constructor stands outside kindOf(), so it must not throw: an unreachable server shows
    // up at the first read.
    MailConnection conn("127.0.0.1", port, MailSecurity::none);
    QString text;
    EXPECT_EQ(kindOf([&] { conn.readLine(); }, &text), MailNetError::Kind::server);
    EXPECT_TRUE(text.startsWith("Couldn't reach 127.0.0.1: ")) << text.toStdString();
  }
  {
    ScriptedServer server("SJ: " + QString("x").repeated(5000) + "\nX: drain\n");
    MailConnection conn(server.host(), server.port(), MailSecurity::none);
    conn.timeout = 5;
    // The server sends 5000 bytes without a line end. The read has to give up once the limit of
    // 1000 is passed; without a limit it would go on waiting for an LF and end as a time-out
    // instead.
    conn.maxLineBytes = 1000;
    EXPECT_EQ(kindOf([&] { conn.readLine(); }), MailNetError::Kind::protocolError);
  }
}

TEST(MailConnection, SpeaksTlsOnlyToCertificatesItTrusts) {
  quirn::test::DovecotServer dovecot;
  ASSERT_TRUE(dovecot.isRunning()) << dovecot.error().toStdString();
  {
    MailConnection conn(dovecot.host(), dovecot.imapsPort(), MailSecurity::tls, dovecot.caCertificates());
    EXPECT_TRUE(conn.readLine().startsWith("* OK"));
    EXPECT_TRUE(conn.isEncrypted());
  }
  {
    // The system store alone does not know the test CA.
    MailConnection conn(dovecot.host(), dovecot.imapsPort(), MailSecurity::tls);
    QString text;
    // A refused certificate has the same kind and the same opening words as a server that can't be
    // reached, and it too surfaces at the first read rather than in the constructor.
    EXPECT_EQ(kindOf([&] { conn.readLine(); }, &text), MailNetError::Kind::server);
    EXPECT_TRUE(text.startsWith("Couldn't reach 127.0.0.1: ")) << text.toStdString();
  }
  {
    // A certificate of the trusted CA, but for another host name.
    auto other = dovecot.ca().issue("other-host", {"mail.other.test"}, {});
    // The last TLS field, `true`, makes the server speak TLS from the first byte; `false` lets it
    // start in plain text for a later `starttls` step.
    ScriptedServer server("S: * OK hello\nX: drain\n", {other.certFile, other.keyFile, true});
    MailConnection conn(server.host(), server.port(), MailSecurity::tls, dovecot.caCertificates());
    conn.timeout = 5;
    QString text;
    EXPECT_EQ(kindOf([&] { conn.readLine(); }, &text), MailNetError::Kind::server);
    // The CA is trusted here, so the text has to name the host name as the reason; a failure for
    // another cause would not satisfy the test.
    EXPECT_TRUE(text.contains("host name", Qt::CaseInsensitive)) << text.toStdString();
  }
}

// A TLS server may end the session with close_notify and keep the TCP
// connection open until the client answers (asyncio's TLS transport waits
// 30 s for that). The close must end the read at once as a closed
// connection, not after the time-out as a silent server.
TEST(MailConnection, AServerThatEndsTlsButKeepsTheSocketIsNoticedAtOnce) {
  quirn::test::TestCa ca(quirn::test::freshDir("tlsclose-ca"));
  auto cert = ca.issue("imap");
  const struct {
    const char *name;
    QString scenario;
    bool fromFirstByte;
    MailSecurity security;
    // Runs inside kindOf(): the earlier calls must succeed and the last one must throw.
    std::function<void(MailConnection &)> read;
  } cases[] = {
      {"line, TLS from the first byte", "S: * OK hi\nX: tlsclose\n", true, MailSecurity::tls,
       [](MailConnection &c) {
         EXPECT_EQ(c.readLine(), "* OK hi");
         c.readLine();
       }},
      {"literal, TLS from the first byte", "SJ: * 1 FETCH (BODY[] {50}\\r\\n0123456789\nX: tlsclose\n", true,
       MailSecurity::tls,
       [](MailConnection &c) {
         EXPECT_EQ(c.readLine(), "* 1 FETCH (BODY[] {50}");
         QByteArray out;
         // The literal announces 50 bytes but only 10 arrive, so the close comes while 40 are
         // still missing.
         c.readBytesInto(out, 50);
       }},
      {"reply after STARTTLS", "S: 220 hi\nX: starttls\nC: EHLO x\nX: tlsclose\n", false, MailSecurity::startTLS,
       [](MailConnection &c) {
         EXPECT_EQ(c.readLine(), "220 hi");
         c.startTLS();
         // The server's script waits for this line before it ends TLS, so the close falls after a
         // completed handshake and a protected exchange.
         c.send("EHLO x\r\n");
         c.readLine();
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server(c.scenario, {cert.certFile, cert.keyFile, c.fromFirstByte});
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    MailConnection conn(server.host(), server.port(), c.security, ca.caCertificates());
    // Shorter than the server's own wait, so only noticing the close can
    // give `closed`; a time-out here would be the fault.
    conn.timeout = 20;
    QString text;
    EXPECT_EQ(kindOf([&] { c.read(conn); }, &text), MailNetError::Kind::closed) << text.toStdString();
    conn.close();
    // The limit of 60 s leaves room for the server's own 30 s wait, so a slow shutdown alone
    // doesn't fail the case.
    EXPECT_TRUE(server.finish(60'000)) << server.transcript().toStdString();
  }
}

TEST(MailConnection, StartTlsDropsEverythingReceivedBeforeTheHandshake) {
  quirn::test::TestCa ca(quirn::test::freshDir("starttls-ca"));
  auto cert = ca.issue("imap");
  // One step sends all three lines together, so the third can already sit in the client's buffer
  // when the first two are read.
  ScriptedServer server("SJ: * OK hi\\r\\nM1 OK go\\r\\n* INJECTED plain text\\r\\n\nX: starttls\n"
                        "S: * OK protected\nX: drain\n",
                        {cert.certFile, cert.keyFile, false});
  MailConnection conn(server.host(), server.port(), MailSecurity::startTLS, ca.caCertificates());
  conn.timeout = 5;
  EXPECT_EQ(conn.readLine(), "* OK hi");
  EXPECT_EQ(conn.readLine(), "M1 OK go");
  // Has to empty the receive buffer before the handshake. If it were kept, the next readLine()
  // would return `* INJECTED plain text` as though it had come over TLS, instead of `* OK
  // protected`.
  conn.startTLS();
  EXPECT_TRUE(conn.isEncrypted());
  EXPECT_EQ(conn.readLine(), "* OK protected");
}

TEST(MailConnection, AbortFromAnotherThreadEndsABlockedReadAtOnce) {
  // The time-out is long and the server silent: only abort() can end the
  // read in time. The bound below is far under the time-out, not a speed goal.
  quirn::test::TestCa ca(quirn::test::freshDir("abort-ca"));
  auto cert = ca.issue("imap");
  const struct {
    const char *name;
    ScriptedServer::TLS tls;
    MailSecurity security;
    std::function<void(MailConnection &)> block;
  } cases[] = {
      {"plain line", {}, MailSecurity::none, [](MailConnection &c) { c.readLine(); }},
      {"plain literal", {}, MailSecurity::none,
       [](MailConnection &c) {
         QByteArray out;
         // Three of the 100 bytes are there, so the read blocks for the other 97.
         c.readBytesInto(out, 100);
       }},
      {"TLS line", {cert.certFile, cert.keyFile, true}, MailSecurity::tls, [](MailConnection &c) { c.readLine(); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A partial line and a partial literal are already buffered.
    ScriptedServer server("S: * OK hi\nSJ: abc\nX: sleep 600\n", c.tls);
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    MailConnection conn(server.host(), server.port(), c.security, ca.caCertificates());
    conn.timeout = 120;
    // Reading the greeting first brings the connection, and TLS where used, fully up before the
    // clock starts. What is measured is then a blocked read, not a connection attempt.
    ASSERT_EQ(conn.readLine(), "* OK hi");
    QElapsedTimer clock;
    clock.start();
    // The pause of 300 ms gives the main thread time to enter the read. abort() is the one call on
    // the connection made from this thread.
    std::thread other([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      conn.abort();
    });
    const MailNetError::Kind kind = kindOf([&] { c.block(conn); });
    // The result is kept in `kind` and the thread joined before any check, so `conn` has no second
    // user during the checks that follow.
    other.join();
    EXPECT_EQ(kind, MailNetError::Kind::closed);
    // The bound is 10 s against a time-out of 120 s, which leaves ample slack on a slow machine
    // and still rules out the time-out as the cause.
    EXPECT_LT(clock.elapsed(), 10000);
    // Aborted for good: nothing later waits or goes out.
    EXPECT_EQ(kindOf([&] { conn.readLine(); }), MailNetError::Kind::closed);
    EXPECT_EQ(kindOf([&] { conn.sendBytes("x\r\n"); }), MailNetError::Kind::closed);
  }
}

TEST(MailConnection, AbortAfterTheServerClosedLeavesOtherSocketsAlone) {
  // The socket closes its descriptor itself when the server hangs up; the
  // number is free at once and the next socket of the process takes it. A
  // stop() arriving then must not shut that other socket down.
  ScriptedServer server("S: * OK hi\nX: close\n");
  ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
  MailConnection conn(server.host(), server.port(), MailSecurity::none);
  conn.timeout = 30;
  ASSERT_EQ(conn.readLine(), "* OK hi");
  // This read makes the connection notice the hang-up, so its descriptor is already gone when
  // abort() is called below.
  EXPECT_EQ(kindOf([&] { conn.readLine(); }), MailNetError::Kind::closed);

  // Opened between the close and the abort(), so that it can receive the freed descriptor number.
  QTcpServer listener;
  ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
  conn.abort();
  // Connecting is the proof that the listener still listens: had abort() shut it down, the attempt
  // would fail. No accept is needed, as the system completes the connection from the listen queue.
  QTcpSocket probe;
  probe.connectToHost(QHostAddress::LocalHost, listener.serverPort());
  EXPECT_TRUE(probe.waitForConnected(5000)) << probe.errorString().toStdString();
}

TEST(MailConnection, AbortBeforeTheFirstReadFailsItWithoutWaiting) {
  ScriptedServer server("X: sleep 600\n");
  ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
  MailConnection conn(server.host(), server.port(), MailSecurity::none);
  conn.timeout = 120;
  // Nothing has been read yet, so there is no blocked call to wake. The abort has to be remembered
  // and make the later read fail at once.
  conn.abort();
  EXPECT_EQ(kindOf([&] { conn.readLine(); }), MailNetError::Kind::closed);
}

TEST(MailConnection, SendsSecretsInClearOnlyToLoopback) {
  const struct {
    const char *host;
    MailSecurity security;
    bool allowed;
  } cases[] = {
      {"127.0.0.1", MailSecurity::none, true},     {"127.8.9.1", MailSecurity::none, true},
      {"::1", MailSecurity::none, true},           {"[::1]", MailSecurity::none, true},
      {"localhost", MailSecurity::none, true},     {"LocalHost", MailSecurity::none, true},
      {"mail.example.com", MailSecurity::none, false}, {"10.0.0.1", MailSecurity::none, false},
      {"localhost.example.com", MailSecurity::none, false}, {"128.0.0.1", MailSecurity::none, false},
      {"mail.example.com", MailSecurity::tls, true}, {"mail.example.com", MailSecurity::startTLS, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.host);
    bool threw = false;
    try {
      requireSafeCredentialTransport(c.host, c.security);
    } catch (const MailNetError &e) {
      threw = true;
      EXPECT_EQ(e.kind(), MailNetError::Kind::server);
      // The message has to name the refused host.
      EXPECT_TRUE(e.errorDescription().contains(c.host));
    }
    EXPECT_EQ(!threw, c.allowed);
  }
}
