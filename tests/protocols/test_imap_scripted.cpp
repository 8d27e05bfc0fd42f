// The IMAP client against scripted servers, for what Dovecot cannot be made
// to show: Gmail's extensions, replies split at every byte, silence, BYE and
// PREAUTH greetings, refused tokens, injected text around STARTTLS, the
// exact bytes of commands that carry hostile values, and servers that flood a
// reply, send huge literals or trickle their answers.
#include "protocols/imap_client.h"

#include "peers/scripted_server.h"
#include "peers/test_ca.h"
#include "support/imap_support.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <thread>

using namespace quirn;
using namespace quirn::test;

namespace {

IMAPAccount scriptedAccount(const ScriptedServer &s, MailSecurity security = MailSecurity::none) {
  IMAPAccount a;
  a.host = s.host();
  a.port = s.port();
  a.security = security;
  a.username = "u";
  a.email = "u@example.com";
  return a;
}

// Greeting, CAPABILITY, LOGIN "u" "pw", CAPABILITY: tags M1 to M3.
QString signIn(const QString &caps = "IMAP4rev1") {
  // Sign-in uses up three tags, so the first command a test adds after it is M4. The list is asked
  // for twice because neither the greeting nor the LOGIN reply in this script names any
  // capabilities.
  return "S: * OK ready\nC: M1 CAPABILITY\nS: * CAPABILITY " + caps + "\nS: M1 OK\n" +
         "C: M2 LOGIN \"u\" \"pw\"\nS: M2 OK signed in\nC: M3 CAPABILITY\nS: * CAPABILITY " + caps + "\nS: M3 OK\n";
}

// Runs body against a server following scenario and checks that the client
// said exactly what the scenario expects.
void against(const QString &scenario, const std::function<void(IMAPClient &)> &body,
             const std::function<void(IMAPAccount &)> &adjust = {}, const ScriptedServer::TLS &tls = {}) {
  // Declared outside the inner block so that the server outlives the client. The ASSERT below
  // returns from this helper alone; the calling test carries on with its next statement.
  ScriptedServer server(scenario, tls);
  ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
  IMAPAccount account = scriptedAccount(server);
  // Has to run before the client is built, since the client is constructed from this account. An
  // empty function, the default, is skipped.
  if (adjust) adjust(account);
  {
    // The block ends the client's life before finish() is called below, so the script isn't left
    // waiting on a client that still exists.
    IMAPClient client(account);
    // Set before the body runs, so a body can put its own value in place before it connects;
    // several tests do.
    client.connectionTimeout = 5;
    try {
      body(client);
    } catch (const std::exception &e) {
      // Errors a test expects are caught inside its body with mailErrorOf(). Whatever gets this
      // far is a failure, but catching it still lets the connection close and the server's
      // transcript be checked.
      ADD_FAILURE() << "threw: " << e.what();
    }
    client.disconnect();
  }
  // Generous: a flooding script may take a while to notice the client hung up.
  EXPECT_TRUE(server.finish(120000)) << server.transcript().toStdString() << server.error().toStdString();
}

} // namespace

// The lines starting "C~:" are regular expressions, so parentheses and brackets in them are
// escaped; "C:" lines are compared as written.
TEST(ScriptedIMAP, UsesGmailExtensionsWhenOffered) {
  const QString caps = "IMAP4rev1 X-GM-EXT-1";
  // 15 bytes: 11 for the text and 4 for the two line ends. The announced literal size is computed
  // from this value, and the line breaks are spelled as escapes in the script because a real one
  // would end the script line.
  const QByteArray header = "Subject: Hi\r\n\r\n";
  against(signIn(caps) +
              "C: M4 UID SEARCH X-GM-RAW \"from:ann has:attachment\"\nS: * SEARCH 5 9\nS: M4 OK\n"
              "C: M5 UID SEARCH OR OR SUBJECT \"report\" FROM \"report\" TEXT \"report\"\nS: * SEARCH\nS: M5 OK\n"
              "C~: M6 UID FETCH 5 \\(UID FLAGS INTERNALDATE RFC822.SIZE BODYSTRUCTURE X-GM-LABELS X-GM-THRID "
              "BODY.PEEK\\[HEADER.FIELDS \\(FROM TO .* CONTENT-TYPE\\)\\]\\)\n"
              "S: * 1 FETCH (UID 5 FLAGS (\\Seen) X-GM-LABELS (\"\\\\Inbox\" Work \"Say \\\"hi\\\"\") X-GM-THRID "
              "1278455344230334865 BODY[HEADER.FIELDS (SUBJECT)] {" +
              QString::number(header.size()) + "}\nSJ: " + QString::fromLatin1(header).replace("\r\n", "\\r\\n") +
              ")\\r\\n\nS: M6 OK\n"
              "C: M7 UID STORE 5 +X-GM-LABELS.SILENT (\"Say \\\"hi\\\"\" {7}\nS: + go on\nR: 7\nC: )\nS: M7 OK\n"
              "C~: (?P<t>M[0-9]{6}) UID SEARCH CHARSET UTF-8 X-GM-RAW \\{7\\}\nS: + go on\nR: 7\nC: \n"
              "S: * SEARCH 3\nS: ${t} OK\n",
          [&](IMAPClient &c) {
            c.connect("pw");
            // The flag picks the search syntax: true hands the text to X-GM-RAW as it is, false
            // looks for it in subject, sender and text, even on a server that offers the
            // extension.
            EXPECT_EQ(c.searchServer("from:ann has:attachment", true), (QList<qint64>{5, 9}));
            EXPECT_EQ(c.searchServer("report", false), QList<qint64>{});
            const auto got = c.fetchHeaders({5});
            ASSERT_EQ(got.size(), 1);
            // Labels arrive in three shapes: a quoted string with an escaped backslash, a bare
            // atom and a quoted string with escaped quotes. The escapes must be undone once, which
            // leaves a single backslash before Inbox.
            EXPECT_EQ(got[0].gmailLabels, (QStringList{"\\Inbox", "Work", "Say \"hi\""}));
            EXPECT_EQ(got[0].gmailThreadID, QString("1278455344230334865"));
            EXPECT_EQ(got[0].header, header);
            // The two labels are sent differently in one command. The ASCII one fits in a quoted
            // string with its quotes escaped; "Grüße" has 5 characters but 7 UTF-8 bytes, so it
            // goes as a literal announced as {7}, after which the client waits for the go-ahead.
            c.storeGmailLabels({5}, true, {"Say \"hi\"", "Grüße"});
            EXPECT_EQ(c.searchServer("Grüße", true), QList<qint64>{3});
            // Three tags for signing in plus M4 to M7. The last search carries a six-digit tag
            // instead, which the script captures as t and repeats in its reply.
            EXPECT_EQ(c.tagCounter(), 7);  // the literal search keeps the counter
          });
}

