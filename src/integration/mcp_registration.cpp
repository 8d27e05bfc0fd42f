// Registration of quirn-mcp in the configuration files of AI applications.
// A file we cannot read as it is, we never write: the user's other servers
// and settings live there.
#include "integration/integrations.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>


namespace quirn::Integrations {

namespace {

// Tells three cases apart: no file (`exists` false), a file that could not be read (`exists`
// without `ok`, reason in `error`), and a file read whole (`ok`). Installers may start afresh only
// in the first.
struct Read {
  bool exists = false;
  bool ok = false;  // exists and could be read
  QByteArray bytes;
  QString error;
};

Read readFile(const QString &path) {
  Read r;
  QFileInfo info(path);
  // exists() follows links and is false for a dangling one. Counting the link itself makes the
  // open below fail, so the installers refuse instead of treating the file as absent.
  r.exists = info.exists() || info.isSymLink();
  if (!r.exists) return r;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    r.error = f.errorString();
    return r;
  }
  r.bytes = f.readAll();
  // readAll has no error result of its own; without this check a file read halfway would pass as
  // complete and be written back cut short.
  if (f.error() != QFileDevice::NoError) {
    r.error = f.errorString();
    return r;
  }
  r.ok = true;
  return r;
}

bool isUTF8(const QByteArray &bytes) {
  // Stateless makes a sequence cut off at the end an error instead of holding it for more input.
  // The decoder works only when its result is converted to a QString, hence the discarded
  // conversion below.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  (void)QString(decoder(bytes));
  return !decoder.hasError();
}

// Writes through a symbolic link to the file it names, and keeps the mode of
// the file it replaces (a 0600 config stays 0600).
std::optional<QString> writeInPlace(const QString &path, const QByteArray &bytes) {
  const QFileInfo info(path);
  const QString target = info.isSymLink() ? info.symLinkTarget() : path;
  const bool existed = QFile::exists(target);
  // Has to be read before commit, which puts a new file with its own mode in place of the old one.
  const QFile::Permissions mode = existed ? QFile::permissions(target) : QFile::Permissions();
  QDir().mkpath(QFileInfo(target).absolutePath());
  QSaveFile f(target);
  // As in the installers, a returned text means failure and nullopt means success.
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) return f.errorString();
  if (existed) QFile::setPermissions(target, mode);
  return std::nullopt;
}

QString couldNotRead(const QString &path, const QString &why) {
  return QStringLiteral("Couldn't read ") + QFileInfo(path).fileName() + QStringLiteral(" — ") + why +
         QStringLiteral(". Fix it and try again.");
}

// TOML string escapes for a basic (double-quoted) string.
QString tomlString(const QString &s) {
  QString out = QStringLiteral("\"");
  for (QChar c : s) {
    if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
      out += QLatin1Char('\\');
      out += c;
    } else if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
      out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
    } else {
      out += c;
    }
  }
  return out + QLatin1Char('"');
}

// The parts of a TOML dotted key ("a . 'b' . \"c\""), or nothing when the text
// is not one.
std::optional<QStringList> tomlKeyPath(QStringView text) {
  // Each round of the loop reads one part and then expects the end or a dot: `mcp_servers .
  // "quirn"` gives the two parts mcp_servers and quirn. Dots inside quotes belong to the part, so
  // `"a.b".c` also gives two.
  QStringList parts;
  qsizetype i = 0;
  auto skip = [&] {
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t'))) ++i;
  };
  while (true) {
    skip();
    if (i >= text.size()) return std::nullopt;
    QString part;
    const QChar c = text[i];
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      ++i;
      while (i < text.size() && text[i] != c) {
        // In double quotes the character after a backslash is taken as it stands, so an escaped
        // quote does not close the part. Single-quoted parts have no escapes.
        if (c == QLatin1Char('"') && text[i] == QLatin1Char('\\') && i + 1 < text.size()) ++i;
        part += text[i++];
      }
      if (i >= text.size()) return std::nullopt;
      ++i;
    } else {
      while (i < text.size() && (text[i].isLetterOrNumber() || text[i] == QLatin1Char('_') || text[i] == QLatin1Char('-')))
        part += text[i++];
      // Rejects a missing bare part, as in `a..b`; a dot at the very end is caught by the size
      // check at the top of the loop.
      if (part.isEmpty()) return std::nullopt;
    }
    parts << part;
    skip();
    if (i >= text.size()) return parts;
    if (text[i] != QLatin1Char('.')) return std::nullopt;
    ++i;
  }
}

