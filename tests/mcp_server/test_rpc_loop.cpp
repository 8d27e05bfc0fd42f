// Raw request lines against the JSON-RPC framing: which lines are answered,
// with what, and that a malformed line never stops the next one being served.
#include "mcp_server/rpc_dispatcher.h"
#include "mcp_server/tool_catalogue.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QProcess>

#include <optional>

namespace quirn {
namespace {

// Stands in for the real tools, so the tests depend only on the framing. The real line feed in the
// text forces the dispatcher to escape it, and the arguments are echoed as compact JSON to show
// exactly what arrived: `{"k":"v"}` gives `line two {"k":"v"}`, no arguments give `line two {}`.
ToolAnswer echoTool(const QString &name, const QJsonObject &args) {
  if (name == QLatin1String("echo"))
    return {QStringLiteral("line one\nline two ") +
                QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact)),
            false};
  // The `true` marks a tool error. A missing or non-string name arrives here as an empty string,
  // which is why several table rows expect the text "Unknown tool ." with nothing before the full
  // stop.
  return {QStringLiteral("Unknown tool ") + name + u'.', true};
}

// Uses EXPECT rather than ASSERT because ASSERT can only be used in a function returning void. Bad
// JSON is therefore recorded as a failure and the caller goes on with an empty object. The
// expected texts in the tables pass through here too, so a typing error in them also shows up.
QJsonObject parsedReply(const QByteArray &line) {
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(line, &err);
  EXPECT_EQ(err.error, QJsonParseError::NoError) << line.constData();
  return doc.object();
}

// `bytes` counts only the padding; the whole line is longer by the fixed JSON around it.
QByteArray bigPing(qsizetype bytes) {
  return QByteArrayLiteral(R"({"jsonrpc":"2.0","id":"big","method":"ping","params":{"pad":")") +
         QByteArray(bytes, 'x') + QByteArrayLiteral(R"("}})");
}

// One request line and its outcome. The same rows are run in process by RawLines and through the
// executable's pipes by ExecutableServesEveryLineInOrder, so a new row is tested both ways.
struct LineCase {
  const char *what;
  // Held without its line feed, which the pipe test adds. A row must not contain one itself, or
  // the server would see two requests.
  QByteArray line;
  // The whole reply object expected, as JSON text; nullptr means no reply.
  const char *reply;
};

// Left open after `"protocolVersion":` on purpose: the initialize test appends the quoted version
// and the braces that close the result and the reply.
const QByteArray kInitResult =
    R"({"capabilities":{"tools":{}},"instructions":"Tools for the user's email in Quirn. Search and read freely. Drafts are saved for the user to send; you cannot send or delete.","serverInfo":{"name":"quirn","version":"1.0.0"},"protocolVersion":)";

