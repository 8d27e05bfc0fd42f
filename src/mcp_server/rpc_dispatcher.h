#pragma once

// The newline-delimited JSON-RPC 2.0 framing of the MCP server: one request per
// input line, at most one reply line per request. Kept apart from the standard
// streams so that every line can be tested in-process.

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstdio>
#include <functional>
#include <optional>

namespace quirn {

// What one tool call answers: a text for the client and whether the tool failed.
struct ToolAnswer {
  QString text;
  bool isError = false;
  bool operator==(const ToolAnswer &) const = default;
};

using ToolCaller = std::function<ToolAnswer(const QString &name, const QJsonObject &arguments)>;

inline constexpr const char *kDefaultProtocolVersion = "2025-06-18";
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;

// One reply as a single line (no line feed at the end): pretty-printed with
// sorted keys and then every line feed removed; "{}" when it cannot be serialised.
QByteArray formatResponse(const QJsonValue &id, const QJsonObject &result);
QByteArray formatError(const QJsonValue &id, int code, const QString &message);

class RPCDispatcher {
 public:
  RPCDispatcher(QJsonArray tools, ToolCaller callTool);

  // The reply line for one input line (without its terminator), or nothing when
  // the line is blank, a notification (no id) or a response (no method, but a
  // result or an error). A line that is not JSON, or not a request object, is
  // answered with the JSON-RPC error and a null id.
  std::optional<QByteArray> handleLine(QByteArrayView line) const;

  // The result object of one method, or nothing when the method is unknown.
  std::optional<QJsonObject> dispatch(const QString &method, const QJsonObject &params) const;

 private:
  QJsonArray tools_;
  ToolCaller callTool_;
};

// Reads lines from `in` until end of input, writing each reply and its line
// feed to `out` and flushing at once. Returns the exit status (0).
int serveStream(std::FILE *in, std::FILE *out, const RPCDispatcher &dispatcher);

} // namespace quirn
