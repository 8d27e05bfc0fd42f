/*
 * Runs SMTPClient against two kinds of peer and checks both the outcome the caller sees and what
 * reached the other side. SMTPServer is set up through options and records events and messages,
 * while ScriptedServer plays a fixed dialogue where the wording of replies matters. The helpers
 * tie the ends together: users() holds the credentials that client() signs in with, failure()
 * turns a thrown MailNetError into a value, and eventsOf() reads the server's record in order. A
 * peer must be running before a client is aimed at it, because the client takes its host and port
 * from the peer.
 */
#include "protocols/message_builder.h"
#include "protocols/smtp_client.h"

#include "peers/scripted_server.h"
#include "peers/smtp_server.h"
#include "peers/test_ca.h"
#include "support/test_env.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <functional>

using namespace quirn;
using quirn::test::ScriptedServer;
using quirn::test::SMTPServer;

namespace {

// The user name must stay equal to the key in users(). The scripted dialogues also expect a fixed
// AUTH PLAIN argument, which depends on this name and the password, so changing either breaks
// them.
Account account(const QString &host, int port, ConnectionSecurity security, AuthKind auth = AuthKind::password)
{
    Account a;
    a.id = "acct";
    a.email = "alice@example.org";
    a.username = "alice";
    a.auth = auth;
    a.smtp = {host, port, security};
    return a;
}

// The password and the token sit under the same user name, so one server can serve both password
// and OAuth sign-ins. Tests change the returned copy before they build the server from it.
SMTPServer::Options users()
{
    SMTPServer::Options o;
    o.users = QJsonObject{{"alice", "s3cret"}};
    o.tokens = QJsonObject{{"alice", "good-token"}};
    return o;
}

// The secret is a password or an OAuth token, depending on auth. Callers that need other timeouts
// or certificates keep the returned client and change its fields before the first call.
SMTPClient client(const SMTPServer &server, ConnectionSecurity security, const QString &secret = "s3cret",
                  AuthKind auth = AuthKind::password)
{
    // STARTTLS begins on an unencrypted connection and upgrades it, so it shares the plain port
    // with ConnectionSecurity::none. Only implicit TLS needs the other port.
    const int port = security == ConnectionSecurity::tls ? server.tlsPort() : server.plainPort();
    SMTPClient c(account(server.host(), port, security, auth), secret);
    // The server's certificate comes from a test CA, so without this line the TLS handshake would
    // be refused.
    c.extraCaCertificates = server.caCertificates();
    return c;
}

// The error a call throws, or none.
std::optional<MailNetError> failure(const std::function<void()> &f)
{
    // Only MailNetError becomes a value. Any other exception leaves this function and fails the
    // test instead of passing for an expected refusal.
    try {
        f();
    } catch (const MailNetError &e) {
        return e;
    }
    return std::nullopt;
}

// Keeps the order of the events, so comparing with a list checks count and sequence at once. Going
// through QVariant also turns numbers and booleans into text; an event without the field still
// adds an empty string.
QStringList eventsOf(const SMTPServer &server, const QString &kind, const QString &field)
{
    QStringList out;
    for (const QJsonObject &e : server.events())
        if (e["event"].toString() == kind)
            out.append(e[field].toVariant().toString());
    return out;
}

// Mixes CRLF, a bare LF, a lone CR and a missing final line break, with dots after each kind of
// break. The line holding a single dot matters most: sent as it is, it would end the DATA phase
// early.
const QByteArray kTricky = "Subject: dots\r\n\r\n.leading dot\r\n..two dots\r\n.\r\nbare LF\n.after bare LF\n"
                           "lone CR\r.after lone CR\r\nlast line without break";

} // namespace

