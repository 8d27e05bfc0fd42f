#pragma once
// The application's place on the desktop: whether it handles mailto: links,
// making it so, opening at login, and registering quirn-mcp with the AI
// applications that start it.

#include <QFuture>
#include <QString>

#include <optional>

namespace quirn::Integrations {

// The desktop-file id that stands for the application on the desktop.
inline constexpr const char *kDesktopFileID = "quirn.desktop";

// True when `xdg-mime` names quirn.desktop as the mailto: handler; any doubt
// (no handler, no xdg-mime) answers false. Blocks for the query; any thread.
bool isDefaultMailApp();

// Makes quirn.desktop the mailto: handler through `xdg-mime default`, first
// writing a user entry that starts the running binary when no XDG data
// folder holds quirn.desktop. Runs on the calling thread's event loop, never
// blocking it; false (and one "default mail app: " log line) on failure.
QFuture<bool> makeDefaultMailApp();

// The XDG autostart entry of the user: written when on; when off removed,
// or Hidden=true over a system-wide one. Failures are only logged ("login
// item: ").
void setLoginItem(bool on);
// Whether the application opens at login now.
bool isLoginItem();

// Exec= value that runs `program` (its path quoted by the Desktop Entry
// rules) followed by the field codes in `tail`.
QString desktopExec(const QString &program, const QString &tail = {});

// The AI applications the server registers with, in the order they are shown.
enum class MCPClient { claudeDesktop, claudeCode, cursor, codex };
inline constexpr MCPClient kMCPClients[] = {MCPClient::claudeDesktop, MCPClient::claudeCode, MCPClient::cursor,
                                            MCPClient::codex};

QString rawValue(MCPClient client);
std::optional<MCPClient> mcpClientFromRaw(const QString &raw);
QString displayName(MCPClient client);

// The client's configuration file, or empty for Claude Code (none).
QString configPath(MCPClient client);
// The file exists, reads as UTF-8 and mentions "quirn-mcp" anywhere.
bool isInstalled(MCPClient client);

// quirn-mcp beside the running program, or empty when it is not there.
QString mcpServerPath();
// The command line the user runs for Claude Code, the path single-quoted
// for the shell.
QString claudeCodeCommand(const QString &serverPath = mcpServerPath());

// Registers the server: nothing on success, else the text to show (the
// Claude Code instruction or why nothing was written).
std::optional<QString> installMCP(MCPClient client, const QString &serverPath = mcpServerPath());

}  // namespace quirn::Integrations
