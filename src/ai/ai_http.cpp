/*
 * Turns a prompt into a provider's JSON request and a provider's JSON reply into plain text,
 * without touching the network. Each builder fills in the address, body, time-out and a format
 * tag, plus headers where the key travels in one. For an answer, checkResponse comes first and
 * throws on a refusal; the object it returns goes to parse, which picks the reader by the
 * request's tag. The public hosts sit in one process-wide table behind a mutex, so a changed host
 * reaches requests built afterwards, not those already built.
 */
#include "ai/ai_http.h"

#include "ai/ai_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMutex>

namespace quirn::AIHTTP {

namespace {

QMutex hostsMutex;
// Takes no lock itself: callers hold hostsMutex for as long as they use the returned reference.
QHash<int, QUrl> &hosts() {
  static QHash<int, QUrl> table{
      {int(AIProvider::openai), QUrl(QStringLiteral("https://api.openai.com"))},
      {int(AIProvider::anthropic), QUrl(QStringLiteral("https://api.anthropic.com"))},
      {int(AIProvider::gemini), QUrl(QStringLiteral("https://generativelanguage.googleapis.com"))},
  };
  return table;
}

// The path must arrive percent-encoded. StrictMode keeps an escape such as %2F as written, so it
// doesn't turn into a path separator.
QUrl withPath(QUrl host, const QString &encodedPath) {
  host.setPath(encodedPath, QUrl::StrictMode);
  return host;
}

QJsonArray systemAndUser(const QString &system, const QString &text) {
  return QJsonArray{QJsonObject{{"role", "system"}, {"content", system}},
                    QJsonObject{{"role", "user"}, {"content", text}}};
}

QJsonArray arrayOf(const QJsonObject &o, const char *key) { return o.value(QLatin1String(key)).toArray(); }

} // namespace

QUrl publicHost(AIProvider provider) {
  QMutexLocker g(&hostsMutex);
  return hosts().value(int(provider));
}

void setPublicHost(AIProvider provider, const QUrl &host) {
  QMutexLocker g(&hostsMutex);
  hosts().insert(int(provider), host);
}

QUrl localAddress(const QString &base, const QString &path) {
  QString b = base.trimmed();
  while (b.endsWith(QLatin1Char('/'))) b.chop(1);
  const QUrl url(b + path, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
      url.host().isEmpty() || url.hasQuery() || url.hasFragment())
    throw AIError(QStringLiteral("The server address in Settings › AI isn't a web address. Enter one such as "
                                 "http://127.0.0.1:11434."));
  return url;
}

AIHTTPRequest chatCompletionsRequest(const QUrl &address, const std::optional<QString> &key, const QString &model,
                                     const QString &system, const QString &text, int timeoutSeconds) {
  AIHTTPRequest r;
  r.url = address;
  // Without a key no Authorization header is sent at all; a key that is present but empty still
  // produces one.
  if (key) r.headers.append(qMakePair(QByteArray("Authorization"), "Bearer " + key->toUtf8()));
  r.body = QJsonObject{{"model", model}, {"messages", systemAndUser(system, text)}};
  r.timeoutSeconds = timeoutSeconds;
  r.format = AIWireFormat::chatCompletions;
  return r;
}

AIHTTPRequest anthropicRequest(const QString &key, const QString &model, int maxTokens, const QString &system,
                               const QString &text) {
  AIHTTPRequest r;
  r.url = withPath(publicHost(AIProvider::anthropic), QStringLiteral("/v1/messages"));
  r.headers.append(qMakePair(QByteArray("x-api-key"), key.toUtf8()));
  r.headers.append(qMakePair(QByteArray("anthropic-version"), QByteArray("2023-06-01")));
  // The system text is a field of its own here, not a message with a "system" role as in
  // systemAndUser.
  r.body = QJsonObject{{"model", model},
                       {"max_tokens", maxTokens},
                       {"system", system},
                       {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", text}}}}};
  r.timeoutSeconds = 60;
  r.format = AIWireFormat::anthropic;
  return r;
}

AIHTTPRequest geminiRequest(const QString &key, const QString &model, const QString &system, const QString &text) {
  AIHTTPRequest r;
  // The model is one path segment whatever it holds: a "/" or "?" in the
  // setting must not reach another endpoint or push the key out of the query.
  const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(model));
  // A model set as "a/b?c" becomes the single segment "a%2Fb%3Fc".
  r.url = withPath(publicHost(AIProvider::gemini), "/v1beta/models/" + segment + ":generateContent");
  // Encoding the key keeps a "&", "+" or "#" in it from ending or altering the parameter.
  r.url.setQuery("key=" + QString::fromLatin1(QUrl::toPercentEncoding(key)), QUrl::StrictMode);
  r.body = QJsonObject{
      {"systemInstruction", QJsonObject{{"parts", QJsonArray{QJsonObject{{"text", system}}}}}},
      {"contents", QJsonArray{QJsonObject{{"role", "user"}, {"parts", QJsonArray{QJsonObject{{"text", text}}}}}}}};
  r.timeoutSeconds = 60;
  r.format = AIWireFormat::gemini;
  return r;
}

AIHTTPRequest ollamaRequest(const QString &base, const QString &model, const QString &system, const QString &text) {
  AIHTTPRequest r;
  r.url = localAddress(base, QStringLiteral("/api/chat"));
  // Streaming is turned off because checkResponse parses the whole body as one JSON document; a
  // series of chunks would count as an empty object.
  r.body = QJsonObject{{"model", model}, {"stream", false}, {"messages", systemAndUser(system, text)}};
  r.timeoutSeconds = 180;
  r.format = AIWireFormat::ollama;
  return r;
}

QJsonObject checkResponse(int status, const QByteArray &body) {
  // A body that doesn't parse isn't an error by itself: an HTML page with status 200 ends as an
  // empty answer, with status 502 as "error 502".
  const QJsonObject reply = QJsonDocument::fromJson(body).object();
  if (status >= 200 && status <= 299) return reply;
  // Two shapes are understood: an object holding a "message" string, and a plain string.
  const QJsonValue error = reply.value(QLatin1String("error"));
  QString message;
  if (error.isObject() && error.toObject().value(QLatin1String("message")).isString())
    message = error.toObject().value(QLatin1String("message")).toString();
  else if (error.isString())
    message = error.toString();
  else
    message = QStringLiteral("error ") + QString::number(status);
  throw AIError(QStringLiteral("The AI service said: ") + message);
}

QString parseChatCompletions(const QJsonObject &reply) {
  const QJsonArray choices = arrayOf(reply, "choices");
  if (choices.isEmpty()) return {};
  return choices.first().toObject().value(QLatin1String("message")).toObject().value(QLatin1String("content"))
      .toString().trimmed();
}

QString parseAnthropic(const QJsonObject &reply) {
  QString out;
  // Blocks without a text string are skipped. The others are joined with nothing between them and
  // trimmed only at the end, so spaces and line breaks at their seams survive.
  for (const QJsonValue &block : arrayOf(reply, "content")) {
    const QJsonValue text = block.toObject().value(QLatin1String("text"));
    if (text.isString()) out += text.toString();
  }
  return out.trimmed();
}

QString parseGemini(const QJsonObject &reply) {
  // Only the first candidate is read, but all its text parts are joined.
  const QJsonArray candidates = arrayOf(reply, "candidates");
  if (candidates.isEmpty()) return {};
  QString out;
  const QJsonObject content = candidates.first().toObject().value(QLatin1String("content")).toObject();
  for (const QJsonValue &part : arrayOf(content, "parts")) {
    const QJsonValue text = part.toObject().value(QLatin1String("text"));
    if (text.isString()) out += text.toString();
  }
  return out.trimmed();
}

QString parseOllama(const QJsonObject &reply) {
  return reply.value(QLatin1String("message")).toObject().value(QLatin1String("content")).toString().trimmed();
}

QString parse(AIWireFormat format, const QJsonObject &reply) {
  switch (format) {
  case AIWireFormat::chatCompletions: return parseChatCompletions(reply);
  case AIWireFormat::anthropic: return parseAnthropic(reply);
  case AIWireFormat::gemini: return parseGemini(reply);
  case AIWireFormat::ollama: return parseOllama(reply);
  }
  // Reached only by a value outside the enum, since each format returns above.
  return {};
}

} // namespace quirn::AIHTTP
