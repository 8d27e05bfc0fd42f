// The HTTP providers against a loopback stand-in that speaks their wire
// formats: what goes out, what comes back, and what never leaks.
#include "support/ai_fixture.h"

#include "ai/ai_http.h"
#include "model/app_folder.h"
#include "peers/fake_ai_provider.h"
#include "peers/test_ca.h"
#include "platform/keychain.h"
#include "support/test_env.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>

namespace quirn::test {
namespace {

// One CA and one loopback certificate for the whole program.
struct TLS {
  TestCa ca{freshDir("ai-ca")};
  TestCa::Issued loopback = ca.issue("provider");
  TestCa::Issued wrongName = ca.issue("wrong", {"wrong.example"}, {});
};
TLS &tls() {
  static TLS *t = new TLS;
  return *t;
}

class HTTPProviders : public AIFixture {
protected:
  void SetUp() override {
    AIFixture::SetUp();
    ASSERT_TRUE(tls().ca.isValid()) << tls().ca.error().toStdString();
    client_->setCACertificates(tls().ca.caCertificates());
    for (AIProvider p : {AIProvider::openai, AIProvider::anthropic, AIProvider::gemini}) client_->setAPIKey({}, p);
  }
  // Points the three public hosts at the fake.
  void publicHostsAt(const FakeAIProvider &fake) {
    for (AIProvider p : {AIProvider::openai, AIProvider::anthropic, AIProvider::gemini})
      AIHTTP::setPublicHost(p, fake.base("localhost"));
  }
};

QString typeOf(const QJsonValue &v) {
  switch (v.type()) {
  case QJsonValue::Bool: return "bool";
  case QJsonValue::Double: return "number";
  case QJsonValue::String: return "string";
  case QJsonValue::Array: return "array";
  case QJsonValue::Object: return "object";
  default: return "other";
  }
}

QString keyTypes(const QJsonObject &body) {
  QStringList out;
  for (auto it = body.begin(); it != body.end(); ++it) out << it.key() + ":" + typeOf(it.value());
  out.sort();
  return out.join(' ');
}

TEST_F(HTTPProviders, EachProviderSendsItsOwnRequest) {
  FakeAIProvider https(tls().loopback.certFile, tls().loopback.keyFile);
  FakeAIProvider http;
  ASSERT_TRUE(https.running() && http.running());
  publicHostsAt(https);
  client_->setAPIKey(" sk-ant-1\n", AIProvider::anthropic);
  client_->setAPIKey("gem-key", AIProvider::gemini);

  struct Row {
    const char *name;
    AIProvider provider;
    bool overTLS;
    QString path;
    QString query;
    QStringList headers;  // "name=value"; "name" alone: present, any value
    QStringList absentHeaders;
    QString bodyTypes;
    int timeout;
  } rows[] = {
      {"openai", AIProvider::openai, true, "/v1/chat/completions", "", {"authorization"}, {"x-api-key"},
       "messages:array model:string", 120},
      {"lmstudio", AIProvider::lmstudio, false, "/v1/chat/completions", "", {}, {"authorization", "x-api-key"},
       "messages:array model:string", 120},
      {"anthropic", AIProvider::anthropic, true, "/v1/messages", "",
       {"x-api-key=sk-ant-1", "anthropic-version=2023-06-01"}, {"authorization"},
       "max_tokens:number messages:array model:string system:string", 60},
      {"gemini", AIProvider::gemini, true, "/v1beta/models/gemini-2.5-flash:generateContent", "key=gem-key", {},
       {"authorization", "x-api-key"}, "contents:array systemInstruction:object", 60},
      {"ollama", AIProvider::ollama, false, "/api/chat", "", {}, {"authorization", "x-api-key"},
       "messages:array model:string stream:bool", 180},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    FakeAIProvider &fake = row.overTLS ? https : http;
    fake.reset();
    choose(row.provider, {}, row.overTLS ? QString() : fake.base().toString());
    const Outcome<QString> answer = outcomeOf(client_->complete("Be brief.", "Hello there", 321));
    ASSERT_TRUE(answer.value) << answer.error.toStdString();
    EXPECT_EQ(*answer.value, "fake answer");
    const QJsonArray seen = fake.requests();
    ASSERT_EQ(seen.size(), 1);
    const QJsonObject req = seen[0].toObject();
    EXPECT_EQ(req["path"].toString(), row.path);
    EXPECT_EQ(req["query"].toString(), row.query);
    const QJsonObject headers = req["headers"].toObject();
    EXPECT_EQ(headers["content-type"].toString(), "application/json");
    for (const QString &h : row.headers) {
      const QString name = h.section('=', 0, 0);
      EXPECT_TRUE(headers.contains(name)) << name.toStdString();
      if (h.contains('=')) {
        EXPECT_EQ(headers[name].toString(), h.section('=', 1)) << name.toStdString();
      }
    }
    for (const QString &h : row.absentHeaders) EXPECT_FALSE(headers.contains(h)) << h.toStdString();
    const QJsonObject body = QJsonDocument::fromJson(req["body"].toString().toUtf8()).object();
    EXPECT_EQ(keyTypes(body), row.bodyTypes);

    const QString system = client_->systemPrompt() + "\n\nBe brief.";
    const AIHTTPRequest built = client_->httpRequest(row.provider, system, "Hello there", 321);
    EXPECT_EQ(built.timeoutSeconds, row.timeout);
    switch (row.provider) {
    case AIProvider::openai:
      // The header goes out even with no key stored: the service's refusal
      // then tells the user what is wrong.
      EXPECT_TRUE(built.headers.contains(qMakePair(QByteArray("Authorization"), QByteArray("Bearer "))));
      [[fallthrough]];
    case AIProvider::lmstudio:
    case AIProvider::ollama:
      EXPECT_EQ(body["model"].toString(), prefs_.effectiveModel());
      EXPECT_EQ(body["messages"].toArray(),
                (QJsonArray{QJsonObject{{"role", "system"}, {"content", system}},
                            QJsonObject{{"role", "user"}, {"content", "Hello there"}}}));
      if (row.provider == AIProvider::ollama) {
        EXPECT_EQ(body["stream"], QJsonValue(false));
      }
      break;
    case AIProvider::anthropic:
      EXPECT_EQ(body["max_tokens"].toInt(), 321);
      EXPECT_EQ(body["system"].toString(), system);
      EXPECT_EQ(body["messages"].toArray(), (QJsonArray{QJsonObject{{"role", "user"}, {"content", "Hello there"}}}));
      break;
    case AIProvider::gemini:
      EXPECT_EQ(body["systemInstruction"].toObject(),
                (QJsonObject{{"parts", QJsonArray{QJsonObject{{"text", system}}}}}));
      EXPECT_EQ(body["contents"].toArray(),
                (QJsonArray{QJsonObject{{"role", "user"}, {"parts", QJsonArray{QJsonObject{{"text", "Hello there"}}}}}}));
      break;
    default: break;
    }
    // The token limit reaches Anthropic alone.
    if (row.provider != AIProvider::anthropic) {
      EXPECT_EQ(client_->httpRequest(row.provider, system, "Hello there", 5).body,
                client_->httpRequest(row.provider, system, "Hello there", 900).body);
    }
  }
}

TEST_F(HTTPProviders, RepliesBecomeAnswersOrTheServicesWords) {
  FakeAIProvider fake;
  ASSERT_TRUE(fake.running());
  struct Row {
    const char *name;
    AIProvider provider;
    QJsonObject step;
    QString answer;  // when it succeeds
    QString error;   // AIError text otherwise
  } rows[] = {
      {"401 with a message", AIProvider::lmstudio,
       {{"status", 401}, {"body", R"({"error":{"message":"Incorrect API key provided","type":"invalid"}})"}}, {},
       "The AI service said: Incorrect API key provided"},
      {"500 HTML", AIProvider::ollama, {{"status", 500}, {"body", "<html><body>Oops</body></html>"}}, {},
       "The AI service said: error 500"},
      {"string error", AIProvider::ollama, {{"status", 404}, {"body", R"({"error":"model 'x' not found"})"}}, {},
       "The AI service said: model 'x' not found"},
      {"error object without message", AIProvider::ollama, {{"status", 429}, {"body", R"({"error":{"code":1}})"}}, {},
       "The AI service said: error 429"},
      {"200 not JSON", AIProvider::lmstudio, {{"status", 200}, {"body", "hello"}}, "", {}},
      {"200 JSON array", AIProvider::lmstudio, {{"status", 200}, {"body", "[1,2]"}}, "", {}},
      {"chat answer trimmed", AIProvider::lmstudio, {{"answer", "\n  Sure thing. \n"}}, "Sure thing.", {}},
      {"white space only", AIProvider::ollama, {{"answer", " \n\t "}}, "", {}},
      {"ollama answer", AIProvider::ollama, {{"answer", "Hi"}}, "Hi", {}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    choose(row.provider, {}, fake.base().toString());
    fake.script(QJsonArray{row.step});
    const Outcome<QString> got = outcomeOf(client_->complete("i", "t", 100));
    if (row.error.isEmpty()) {
      ASSERT_TRUE(got.value) << got.error.toStdString();
      EXPECT_EQ(*got.value, row.answer);
    } else {
      EXPECT_TRUE(got.aiError);
      EXPECT_EQ(got.error, row.error);
    }
  }
}

TEST_F(HTTPProviders, ParsersPickTheAnswerOutOfEachFormat) {
  struct Row {
    const char *name;
    AIWireFormat format;
    const char *json;
    QString answer;
  } rows[] = {
      {"anthropic two blocks and one without text", AIWireFormat::anthropic,
       R"({"content":[{"type":"text","text":"Hello"},{"type":"tool_use","id":"x"},{"type":"text","text":" world\n"}]})",
       "Hello world"},
      {"anthropic block not an object", AIWireFormat::anthropic, R"({"content":["x",{"text":"A"}]})", "A"},
      {"gemini without candidates", AIWireFormat::gemini, R"({"promptFeedback":{"blockReason":"SAFETY"}})", ""},
      {"gemini parts joined", AIWireFormat::gemini,
       R"({"candidates":[{"content":{"parts":[{"text":"a"},{"inline":1},{"text":"b"}]}},{"content":{"parts":[{"text":"c"}]}}]})",
       "ab"},
      {"chat first choice", AIWireFormat::chatCompletions,
       R"({"choices":[{"message":{"content":" one "}},{"message":{"content":"two"}}]})", "one"},
      {"chat content not a string", AIWireFormat::chatCompletions, R"({"choices":[{"message":{"content":null}}]})",
       ""},
      {"chat no choices", AIWireFormat::chatCompletions, R"({"choices":"x"})", ""},
      {"ollama", AIWireFormat::ollama, R"({"message":{"content":"\n ok \n"}})", "ok"},
      {"ollama missing", AIWireFormat::ollama, R"({"done":true})", ""},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(AIHTTP::parse(row.format, AIHTTP::checkResponse(200, row.json)), row.answer);
  }
}

TEST_F(HTTPProviders, PublicHostsTrustOnlyWhatTheirCertificateNames) {
  FakeAIProvider wrong(tls().wrongName.certFile, tls().wrongName.keyFile);
  ASSERT_TRUE(wrong.running());
  publicHostsAt(wrong);
  choose(AIProvider::openai);
  const Outcome<QString> got = outcomeOf(client_->complete("i", "t", 100));
  EXPECT_TRUE(got.connectionError) << got.error.toStdString();
  EXPECT_EQ(got.connectionKind, AIConnectionError::Kind::insecure);
  EXPECT_EQ(wrong.requests().size(), 0);
}

TEST_F(HTTPProviders, RedirectsAreNotFollowed) {
  FakeAIProvider first, second;
  ASSERT_TRUE(first.running() && second.running());
  first.script(QJsonArray{QJsonObject{
      {"status", 307},
      {"body", ""},
      {"headers", QJsonObject{{"Location", second.base().toString() + "/v1/chat/completions"}}}}});
  choose(AIProvider::lmstudio, {}, first.base().toString());
  const Outcome<QString> got = outcomeOf(client_->complete("i", "t", 100));
  EXPECT_EQ(got.error, "The AI service said: error 307");
  EXPECT_EQ(first.requests().size(), 1);
  EXPECT_EQ(second.requests().size(), 0);
}

TEST_F(HTTPProviders, AddressesAreFormedFromTrimmedSettingsOrRefused) {
  FakeAIProvider fake;
  ASSERT_TRUE(fake.running());
  const QString base = fake.base().toString();
  struct Row {
    const char *name;
    AIProvider provider;
    QString model;
    QString base;
    QString path;  // empty: refused before sending
    QString sentModel;
  } rows[] = {
      {"trailing slash", AIProvider::lmstudio, "", base + "/", "/v1/chat/completions", "local-model"},
      {"blanks around", AIProvider::ollama, " \tmistral \n", "  " + base + "//\n", "/api/chat", "mistral"},
      {"ftp", AIProvider::ollama, "", "ftp://127.0.0.1:1", {}, {}},
      {"no host", AIProvider::ollama, "", "http://", {}, {}},
      {"no scheme", AIProvider::lmstudio, "", "127.0.0.1:1234", {}, {}},
      {"not an address", AIProvider::ollama, "", "local host please", {}, {}},
      {"query in base", AIProvider::ollama, "", base + "/?x=1", {}, {}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    fake.reset();
    choose(row.provider, row.model, row.base);
    const Outcome<QString> got = outcomeOf(client_->complete("i", "t", 100));
    if (row.path.isEmpty()) {
      EXPECT_TRUE(got.aiError);
      EXPECT_TRUE(got.error.contains("Settings › AI")) << got.error.toStdString();
      EXPECT_EQ(fake.requests().size(), 0);
      continue;
    }
    ASSERT_TRUE(got.value) << got.error.toStdString();
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.requests()[0].toObject()["path"].toString(), row.path);
    EXPECT_EQ(fake.lastBody()["model"].toString(), row.sentModel);
  }
}

TEST_F(HTTPProviders, GeminiModelIsOnePathSegment) {
  FakeAIProvider https(tls().loopback.certFile, tls().loopback.keyFile);
  ASSERT_TRUE(https.running());
  publicHostsAt(https);
  client_->setAPIKey("k&y=1", AIProvider::gemini);
  choose(AIProvider::gemini, " models/x?key=stolen#y \n");
  const Outcome<QString> got = outcomeOf(client_->complete("i", "t", 100));
  ASSERT_TRUE(got.value) << got.error.toStdString();
  const QJsonObject req = https.requests()[0].toObject();
  EXPECT_EQ(req["path"].toString(), "/v1beta/models/models%2Fx%3Fkey%3Dstolen%23y:generateContent");
  EXPECT_EQ(req["query"].toString(), "key=k%26y%3D1");
}

QString everythingUnder(const QString &dir) {
  QString all;
  QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    if (f.open(QIODevice::ReadOnly)) all += QString::fromUtf8(f.readAll());
  }
  return all;
}

TEST_F(HTTPProviders, KeysReachNeitherSettingsNorLogNorErrorTexts) {
  const QString key = "AIzaSECRET-4242";
  client_->setAPIKey(key, AIProvider::gemini);
  client_->setAPIKey(key, AIProvider::openai);
  FakeAIProvider https(tls().loopback.certFile, tls().loopback.keyFile);
  ASSERT_TRUE(https.running());
  publicHostsAt(https);

  QStringList errors;
  auto ask = [&](AIProvider provider) {
    choose(provider);
    const Outcome<QString> got = outcomeOf(client_->complete("i", "t", 100));
    EXPECT_FALSE(got.value);
    errors << got.error;
    return got;
  };
  https.script(QJsonArray{QJsonObject{{"status", 400}, {"body", "<html>bad request</html>"}}});
  EXPECT_EQ(ask(AIProvider::gemini).error, "The AI service said: error 400");
  ASSERT_EQ(https.requests().size(), 1);
  EXPECT_TRUE(https.requests()[0].toObject()["query"].toString().contains(key));  // it did go out

  client_->setTimeoutOverrideMs(300);
  https.script(QJsonArray{QJsonObject{{"delay", 3}}});
  const Outcome<QString> slow = ask(AIProvider::gemini);
  EXPECT_EQ(slow.connectionKind, AIConnectionError::Kind::timeout);
  EXPECT_EQ(slow.error, "The AI service didn't answer in time.");
  client_->setTimeoutOverrideMs(0);

  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const quint16 port = closed.serverPort();
  closed.close();
  for (AIProvider p : {AIProvider::gemini, AIProvider::openai})
    AIHTTP::setPublicHost(p, QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port)));
  EXPECT_EQ(ask(AIProvider::gemini).connectionKind, AIConnectionError::Kind::unreachable);
  EXPECT_TRUE(ask(AIProvider::openai).connectionError);

  flushLog();
  for (const QString &e : errors) {
    EXPECT_FALSE(e.contains(key)) << e.toStdString();
    EXPECT_FALSE(e.contains("127.0.0.1")) << e.toStdString();
  }
  EXPECT_FALSE(everythingUnder(qEnvironmentVariable("XDG_CONFIG_HOME")).contains(key));
  EXPECT_FALSE(everythingUnder(qEnvironmentVariable("XDG_DATA_HOME")).contains(key));
  EXPECT_EQ(Keychain::read("ai.gemini").value_or(QString()), key);
}

} // namespace
} // namespace quirn::test
