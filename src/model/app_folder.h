#pragma once
// The application folder (database, account list, caches, log) and the log.
//
// The folder is "Quirn" inside the user's data folder ($XDG_DATA_HOME, else
// ~/.local/share), independent of the running program's name so that the
// application and the MCP server find the same files. It and the folders
// inside it are owner-only (0700), and the files written there 0600.

#include <QString>

namespace quirn {

// The application folder; created (with missing parents) on every call when
// absent, and made owner-only when it is not. A failure to create it is
// ignored and the path returned anyway.
QString appSupportDirectory();

// "Attachments" inside the application folder, created the same way.
QString attachmentsDirectory();

// Creates the folder 0700 (with missing parents) when absent; a folder of
// this user that group or others may enter is narrowed to the owner's bits.
void ensurePrivateFolder(const QString &path);

// Appends "<UTC ISO 8601 time> <message>\n" to quirn.log in the application
// folder. Returns at once: the line is written on one serial log thread, so
// lines from one thread keep their order and never interleave. Never fails
// towards the caller. Sign-in arguments (LOGIN, AUTHENTICATE, AUTH) are
// masked before the line is queued, as a backstop for callers.
void log(const QString &message);

// Blocks until every line queued so far has been written (tests, shutdown).
void flushLog();

// The log file's path.
QString logFilePath();

// Replaces the secret arguments of IMAP LOGIN / AUTHENTICATE and SMTP AUTH
// commands, in any case, with "***" (e.g. "a1 login bob pw" -> "a1 login ***");
// what follows the arguments, such as a server's reason, stays.
QString maskSecrets(const QString &line);

namespace LogFile {
// Past this size the log is deleted and started afresh before the next line.
inline constexpr qint64 kMaxBytes = 2000000;
// One append as the log thread does it (exposed for tests).
void append(const QString &file, const QByteArray &line);
}  // namespace LogFile

}  // namespace quirn
