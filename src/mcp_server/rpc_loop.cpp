/*
 * Answers JSON-RPC requests read line by line from a stream. serveStream hands each line to
 * handleLine, which picks out method, id and params, lets dispatch build the result, and wraps
 * that or an error into one reply line. Requests are handled one after the other: a reply is
 * written before the next line is read.
 */
#include "mcp_server/rpc_loop.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cstdlib>
#include <stdio.h>

namespace quirn {

namespace {

// The line breaks go but the indentation stays: an object with id 1 comes out as a brace, four
// blanks, "id": 1 and a brace. serveStream adds the line feed that ends the reply.
QByteArray oneLine(const QJsonObject &reply) {
  // QJsonObject keeps its keys sorted, so the indented form already has every
  // object's members in ascending order at every depth.
  QByteArray text = QJsonDocument(reply).toJson(QJsonDocument::Indented);
  if (text.isEmpty()) return QByteArrayLiteral("{}");
  // Line feeds inside strings are escaped as \n by the writer, so this only
  // removes the ones that pretty printing put between members.
  text.replace('\n', QByteArray());
  return text;
}

QJsonObject replyBase(const QJsonValue &id) {
  QJsonObject reply;
  reply.insert(QStringLiteral("jsonrpc"), QStringLiteral("2.0"));
  reply.insert(QStringLiteral("id"), id);
  return reply;
}

} // namespace

QByteArray formatResponse(const QJsonValue &id, const QJsonObject &result) {
  QJsonObject reply = replyBase(id);
  reply.insert(QStringLiteral("result"), result);
  return oneLine(reply);
}

QByteArray formatError(const QJsonValue &id, int code, const QString &message) {
  QJsonObject reply = replyBase(id);
  reply.insert(QStringLiteral("error"),
               QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}});
  return oneLine(reply);
}

RpcDispatcher::RpcDispatcher(QJsonArray tools, ToolCaller callTool)
    : tools_(std::move(tools)), callTool_(std::move(callTool)) {}

// An empty optional means an unknown method, which handleLine turns into an error; an empty
// object, as for ping, is a success.
std::optional<QJsonObject> RpcDispatcher::dispatch(const QString &method,
                                                   const QJsonObject &params) const {
  if (method == QLatin1String("initialize")) {
    // A version sent as a string is echoed unchanged; the default steps in when it is missing or
    // of another type.
    const QJsonValue asked = params.value(QStringLiteral("protocolVersion"));
    return QJsonObject{
        {QStringLiteral("protocolVersion"),
         asked.isString() ? asked.toString() : QString::fromLatin1(kDefaultProtocolVersion)},
        {QStringLiteral("capabilities"), QJsonObject{{QStringLiteral("tools"), QJsonObject{}}}},
        {QStringLiteral("serverInfo"),
         QJsonObject{{QStringLiteral("name"), QStringLiteral("quirn")},
                     {QStringLiteral("version"), QStringLiteral("1.0.0")}}},
        {QStringLiteral("instructions"),
         QStringLiteral("Tools for the user's email in Quirn. Search and read freely. Drafts are "
                        "saved for the user to send; you cannot send or delete.")},
    };
  }
  if (method == QLatin1String("tools/list")) return QJsonObject{{QStringLiteral("tools"), tools_}};
  if (method == QLatin1String("tools/call")) {
    const QJsonValue name = params.value(QStringLiteral("name"));
    const QJsonValue args = params.value(QStringLiteral("arguments"));
    // A failing tool still yields a result, marked by isError, not a JSON-RPC error. A name that
    // is no string reaches the callback as an empty one, and arguments that are no object as {}.
    const ToolAnswer answer =
        callTool_ ? callTool_(name.isString() ? name.toString() : QString(),
                              args.isObject() ? args.toObject() : QJsonObject())
                  : ToolAnswer{QStringLiteral("Unknown tool ") + name.toString() + u'.', true};
    return QJsonObject{
        {QStringLiteral("content"),
         QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                {QStringLiteral("text"), answer.text}}}},
        {QStringLiteral("isError"), answer.isError},
    };
  }
  if (method == QLatin1String("ping")) return QJsonObject{};
  return std::nullopt;
}

// The id test comes before dispatch, so a tools/call without an id does not run its tool either.
// An explicit null id counts as present.
std::optional<QByteArray> RpcDispatcher::handleLine(QByteArrayView line) const {
  if (line.trimmed().isEmpty()) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(line.toByteArray(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject request = doc.object();
  const QJsonValue methodValue = request.value(QStringLiteral("method"));
  // A missing or non-string method becomes an empty string, which matches no branch of dispatch
  // and ends as "Method not found".
  const QString method = methodValue.isString() ? methodValue.toString() : QString();
  // Requests without an id are notifications: never answered, whatever the method.
  if (!request.contains(QStringLiteral("id"))) return std::nullopt;
  const QJsonValue id = request.value(QStringLiteral("id"));
  const QJsonValue paramsValue = request.value(QStringLiteral("params"));
  const QJsonObject params = paramsValue.isObject() ? paramsValue.toObject() : QJsonObject();
  if (std::optional<QJsonObject> result = dispatch(method, params))
    return formatResponse(id, *result);
  return formatError(id, kMethodNotFound, QStringLiteral("Method not found: ") + method);
}

int serveStream(std::FILE *in, std::FILE *out, const RpcDispatcher &dispatcher) {
  // Null and 0 make getline allocate the buffer itself; later lines reuse it, and it is freed once
  // after the loop.
  char *buffer = nullptr;
  size_t capacity = 0;
  ssize_t length = 0;
  // POSIX getline grows the buffer to the whole line, so a request of any size
  // is read as one line.
  while ((length = ::getline(&buffer, &capacity, in)) >= 0) {
    qsizetype n = qsizetype(length);
    // The last line may lack a line feed, so one is dropped only if present: "ping\n" has length 5
    // and gives n = 4.
    if (n > 0 && buffer[n - 1] == '\n') --n;
    if (std::optional<QByteArray> reply = dispatcher.handleLine(QByteArrayView(buffer, n))) {
      reply->append('\n');
      std::fwrite(reply->constData(), 1, size_t(reply->size()), out);
      // Without the flush a reply could stay in the stream's buffer while the client waits for it.
      std::fflush(out);
    }
  }
  std::free(buffer);
  return 0;
}

} // namespace quirn