// The rows fix how a line is sorted. Blank lines get no reply; text that does not parse gets
// -32700 and JSON that is not a request gets -32600, both with a null id. An object holding a
// result or error is a response and is ignored. A method without an id is a notification and is
// ignored too, but an id that is present and null is answered.
std::vector<LineCase> lineCases() {
  // Two near neighbours are easy to mix up: `{"id":1}` has an id and so gets -32601 under that id,
  // while an object with neither id nor method gets -32600 under null. A failing tool is not a
  // protocol error: it comes back as a normal result with `isError` true.
  return {
      {"empty line", "", nullptr},
      {"blanks and tabs only", " \t  ", nullptr},
      {"carriage return only", "\r", nullptr},
      {"invalid JSON", R"({"id":1,"method":"ping")", R"({"id":null,"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse error"}})"},
      {"not JSON at all", "hello", R"({"id":null,"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse error"}})"},
      {"a batch array", R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", R"({"id":null,"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid Request"}})"},
      {"a top-level string", R"("ping")", R"({"id":null,"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid Request"}})"},
      {"a top-level number", "42", R"({"id":null,"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid Request"}})"},
      {"an object that is no request", R"({"jsonrpc":"2.0","params":{}})", R"({"id":null,"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid Request"}})"},
      {"a response from the client", R"({"jsonrpc":"2.0","id":1,"result":{}})", nullptr},
      {"an error response from the client", R"({"jsonrpc":"2.0","id":1,"error":{"code":1,"message":"x"}})", nullptr},
      {"notification without id", R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
       nullptr},
      {"ping without id", R"({"method":"ping"})", nullptr},
      {"deeply nested array", QByteArray(200000, '[') + QByteArray(200000, ']'), R"({"id":null,"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse error"}})"},
      {"ping with number id", R"({"jsonrpc":"2.0","id":7,"method":"ping"})",
       R"({"id":7,"jsonrpc":"2.0","result":{}})"},
      {"null id is answered", R"({"id":null,"method":"ping"})",
       R"({"id":null,"jsonrpc":"2.0","result":{}})"},
      {"string id stays a string", R"({"id":"7","method":"ping"})",
       R"({"id":"7","jsonrpc":"2.0","result":{}})"},
      {"object id is copied", R"({"id":{"a":[1]},"method":"ping"})",
       R"({"id":{"a":[1]},"jsonrpc":"2.0","result":{}})"},
      {"fractional id is copied", R"({"id":1.5,"method":"ping"})",
       R"({"id":1.5,"jsonrpc":"2.0","result":{}})"},
      {"carriage return before the line end", "{\"id\":8,\"method\":\"ping\"}\r",
       R"({"id":8,"jsonrpc":"2.0","result":{}})"},
      {"no method", R"({"id":1})",
       R"({"id":1,"jsonrpc":"2.0","error":{"code":-32601,"message":"Method not found: "}})"},
      {"method not a string", R"({"id":1,"method":5})",
       R"({"id":1,"jsonrpc":"2.0","error":{"code":-32601,"message":"Method not found: "}})"},
      {"unknown method", R"({"id":2,"method":"resources/list"})",
       R"({"id":2,"jsonrpc":"2.0","error":{"code":-32601,"message":"Method not found: resources/list"}})"},
      {"method names are case-sensitive", R"({"id":2,"method":"Ping"})",
       R"({"id":2,"jsonrpc":"2.0","error":{"code":-32601,"message":"Method not found: Ping"}})"},
      {"params not an object", R"({"id":3,"method":"tools/call","params":[1,2]})",
       R"({"id":3,"jsonrpc":"2.0","result":{"content":[{"type":"text","text":"Unknown tool ."}],"isError":true}})"},
      {"tools/call with empty params", R"({"id":3,"method":"tools/call","params":{}})",
       R"({"id":3,"jsonrpc":"2.0","result":{"content":[{"type":"text","text":"Unknown tool ."}],"isError":true}})"},
      {"tools/call name not a string", R"({"id":3,"method":"tools/call","params":{"name":1}})",
       R"({"id":3,"jsonrpc":"2.0","result":{"content":[{"type":"text","text":"Unknown tool ."}],"isError":true}})"},
      {"arguments not an object are empty",
       R"({"id":4,"method":"tools/call","params":{"name":"echo","arguments":"x"}})",
       R"({"id":4,"jsonrpc":"2.0","result":{"content":[{"type":"text","text":"line one\nline two {}"}],"isError":false}})"},
      {"arguments reach the tool",
       R"({"id":4,"method":"tools/call","params":{"name":"echo","arguments":{"k":"v"}}})",
       R"({"id":4,"jsonrpc":"2.0","result":{"content":[{"type":"text","text":"line one\nline two {\"k\":\"v\"}"}],"isError":false}})"},
      {"several-MB ping", bigPing(6 * 1024 * 1024), R"({"id":"big","jsonrpc":"2.0","result":{}})"},
      {"several-MB invalid line", QByteArray(5 * 1024 * 1024, '{'), R"({"id":null,"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse error"}})"},
  };
}

