#include "mcp_server/mcp_server.h"

#include "mcp_server/mcp_tools.h"
#include "mcp_server/rpc_dispatcher.h"
#include "mcp_server/tool_catalogue.h"
#include "model/account.h"
#include "model/app_folder.h"
#include "store/mail_store.h"

#include <cstdio>

namespace quirn {

int runServer() {
  // The same database and account list as the application, opened read-write
  // with the same schema statements, so either program may create the file.
  const QString folder = appSupportDirectory();
  MailStore store(folder + QStringLiteral("/mail.sqlite"));
  // Replies must reach the client as soon as their line feed is written.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // Read once: accounts changed while the server runs are seen at its next start.
  MCPTools tools(store, AccountFile::load().value_or(QList<Account>{}));
  const RPCDispatcher dispatcher(toolList(), [&tools](const QString &name, const QJsonObject &args) {
    return tools.callTool(name, args);
  });
  return serveStream(stdin, stdout, dispatcher);
}

} // namespace quirn