// Whether the text already has a server named quirn, in any of TOML's
// spellings: a [mcp_servers.quirn] table (quoted or not, or one of its
// sub-tables), or a dotted or inline key under [mcp_servers] or at the top.
bool tomlHasQuirnServer(const QString &text) {
  const QStringList wanted{QStringLiteral("mcp_servers"), QStringLiteral("quirn")};
  // Comparing only the first two parts lets sub-tables count as well, such as
  // mcp_servers.quirn.env.
  auto startsWithWanted = [&](const QStringList &path) { return path.size() >= 2 && path.mid(0, 2) == wanted; };
  QStringList table;
  for (const QString &raw : text.split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1Char('['))) {
      const bool array = line.startsWith(QStringLiteral("[["));
      const qsizetype end = line.indexOf(array ? QStringLiteral("]]") : QStringLiteral("]"));
      if (end < 0) continue;
      const auto path = tomlKeyPath(QStringView(line).mid(array ? 2 : 1, end - (array ? 2 : 1)));
      // A header that cannot be parsed clears the table, so the keys after it are not credited to
      // the one before.
      table = path ? *path : QStringList();
      if (startsWithWanted(table)) return true;
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // Without an equals sign, or with nothing before it, the line holds no key.
    if (eq <= 0) continue;
    const auto key = tomlKeyPath(QStringView(line).left(eq));
    // The full name is the table's path plus the key's: `quirn.command` under [mcp_servers] gives
    // mcp_servers, quirn, command and matches, and so does `mcp_servers.quirn.command` above any
    // table.
    if (key && startsWithWanted(table + *key)) return true;
  }
  return false;
}

// A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
QString shellSingleQuoted(const QString &s) {
  QString out = s;
  out.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + out + QLatin1Char('\'');
}

std::optional<QString> installJSON(const QString &path, const QString &server) {
  const Read r = readFile(path);
  if (r.exists && !r.ok) return couldNotRead(path, r.error);
  QJsonObject root;
  // A missing or empty file skips parsing, which would fail on no bytes, and starts from an empty
  // object; there is nothing to back up either.
  if (!r.bytes.isEmpty()) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
      return QStringLiteral("Couldn't read ") + QFileInfo(path).fileName() +
             QStringLiteral(" — it isn't valid JSON. Fix it and try again.");
    root = doc.object();
    // The bytes as they were, beside the file; a failed copy is no reason
    // not to register.
    (void)writeInPlace(path + QStringLiteral(".quirn-backup"), r.bytes);
  }
  QJsonObject servers = root.value(QStringLiteral("mcpServers")).toObject();
  // Replaces an earlier quirn entry, so registering again updates the path, while the other
  // servers in the object are kept.
  servers.insert(QStringLiteral("quirn"),
                 QJsonObject{{QStringLiteral("command"), server}, {QStringLiteral("args"), QJsonArray()}});
  root.insert(QStringLiteral("mcpServers"), servers);
  // QJsonObject keeps its keys sorted, so the file comes out sorted.
  return writeInPlace(path, QJsonDocument(root).toJson(QJsonDocument::Indented));
}