// CRLF, a bare LF and a lone CR each count as one line end, and a final CRLF is added only if
// there is none. In "a\r\r\n.b" the first CR ends the line "a", the following CRLF ends an empty
// line, and ".b" then starts a line and becomes "..b".
TEST(SmtpDotStuff, NormalisesLineEndsAndDoublesLeadingDots)
{
    struct Case {
        QByteArray in, out;
    } cases[] = {
        {"", "\r\n"},
        {"a\n.b\r\n..c", "a\r\n..b\r\n...c\r\n"},
        {"already\r\n", "already\r\n"},
        {".", "..\r\n"},
        {"a\r.b", "a\r\n..b\r\n"},
        {"a\r\r\n.b", "a\r\n\r\n..b\r\n"},
        {"x.\r\n.", "x.\r\n..\r\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SMTPClient::dotStuff(c.in), c.out) << c.in.toStdString();
}

// Messages are recorded in the order of the two sends, so index 0 is the STARTTLS one and index 1
// the implicit TLS one.
TEST(SMTPClient, SendsTheExactMessageOverStartTlsAndImplicitTls)
{
    SMTPServer server(users());
    // Asserted first, since the ports and certificates used below come from a running server.
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    MessageBuilder b;
    b.from = {"Alice", "alice@example.org"};
    b.to = {{std::nullopt, "bob@example.net"}};
    b.subject = QString::fromUtf8("Grüße");
    b.text = "Hello\n";
    b.messageID = "<m1@example.org>";
    b.date = QDateTime::currentDateTimeUtc();
    b.attachments = {Attachment{0, "a.bin", "application/octet-stream", 3000, std::nullopt, false, QByteArray(3000, '.')}};
    const QByteArray built = b.build();

    // Two recipients in different domains must still give one message: the record below holds two
    // entries for two sends, and the first lists both addresses in order.
    client(server, ConnectionSecurity::startTLS).send(built, "alice@example.org", {"bob@example.net", "carol@example.com"});
    client(server, ConnectionSecurity::tls).send(kTricky, "alice@example.org", {"dave@example.com"});

    const auto messages = server.messages();
    ASSERT_EQ(messages.size(), 2);
    // The server records the data with the dot doubling undone. Equality therefore also needs the
    // builder's output to use CRLF throughout and to end with one, or dotStuff would have changed
    // it.
    EXPECT_EQ(messages[0].data, built);
    EXPECT_EQ(messages[0].from, "alice@example.org");
    EXPECT_EQ(messages[0].to, (QStringList{"bob@example.net", "carol@example.com"}));
    EXPECT_EQ(messages[0].options, QStringList());
    // Works out the expected text without using dotStuff. CRLF has to become LF first; if the CR
    // were replaced first, each CRLF would turn into two line ends. The text has no final break,
    // so one CRLF is added in the comparison.
    QByteArray normalised = kTricky;
    normalised.replace("\r\n", "\n").replace("\r", "\n").replace("\n", "\r\n");
    EXPECT_EQ(messages[1].data, normalised + "\r\n");
    EXPECT_EQ(eventsOf(server, "auth", "mechanism"), (QStringList{"PLAIN", "PLAIN"}));
}

// Neither the addresses nor the message hold anything beyond ASCII, so the SMTPUTF8 option here
// follows from the server's offer alone.
TEST(SMTPClient, UsesLoginWhenThatIsAllTheServerOffersAndAddsSmtpUtf8WhenOffered)
{
    SMTPServer::Options o = users();
    o.excludeMechanisms = {"PLAIN"};
    o.smtpUtf8 = true;
    SMTPServer server(o);
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    client(server, ConnectionSecurity::tls).verify();
    client(server, ConnectionSecurity::startTLS).send("Subject: x\r\n\r\nbody\r\n", "alice@example.org", {"b@x.org"});
    // Two sign-ins but one message: verify() goes through authentication like send() and then
    // stops without starting a mail transaction.
    EXPECT_EQ(eventsOf(server, "auth", "mechanism"), (QStringList{"LOGIN", "LOGIN"}));
    ASSERT_EQ(server.messages().size(), 1);
    EXPECT_EQ(server.messages()[0].options, QStringList{"SMTPUTF8"});
}

// Both OAuth kinds must lead to XOAUTH2, with the secret used as the access token.
TEST(SMTPClient, SignsInWithXoauth2ForOAuthAccountsInSendAndVerify)
{
    SMTPServer server(users());
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    client(server, ConnectionSecurity::tls, "good-token", AuthKind::oauthGoogle).verify();
    client(server, ConnectionSecurity::startTLS, "good-token", AuthKind::oauthMicrosoft)
        .send("Subject: x\r\n\r\nbody\r\n", "alice@example.org", {"b@x.org"});
    // Checked before the refused attempt below, because a failed sign-in is recorded as an event
    // too.
    EXPECT_EQ(eventsOf(server, "auth", "mechanism"), (QStringList{"XOAUTH2", "XOAUTH2"}));
    EXPECT_EQ(server.messages().size(), 1);

    const auto e = failure([&] { client(server, ConnectionSecurity::tls, "stale", AuthKind::oauthGoogle).verify(); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->kind(), MailNetError::Kind::auth);
    // An XOAUTH2 refusal first arrives as a 334 challenge that carries the details, so the error
    // quotes that reply and not the final 5xx one. The token itself must not show up in the text.
    EXPECT_TRUE(e->payload().startsWith("Couldn't sign in to send mail (334 ")) << e->payload().toStdString();
    EXPECT_TRUE(e->payload().endsWith("). Sign in again in Settings › Accounts."));
    EXPECT_FALSE(e->payload().contains("stale"));
}

TEST(SMTPClient, ReportsRefusalsWithTheirTexts)
{
    struct Case {
        const char *name;
        // Changes the options before the server is built from them; an empty body leaves the
        // defaults of users().
        std::function<void(SMTPServer::Options &)> configure;
        QStringList recipients;
        QString secret;
        MailNetError::Kind kind;
        QString text;  // the error text starts with this
        // What the server saw, not what was asked for. With a, b and c given and b refused, the
        // list ends at b: the client stops at the first refusal and never tries c.
        QStringList rcptsTried;
    } cases[] = {
        {"wrong password", [](SMTPServer::Options &) {}, {"b@x.org"}, "wrong", MailNetError::Kind::auth,
         "The outgoing server refused the password (535 ", {}},
        {"refused at MAIL", [](SMTPServer::Options &o) { o.refuseMail = "550 5.7.1 Sender not allowed"; },
         {"b@x.org"}, "s3cret", MailNetError::Kind::server, "550 5.7.1 Sender not allowed", {}},
        {"second recipient refused",
         [](SMTPServer::Options &o) { o.refuseRcpt = QJsonObject{{"b@x.org", "550 5.1.1 No such user"}}; },
         {"a@x.org", "b@x.org", "c@x.org"}, "s3cret", MailNetError::Kind::server,
         "The server refused b@x.org: 5.1.1 No such user", {"a@x.org", "b@x.org"}},
        {"refused after the data", [](SMTPServer::Options &o) { o.refuseData = "554 5.6.0 Message rejected"; },
         {"b@x.org"}, "s3cret", MailNetError::Kind::server, "554 5.6.0 Message rejected", {"b@x.org"}},
        {"no recipients", [](SMTPServer::Options &) {}, {}, "s3cret", MailNetError::Kind::server, "503 ", {}},
        {"dropped during DATA", [](SMTPServer::Options &o) { o.dropInData = true; }, {"b@x.org"}, "s3cret",
         MailNetError::Kind::closed, "", {"b@x.org"}},
    };
    // Each case gets its own server, so the events and messages checked at the end belong to that
    // case alone.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SMTPServer::Options o = users();
        c.configure(o);
        SMTPServer server(o);
        ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
        const auto e = failure([&] {
            // The member calls bind tighter than the plus sign, so only the 72-byte line is
            // repeated: 72 × 3000 = 216,000 bytes of body after the header.
            client(server, ConnectionSecurity::startTLS, c.secret).send("Subject: x\r\n\r\n" + QByteArray(70, 'x').append("\r\n").repeated(3000),
                                                                         "alice@example.org", c.recipients);
        });
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->kind(), c.kind) << e->errorDescription().toStdString();
        // An empty text means only the kind is checked. A refusal at MAIL keeps its code, as in
        // "550 5.7.1 ...", while a refused recipient is named and the 550 is left out.
        EXPECT_TRUE(c.text.isEmpty() || e->payload().startsWith(c.text)) << "got: " << e->payload().toStdString();
        EXPECT_EQ(eventsOf(server, "rcpt", "to"), c.rcptsTried);
        // Compared as std::string, because two char pointers would compare addresses and not text.
        // This case is exempt since its refusal comes only after the server has taken in the whole
        // message.
        if (c.name != std::string("refused after the data"))
            EXPECT_TRUE(server.messages().isEmpty());
    }
}

TEST(SMTPClient, AServerSilentAfterTheDataTimesOut)
{
    SMTPServer::Options o = users();
    o.silentAfterData = true;
    SMTPServer server(o);
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    // Kept as a named object so that the timeout can be changed between construction and the call.
    SMTPClient c = client(server, ConnectionSecurity::tls);
    c.sendTimeout = 1.5;
    const auto e = failure([&] { c.send("Subject: x\r\n\r\nbody\r\n", "alice@example.org", {"b@x.org"}); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->kind(), MailNetError::Kind::timeout);
    EXPECT_EQ(e->errorDescription(), "The mail server didn't answer in time.");
}

TEST(SMTPClient, VerifyPassesAndFails)
{
    SMTPServer server(users());
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    // Each lambda makes a new client, so no sign-in can lean on a connection left by the one
    // before.
    EXPECT_FALSE(failure([&] { client(server, ConnectionSecurity::startTLS).verify(); }).has_value());
    EXPECT_FALSE(failure([&] { client(server, ConnectionSecurity::tls).verify(); }).has_value());
    const auto wrong = failure([&] { client(server, ConnectionSecurity::tls, "nope").verify(); });
    ASSERT_TRUE(wrong.has_value());
    EXPECT_EQ(wrong->kind(), MailNetError::Kind::auth);
    EXPECT_TRUE(wrong->payload().startsWith("The outgoing server refused the password (535 "));
    EXPECT_FALSE(wrong->payload().contains("nope"));

    // Certificate checks stay on: a client that does not trust the test CA
    // cannot get past TLS.
    SMTPClient untrusting = client(server, ConnectionSecurity::tls);
    untrusting.extraCaCertificates.clear();
    const auto tls = failure([&] { untrusting.verify(); });
    // Only the presence of an error is checked, not its kind. The unchanged event count then shows
    // that no credentials were sent before the certificate was accepted.
    ASSERT_TRUE(tls.has_value());
    EXPECT_EQ(server.events().size(), 3);  // the three sign-ins above, no more
}

TEST(SMTPClient, PlainConnectionsCarryCredentialsOnlyToLoopback)
{
    SMTPServer::Options o = users();
    // Lets the server accept AUTH on an unencrypted connection; otherwise it could refuse the
    // sign-in itself and the loopback case would prove nothing about the client.
    o.authRequireTLS = false;
    SMTPServer server(o);
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    client(server, ConnectionSecurity::none).send("Subject: x\r\n\r\nbody\r\n", "alice@example.org", {"b@x.org"});
    EXPECT_EQ(server.messages().size(), 1);

    // A host that is not loopback: refused before any connection is made.
    for (const bool sending : {false, true}) {
        // Names under .invalid never resolve, so a client that skipped the check would fail on the
        // lookup and lack the "without encryption" text expected below.
        SMTPClient remote(account("mail.example.invalid", 25, ConnectionSecurity::none), "s3cret");
        const auto e = failure([&] {
            if (sending)
                remote.send("x", "alice@example.org", {"b@x.org"});
            else
                remote.verify();
        });
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->kind(), MailNetError::Kind::server);
        EXPECT_TRUE(e->payload().contains("without encryption")) << e->payload().toStdString();
    }
}

TEST(SMTPClient, RefusesAddressesThatCouldInjectCommands)
{
    SMTPServer server(users());
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    // Each case has one bad address: line breaks, angle brackets, a space, a NUL, or a comma or
    // semicolon joining two addresses. The NUL case passes the length 8 explicitly, because
    // conversion would otherwise stop at the NUL and give just "b".
    struct Case {
        QString from;
        QStringList to;
    } cases[] = {
        {"alice@example.org", {"b@x.org\r\nRCPT TO:<evil@x.org>"}},
        {"alice@example.org>\r\nRSET", {"b@x.org"}},
        {"alice@example.org", {"b@x.org", "with space@x.org"}},
        {"alice@example.org", {"<b@x.org>"}},
        {"alice@example.org", {QString::fromLatin1("b\0@x.org", 8)}},
        {"alice@example.org", {"boss@corp.example,leak@evil.example"}},
        {"alice@example.org", {"b@x.org;c@y.org"}},
    };
    for (const Case &c : cases) {
        const auto e = failure([&] { client(server, ConnectionSecurity::tls).send("x", c.from, c.to); });
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->kind(), MailNetError::Kind::server);
        // The error may name the address, but its line breaks must not carry over into the text.
        EXPECT_FALSE(e->payload().contains('\r') || e->payload().contains('\n'));
    }
    // Sign-ins are recorded as events, so an empty list means the client gave up before
    // authenticating. That holds even where the first recipient is fine and only the second is
    // bad, so the whole list is checked up front.
    EXPECT_TRUE(server.events().isEmpty());
}

