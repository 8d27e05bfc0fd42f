/*
 * Exercises the OAuth sign-in from its pure helpers up to whole runs over loopback sockets. The
 * first tests feed fixed input to the challenge, URL, callback and token parsing functions. The
 * OAuthSignIn tests then start a FakeOAuthServer and drive signIn() with a browser opener that
 * follows the redirect, does nothing or fails. Provider overrides are shared by the whole process,
 * so the tests that set one clear it again, and the settings test clears both before it looks at
 * the built-in values.
 */
#include "accounts/oauth_flow.h"

#include "accounts/provider_presets.h"
#include "protocols/mail_net_error.h"
#include "support/fake_oauth.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonArray>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

using namespace quirn;
using quirn::test::FakeOAuthServer;

namespace {

// Decodes percent escapes, so expected values can be written as plain text. A missing key gives an
// empty string, and of a repeated key the first value is returned.
QString queryValue(const QUrl &url, const QString &key) {
  return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}

// Builds a three-part token in which the payload alone varies. It is base64url without padding,
// the form that decodeJWTPayload() has to undo.
QString jwt(const QByteArray &payloadJSON) {
  return "eyJhbGciOiJub25lIn0." +
         QString::fromLatin1(payloadJSON.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
         ".c2ln";
}

} // namespace

TEST(OAuthPkce, ChallengeMatchesTheRfc7636Vector) {
  // RFC 7636, Appendix B.
  EXPECT_EQ(OAuthFlow::codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk").toStdString(),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  // FIPS 180-4 example "abc".
  EXPECT_EQ(OAuthFlow::sha256("abc").toHex().toStdString(),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(OAuthPkce, VerifierAndChallengeShape) {
  const QString allowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~";
  const QString v = OAuthFlow::makeCodeVerifier(64);
  ASSERT_EQ(v.size(), 64);
  for (QChar c : v) EXPECT_TRUE(allowed.contains(c)) << int(c.unicode());
  // Two calls must give different values, or a verifier could be predicted from an earlier one.
  EXPECT_NE(v, OAuthFlow::makeCodeVerifier(64));
  const QString ch = OAuthFlow::codeChallenge(v);
  // SHA-256 gives 32 bytes, or 256 bits, and base64 carries 6 bits a character: 256 / 6 rounds up
  // to 43 once the padding is left out.
  EXPECT_EQ(ch.size(), 43);
  EXPECT_FALSE(ch.contains('+') || ch.contains('/') || ch.contains('='));
}

TEST(OAuthUrls, AuthorizeURLPerProvider) {
  struct Case {
    bool google;
    std::optional<QString> hint;
  } cases[] = {{true, std::nullopt}, {false, std::nullopt}, {true, QString("ada+mail@example.org")}};
  for (const auto &c : cases) {
    OAuthProvider p = OAuthFlow::provider(c.google);
    // Changes a local copy, so the registered provider stays as it is for other tests.
    p.clientID = "id.apps.example";
    const QUrl url = OAuthFlow::authorizeURL(p, "http://127.0.0.1:5555/", "CHALLENGE", "STATE", c.hint);
    const QUrlQuery q(url);
    QStringList keys;
    for (const auto &[k, v] : q.queryItems()) keys << k;
    // Compared as a list, so the order counts too: the optional keys come last, with access_type
    // ahead of login_hint when both are present.
    QStringList expected{"client_id", "response_type", "redirect_uri", "scope", "code_challenge",
                         "code_challenge_method", "state", "prompt"};
    if (c.google) expected << "access_type";
    if (c.hint) expected << "login_hint";
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(queryValue(url, "prompt"), c.google ? "consent" : "select_account");
    EXPECT_EQ(queryValue(url, "code_challenge_method"), "S256");
    EXPECT_EQ(queryValue(url, "redirect_uri"), "http://127.0.0.1:5555/");
    const QString encoded = url.toString(QUrl::FullyEncoded);
    EXPECT_TRUE(encoded.contains("%20")) << "spaces in the scope are %20";
    if (c.hint) {
      EXPECT_EQ(queryValue(url, "login_hint"), *c.hint);
      // The plus sign has to be escaped, because a server that decodes the query as form data
      // would read a bare "+" as a space and see another address.
      EXPECT_TRUE(encoded.contains("ada%2Bmail%40example.org")) << encoded.toStdString();
    }
    if (c.google) {
      EXPECT_EQ(queryValue(url, "access_type"), "offline");
      EXPECT_TRUE(queryValue(url, "scope").startsWith("https://mail.google.com/"));
    } else {
      EXPECT_TRUE(queryValue(url, "scope").contains("IMAP.AccessAsUser.All"));
      EXPECT_TRUE(queryValue(url, "scope").contains("SMTP.Send"));
    }
  }
}

// A space becomes %20 and not "+", and a character outside ASCII is escaped byte by byte in UTF-8,
// so é turns into %C3%A9. The four marks ~ . _ - stay as they are.
TEST(OAuthUrls, FormEncodingLeavesOnlyUnreservedCharacters) {
  EXPECT_EQ(OAuthFlow::formURLEncode("redirect_uri", "http://127.0.0.1:1/ a+b~._-é"),
            "redirect_uri=http%3A%2F%2F127.0.0.1%3A1%2F%20a%2Bb~._-%C3%A9");
}

// The state is checked before anything else in the callback is used. With "S1" expected,
// code=abc&state=S2 fails although it has a code, while state=S1 with an error passes the check
// and so may show the provider's own description. If the state is given twice the first one
// decides, so S2 followed by S1 fails.
TEST(OAuthCallback, StateAndCodeAreChecked) {
  struct Case {
    const char *name;
    const char *callback;
    std::optional<QString> code;  // accepted code
    std::optional<QString> error; // else the failure text
  } cases[] = {
      {"matching state and code", "http://127.0.0.1:1/?code=abc&state=S1", QString("abc"), std::nullopt},
      {"other state with a code", "http://127.0.0.1:1/?code=abc&state=S2", std::nullopt,
       QString("Sign-in didn't complete.")},
      {"no state", "http://127.0.0.1:1/?code=abc", std::nullopt, QString("Sign-in didn't complete.")},
      {"state, no code, description", "http://127.0.0.1:1/?state=S1&error=access_denied&error_description=Denied",
       std::nullopt, QString("Denied")},
      {"empty code", "http://127.0.0.1:1/?state=S1&code=", std::nullopt, QString("Sign-in didn't complete.")},
      {"first state counts", "http://127.0.0.1:1/?state=S2&state=S1&code=abc", std::nullopt,
       QString("Sign-in didn't complete.")},
      {"no query at all", "http://127.0.0.1:1/", std::nullopt, QString("Sign-in didn't complete.")},
  };
  for (const auto &c : cases) {
    try {
      const QString code = OAuthFlow::checkCallback(QUrl(c.callback), "S1");
      // Also catches a wrongly accepted callback: its row expects nullopt here, which no returned
      // code equals. In the same way a wrongly refused one fails on the error text below.
      EXPECT_EQ(std::optional<QString>(code), c.code) << c.name;
    } catch (const MailNetError &e) {
      EXPECT_EQ(e.kind(), MailNetError::Kind::auth) << c.name;
      EXPECT_EQ(std::optional<QString>(e.errorDescription()), c.error) << c.name;
    }
  }
}

// The stored expiry lies 120 s before the real one: 3599 gives 3479 and 130 gives 10. A missing
// lifetime counts as 3600, hence 3480. A refresh token in the answer wins over the fallback, and
// without either the field is empty. An identity token that cannot be read costs the email and
// name, not the sign-in.
TEST(OAuthTokenResponse, Parsing) {
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
  struct Case {
    const char *name;
    QByteArray body;
    std::optional<QString> fallback;
    // Empty where neither the body nor the fallback has a refresh token.
    QString refresh;
    qint64 expiresAfter;
    std::optional<QString> email;
    // The expected display name; "name" is already taken by the row's label.
    std::optional<QString> name2;
  } cases[] = {
      {"text lifetime, code exchange", R"({"access_token":"a","expires_in":"3599"})", std::nullopt, "", 3479,
       std::nullopt, std::nullopt},
      {"text lifetime, refresh keeps old token", R"({"access_token":"a","expires_in":"3599"})", QString("old"),
       "old", 3479, std::nullopt, std::nullopt},
      {"no lifetime", R"({"access_token":"a","refresh_token":"r"})", QString("old"), "r", 3480, std::nullopt,
       std::nullopt},
      {"numeric lifetime", R"({"access_token":"a","expires_in":130})", std::nullopt, "", 10, std::nullopt,
       std::nullopt},
      {"identity token", "{\"access_token\":\"a\",\"id_token\":\"" +
                             jwt(R"({"email":"ada@example.org","name":"Ada"})").toLatin1() + "\"}",
       std::nullopt, "", 3480, QString("ada@example.org"), QString("Ada")},
      {"preferred username", "{\"access_token\":\"a\",\"id_token\":\"" +
                                 jwt(R"({"preferred_username":"ada@contoso.example"})").toLatin1() + "\"}",
       std::nullopt, "", 3480, QString("ada@contoso.example"), std::nullopt},
      {"unreadable identity token", R"({"access_token":"a","id_token":"garbage"})", std::nullopt, "", 3480,
       std::nullopt, std::nullopt},
  };
  for (const auto &c : cases) {
    const OAuthTokens t = OAuthFlow::parseTokenResponse(c.body, c.fallback, now);
    EXPECT_EQ(t.accessToken, "a") << c.name;
    EXPECT_EQ(t.refreshToken, c.refresh) << c.name;
    EXPECT_EQ(now.secsTo(t.expires), c.expiresAfter) << c.name;
    EXPECT_EQ(t.email, c.email) << c.name;
    EXPECT_EQ(t.name, c.name2) << c.name;
  }
}

// JSON without an access token is a refused sign-in (auth), while a body that is not JSON at all
// is a server fault, so the two can be reported differently.
TEST(OAuthTokenResponse, Failures) {
  struct Case {
    const char *name;
    QByteArray body;
    MailNetError::Kind kind;
    QString text; // prefix
  } cases[] = {
      {"error description", R"({"error":"invalid_grant","error_description":"Token revoked"})",
       MailNetError::Kind::auth, "Token revoked"},
      {"no access token", R"({"token_type":"Bearer"})", MailNetError::Kind::auth,
       "Couldn't sign in. Please try again."},
      {"array", R"([1,2])", MailNetError::Kind::auth, "Couldn't sign in. Please try again."},
      {"not JSON", "<html>502</html>", MailNetError::Kind::server, "The sign-in server's answer could not be read"},
  };
  for (const auto &c : cases) {
    try {
      OAuthFlow::parseTokenResponse(c.body, std::nullopt, QDateTime::currentDateTimeUtc());
      // Without this a body that was wrongly accepted would pass unnoticed, since the checks sit
      // in the catch block.
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const MailNetError &e) {
      EXPECT_EQ(e.kind(), c.kind) << c.name;
      EXPECT_TRUE(e.errorDescription().startsWith(c.text)) << c.name << ": " << e.errorDescription().toStdString();
    }
  }
}

TEST(OAuthTokenResponse, JwtPayload) {
  // Each malformed form gives an empty object instead of an exception: too few parts, a payload
  // that is not base64url, and JSON that is not an object.
  EXPECT_TRUE(OAuthFlow::decodeJWTPayload("onlyonepiece").isEmpty());
  EXPECT_TRUE(OAuthFlow::decodeJWTPayload("a.!!!.c").isEmpty());
  EXPECT_TRUE(OAuthFlow::decodeJWTPayload(jwt("[1]")).isEmpty());
  // base64url with "-" and "_" and no padding
  const QJsonObject o = OAuthFlow::decodeJWTPayload(jwt(R"({"name":"Zoë ~?>"})"));
  EXPECT_EQ(o.value("name").toString(), QString::fromUtf8("Zoë ~?>"));
}

TEST(OAuthTokens, StoredForm) {
  // 978307200000 ms is the start of 2001 on the Unix scale, so the extra 1500 ms must be stored as
  // 1.5. The fraction shows that milliseconds survive the round trip.
  OAuthTokens t{"acc", "ref", QDateTime::fromMSecsSinceEpoch(978307200000 + 1500, Qt::UTC), QString("a@b.c"),
                std::nullopt};
  const QJsonObject o = t.toJson();
  EXPECT_DOUBLE_EQ(o.value("expires").toDouble(), 1.5); // seconds since 2001-01-01 UTC
  // An absent value is left out of the object instead of being stored as null.
  EXPECT_FALSE(o.contains("name"));
  EXPECT_EQ(OAuthTokens::fromJSONText(t.toJSONText()), t);
  EXPECT_EQ(OAuthTokens::fromJSONText("not json"), std::nullopt);
  // An access token by itself is not enough to restore a stored sign-in.
  EXPECT_EQ(OAuthTokens::fromJSONText(R"({"accessToken":"a"})"), std::nullopt);
}

// Gives each test a server of its own, so request counts start afresh and the overrides end with
// the test. If the server did not start, the fatal check in SetUp() keeps the test body from
// running.
class OAuthSignIn : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(server.running()); }
  FakeOAuthServer server;
};

TEST_F(OAuthSignIn, FullSignInAgainstLoopbackServer) {
  OAuthFlow flow;
  QUrl opened;
  // Called while signIn() is still running. followInBrowser() just queues the request, so signIn()
  // can return before the redirect arrives.
  flow.setBrowserOpener([&](const QUrl &url) {
    opened = url;
    return quirn::test::followInBrowser(url);
  });
  QFuture<OAuthTokens> f = flow.signIn(true, QString("ada@example.org"));
  // Read before the event loop runs, while the listener is still open; once the sign-in has
  // finished, listenerPort() gives 0.
  const quint16 port = flow.listenerPort();
  ASSERT_NE(port, 0);
  ASSERT_TRUE(quirn::test::await(f));
  ASSERT_EQ(quirn::test::failureText(f), std::nullopt) << server.stats()["rejected"].toArray().size();
  const OAuthTokens t = f.result();
  EXPECT_EQ(t.accessToken, "access-1");
  EXPECT_EQ(t.refreshToken, "refresh-1");
  EXPECT_EQ(t.email, QString("ada@example.org"));
  EXPECT_EQ(t.name, QString("Ada Lovelace"));
  // The redirect address must name the port that was really opened, or the browser would come back
  // to the wrong place.
  EXPECT_EQ(queryValue(opened, "redirect_uri"), QString("http://127.0.0.1:%1/").arg(port));
  EXPECT_EQ(queryValue(opened, "login_hint"), "ada@example.org");
  const QJsonObject stats = server.stats();
  EXPECT_EQ(stats["code_exchanges"].toInt(), 1);
  // Prints the requests the server refused, so a mismatch in the exchange can be seen in the
  // test's output.
  EXPECT_TRUE(stats["rejected"].toArray().isEmpty())
      << QJsonDocument(stats["rejected"].toArray()).toJson().toStdString();

  // The listener is gone: the port takes no further callback.
  EXPECT_EQ(flow.listenerPort(), 0);
  QTcpSocket probe;
  probe.connectToHost(QHostAddress::LocalHost, port);
  EXPECT_FALSE(probe.waitForConnected(2000));
}

// Neither a foreign state nor an error from the provider may lead to a code exchange, which the
// server's count at the end confirms for both modes together.
TEST_F(OAuthSignIn, FailedCallbacksExchangeNothing) {
  struct Case {
    const char *mode;
    QString text;
  } cases[] = {{"wrong-state", "Sign-in didn't complete."}, {"error", "Denied"}};
  for (const auto &c : cases) {
    server.setMode({{"authorize", c.mode}});
    OAuthFlow flow;
    flow.setBrowserOpener(&quirn::test::followInBrowser);
    QFuture<OAuthTokens> f = flow.signIn(false);
    if (QByteArray(c.mode) == "wrong-state") {
      // Another state is answered and ignored; the sign-in ends when its
      // wait does, as incomplete rather than cancelled.
      ASSERT_TRUE(quirn::test::awaitCondition([&] { return flow.ignoredRequests() == 1 || f.isFinished(); }));
      // Shortens the wait of a sign-in that is already running. Because a request was ignored
      // before, the text is "Sign-in didn't complete." and not the "cancelled" that a wait without
      // any callback gives.
      flow.setTimeout(std::chrono::milliseconds(0));
    }
    ASSERT_TRUE(quirn::test::await(f)) << c.mode;
    EXPECT_EQ(quirn::test::failureText(f), c.text) << c.mode;
  }
  EXPECT_EQ(server.stats()["code_exchanges"].toInt(), 0);
}

// What a user's browser and other local programs do to the loopback port
// before the real redirect arrives.
TEST_F(OAuthSignIn, ListenerOutlastsIdleAndStrayRequests) {
  OAuthFlow flow;
  QUrl opened;
  // Reports success without visiting the URL, so the test itself decides when the real redirect
  // comes.
  flow.setBrowserOpener([&](const QUrl &url) {
    opened = url;
    return true;
  });
  QFuture<OAuthTokens> f = flow.signIn(true);
  const quint16 port = flow.listenerPort();
  ASSERT_NE(port, 0);
  // The genuine state is needed to build near misses: one request puts "not-" in front of it,
  // another carries it in a header instead of the request line.
  const QString state = queryValue(opened, "state");
  ASSERT_FALSE(state.isEmpty());

  QTcpSocket idle; // a browser's spare connection: never sends a byte
  idle.connectToHost(QHostAddress::LocalHost, port);
  ASSERT_TRUE(quirn::test::awaitCondition([&] { return idle.state() == QAbstractSocket::ConnectedState; }));

  // Each request must get a 400 answer and leave the sign-in waiting. The favicon row stands for
  // what browsers ask for unprompted, and the last row holds the right state where it must not be
  // looked for.
  struct Stray {
    const char *name;
    QByteArray request;
  } strays[] = {
      {"wrong state with a code", "GET /?code=forged&state=not-" + state.toLatin1() + " HTTP/1.1\r\n\r\n"},
      {"no state", "GET /?code=forged HTTP/1.1\r\n\r\n"},
      {"favicon", "GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
      {"state only in a header", "GET /?code=forged HTTP/1.1\r\nX: ?state=" + state.toLatin1() + "\r\n\r\n"},
  };
  int answered = 0;
  for (const Stray &s : strays) {
    SCOPED_TRACE(s.name);
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(quirn::test::awaitCondition([&] { return probe.state() == QAbstractSocket::ConnectedState; }));
    probe.write(s.request);
    QByteArray reply;
    // The listener lives on this thread, so it can answer only while events run; a blocking read
    // here would hold it up. The reply may come in pieces and is therefore collected until the
    // page ends or the connection closes.
    ASSERT_TRUE(quirn::test::awaitCondition([&] {
      reply += probe.readAll();
      return probe.state() == QAbstractSocket::UnconnectedState || reply.contains("</html>");
    }));
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 400")) << reply.left(40).toStdString();
    // Goes up by exactly one per request, which also shows that the silent connection is not
    // counted.
    EXPECT_EQ(flow.ignoredRequests(), ++answered);
    // The future has to stay open, or the real redirect would find no listener.
    EXPECT_FALSE(f.isFinished());
  }
  EXPECT_EQ(server.stats()["code_exchanges"].toInt(), 0) << "a forged code is never exchanged";

  // The real redirect still gets through, with the idle connection open.
  ASSERT_TRUE(quirn::test::followInBrowser(opened));
  ASSERT_TRUE(quirn::test::await(f));
  ASSERT_EQ(quirn::test::failureText(f), std::nullopt);
  EXPECT_EQ(f.result().accessToken, "access-1");
  EXPECT_EQ(server.stats()["code_exchanges"].toInt(), 1);
  // The event loop has to run for this socket to notice that the other end was closed.
  EXPECT_TRUE(quirn::test::awaitCondition([&] { return idle.state() == QAbstractSocket::UnconnectedState; }))
      << "the finished sign-in closes what is left";
}

// A connection that sends nothing is dropped by the listener itself while the sign-in goes on: the
// future is still open and the port unchanged. The browser opener does nothing, so no callback can
// end the wait first.
TEST_F(OAuthSignIn, SilentConnectionIsClosedWhileTheListenerWaits) {
  OAuthFlow flow;
  flow.setBrowserOpener([](const QUrl &) { return true; });
  QFuture<OAuthTokens> f = flow.signIn(false);
  const quint16 port = flow.listenerPort();
  QTcpSocket idle;
  idle.connectToHost(QHostAddress::LocalHost, port);
  ASSERT_TRUE(quirn::test::awaitCondition([&] { return idle.state() == QAbstractSocket::ConnectedState; }));
  EXPECT_TRUE(quirn::test::awaitCondition([&] { return idle.state() == QAbstractSocket::UnconnectedState; }));
  EXPECT_FALSE(f.isFinished());
  EXPECT_EQ(flow.listenerPort(), port);
  // Ends the future before it returns, which is why its failure can be read without await().
  flow.cancel();
  EXPECT_EQ(quirn::test::failureText(f), QString("Sign-in was cancelled."));
}

TEST_F(OAuthSignIn, CancelTimeOutAndBrowserFailure) {
  {
    OAuthFlow flow;
    flow.setBrowserOpener([](const QUrl &) { return true; }); // the user never comes back
    QFuture<OAuthTokens> f = flow.signIn(true);
    const quint16 port = flow.listenerPort();
    flow.cancel();
    // No await() on purpose: cancel() must finish the future itself, without any events being run.
    ASSERT_TRUE(f.isFinished());
    EXPECT_EQ(quirn::test::failureText(f), QString("Sign-in was cancelled."));
    // A new connection to the old port has to fail, which shows that the socket was really closed
    // and not merely that the future ended.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(probe.waitForConnected(2000)) << "listener must close on cancel";
  }
  {
    OAuthFlow flow;
    // Set before signIn(), so it covers the whole wait. No request reaches the listener, and
    // running out of time therefore reads as a cancelled sign-in.
    flow.setTimeout(std::chrono::milliseconds(50));
    flow.setBrowserOpener([](const QUrl &) { return true; });
    QFuture<OAuthTokens> f = flow.signIn(true);
    ASSERT_TRUE(quirn::test::await(f));
    EXPECT_EQ(quirn::test::failureText(f), QString("Sign-in was cancelled."));
  }
  {
    OAuthFlow flow;
    flow.setBrowserOpener([](const QUrl &) { return false; });
    QFuture<OAuthTokens> f = flow.signIn(true);
    // A browser that cannot be opened ends the sign-in inside signIn(), so the future is already
    // finished when it is returned.
    ASSERT_TRUE(f.isFinished());
    EXPECT_EQ(quirn::test::failureText(f), QString("Couldn't open the web browser to sign in."));
  }
}

TEST_F(OAuthSignIn, RefreshKeepsTheRefreshTokenAndReportsProviderErrors) {
  // Static, so no OAuthFlow object is needed; the second argument selects the provider whose token
  // endpoint is asked.
  QFuture<OAuthTokens> ok = OAuthFlow::refresh("refresh-1", true);
  ASSERT_TRUE(quirn::test::await(ok));
  ASSERT_EQ(quirn::test::failureText(ok), std::nullopt);
  EXPECT_EQ(ok.result().accessToken, "access-refreshed-1");
  // The token that was passed in comes back, so callers can store the result whole without losing
  // it.
  EXPECT_EQ(ok.result().refreshToken, "refresh-1");

  QFuture<OAuthTokens> revoked = OAuthFlow::refresh("stale", false);
  ASSERT_TRUE(quirn::test::await(revoked));
  // The provider's description must come through although the HTTP status reports a failure; a
  // plain transport error would hide why the refresh was refused.
  EXPECT_EQ(quirn::test::failureText(revoked), QString("Token revoked")); // from an HTTP 400 body
}

TEST(OAuthSignInTransport, UnreachableTokenEndpoint) {
  QTcpServer closed;
  // Port 0 lets the system choose a free port. Closing the server again leaves a port number on
  // which nobody listens, so the connection is refused at once instead of timing out.
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const quint16 port = closed.serverPort();
  closed.close();
  OAuthProvider p = OAuthFlow::provider(true);
  p.tokenEndpoint = QUrl(QString("http://127.0.0.1:%1/token").arg(port));
  OAuthFlow::setProvider(true, p);
  QFuture<OAuthTokens> f = OAuthFlow::refresh("r", true);
  ASSERT_TRUE(quirn::test::await(f));
  // Cleared before the text is checked, so a failure there does not leave later tests with the
  // dead endpoint.
  OAuthFlow::setProvider(true, std::nullopt);
  const auto text = quirn::test::failureText(f);
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(text->startsWith("Couldn't reach the sign-in server")) << text->toStdString();
}

// Follows a raw HTTP request through callbackURL() and checkCallback() together. The first line
// alone supplies the query: "GET /?state=S1&code=a%2Fb%20c" gives the code "a/b c", while a state
// in a header is not seen and the check fails.
TEST(OAuthCallback, RequestToTheListenerGivesTheCallbackURL) {
  struct Case {
    const char *name;
    QByteArray request;
    QString code;  // after the state check with "S1", or empty for a failure
  } cases[] = {
      {"plain GET", "GET /?code=abc&state=S1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "abc"},
      {"encoded values", "GET /?state=S1&code=a%2Fb%20c HTTP/1.1\r\n\r\n", "a/b c"},
      {"no request target", "GET\r\n\r\n", ""},
      {"header only", "\r\n\r\n", ""},
      {"state in a header does not count", "GET /?code=abc HTTP/1.1\r\nX: ?state=S1\r\n\r\n", ""},
  };
  for (const auto &c : cases) {
    const QUrl url = OAuthFlow::callbackURL("http://127.0.0.1:4000/", c.request);
    // Host and port come from the redirect address and hold even when the request has no usable
    // target, so the state check gets a well-formed URL to refuse.
    EXPECT_EQ(url.host(), "127.0.0.1") << c.name;
    EXPECT_EQ(url.port(), 4000) << c.name;
    // Stays empty when checkCallback() throws, which is what the failing rows expect; the empty
    // catch block relies on it.
    QString code;
    try {
      code = OAuthFlow::checkCallback(url, "S1");
    } catch (const MailNetError &) {
    }
    EXPECT_EQ(code, c.code) << c.name;
  }
}

// Client identifiers and endpoints a user or packager fills in without
// rebuilding; the build here carries none.
TEST(OAuthSettings, FillInWhatTheBuildLeftEmpty) {
  // An override would hide both the settings and the built-in values, so both are cleared before
  // either is read.
  OAuthFlow::setProvider(true, std::nullopt);
  OAuthFlow::setProvider(false, std::nullopt);
  const OAuthProvider builtGoogle = OAuthFlow::provider(true);
  const OAuthProvider builtMicrosoft = OAuthFlow::provider(false);
  // The rows below expect empty identifiers where no setting fills them in, so this must hold
  // before they mean anything.
  ASSERT_TRUE(builtGoogle.clientID.isEmpty());
  EXPECT_EQ(ProviderPresets::preset(ProviderKind::gmail).auth, AuthKind::password);

  // Every row lists the full expected result for both providers, so a setting that leaks into the
  // other provider or the other endpoint shows up as well.
  struct Row {
    const char *name;
    QList<std::pair<const char *, QVariant>> settings;
    QString googleID, microsoftID;
    QUrl googleAuth, googleToken, microsoftAuth, microsoftToken;
  };
  const QUrl tenant("https://login.example.test/tenant/oauth2/v2.0/authorize");
  const QUrl local("http://127.0.0.1:8080/token");
  const Row rows[] = {
      {"nothing set", {}, "", "", builtGoogle.authorizeEndpoint, builtGoogle.tokenEndpoint,
       builtMicrosoft.authorizeEndpoint, builtMicrosoft.tokenEndpoint},
      {"both identifiers, trimmed",
       {{OAuthFlow::kGoogleClientIDKey, " g-123.apps.example \n"}, {OAuthFlow::kMicrosoftClientIDKey, "ms-456"}},
       "g-123.apps.example", "ms-456", builtGoogle.authorizeEndpoint, builtGoogle.tokenEndpoint,
       builtMicrosoft.authorizeEndpoint, builtMicrosoft.tokenEndpoint},
      {"endpoints: HTTPS, or HTTP to this machine",
       {{OAuthFlow::kMicrosoftAuthURLKey, tenant.toString()}, {OAuthFlow::kGoogleTokenURLKey, local.toString()}},
       "", "", builtGoogle.authorizeEndpoint, local, tenant, builtMicrosoft.tokenEndpoint},
      {"endpoints in the clear or not URLs are not taken",
       {{OAuthFlow::kGoogleAuthURLKey, "http://auth.example.test/auth"},
        {OAuthFlow::kMicrosoftTokenURLKey, "not a url"}},
       "", "", builtGoogle.authorizeEndpoint, builtGoogle.tokenEndpoint, builtMicrosoft.authorizeEndpoint,
       builtMicrosoft.tokenEndpoint},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    {
      QSettings settings("Quirn", "Quirn");
      // Removes the previous row's keys; without it an identifier from one row would still be
      // found in the next.
      settings.clear();
      for (const auto &[key, value] : r.settings) settings.setValue(QLatin1String(key), value);
    }
    const OAuthProvider g = OAuthFlow::provider(true), m = OAuthFlow::provider(false);
    // Surrounding white space is cut off, as a pasted identifier may bring some: "
    // g-123.apps.example \n" is taken as "g-123.apps.example".
    EXPECT_EQ(g.clientID, r.googleID);
    EXPECT_EQ(m.clientID, r.microsoftID);
    EXPECT_EQ(g.authorizeEndpoint, r.googleAuth);
    EXPECT_EQ(g.tokenEndpoint, r.googleToken);
    EXPECT_EQ(m.authorizeEndpoint, r.microsoftAuth);
    EXPECT_EQ(m.tokenEndpoint, r.microsoftToken);
    // The preset follows the client identifier alone. A row that sets endpoints without an
    // identifier still offers a password, since no OAuth request could be made without one.
    EXPECT_EQ(ProviderPresets::preset(ProviderKind::gmail).auth,
              r.googleID.isEmpty() ? AuthKind::password : AuthKind::oauthGoogle);
    EXPECT_EQ(ProviderPresets::preset(ProviderKind::outlook).auth,
              r.microsoftID.isEmpty() ? AuthKind::password : AuthKind::oauthMicrosoft);
  }
  // Leaves no identifiers or endpoints behind for tests that run later.
  QSettings("Quirn", "Quirn").clear();
}