TEST(ScriptedIMAP, ReadsRepliesSplitAtEveryByte) {
  QString split;
  // Rewrites each server line of the sign-in to its byte-by-byte form and leaves client lines
  // alone. Skipping empty parts drops the piece after the final newline, which would otherwise add
  // a blank script line.
  for (const auto &line : signIn().split('\n', Qt::SkipEmptyParts))
    split += line.startsWith("S: ") ? "SB: " + line.mid(3) + "\n" : line + "\n";
  // The literal is "ab)c)" plus its line end, 5 + 2 = 7 bytes. The parentheses in it must not
  // close the FETCH response, so the client has to count bytes; the real closing parenthesis comes
  // on the next line.
  against(split + "C: M4 UID FETCH 9 (UID BODY.PEEK[])\nSB: * 1 FETCH (UID 9 BODY[] {7}\nSB: ab)c)\nSB: )\nSB: M4 OK\n",
          [](IMAPClient &c) {
            c.connect("pw");
            EXPECT_EQ(c.fetchBody(9), QByteArray("ab)c)\r\n"));
          });
}

TEST(ScriptedIMAP, FailsClearlyOnBadGreetingsSilenceAndClosing) {
  const struct {
    const char *name;
    QString scenario;
    // The kind matters as much as the text. The oversized literal announces 200000000 bytes and
    // sends none, so protocolError shows it was refused on the announcement; waiting for the data
    // would have ended as a timeout.
    MailNetError::Kind kind;
    const char *text;  // empty: any text
  } cases[] = {
      {"BYE greeting", "S: * BYE too many connections\nX: drain\n", MailNetError::Kind::server,
       "The server said: * BYE too many connections"},
      {"silence after the greeting", "S: * OK hi\nC: M1 CAPABILITY\nX: sleep 2\n", MailNetError::Kind::timeout,
       "The mail server didn't answer in time."},
      {"closed mid-command", "S: * OK hi\nC: M1 CAPABILITY\nS: * CAPABILITY IMAP4rev1\nX: close\n",
       MailNetError::Kind::closed, "The mail server closed the connection."},
      {"refused CAPABILITY without text", "S: * OK hi\nC: M1 CAPABILITY\nS: M1 NO\nX: drain\n",
       MailNetError::Kind::server, "The server refused CAPABILITY."},
      {"oversized literal", "S: * OK hi\nC: M1 CAPABILITY\nS: * 1 FETCH (BODY[] {200000000}\nX: drain\n",
       MailNetError::Kind::protocolError, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    against(c.scenario, [&](IMAPClient &client) {
      // Shorter than the 2 s the silent script sleeps, so the client's own limit runs out before
      // the server moves on.
      client.connectionTimeout = 0.5;
      auto err = mailErrorOf([&] { client.connect("pw"); });
      // Stops here when nothing was thrown, because the lines below dereference the error.
      ASSERT_TRUE(err);
      EXPECT_EQ(err->kind(), c.kind);
      if (*c.text) {
        EXPECT_EQ(err->errorDescription(), c.text);
      }
    });
  }
}

TEST(ScriptedIMAP, AbortEndsABlockedCommandAndEveryLaterConnect) {
  // Silent at the greeting, and silent after a command: with a two-minute
  // time-out only abort() from another thread can end either wait in time.
  const struct {
    const char *name;
    QString scenario;
    // Chooses the call that blocks: noop() on a session already signed in, or connect() itself
    // when the server never greets.
    bool signedIn;
  } cases[] = {
      {"waiting for the greeting", "X: sleep 600\n", false},
      {"waiting for a reply", signIn() + "C: M4 NOOP\nX: sleep 600\n", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Set up by hand instead of through against(), which would wait for the script to finish; here
    // the script is still in its 600 s sleep when the client gives up.
    ScriptedServer server(c.scenario);
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    IMAPClient client(scriptedAccount(server));
    client.connectionTimeout = 120;
    // Signing in completes before the other thread starts, so abort() can't hit it and the later
    // error belongs to the NOOP.
    if (c.signedIn) ASSERT_FALSE(mailErrorOf([&] { client.connect("pw"); }));
    QElapsedTimer clock;
    clock.start();
    std::thread other([&] {
      // Gives the main thread time to enter the blocking call, so that abort() meets a wait
      // already in progress.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      client.abort();
    });
    auto err = mailErrorOf([&] {
      if (c.signedIn)
        client.noop();
      else
        client.connect("pw");
    });
    // Joined before the first ASSERT, which may return from the test: destroying a thread that is
    // still joinable ends the whole process.
    other.join();
    ASSERT_TRUE(err);
    EXPECT_EQ(err->kind(), MailNetError::Kind::closed);
    // Far below the 120 s time-out, so a pass means abort() ended the wait and not the clock.
    EXPECT_LT(clock.elapsed(), 10000);
    // An abort is lasting: the same client object refuses to connect again and reports the same
    // kind, without waiting for a server.
    auto again = mailErrorOf([&] { client.connect("pw"); });
    ASSERT_TRUE(again);
    EXPECT_EQ(again->kind(), MailNetError::Kind::closed);
  }
}

TEST(ScriptedIMAP, HandlesPreauthGreetings) {
  // Signed in already: no LOGIN, which would only be refused.
  against("S: * PREAUTH welcome\nC: M1 CAPABILITY\nS: * CAPABILITY IMAP4rev1\nS: M1 OK\n"
          "C: M2 CAPABILITY\nS: * CAPABILITY IMAP4rev1\nS: M2 OK\nC: M3 NOOP\nS: M3 OK\n",
          [](IMAPClient &c) {
            // The password is passed but must not appear on the wire. Capabilities are still asked
            // for a second time, as after a LOGIN whose reply names none.
            c.connect("pw");
            c.noop();
          });
  // On a STARTTLS account the session could never be protected.
  against("S: * PREAUTH welcome\nX: drain\n", [](IMAPClient &c) {
    // IMAP allows STARTTLS only before authentication, and PREAUTH has already passed that point.
    // The client has to give up on the greeting itself; carrying on in clear text would ignore the
    // account's security setting.
    auto err = mailErrorOf([&] { c.connect("pw"); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->kind(), MailNetError::Kind::server);
    EXPECT_TRUE(err->errorDescription().contains("STARTTLS"));
  }, [](IMAPAccount &a) { a.security = MailSecurity::startTLS; });
}

TEST(ScriptedIMAP, AsksForCapabilitiesOnlyWhenNeitherGreetingNorSignInNamedThem) {
  struct Case {
    const char *name;
    QString wire;  // up to the first command after signing in, which is NOOP
    // The second list shows that a newer answer replaces the older one instead of being merged
    // with it: AUTH=PLAIN from before the sign-in must be gone afterwards.
    QStringList has, hasNot;
    std::function<void(IMAPAccount &)> adjust;
  };
  // The placeholder is the tag number. LOGIN is M1 when the greeting already named the
  // capabilities, and M2 when the client had to ask first.
  const QString login = "C: M%1 LOGIN \"u\" \"pw\"\n";
  // Tag numbers do most of the checking. With lists in both the greeting and the LOGIN reply, NOOP
  // is M2; with neither usable, two CAPABILITY commands push it to M4. A code without its closing
  // bracket, or one with no names in it, counts as no list.
  const std::vector<Case> cases = {
      {"both name them", "S: * OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready\n" + login.arg(1) +
                             "S: M1 OK [CAPABILITY IMAP4rev1 IDLE MOVE] signed in\nC: M2 NOOP\nS: M2 OK\n",
       {"IDLE", "MOVE"}, {"AUTH=PLAIN"}},
      {"only the sign-in names them", "S: * OK ready\nC: M1 CAPABILITY\nS: * CAPABILITY IMAP4rev1 AUTH=PLAIN\n"
                                      "S: M1 OK\n" + login.arg(2) + "S: M2 OK [capability IMAP4rev1 idle] in\n"
                                      "C: M3 NOOP\nS: M3 OK\n",
       {"IDLE"}, {"AUTH=PLAIN"}},
      {"the sign-in answers with an untagged list",
       "S: * OK [CAPABILITY IMAP4rev1] ready\n" + login.arg(1) +
           "S: * CAPABILITY IMAP4rev1 UIDPLUS\nS: M1 OK signed in\nC: M2 NOOP\nS: M2 OK\n",
       {"UIDPLUS"}, {}},
      // The greeting's list is from before signing in: it is asked again.
      {"only the greeting names them", "S: * OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready\n" + login.arg(1) +
                                           "S: M1 OK signed in\nC: M2 CAPABILITY\nS: * CAPABILITY IMAP4rev1 "
                                           "MOVE\nS: M2 OK\nC: M3 NOOP\nS: M3 OK\n",
       {"MOVE"}, {"AUTH=PLAIN"}},
      {"an unclosed code names nothing", "S: * OK [CAPABILITY IMAP4rev1 ready\nC: M1 CAPABILITY\n"
                                         "S: * CAPABILITY IMAP4rev1\nS: M1 OK\n" + login.arg(2) +
                                         "S: M2 OK [CAPABILITY] in\nC: M3 CAPABILITY\nS: * CAPABILITY IMAP4rev1 "
                                         "MOVE\nS: M3 OK\nC: M4 NOOP\nS: M4 OK\n",
       {"MOVE"}, {}},
      {"a signed-in greeting names them", "S: * PREAUTH [CAPABILITY IMAP4rev1 IDLE] welcome\nC: M1 NOOP\nS: M1 OK\n",
       {"IDLE"}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    against(c.wire, [&](IMAPClient &client) {
      client.connect("pw");
      // One case sends its list in lower case and still expects "IDLE" here, so names must be
      // found in upper case whatever the server wrote.
      for (const QString &cap : c.has) EXPECT_TRUE(client.capabilities().contains(cap)) << cap.toStdString();
      for (const QString &cap : c.hasNot) EXPECT_FALSE(client.capabilities().contains(cap)) << cap.toStdString();
      // A CAPABILITY command too many or too few would show up here, where the script expects NOOP
      // with one particular tag.
      client.noop();
    }, c.adjust);
  }
}

TEST(ScriptedIMAP, AnswersARefusedTokenAndMasksIt) {
  LogCapture log;
  // The server first refuses with a "+" challenge instead of a tagged reply. The client must
  // answer it with an empty line, or the server would never send the NO that carries the reason.
  against("S: * OK hi\nC: M1 CAPABILITY\nS: * CAPABILITY IMAP4rev1 AUTH=XOAUTH2\nS: M1 OK\n"
          "C: M2 AUTHENTICATE XOAUTH2 dXNlcj11AWF1dGg9QmVhcmVyIHNlY3JldC10b2tlbgEB\n"
          "S: + eyJzdGF0dXMiOiI0MDAiLCJzY2hlbWVzIjoiQmVhcmVyIn0=\nC: \n"
          "S: M2 NO [AUTHENTICATIONFAILED] Invalid credentials (Failure)\nX: drain\n",
          [](IMAPClient &c) {
            auto err = mailErrorOf([&] { c.connect("secret-token"); });
            ASSERT_TRUE(err);
            EXPECT_EQ(err->kind(), MailNetError::Kind::auth);
            // The server's words are quoted without the tag and the NO in front of them, and the
            // account is named by its username.
            EXPECT_EQ(err->errorDescription(),
                      QString::fromUtf8("Google didn’t accept the sign-in for u. Choose Sign In Again. "
                                        "([AUTHENTICATIONFAILED] Invalid credentials (Failure))"));
          },
          [](IMAPAccount &a) { a.auth = IMAPAccount::Auth::oauthGoogle; });
  // Looks for the token's own text and for the start of its encoded form, since either one in the
  // log would give the credential away.
  for (const auto &line : log.lines()) EXPECT_FALSE(line.contains("secret") || line.contains("dXNlcj1")) << line.toStdString();
}

TEST(ScriptedIMAP, StartTlsIgnoresTextInjectedBeforeTheHandshake) {
  // A certificate authority made for this test. Its certificate is added to the account below, so
  // the client can verify the server without relying on the system's list.
  TestCa ca(freshDir("inject-ca"));
  const auto cert = ca.issue("imap");
  // In the first script the extra lines are sent together with the STARTTLS reply. "M3 OK" bears
  // the tag of the client's next command, so bytes left in the buffer across the handshake would
  // pass as its answer and bring INJECTED with them. The real M3 reply, sent under TLS, names
  // REAL.
  const QString wires[] = {
      "S: * OK hi\nC: M1 CAPABILITY\nS: * CAPABILITY IMAP4rev1 STARTTLS\nS: M1 OK\nC: M2 STARTTLS\n"
      "SJ: M2 OK begin TLS\\r\\n* CAPABILITY IMAP4rev1 INJECTED\\r\\nM3 OK\\r\\n\nX: starttls\n"
      "C: M3 CAPABILITY\nS: * CAPABILITY IMAP4rev1 REAL\nS: M3 OK\n"
      "C: M4 LOGIN \"u\" \"pw\"\nS: M4 OK\nC: M5 CAPABILITY\nS: * CAPABILITY IMAP4rev1 REAL\nS: M5 OK\n",
      // Lists named before the handshake, in the greeting or the STARTTLS
      // reply, are not kept past it; the protected sign-in's list is.
      "S: * OK [CAPABILITY IMAP4rev1 STARTTLS INJECTED] hi\nC: M1 STARTTLS\n"
      "SJ: M1 OK [CAPABILITY IMAP4rev1 INJECTED] begin TLS\\r\\n\nX: starttls\n"
      "C: M2 CAPABILITY\nS: * CAPABILITY IMAP4rev1 AUTH=PLAIN\nS: M2 OK\n"
      "C: M3 LOGIN \"u\" \"pw\"\nS: M3 OK [CAPABILITY IMAP4rev1 REAL] in\n",
  };
  for (const QString &wire : wires) {
    // The scripts have no names, so the first 40 characters stand in; the two differ within that
    // length.
    SCOPED_TRACE(wire.left(40).toStdString());
    against(wire,
            [](IMAPClient &c) {
              c.connect("pw");
              // REAL is sent only after the handshake, so finding it shows that the list was taken
              // from the protected session.
              EXPECT_TRUE(c.capabilities().contains("REAL"));
              EXPECT_FALSE(c.capabilities().contains("INJECTED"));
            },
            [&](IMAPAccount &a) {
              a.security = MailSecurity::startTLS;
              a.extraCaCertificates = ca.caCertificates();
            },
            {cert.certFile, cert.keyFile, false});
  }
}

TEST(ScriptedIMAP, RefusesCleartextSecretsToOtherHosts) {
  // Refused before any connection is made, so no server is needed (and none
  // off this machine is contacted).
  IMAPAccount a;
  // From a range reserved for documentation, so it is not this machine. The scripted servers
  // accept the same unencrypted setting, which makes the host the deciding difference.
  a.host = "192.0.2.1";
  a.port = 143;
  a.security = MailSecurity::none;
  a.username = "u";
  IMAPClient c(a);
  auto err = mailErrorOf([&] { c.connect("pw"); });
  ASSERT_TRUE(err);
  EXPECT_EQ(err->kind(), MailNetError::Kind::server);
  // The wording tells this refusal apart from an attempt to connect that failed.
  EXPECT_TRUE(err->errorDescription().contains("without encryption"));
  // Checks that the refused attempt left no open connection behind.
  EXPECT_FALSE(c.isConnected());
}

TEST(ScriptedIMAP, SendsHostileValuesAsLiterals) {
  // Placed in the command line as it is, the line break would end the command, and the server
  // would take the rest for a command tagged M99. Sent as a counted literal, the same bytes are
  // plain data.
  const QByteArray evil = "evil\r\nM99 DELETE INBOX";  // 22 bytes
  const QString n = QString::number(evil.size());
  const struct {
    const char *name;
    // The common pattern is the announcement {22}, the server's go-ahead, exactly 22 bytes, then
    // the rest of the command line. That rest is empty for CREATE, a closing parenthesis for
    // labels, and for APPEND the flags plus the announcement of a second literal, the 2-byte
    // message.
    QString steps;
    std::function<void(IMAPClient &)> op;
  } cases[] = {
      {"CREATE", "C: M4 CREATE {" + n + "}\nS: + ok\nR: " + n + "\nC: \nS: M4 NO invalid name\n",
       [&](IMAPClient &c) { c.createMailbox(evil); }},
      {"SELECT", "C: M4 SELECT {" + n + "}\nS: + ok\nR: " + n + "\nC: \nS: M4 OK\n",
       [&](IMAPClient &c) { c.select(evil, false); }},
      {"MOVE", "C: M4 UID MOVE 1:2 {" + n + "}\nS: + ok\nR: " + n + "\nC: \nS: M4 OK\n",
       [&](IMAPClient &c) { c.move({1, 2}, evil); }},
      {"APPEND mailbox", "C: M4 APPEND {" + n + "}\nS: + ok\nR: " + n + "\nC:  () {2}\nS: + ok\nR: 2\nC: \nS: M4 OK\n",
       [&](IMAPClient &c) { c.append(evil, "hi", {}); }},
      {"labels", "C: M4 UID STORE 3 -X-GM-LABELS.SILENT ({" + n + "}\nS: + ok\nR: " + n + "\nC: )\nS: M4 OK\n",
       [&](IMAPClient &c) { c.storeGmailLabels({3}, false, {evil}); }},
      {"search text", "C~: (?P<t>M[0-9]{6}) UID SEARCH CHARSET UTF-8 TEXT \\{" + n + "\\}\nS: + ok\nR: " + n +
                          "\nC: \nS: ${t} OK\n",
       [&](IMAPClient &c) { EXPECT_TRUE(c.searchServer(evil, false).isEmpty()); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The literal search takes no tag from the counter.
    const QString next = QString(c.name) == "search text" ? "M4" : "M5";
    // MOVE is offered because one case expects UID MOVE. The NOOP at the end shows that client and
    // server still agree on where one command stops and the next begins.
    against(signIn("IMAP4rev1 MOVE") + c.steps + "C: " + next + " NOOP\nS: " + next + " OK\n", [&](IMAPClient &client) {
      client.connect("pw");
      // Not wrapped in mailErrorOf(), although the CREATE script answers NO: createMailbox() must
      // take that refusal without throwing, or against() reports a failure.
      c.op(client);
      client.noop();
    });
  }
  // Flags and criteria are protocol text: a line break is refused before
  // anything is sent.
  against(signIn() + "C: M4 NOOP\nS: M4 OK\n", [](IMAPClient &c) {
    c.connect("pw");
    // The three refused calls use no tag either: the NOOP that follows is still M4.
    EXPECT_TRUE(mailErrorOf([&] { c.storeFlags({1}, true, {"\\Seen)\r\nM9 EXPUNGE"}); }));
    EXPECT_TRUE(mailErrorOf([&] { c.uidSearch("ALL\r\nM9 EXPUNGE"); }));
    // This one has no line break. It is refused because the text goes beyond a set of messages and
    // would add a fetch item of its own to the command.
    EXPECT_TRUE(mailErrorOf([&] { c.fetchFlags("1:* (BODY[])"); }));
    c.noop();
  });
}

TEST(ScriptedIMAP, SendsHostileCredentialsAsLiteralsAndNeverLogsThem) {
  const struct {
    const char *name;
    // Held as bytes so that one case can contain a NUL; its explicit length of 3 is needed, as the
    // constructor would otherwise stop at that NUL.
    QByteArray password;
    // Quotes and backslashes can be escaped in a quoted string, while CR, LF, NUL and 8-bit bytes
    // need a literal. Sizes count bytes: "pässwörd" has 8 characters but 10 bytes in UTF-8.
    QString wire;  // the LOGIN line(s) the server must see
  } cases[] = {
      {"quote and backslash", "a\"\\b", "C: M2 LOGIN \"u\" \"a\\\"\\\\b\"\n"},
      {"CR LF and a command", "x\r\nM9 LOGOUT", "C: M2 LOGIN \"u\" {12}\nS: + ok\nR: 12\nC: \n"},
      {"NUL", QByteArray("a\0b", 3), "C: M2 LOGIN \"u\" {3}\nS: + ok\nR: 3\nC: \n"},
      {"8-bit", "pässwörd", "C: M2 LOGIN \"u\" {10}\nS: + ok\nR: 10\nC: \n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case, alive during the whole session, so lines from one password
    // aren't searched for another.
    LogCapture log;
    // Every sign-in here is refused, which takes the client through its error and logging path
    // with the password in hand.
    against("S: * OK ready\nC: M1 CAPABILITY\nS: * CAPABILITY IMAP4rev1\nS: M1 OK\n" + c.wire +
                "S: M2 NO [AUTHENTICATIONFAILED] nope\nX: drain\n",
            [&](IMAPClient &client) {
              auto err = mailErrorOf([&] { client.connect(QString::fromUtf8(c.password)); });
              ASSERT_TRUE(err);
              EXPECT_EQ(err->kind(), MailNetError::Kind::auth);
            });
    for (const auto &line : log.lines()) EXPECT_FALSE(line.contains(QString::fromUtf8(c.password)));
  }
}

TEST(ScriptedIMAP, MasksTheCredentialAServerEchoesBack) {
  const struct {
    const char *name;
    QString password;
    QString login;  // the LOGIN the server sees, then the refusal echoing it
    // A password with a quote or backslash has two spellings, the plain one and the escaped one
    // used on the wire. The server echoes both, so masking just the plain form would leave the
    // other readable.
    QStringList forms;  // what must reach neither the error nor the log
  } cases[] = {
      {"plain", "hunter2",
       "C: M2 LOGIN \"u\" \"hunter2\"\nS: M2 NO [AUTHENTICATIONFAILED] M2 LOGIN \"u\" \"hunter2\" rejected\n",
       {"hunter2"}},
      {"quote and backslash", "hu\"nt\\er",
       "C: M2 LOGIN \"u\" \"hu\\\"nt\\\\er\"\nS: M2 NO LOGIN u \"hu\\\"nt\\\\er\" (hu\"nt\\er) rejected\n",
       {"hu\"nt\\er", "hu\\\"nt\\\\er"}},
      {"8-bit, as a literal", "pässwörd",
       "C: M2 LOGIN \"u\" {10}\nS: + ok\nR: 10\nC: \nS: M2 NO no such user u/pässwörd\n", {"pässwörd"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    against("S: * OK ready\nC: M1 CAPABILITY\nS: * CAPABILITY IMAP4rev1\nS: M1 OK\n" + c.login + "X: drain\n",
            [&](IMAPClient &client) {
              auto err = mailErrorOf([&] { client.connect(c.password); });
              ASSERT_TRUE(err);
              EXPECT_EQ(err->kind(), MailNetError::Kind::auth);
              // The mask must be present, which shows that the server's text was kept with the
              // secret replaced, not dropped altogether.
              EXPECT_TRUE(err->errorDescription().contains("***")) << err->errorDescription().toStdString();
              for (const QString &f : c.forms)
                EXPECT_FALSE(err->errorDescription().contains(f)) << err->errorDescription().toStdString();
            });
    EXPECT_FALSE(log.lines().isEmpty());  // the refusal is logged, masked
    for (const auto &line : log.lines())
      for (const QString &f : c.forms) EXPECT_FALSE(line.contains(f)) << line.toStdString();
  }
  // A token, and its SASL form, echoed in the refusal of AUTHENTICATE.
  LogCapture log;
  // Here the NO comes straight away, without a challenge first, and repeats both the token and the
  // encoded argument of AUTHENTICATE.
  against("S: * OK hi\nC: M1 CAPABILITY\nS: * CAPABILITY IMAP4rev1 AUTH=XOAUTH2\nS: M1 OK\n"
          "C: M2 AUTHENTICATE XOAUTH2 dXNlcj11AWF1dGg9QmVhcmVyIHNlY3JldC10b2tlbgEB\n"
          "S: M2 NO bad token secret-token in dXNlcj11AWF1dGg9QmVhcmVyIHNlY3JldC10b2tlbgEB\nX: drain\n",
          [](IMAPClient &c) {
            auto err = mailErrorOf([&] { c.connect("secret-token"); });
            ASSERT_TRUE(err);
            // Both forms are replaced separately, and the words around them survive.
            EXPECT_TRUE(err->errorDescription().contains("bad token *** in ***")) << err->errorDescription().toStdString();
          },
          [](IMAPAccount &a) { a.auth = IMAPAccount::Auth::oauthGoogle; });
  for (const auto &line : log.lines()) EXPECT_FALSE(line.contains("secret") || line.contains("dXNlcj1")) << line.toStdString();
}

TEST(ScriptedIMAP, SearchesWithoutCharsetOnceUtf8IsEnabledAndReportsRefusals) {
  // A server that takes UTF-8 and, as RFC 6855 lets it, answers BAD to a
  // CHARSET after ENABLE UTF8=ACCEPT.
  const QString caps = "IMAP4rev1 ENABLE UTF8=ACCEPT";
  // The untagged ENABLED line is the confirmation. In the case without it, a plain OK is not
  // enough and the search keeps its CHARSET.
  const QString enable = "C: M4 ENABLE UTF8=ACCEPT\nS: * ENABLED UTF8=ACCEPT\nS: M4 OK enabled\n";
  const struct {
    const char *name;
    // The search text is 7 bytes. When BAD comes in place of the go-ahead, the client must hold
    // those bytes back, or the server would read them as the start of another command.
    QString caps, enable, steps;
    // Filled in for successful searches. In the case answered NO, the server has already sent
    // "SEARCH 4", and that partial result must be given up in favour of the error.
    QList<qint64> uids;
    const char *error;  // the error's text, or nullptr for success
  } cases[] = {
      {"UTF-8 enabled: no CHARSET", caps, enable,
       "C~: (?P<t>M[0-9]{6}) UID SEARCH TEXT \\{7\\}\nS: + go\nR: 7\nC: \nS: * SEARCH 3 8\nS: ${t} OK done\n", {3, 8},
       nullptr},
      {"offered but not confirmed: CHARSET stays", caps, "C: M4 ENABLE UTF8=ACCEPT\nS: M4 OK nothing enabled\n",
       "C~: (?P<t>M[0-9]{6}) UID SEARCH CHARSET UTF-8 TEXT \\{7\\}\nS: + go\nR: 7\nC: \nS: * SEARCH 5\nS: ${t} OK\n",
       {5}, nullptr},
      {"BAD before the literal", "IMAP4rev1", "",
       "C~: (?P<t>M[0-9]{6}) UID SEARCH CHARSET UTF-8 TEXT \\{7\\}\nS: ${t} BAD CHARSET not allowed\n", {},
       "CHARSET not allowed"},
      {"NO after the literal", caps, enable,
       "C~: (?P<t>M[0-9]{6}) UID SEARCH TEXT \\{7\\}\nS: + go\nR: 7\nC: \nS: * SEARCH 4\nS: ${t} NO [LIMIT] too busy\n", {},
       "[LIMIT] too busy"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // ENABLE takes M4 when it is sent. The search never shifts this number, because its six-digit
    // tag doesn't come from the counter.
    const QString next = c.enable.isEmpty() ? "M4" : "M5";
    LogCapture log;
    against(signIn(c.caps) + c.enable + c.steps + "C: " + next + " NOOP\nS: " + next + " OK\n", [&](IMAPClient &client) {
      client.connect("pw");
      if (c.error) {
        auto err = mailErrorOf([&] { client.searchServer("Grüße", false); });
        ASSERT_TRUE(err);
        EXPECT_EQ(err->kind(), MailNetError::Kind::server);
        // Only the text after the tag and the status word is reported, including a code such as
        // [LIMIT].
        EXPECT_EQ(err->errorDescription(), QString(c.error));
      } else {
        EXPECT_EQ(client.searchServer("Grüße", false), c.uids);
      }
      client.noop();  // the connection is still in step
    });
    if (c.error) {
      // Exactly one line: the sign-in, ENABLE and NOOP succeed and leave nothing in the log.
      EXPECT_EQ(log.lines().size(), 1);
      // The expected status word is taken from the start of the case's name, so renaming a case
      // that begins with "BAD" changes what is checked.
      EXPECT_TRUE(log.lines().value(0).contains(QString(" → ") + (QString(c.name).startsWith("BAD") ? "BAD " : "NO ") + c.error))
          << log.lines().value(0).toStdString();
    }
  }
}

TEST(ScriptedIMAP, RefusesSearchCriteriaThatCouldStallOrSplitTheCommand) {
  const struct {
    const char *name;
    QString criteria;
    // A brace count outside quotes announces a literal, and the server would wait for bytes that
    // never come. Inside a quoted string it is ordinary text. An escaped quote doesn't close the
    // string, so in the last case {5} is still inside it.
    bool sent;
  } cases[] = {
      {"trailing literal announcement", "UID 1:5 {5}", false},
      {"literal announcement inside", "OR {3} ALL", false},
      {"8-bit text", "TEXT caf\u00e9", false},
      {"unclosed quote", "X-GM-RAW \"abc {5}", false},
      {"brace inside a quoted string", "X-GM-RAW \"{5}\"", true},
      {"escaped quote before a brace", "X-GM-RAW \"a\\\" {5}\"", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // For a refused text the script goes straight to NOOP with M4, so the refusal must neither
    // send anything nor use up a tag.
    const QString steps = c.sent ? "C: M4 UID SEARCH " + c.criteria + "\nS: * SEARCH 2\nS: M4 OK\nC: M5 NOOP\nS: M5 OK\n"
                                 : QString("C: M4 NOOP\nS: M4 OK\n");
    against(signIn() + steps, [&](IMAPClient &client) {
      client.connect("pw");
      if (c.sent) {
        EXPECT_EQ(client.uidSearch(c.criteria), QList<qint64>{2});
      } else {
        auto err = mailErrorOf([&] { client.uidSearch(c.criteria); });
        ASSERT_TRUE(err);
        // The client itself refuses here, yet the error has the same kind as a refusal that comes
        // from the server.
        EXPECT_EQ(err->kind(), MailNetError::Kind::server);
      }
      client.noop();
    });
  }
}

TEST(ScriptedIMAP, WaitsForTheTaggedReplyOfItsOwnCommand) {
  LogCapture log;
  // Before the real answer to M4 come an old tag, a stray go-ahead and an untagged line, and none
  // of them may complete the command. The status word is accepted in lower case.
  against(signIn("IMAP4rev1 UIDPLUS") +
              "C: M4 NOOP\nS: M3 OK stale\nS: + stray\nS: * 4 EXISTS\nS: M4 ok done\n"
              "C: M5 UID SEARCH ALL\nS: * search 4 2 4\nS: * SEARCH\nS: M5 OK\n"
              "C: M6 SELECT \"Gone\"\nS: M6 NO [NONEXISTENT] Unknown Mailbox: Gone\n"
              "C: M7 UID EXPUNGE 1\nS: M7 BAD\n",
          [](IMAPClient &c) {
            c.connect("pw");
            // Answered from what the client already knows: the script expects no command here, so
            // sending one would break it.
            c.capabilities();
            EXPECT_NO_THROW(c.noop());
            // The UIDs keep the server's order and its duplicates, and the second, empty SEARCH
            // line doesn't wipe out the first.
            EXPECT_EQ(c.uidSearch("ALL"), (QList<qint64>{4, 2, 4}));
            auto err = mailErrorOf([&] { c.select("Gone", false); });
            ASSERT_TRUE(err);
            EXPECT_EQ(err->errorDescription(), "[NONEXISTENT] Unknown Mailbox: Gone");
            // A refused SELECT must leave no mailbox marked as selected.
            EXPECT_FALSE(c.selected().has_value());
            err = mailErrorOf([&] { c.expunge({1}); });
            ASSERT_TRUE(err);
            // The BAD came without any text, so the client supplies its own sentence, which names
            // the command without its UID prefix.
            EXPECT_EQ(err->errorDescription(), "The server refused EXPUNGE.");
          },
          [](IMAPAccount &) {});
  const auto lines = log.lines();
  ASSERT_FALSE(lines.isEmpty());
  // The first logged line is the refused SELECT, as the commands before it succeeded. The format
  // is account address, command, arrow, then the server's reply without its tag.
  EXPECT_EQ(lines.first(), QString::fromUtf8("imap u@example.com: SELECT \"Gone\" → NO [NONEXISTENT] Unknown Mailbox: Gone"));
}

// The next chunk's command goes out before the answer to the one before is
// read: each script below stalls (and fails) unless both commands arrived
// before the server answers the first.
TEST(ScriptedIMAP, FetchesHeaderChunksWithTheNextCommandAlreadySent) {
  // The tag number appears twice, in the name of the captured group and in the tag itself. Tags
  // therefore get separate group names, t4 and t5, which matters because two commands are matched
  // before either is answered.
  const QString fetch = R"(C~: (?P<t%1>M%1) UID FETCH %2 \(UID FLAGS INTERNALDATE RFC822.SIZE BODYSTRUCTURE BODY.PEEK\[HEADER.FIELDS \(FROM .* CONTENT-TYPE\)\]\))";
  // arg() fills the lowest-numbered placeholder first, so the tag must be given before the set:
  // cmd(4, "8:9") expects tag M4 and UID FETCH 8:9.
  const auto cmd = [&](int tag, const QString &set) { return fetch.arg(tag).arg(set) + "\n"; };
  using Got = QList<QPair<qsizetype, QList<qint64>>>;
  // Records the index of each chunk handed over and its UIDs in order of arrival, so one
  // comparison checks both the order of chunks and the sorting of responses.
  const auto run = [](IMAPClient &c, const QList<QList<qint64>> &chunks, Got &got) {
    c.fetchHeaderChunks(chunks, [&](qsizetype i, QList<IMAPFetched> f) {
      QList<qint64> uids;
      for (const IMAPFetched &x : f) uids << x.uid;
      got.push_back({i, uids});
    });
  };
  // A response for the second chunk's UID before the first completed goes
  // to the second; one for a UID nobody asked for goes to the first still
  // open (the session drops it there); chunks are handed over in order.
  against(signIn() + cmd(4, "8:9") + cmd(5, "7") +
              "S: * 1 FETCH (UID 9 FLAGS ())\nS: * 3 FETCH (UID 7 FLAGS (\\Seen))\n"
              "S: * 9 FETCH (UID 42 FLAGS ())\nS: * 4 EXISTS\nS: * 2 FETCH (UID 8 FLAGS ())\nS: M4 OK\n" +
              cmd(6, "6") + "S: M5 OK\nS: * 4 FETCH (UID 6 FLAGS ())\nS: M6 OK done\n"
              "C: M7 NOOP\nS: M7 OK\n",
          [&](IMAPClient &c) {
            c.connect("pw");
            Got got;
            run(c, {{9, 8}, {7}, {6}}, got);
            // UID 7 arrives while M4 is still open but belongs to chunk 1; 42 matches no chunk and
            // lands in chunk 0 between 9 and 8. The chunk {9, 8} was requested as 8:9, yet its
            // results stay in the order the server sent them.
            EXPECT_EQ(got, (Got{{0, {9, 42, 8}}, {1, {7}}, {2, {6}}}));
            c.noop();  // the connection is left at a command boundary
            // Three tags for signing in, one for each of the three chunks and one for NOOP.
            EXPECT_EQ(c.tagCounter(), 7);
          });
  // A refusal while the next command is unanswered: its answer would be read
  // as a later command's, so the connection is closed.
  against(signIn() + cmd(4, "9") + cmd(5, "8") + "S: * 1 FETCH (UID 9 FLAGS ())\nS: M4 NO [SERVERBUG] broken\nX: drain\n",
          [&](IMAPClient &c) {
            c.connect("pw");
            Got got;
            const auto err = mailErrorOf([&] { run(c, {{9}, {8}}, got); });
            ASSERT_TRUE(err);
            EXPECT_EQ(err->errorDescription(), "[SERVERBUG] broken");
            // UID 9 had already arrived, but its chunk was refused, so nothing of it is handed
            // over.
            EXPECT_TRUE(got.isEmpty());
            EXPECT_FALSE(c.isConnected());
          });
  // The last chunk refused, nothing else in flight: the earlier chunks were
  // handed over and the connection stays usable.
  against(signIn() + cmd(4, "9") + cmd(5, "8") + "S: * 1 FETCH (UID 9 FLAGS ())\nS: M4 OK\nS: M5 NO gone\n"
                                                 "C: M6 NOOP\nS: M6 OK\n",
          [&](IMAPClient &c) {
            c.connect("pw");
            Got got;
            EXPECT_TRUE(mailErrorOf([&] { run(c, {{9}, {8}}, got); }));
            // Chunk 0 was delivered before the refusal of M5 was read, and the error thrown
            // afterwards doesn't take it back.
            EXPECT_EQ(got, (Got{{0, {9}}}));
            EXPECT_TRUE(c.isConnected());
            c.noop();
          });
}

TEST(ScriptedIMAP, ContinuesTagsAcrossReconnects) {
  // Numbering goes on from M4 to M5 over the new connection, so a tag is never used twice by the
  // same client object.
  against(signIn() + "C: M4 NOOP\nS: M4 OK\nX: drain\n== connection\nS: * OK again\nC: M5 CAPABILITY\n"
                     "S: * CAPABILITY IMAP4rev1\nS: M5 OK\nC: M6 LOGIN \"u\" \"pw\"\nS: M6 OK\nC: M7 CAPABILITY\n"
                     "S: * CAPABILITY IMAP4rev1\nS: M7 OK\nC: M8 LOGOUT\nS: * BYE\nS: M8 OK\n",
          [](IMAPClient &c) {
            c.connect("pw");
            c.noop();
            // Called while the first connection is still open: connect() must leave that one and
            // start a fresh session, with a new greeting and a new LOGIN.
            c.connect("pw");
            c.logout();
            // logout() also closes the connection. against() calls disconnect() once more
            // afterwards, which therefore has to cope with a client that is already closed.
            EXPECT_FALSE(c.isConnected());
          });
}

TEST(ScriptedIMAP, AppendWaitsForTheGoAheadAndReportsEarlyRefusals) {
  const QByteArray msg(1234, 'm');
  // The untagged EXISTS before the go-ahead must be passed over; the 1234 bytes may follow only
  // after the "+" line.
  against(signIn() +
              "C: M4 APPEND \"Sent Items\" (\\Seen) {1234}\nS: * 3 EXISTS\nS: + Ready\nR: 1234\nC: \n"
              "S: M4 OK [APPENDUID 7 9] done\n"
              "C: M5 APPEND \"Drafts\" () {2}\nS: M5 NO [TRYCREATE] No such mailbox\n"
              "C~: (?P<t>M[0-9]{6}) UID SEARCH CHARSET UTF-8 TEXT \\{2\\}\nS: ${t} NO [BADCHARSET] nope\n"
              "C: M6 NOOP\nS: M6 OK\n",
          [&](IMAPClient &c) {
            c.connect("pw");
            c.append("Sent Items", msg, {"\\Seen"});
            // The server refuses on the announcement, so the two bytes "hi" must not be sent. The
            // next line the script expects is already the search.
            auto err = mailErrorOf([&] { c.append("Drafts", "hi", {}); });
            ASSERT_TRUE(err);
            // APPEND's early refusal is reported with its tag and status word, unlike the search
            // error below, which starts at the code.
            EXPECT_EQ(err->errorDescription(), "M5 NO [TRYCREATE] No such mailbox");
            // A refused search is an error, not "nothing found".
            auto searchErr = mailErrorOf([&] { c.searchServer("ä", false); });
            ASSERT_TRUE(searchErr);
            EXPECT_EQ(searchErr->kind(), MailNetError::Kind::server);
            EXPECT_EQ(searchErr->errorDescription(), "[BADCHARSET] nope");
            c.noop();
          });
}

TEST(ScriptedIMAP, IdleEndsOnChangesAtItsLimitAndOnRefusal) {
  const QString caps = "IMAP4rev1 IDLE";
  against(signIn(caps) +
              "C: M4 IDLE\nS: + idling\nS: * OK Still here\nX: sleep 0.3\nS: * 4 EXISTS\nC: DONE\nS: M4 OK done\n"
              "C: M5 IDLE\nS: + idling\nC: DONE\nS: * 5 EXISTS\nS: M5 OK done\n"
              "C: M6 IDLE\nS: M6 NO not now\n"
              "C: M7 IDLE\nS: * 9 EXISTS\nS: + idling\nC: DONE\nS: M7 OK\n"
              "C: M8 NOOP\nS: M8 OK\n",
          [](IMAPClient &c) {
            c.connect("pw");
            // "OK Still here" is no news and must not end the wait; the EXISTS about 0.3 s later
            // does. The client then sends DONE and reads the tagged reply before returning.
            EXPECT_TRUE(c.idle(30));
            EXPECT_FALSE(c.isIdle());
            // Half a second passes without news, so the result is false. The EXISTS that arrives
            // after DONE doesn't turn it into true.
            EXPECT_FALSE(c.idle(0.5));
            // A refused IDLE also returns true, at once and without throwing, so a caller can't
            // tell it from news. No DONE is sent, because the command is already over.
            EXPECT_TRUE(c.idle(30));
            // News before the go-ahead still counts, and DONE keeps the
            // session in step.
            EXPECT_TRUE(c.idle(30));
            c.noop();
          });
}

TEST(ScriptedIMAP, BoundsWhatOneReplyMayTake) {
  // A server may answer one command with endless untagged responses or with
  // literal after literal; the reply as a whole is capped, while answers
  // that real servers give in one reply still go through.
  QString hugeBodies;
  // Twelve literals of 25165824 bytes make 301989888 in total, though none is as large as the
  // single one refused in an earlier test. The body asked for, UID 9, comes last, so the limit
  // must also count data for other messages.
  for (int i = 0; i < 12; ++i)
    hugeBodies += "S: * " + QString::number(i + 1) + " FETCH (UID " + QString::number(i == 11 ? 9 : 20 + i) +
                  " BODY[] {25165824}\nX: bytes 25165824\nS: )\n";
  QString bigSearch = "S: * SEARCH";
  // Gives one line of almost 2 MB: about 1.69 million digits and 300,000 spaces. A limit on line
  // length must leave room for it.
  for (int uid = 1; uid <= 300000; ++uid) bigSearch += ' ' + QString::number(uid);
  const struct {
    const char *name;
    QString scenario;
    std::function<void(IMAPClient &)> command;
    // False for the large but legitimate answers, which guard against a limit set too low.
    bool refused;
  } cases[] = {
      {"SELECT answered by an endless flood",
       "C: M4 SELECT \"INBOX\"\nX: flood 400000 * 1 RECENT\nS: M4 OK\nX: drain\n",
       [](IMAPClient &c) { c.select("INBOX", false); }, true},
      {"flag fetch answered by a flood of FETCH responses",
       "C: M4 UID FETCH 1:500 (UID FLAGS)\nX: flood 400000 * 1 FETCH (UID 1 FLAGS (\\Seen))\nS: M4 OK\nX: drain\n",
       [](IMAPClient &c) { c.fetchFlags("1:500"); }, true},
      {"body fetch answered by huge literals for other messages",
       "C: M4 UID FETCH 9 (UID BODY.PEEK[])\n" + hugeBodies + "S: M4 OK\nX: drain\n",
       [](IMAPClient &c) { c.fetchBody(9); }, true},
      {"a header fetch of 2,000 messages",
       "C~: M4 UID FETCH 1:2000 .*\nX: flood 2000 * 1 FETCH (UID 7 FLAGS (\\Seen) RFC822.SIZE 1234 BODY[HEADER.FIELDS "
       "(SUBJECT)] \"Subject: a header of a usual size, quoted\")\nS: M4 OK\n",
       [](IMAPClient &c) {
         QList<qint64> uids;
         for (qint64 u = 1; u <= 2000; ++u) uids << u;
         // The flood repeats UID 7, so 2000 results mean that one entry is returned per response,
         // with no merging of duplicates.
         EXPECT_EQ(c.fetchHeaders(uids).size(), 2000);
       },
       false},
      {"a search answer of 300,000 UIDs", "C: M4 UID SEARCH ALL\n" + bigSearch + "\nS: M4 OK\n",
       [](IMAPClient &c) { EXPECT_EQ(c.uidSearch("ALL").size(), 300000); }, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    against(signIn() + c.scenario, [&](IMAPClient &client) {
      client.connect("pw");
      auto err = mailErrorOf([&] { c.command(client); });
      if (!c.refused) {
        // The description is read only when this check fails, which is when an error exists to
        // read it from.
        EXPECT_FALSE(err) << err->errorDescription().toStdString();
        return;
      }
      ASSERT_TRUE(err);
      // protocolError and not timeout: the reply must be cut off for its size, not because it took
      // too long.
      EXPECT_EQ(err->kind(), MailNetError::Kind::protocolError) << err->errorDescription().toStdString();
    });
  }
}

TEST(ScriptedIMAP, GivesUpOnServersThatTrickle) {
  // A byte every tenth of a second keeps each read well inside its time-out;
  // only a deadline for the whole answer ends the wait. Each server gives up
  // after 90 s, far beyond the short time-outs set here.
  const QString endless = "* OK " + QString(2000, 'x');
  const struct {
    const char *name;
    QString scenario;
    std::function<void(IMAPClient &)> command;
  } cases[] = {
      {"greeting", "X: drip 0.1 90 " + endless + "\nX: close\n",
       [](IMAPClient &c) {
         // Replaces the 5 s that against() has set, and must do so before connect(), which waits
         // for the greeting.
         c.connectionTimeout = 1;
         c.connect("pw");
       }},
      {"complete responses that never end the reply",
       signIn() + "C: M4 UID FETCH 1 (UID FLAGS)\nX: drip 0.05 90 * 1 RECENT\nX: close\n",
       [](IMAPClient &c) {
         c.connect("pw");
         // Set after connect(), so the short limit applies to the fetch alone. Each line here is
         // complete, so a deadline that restarted with every response would never run out.
         c.fetchFlagsTimeout = 1;
         c.fetchFlags("1");
       }},
      {"one response line",
       signIn() + "C: M4 UID FETCH 1 (UID FLAGS)\nX: drip 0.1 90 " + endless + "\nX: close\n",
       [](IMAPClient &c) {
         c.connect("pw");
         // The same limit, but now the client is stuck inside a single line that never ends.
         c.fetchFlagsTimeout = 1;
         c.fetchFlags("1");
       }},
      {"a literal",
       signIn() + "C: M4 UID FETCH 9 (UID BODY.PEEK[])\nS: * 1 FETCH (UID 9 BODY[] {100000}\n"
                  "X: drip 0.1 90 " + QString(2000, 'x') + "\nX: close\n",
       [](IMAPClient &c) {
         c.connect("pw");
         // Body fetches have a limit of their own. The wait is now inside a literal of 100000
         // bytes, of which only a trickle arrives.
         c.fetchBodyTimeout = 1;
         c.fetchBody(9);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    against(c.scenario, [&](IMAPClient &client) {
      auto err = mailErrorOf([&] { c.command(client); });
      ASSERT_TRUE(err);
      // The servers would close the connection only after their 90 s, so timeout shows that the
      // client gave up first.
      EXPECT_EQ(err->kind(), MailNetError::Kind::timeout) << err->errorDescription().toStdString();
    });
  }
}