// What a real server cannot be made to do, from a script.
TEST(SMTPClient, ReadsRepliesAndChoosesMechanismsAsTheServerSpeaks)
{
    // In a scenario, S: is a line the server sends, C: a line it expects from the client, C~: a
    // pattern for such a line, and X: an action such as closing. A reply of several lines is
    // joined with spaces and keeps its code once. The secret becomes *** both in plain and in
    // encoded form, while the user name stays.
    struct Case {
        const char *name;
        AuthKind auth;
        bool verify;
        QString scenario;
        std::optional<QString> error;  // the error text, or success
    } cases[] = {
        {"multi-line greeting, short and junk lines skipped, no AUTH line means PLAIN", AuthKind::password, false,
         "S: 220-first\nS: 2\nS: xyz junk\nS: 220 ready\nC: EHLO quirn.local\nS: 250-hello\nS: 250 SIZE 100\n"
         "C: AUTH PLAIN AGFsaWNlAHMzY3JldA==\nS: 235 ok\nC: MAIL FROM:<alice@example.org>\nS: 250 ok\n"
         "C: RCPT TO:<b@x.org>\nS: 251 will forward\nC: DATA\nS: 354 go\nC: body\nC: .\nS: 250 queued\n"
         "C: QUIT\nX: close\n",
         std::nullopt},
        {"old-style AUTH= line naming PLAIN", AuthKind::password, false,
         "S: 220 hi\nC: EHLO quirn.local\nS: 250-hello\nS: 250-AUTH=LOGIN PLAIN\nS: 250 AUTH LOGIN\n"
         "C: AUTH PLAIN AGFsaWNlAHMzY3JldA==\nS: 535 no\nX: close\n",
         "The outgoing server refused the password (535 no)."},
        {"greeting refused", AuthKind::password, true, "S: 554 go away\nX: close\n", "554 go away"},
        {"EHLO refused", AuthKind::password, true, "S: 220 hi\nC: EHLO quirn.local\nS: 500 what\nX: close\n",
         "500 what"},
        {"XOAUTH2 refused with a challenge gets an empty line", AuthKind::oauthGoogle, false,
         "S: 220 hi\nC: EHLO quirn.local\nS: 250 hello\n"
         "C~: AUTH XOAUTH2 [A-Za-z0-9+/=]+\nS: 334 eyJzdGF0dXMiOiI0MDEifQ==\nC: \nS: 535 5.7.8 bad\nX: close\n",
         "Couldn't sign in to send mail (334 eyJzdGF0dXMiOiI0MDEifQ==). Sign in again in Settings › Accounts."},
        {"a refusal that repeats the sign-in keeps the secret out of the error", AuthKind::password, false,
         "S: 220 hi\nC: EHLO quirn.local\nS: 250 AUTH PLAIN\nC: AUTH PLAIN AGFsaWNlAHMzY3JldA==\n"
         "S: 535-5.7.8 AUTH PLAIN AGFsaWNlAHMzY3JldA==\nS: 535 5.7.8 (alice/s3cret) rejected\nX: close\n",
         "The outgoing server refused the password (535 5.7.8 AUTH PLAIN *** 5.7.8 (alice/***) rejected)."},
        {"LOGIN challenge missing", AuthKind::password, true,
         "S: 220 hi\nC: EHLO quirn.local\nS: 250 AUTH LOGIN\nC: AUTH LOGIN\nS: 504 no\nX: close\n", "504 no"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.scenario);
        ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
        // An unencrypted connection is accepted here because the scripted server runs on loopback.
        // The OAuth case uses the same secret as its token.
        SMTPClient smtp(account(server.host(), server.port(), ConnectionSecurity::none, c.auth), "s3cret");
        const auto e = failure([&] {
            if (c.verify)
                smtp.verify();
            else
                smtp.send("body", "alice@example.org", {"b@x.org"});
        });
        if (c.error) {
            ASSERT_TRUE(e.has_value());
            // Compared in full and not by prefix, since the script fixes every word of the reply.
            EXPECT_EQ(e->payload(), *c.error);
        } else {
            EXPECT_FALSE(e.has_value()) << e->errorDescription().toStdString();
        }
        // The right error alone doesn't show that the right commands were sent, so the script must
        // also have been followed to its end.
        EXPECT_TRUE(server.finish()) << server.transcript().toStdString();
    }
}

