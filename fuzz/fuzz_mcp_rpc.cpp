// One input is one request line. A tool named "html" runs the HTML-to-text
// conversion on its `text` argument and cuts the result, so the fuzzer reaches
// the text forms through the same framing as a client would.
#include "mcp_server/rpc_dispatcher.h"
#include "mcp_server/text_form.h"
#include "mcp_server/tool_catalogue.h"

#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

using namespace quirn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const RPCDispatcher dispatcher(toolList(), [](const QString &name, const QJsonObject &args) {
    if (name == QLatin1String("html")) {
      const QString text = htmlToText(args.value(QStringLiteral("text")).toString());
      return ToolAnswer{cutToCharacters(text, args.value(QStringLiteral("cut")).toInt(240)), false};
    }
    return ToolAnswer{QStringLiteral("Unknown tool ") + name + u'.', true};
  });
  const QByteArrayView line(reinterpret_cast<const char *>(data), qsizetype(size));
  if (const std::optional<QByteArray> reply = dispatcher.handleLine(line)) {
    // Every reply is one line of valid JSON.
    if (reply->contains('\n')) std::abort();
    if (!QJsonDocument::fromJson(*reply).isObject()) std::abort();
  }
  return 0;
}
