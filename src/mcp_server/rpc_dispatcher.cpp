#include "mcp_server/rpc_dispatcher.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

#include <cstdlib>
#include <stdio.h>

namespace quirn {

namespace {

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

// Where `text` has a JSON value starting at `pos`, the position just behind it
// (strings with their escapes, nested brackets); -1 when it runs off the end.
qsizetype skipValue(QByteArrayView text, qsizetype pos) {
  int depth = 0;
  bool inString = false;
  for (qsizetype i = pos; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') {
        inString = false;
        if (depth == 0) return i + 1;
      }
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '{' || c == '[') ++depth;
    else if (c == '}' || c == ']') {
      if (depth == 0) return i;  // the end of the enclosing object
      if (--depth == 0) return i + 1;
    } else if (depth == 0 && (c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n'))
      return i;
  }
  return depth == 0 && !inString ? text.size() : -1;
}

qsizetype skipBlanks(QByteArrayView text, qsizetype pos) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n'))
    ++pos;
  return pos;
}

// The "id" member of a request object exactly as the client wrote it, when it
// is a number: read as a double, an id beyond 2^53 (or written as 1.0 or 1e2)
// would come back as another number, and the client would not match it.
std::optional<QByteArray> rawNumericID(QByteArrayView line) {
  qsizetype pos = skipBlanks(line, 0);
  if (pos >= line.size() || line[pos] != '{') return std::nullopt;
  std::optional<QByteArray> found;
  pos = skipBlanks(line, pos + 1);
  while (pos < line.size() && line[pos] == '"') {
    const qsizetype keyEnd = skipValue(line, pos);
    if (keyEnd < 0) return std::nullopt;
    const QByteArrayView key = line.sliced(pos, keyEnd - pos);
    pos = skipBlanks(line, keyEnd);
    if (pos >= line.size() || line[pos] != ':') return std::nullopt;
    const qsizetype valueStart = skipBlanks(line, pos + 1);
    const qsizetype valueEnd = skipValue(line, valueStart);
    if (valueEnd < 0) return std::nullopt;
    bool isID = key == "\"id\"";
    if (!isID && key.contains('\\')) {
      const QJsonDocument k = QJsonDocument::fromJson("[" + key.toByteArray() + "]");
      isID = k.isArray() && k.array().at(0).toString() == QLatin1String("id");
    }
    if (isID) found = line.sliced(valueStart, valueEnd - valueStart).toByteArray();  // the last one counts
    pos = skipBlanks(line, valueEnd);
    if (pos < line.size() && line[pos] == ',') pos = skipBlanks(line, pos + 1);
  }
  static const QRegularExpression number(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][+-]?[0-9]+)?$"));
  if (!found || !number.match(QString::fromLatin1(*found)).hasMatch()) return std::nullopt;
  return found;
}

// The reply with its top-level id replaced by the client's own text. Only
// the top level's members are indented by exactly four blanks, and line feeds
// inside strings are escaped, so the member is found without ambiguity.
QByteArray withRawID(const QJsonObject &reply, const QByteArray &rawID) {
  QByteArray text = QJsonDocument(reply).toJson(QJsonDocument::Indented);
  static const QByteArray member = QByteArrayLiteral("\n    \"id\": ");
  const qsizetype at = text.indexOf(member);
  if (at >= 0) {
    const qsizetype start = at + member.size();
    qsizetype end = start;
    while (end < text.size() && text[end] != ',' && text[end] != '\n') ++end;
    text.replace(start, end - start, rawID);
  }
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

RPCDispatcher::RPCDispatcher(QJsonArray tools, ToolCaller callTool)
    : tools_(std::move(tools)), callTool_(std::move(callTool)) {}

std::optional<QJsonObject> RPCDispatcher::dispatch(const QString &method,
                                                   const QJsonObject &params) const {
  if (method == QLatin1String("initialize")) {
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

std::optional<QByteArray> RPCDispatcher::handleLine(QByteArrayView line) const {
  if (line.trimmed().isEmpty()) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(line.toByteArray(), &error);
  if (error.error != QJsonParseError::NoError) {
    // Qt reads only objects and arrays at the top: a lone string or number is
    // still JSON, just no request.
    QJsonParseError wrapped{};
    QJsonDocument::fromJson("[" + line.toByteArray() + "]", &wrapped);
    if (wrapped.error == QJsonParseError::NoError)
      return formatError(QJsonValue::Null, kInvalidRequest, QStringLiteral("Invalid Request"));
    return formatError(QJsonValue::Null, kParseError, QStringLiteral("Parse error"));
  }
  if (!doc.isObject()) return formatError(QJsonValue::Null, kInvalidRequest, QStringLiteral("Invalid Request"));
  const QJsonObject request = doc.object();
  const QJsonValue methodValue = request.value(QStringLiteral("method"));
  const bool hasID = request.contains(QStringLiteral("id"));
  if (methodValue.isUndefined()) {
    // A response from the client needs no answer (this server asks nothing).
    if (request.contains(QStringLiteral("result")) || request.contains(QStringLiteral("error"))) return std::nullopt;
    // Neither a request nor a notification, and no id to answer to.
    if (!hasID) return formatError(QJsonValue::Null, kInvalidRequest, QStringLiteral("Invalid Request"));
  }
  const QString method = methodValue.isString() ? methodValue.toString() : QString();
  // Requests without an id are notifications: never answered, whatever the method.
  if (!hasID) return std::nullopt;
  const QJsonValue id = request.value(QStringLiteral("id"));
  const QJsonValue paramsValue = request.value(QStringLiteral("params"));
  const QJsonObject params = paramsValue.isObject() ? paramsValue.toObject() : QJsonObject();
  QJsonObject reply = replyBase(id);
  if (std::optional<QJsonObject> result = dispatch(method, params))
    reply.insert(QStringLiteral("result"), *result);
  else
    reply.insert(QStringLiteral("error"),
                 QJsonObject{{QStringLiteral("code"), kMethodNotFound},
                             {QStringLiteral("message"), QStringLiteral("Method not found: ") + method}});
  if (id.isDouble())
    if (const std::optional<QByteArray> raw = rawNumericID(line)) return withRawID(reply, *raw);
  return oneLine(reply);
}

int serveStream(std::FILE *in, std::FILE *out, const RPCDispatcher &dispatcher) {
  char *buffer = nullptr;
  size_t capacity = 0;
  ssize_t length = 0;
  // POSIX getline grows the buffer to the whole line, so a request of any size
  // is read as one line.
  while ((length = ::getline(&buffer, &capacity, in)) >= 0) {
    qsizetype n = qsizetype(length);
    if (n > 0 && buffer[n - 1] == '\n') --n;
    if (std::optional<QByteArray> reply = dispatcher.handleLine(QByteArrayView(buffer, n))) {
      reply->append('\n');
      std::fwrite(reply->constData(), 1, size_t(reply->size()), out);
      std::fflush(out);
    }
  }
  std::free(buffer);
  return 0;
}

} // namespace quirn