TEST(SMTPClient, EndsRepliesThatNeverEnd)
{
    // Each input is aimed at a different limit. The 600 lines are short, under 9 kB together, so
    // only their number is large; the 80 lines carry about 1000 characters each, so their total
    // size is. The hyphen after the code marks every line as continued, so the reply has no last
    // line.
    QString manyLines, largeLines;
    for (int i = 0; i < 600; ++i)
        manyLines += QString("S: 220-line %1\n").arg(i);
    for (int i = 0; i < 80; ++i)
        largeLines += "S: 250-" + QString(1000, u'x') + "\n";
    const struct {
        const char *name;
        QString scenario;
    } cases[] = {
        {"a greeting of 600 lines", manyLines},
        {"an EHLO reply of 80 kB", "S: 220 hi\nC: EHLO quirn.local\n" + largeLines},
        {"one line of 100 kB", "S: 220-" + QString(100000, u'y') + "\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.scenario + "X: drain\n");
        ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
        SMTPClient smtp(account(server.host(), server.port(), ConnectionSecurity::none), "s3cret");
        smtp.verifyTimeout = 60;  // never reached: the reply is cut off long before
        const auto e = failure([&] { smtp.verify(); });
        ASSERT_TRUE(e.has_value());
        // The kind tells a reply that was cut off by the client apart from a timeout or a closed
        // connection.
        EXPECT_EQ(e->kind(), MailNetError::Kind::protocolError) << e->errorDescription().toStdString();
        // The result is ignored, because the client leaves in the middle of the script.
        server.finish();
    }
}

// The first EHLO reply offers SMTPUTF8 and LOGIN, the one after the handshake only PLAIN. The
// script then expects AUTH PLAIN and a MAIL line without options, so anything remembered from the
// first reply breaks the dialogue. STARTTLS is expected even though the first reply doesn't list
// it.
TEST(SMTPClient, CapabilitiesAfterStartTlsDecide)
{
    quirn::test::TestCa ca(quirn::test::freshDir("smtp-ca"));
    ASSERT_TRUE(ca.isValid()) << ca.error().toStdString();
    const auto cert = ca.issue("scripted");
    ASSERT_TRUE(cert.ok);
    ScriptedServer server("S: 220 hi\nC: EHLO quirn.local\nS: 250-hello\nS: 250-SMTPUTF8\nS: 250 AUTH LOGIN\n"
                          "C: STARTTLS\nS: 220 go ahead\nX: starttls\n"
                          "C: EHLO quirn.local\nS: 250-hello again\nS: 250 AUTH PLAIN\n"
                          "C: AUTH PLAIN AGFsaWNlAHMzY3JldA==\nS: 235 ok\nC: MAIL FROM:<alice@example.org>\n"
                          "S: 250 ok\nC: RCPT TO:<b@x.org>\nS: 250 ok\nC: DATA\nS: 354 go\nC: body\nC: .\n"
                          "S: 250 queued\nC: QUIT\nX: close\n",
                          {cert.certFile, cert.keyFile, false});
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    SMTPClient smtp(account(server.host(), server.port(), ConnectionSecurity::startTLS), "s3cret");
    // The certificate was issued by the CA made for this test, so the client has to be told to
    // accept it.
    smtp.extraCaCertificates = ca.caCertificates();
    EXPECT_FALSE(failure([&] { smtp.send("body", "alice@example.org", {"b@x.org"}); }).has_value());
    EXPECT_TRUE(server.finish()) << server.transcript().toStdString();
}

TEST(SMTPClient, ASilentServerTimesOut)
{
    ScriptedServer server("X: sleep 3\nX: close\n");
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    SMTPClient smtp(account(server.host(), server.port(), ConnectionSecurity::none), "s3cret");
    // Must stay below the scripted sleep of 3. With a longer timeout the server would close first,
    // and the error would no longer be a timeout.
    smtp.verifyTimeout = 1;
    const auto e = failure([&] { smtp.verify(); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->kind(), MailNetError::Kind::timeout);
    server.finish();
}
