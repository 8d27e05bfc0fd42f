// quirn-mcp: the Model Context Protocol server that AI applications start as a
// child process. It takes no arguments and talks JSON-RPC over stdin/stdout.
#include "mcp_server/mcp_server.h"

int main() { return quirn::runServer(); }
