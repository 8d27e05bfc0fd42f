#include "mcp_server/mcp_server.h"

#include "mcp_server/rpc_loop.h"
#include "mcp_server/tool_catalogue.h"

#include <cstdio>

namespace quirn {

int runServer() {
  // Replies must reach the client as soon as their line feed is written.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const RpcDispatcher dispatcher(toolList(), [](const QString &name, const QJsonObject &) {
    return ToolAnswer{QStringLiteral("Unknown tool ") + name + u'.', true};
  });
  return serveStream(stdin, stdout, dispatcher);
}

} // namespace quirn