// Only appends to the text and never rewrites it, so the user's comments, order and spacing
// survive.
std::optional<QString> installTOML(const QString &path, const QString &server) {
  const Read r = readFile(path);
  if (r.exists && !r.ok) return couldNotRead(path, r.error);
  // Must precede fromUtf8, which turns invalid bytes into replacement characters that would then
  // be written back over the originals.
  if (!isUTF8(r.bytes)) return couldNotRead(path, QStringLiteral("it isn't UTF-8 text"));
  const QString text = QString::fromUtf8(r.bytes);
  // Defining the same table twice is invalid TOML, so an existing entry is left untouched and
  // counts as success.
  if (tomlHasQuirnServer(text)) return std::nullopt;
  // The leading newline keeps the header on a line of its own when the file's last line has no
  // line end.
  const QString block = QStringLiteral("\n[mcp_servers.quirn]\ncommand = ") + tomlString(server) +
                        QStringLiteral("\nargs = []\n");
  return writeInPlace(path, (text + block).toUtf8());
}

}  // namespace

QString rawValue(MCPClient client) {
  switch (client) {
    case MCPClient::claudeDesktop: return QStringLiteral("claudeDesktop");
    case MCPClient::claudeCode: return QStringLiteral("claudeCode");
    case MCPClient::cursor: return QStringLiteral("cursor");
    case MCPClient::codex: return QStringLiteral("codex");
  }
  return {};
}

std::optional<MCPClient> mcpClientFromRaw(const QString &raw) {
  // Searches kMCPClients, so a new client must be listed there as well as in rawValue to be found.
  // The match is exact, including case.
  for (MCPClient c : kMCPClients)
    if (rawValue(c) == raw) return c;
  return std::nullopt;
}

QString displayName(MCPClient client) {
  switch (client) {
    case MCPClient::claudeDesktop: return QStringLiteral("Claude");
    case MCPClient::claudeCode: return QStringLiteral("Claude Code");
    case MCPClient::cursor: return QStringLiteral("Cursor");
    case MCPClient::codex: return QStringLiteral("Codex");
  }
  return {};
}

QString configPath(MCPClient client) {
  const QString home = QDir::homePath();
  switch (client) {
    case MCPClient::claudeDesktop:
      return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
             QStringLiteral("/Claude/claude_desktop_config.json");
    // No file to edit: isInstalled answers false on the empty path, and installMCP returns before
    // asking for one.
    case MCPClient::claudeCode: return {};
    case MCPClient::cursor: return home + QStringLiteral("/.cursor/mcp.json");
    case MCPClient::codex: return home + QStringLiteral("/.codex/config.toml");
  }
  return {};
}

bool isInstalled(MCPClient client) {
  const QString path = configPath(client);
  if (path.isEmpty()) return false;
  const Read r = readFile(path);
  // Looks for the text instead of parsing, which works for JSON and TOML alike: the command path
  // from mcpServerPath ends in this name.
  return r.ok && isUTF8(r.bytes) && r.bytes.contains("quirn-mcp");
}

QString mcpServerPath() {
  const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/quirn-mcp");
  // isExecutable is also false for a missing file, so one test covers both.
  return QFileInfo(path).isExecutable() ? path : QString();
}

QString claudeCodeCommand(const QString &serverPath) {
  return QStringLiteral("claude mcp add --scope user quirn -- ") + shellSingleQuoted(serverPath);
}

std::optional<QString> installMCP(MCPClient client, const QString &serverPath) {
  // Checked here too because the caller may pass a path of its own, and before anything is
  // written, so that no configuration names a server that cannot start.
  if (serverPath.isEmpty() || !QFileInfo(serverPath).isExecutable())
    return QStringLiteral("Couldn't find quirn-mcp next to Quirn. Reinstall Quirn and try again.");
  if (client == MCPClient::claudeCode) {
    // The clipboard needs a QGuiApplication; the cast skips it when only a QCoreApplication runs.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
      QGuiApplication::clipboard()->setText(claudeCodeCommand(serverPath));
    return QStringLiteral("Copied the command — paste it in a terminal.");
  }
  const QString path = configPath(client);
  if (client == MCPClient::codex) return installTOML(path, serverPath);
  return installJSON(path, serverPath);
}

}  // namespace quirn::Integrations