// One dispatcher serves all rows, so a row that follows a malformed line also shows that nothing
// was left behind by it.
TEST(RPCLoop, RawLines) {
  const RPCDispatcher dispatcher(toolList(), echoTool);
  for (const LineCase &c : lineCases()) {
    SCOPED_TRACE(c.what);
    const std::optional<QByteArray> reply = dispatcher.handleLine(c.line);
    if (!c.reply) {
      // The streamed text is evaluated only when the check fails, that is when a reply exists, so
      // the empty optional is not dereferenced.
      EXPECT_FALSE(reply.has_value()) << reply->constData();
      continue;
    }
    ASSERT_TRUE(reply.has_value());
    // Replies are separated by line feeds on the pipe, so one inside a reply would be read as two
    // replies.
    EXPECT_FALSE(reply->contains('\n'));
    // Both sides are parsed first, so spacing and member order do not matter here;
    // ReplyMembersComeSortedOnOneLine covers the order.
    EXPECT_EQ(parsedReply(*reply), parsedReply(c.reply));
  }
}

// Ids must return character for character, which parsing and rewriting a number cannot promise:
// 1.50 would become 1.5 and 1e2 would become 100. The `nope` row shows that error replies keep the
// id as well, and the `params` row that only a top-level id counts.
TEST(RPCLoop, NumericIdsComeBackExactlyAsWritten) {
  const RPCDispatcher dispatcher(toolList(), echoTool);
  const struct {
    const char *what;
    QByteArray line;
    QByteArray id;  // as it must stand in the reply
  } cases[] = {
      {"beyond 2^64", R"({"id":18446744073709551616,"method":"ping"})", "18446744073709551616"},
      {"2^53 + 1", R"({"id":9007199254740993,"method":"ping"})", "9007199254740993"},
      {"negative and large", R"({"id":-9223372036854775809,"method":"nope"})", "-9223372036854775809"},
      {"with a fraction", R"({"id":1.50,"method":"ping"})", "1.50"},
      {"with an exponent", R"({"method":"ping", "id" : 1e2 })", "1e2"},
      {"escaped key", R"({"id":12345678901234567890,"method":"ping"})", "12345678901234567890"},
      {"id inside params is not the id",
       R"({"params":{"id":5},"id":98765432109876543210,"method":"ping"})", "98765432109876543210"},
      {"small", R"({"id":7,"method":"ping"})", "7"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<QByteArray> reply = dispatcher.handleLine(c.line);
    ASSERT_TRUE(reply.has_value());
    // Searches the raw reply, since parsing it would lose the very digits under test. The comma
    // after the id stops a longer number from matching: for id 7, `"id": 70,` is not accepted. The
    // space after the colon is part of the expected output.
    EXPECT_TRUE(reply->contains("\"id\": " + c.id + ",")) << reply->constData();
    EXPECT_FALSE(reply->contains('\n'));
    parsedReply(*reply);  // still JSON
  }
}

// Any string the client sends as its version is returned unchanged, even an unknown or empty one.
// A number, a missing key or params that are no object fall back to the server's own version.
TEST(RPCLoop, InitializeProtocolVersion) {
  const RPCDispatcher dispatcher(toolList(), echoTool);
  const struct {
    const char *params;
    const char *version;
  } cases[] = {
      {R"({"protocolVersion":"2024-11-05"})", "2024-11-05"},
      {R"({"protocolVersion":"2099-12-31"})", "2099-12-31"},
      {R"({"protocolVersion":""})", ""},
      {R"({"protocolVersion":20250618})", "2025-06-18"},
      {R"({})", "2025-06-18"},
      {R"("not an object")", "2025-06-18"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.params);
    // The params text is pasted in unquoted, so a row can be any JSON value: `{}` yields
    // `{"id":1,"method":"initialize","params":{}}`.
    const QByteArray line =
        QByteArrayLiteral(R"({"id":1,"method":"initialize","params":)") + c.params + '}';
    const std::optional<QByteArray> reply = dispatcher.handleLine(line);
    ASSERT_TRUE(reply.has_value());
    const QJsonObject expected = parsedReply(QByteArrayLiteral(R"({"id":1,"jsonrpc":"2.0","result":)") +
                                             kInitResult + '"' + c.version + "\"}}");
    EXPECT_EQ(parsedReply(*reply), expected);
  }
  // Without params at all.
  const std::optional<QByteArray> bare = dispatcher.handleLine(R"({"id":2,"method":"initialize"})");
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(parsedReply(*bare)["result"].toObject()["protocolVersion"].toString(), "2025-06-18");
}

// Works on positions in the raw text because QJsonObject sorts its own keys, so a parsed reply
// could not show the order that was sent. The request names no arguments, which the tool must see
// as an empty object.
TEST(RPCLoop, ReplyMembersComeSortedOnOneLine) {
  const RPCDispatcher dispatcher(toolList(), echoTool);
  const QByteArray reply =
      *dispatcher.handleLine(R"({"method":"tools/call","jsonrpc":"2.0","id":9,"params":{"name":"echo"}})");
  EXPECT_FALSE(reply.contains('\n'));
  const qsizetype id = reply.indexOf("\"id\""), rpc = reply.indexOf("\"jsonrpc\""),
                  result = reply.indexOf("\"result\""), content = reply.indexOf("\"content\""),
                  isError = reply.indexOf("\"isError\"");
  EXPECT_LT(id, rpc);
  EXPECT_LT(rpc, result);
  EXPECT_LT(content, isError);
  // The tool's own line break survives as an escape inside the string.
  EXPECT_TRUE(reply.contains(R"(line one\nline two)"));
}

// The executable over real pipes: every line of the table in one session, in
// order, then end of input.
QString serverPath() { return test::binaryDir() + "/src/mcp_server/quirn-mcp"; }

// Compares ids only, as RawLines already checks the contents. Each row adds its own id if it is
// answered, then the id of the ping behind it: the first row, an empty line, adds just "after-0",
// while the fourth, invalid JSON, adds null and then "after-3". A lost, extra or swapped reply
// breaks the sequence.
TEST(RPCLoop, ExecutableServesEveryLineInOrder) {
  QByteArray input;
  std::vector<QJsonValue> expectedIds;
  int n = 0;
  for (const LineCase &c : lineCases()) {
    input += c.line + '\n';
    // A ping after each line proves the server kept serving.
    const QString id = QStringLiteral("after-%1").arg(n++);
    input += QByteArrayLiteral(R"({"jsonrpc":"2.0","method":"ping","id":")") + id.toUtf8() + "\"}\n";
    if (c.reply) expectedIds.push_back(parsedReply(c.reply)["id"]);
    expectedIds.push_back(id);
  }
  QProcess server;
  server.start(serverPath(), {});
  ASSERT_TRUE(server.waitForStarted());
  server.write(input);
  // Closing takes effect once the queued input has been written. The server then sees end of input
  // and has to exit by itself.
  server.closeWriteChannel();
  // Waiting also moves data through both pipes, so the lines of several megabytes cannot block
  // against unread output.
  ASSERT_TRUE(server.waitForFinished(60000));
  // Checked along with the exit code because that code means something only if the process did not
  // crash.
  EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(server.exitCode(), 0);
  const QList<QByteArray> lines = server.readAllStandardOutput().split('\n');
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.back().isEmpty()); // output ends with a line feed
  // The split leaves one empty part after the last line feed, hence the minus one. It must be an
  // ASSERT because the loop below indexes `lines` by the expected count.
  ASSERT_EQ(size_t(lines.size() - 1), expectedIds.size());
  for (size_t i = 0; i < expectedIds.size(); ++i)
    EXPECT_EQ(parsedReply(lines[qsizetype(i)])["id"], expectedIds[i]) << "reply " << i;
}

TEST(RPCLoop, ExecutableEndsAtOnceOnEmptyInput) {
  // Nothing at all, blank lines only, and one request whose line is ended by end of input instead
  // of a line feed.
  for (const QByteArray &input : {QByteArray(), QByteArray("\n\n"), QByteArray(R"({"id":1,"method":"ping"})")}) {
    QProcess server;
    server.start(serverPath(), {});
    ASSERT_TRUE(server.waitForStarted());
    server.write(input);
    server.closeWriteChannel();
    ASSERT_TRUE(server.waitForFinished(30000));
    EXPECT_EQ(server.exitCode(), 0);
    const QByteArray out = server.readAllStandardOutput();
    // A last line without a line feed is still a request.
    EXPECT_EQ(out.count('\n'), input.startsWith('{') ? 1 : 0) << out.constData();
  }
}

} // namespace
} // namespace quirn
