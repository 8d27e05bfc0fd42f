// Registration of quirn-mcp with AI applications, over fixture homes, read
// back as the applications read their files (Python's json and tomllib).
#include "integration/integrations.h"
#include "support/test_env.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>

using namespace quirn;
using namespace quirn::test;
using Integrations::MCPClient;

namespace {

// Runs Integrations::installMCP and isInstalled against a throwaway home folder. SetUp points HOME
// and XDG_CONFIG_HOME at a fresh folder, so the path that configPath gives lies inside it. A test
// then puts a starting file at that path, registers the server, and checks the result either as
// raw bytes or through python(), which hands the file to an outside parser. installMCP answers
// nothing when it has written the entry and a text for the user otherwise. The environment is
// shared by the whole process, so a test that loops over rows calls SetUp again wherever a row
// needs an untouched home.
QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the parent folders first, because a fresh home has none of the applications' folders. The
// ASSERT needs a void function and leaves only this helper: the test that called it goes on.
void writeAll(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// What Python makes of the file: the quirn server's command and args, and
// the top-level keys, or an error line.
QString python(const QString &script, const QString &path) {
  QProcess p;
  // No shell is involved, so a path with spaces or quotes reaches the script unchanged as
  // sys.argv[1].
  p.start(kPython, {"-c", script, path});
  // waitForFinished is also false when the process could not be started, so "timeout" covers that
  // too.
  if (!p.waitForFinished(60000)) return "timeout";
  // Standard error is added to the answer, so a Python traceback shows up in the failed
  // comparison.
  return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

// Server names are sorted, while the top-level keys are printed in the order they have in the
// file, so the expected text also fixes that order. A file without a quirn entry ends in a
// KeyError.
const char *kJSONReader = R"(import json, sys
d = json.load(open(sys.argv[1], encoding='utf-8'))
q = d['mcpServers']['quirn']
print(q['command'], q['args'], sorted(d['mcpServers']), list(d))
)";

// tomllib takes only files opened in binary mode. A block without args would print None, which
// differs from the [] the test expects.
const char *kTOMLReader = R"(import tomllib, sys
d = tomllib.load(open(sys.argv[1], 'rb'))
q = d['mcp_servers']['quirn']
print(q['command'], q.get('args'), sorted(d['mcp_servers']), list(d))
)";

class MCPRegistration : public ::testing::Test {
 protected:
  QString home, server;
  // Read when the fixture is built, before SetUp changes HOME; calling SetUp several times
  // therefore cannot overwrite it.
  QByteArray savedHome = qgetenv("HOME");

  void SetUp() override {
    home = freshDir("home");
    qputenv("HOME", home.toUtf8());
    // By the XDG convention this variable wins over ~/.config, so a value inherited from the
    // session would lead outside the test's home.
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    // A path with a space, a quote and shell syntax, as a user's may have.
    const QString dir = home + "/Apps/Q's $(touch pwned) app";
    QDir().mkpath(dir);
    server = dir + "/quirn-mcp";
    writeAll(server, "#!/bin/sh\n");
    QFile::setPermissions(server, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  void TearDown() override { qputenv("HOME", savedHome); }
};

TEST_F(MCPRegistration, JSONClientsMergeTheirEntryAndKeepEverythingElse) {
  struct Row {
    const char *name;
    MCPClient client;
    std::optional<QByteArray> before;  // nothing: no file
    const char *expect;                // Python's reading after
    // Whether a copy of the old file is expected: an empty file had nothing to keep, so only the
    // last row has one.
    bool backup;
  };
  const Row rows[] = {
      {"no file", MCPClient::claudeDesktop, std::nullopt, "['quirn'] ['mcpServers']", false},
      {"empty file", MCPClient::cursor, QByteArray(), "['quirn'] ['mcpServers']", false},
      {"other servers and members", MCPClient::cursor,
       QByteArray(R"({"zeta": 1, "mcpServers": {"other": {"command": "x"}, "quirn": {"command": "old"}}, "alpha": [true]})"),
       "['other', 'quirn'] ['alpha', 'mcpServers', 'zeta']", true},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    // Two rows use the same client; without a new home the third would start from the file the
    // second left. It also renews server.
    SetUp();
    const QString path = Integrations::configPath(r.client);
    // Stops before the first write if the path is not inside the test's home.
    ASSERT_TRUE(path.startsWith(home));
    // An empty QByteArray still counts as a value and creates a file, which sets "empty file"
    // apart from "no file".
    if (r.before) writeAll(path, *r.before);
    // Holds for the third row too: its quirn entry runs "old" and does not mention quirn-mcp.
    EXPECT_FALSE(Integrations::isInstalled(r.client));

    EXPECT_EQ(Integrations::installMCP(r.client, server), std::nullopt);
    EXPECT_TRUE(Integrations::isInstalled(r.client));
    EXPECT_EQ(python(kJSONReader, path), server + " [] " + r.expect);
    EXPECT_EQ(QFile::exists(path + ".quirn-backup"), r.backup);
    if (r.backup) {
      EXPECT_EQ(readAll(path + ".quirn-backup"), *r.before);
    }
  }
}

TEST_F(MCPRegistration, FilesThatCannotBeReadAsTheyAreAreNeverWritten) {
  struct Row {
    const char *name;
    MCPClient client;
    QByteArray bytes;
    const char *message;
  };
  // In the TOML row only the encoding is wrong: a lone \xe9 before a space is no UTF-8, though it
  // stands in a comment.
  const Row rows[] = {
      {"top-level array", MCPClient::cursor, "[1, 2]", "Couldn't read mcp.json — it isn't valid JSON. Fix it and try again."},
      {"broken JSON", MCPClient::claudeDesktop, "{\"mcpServers\": ",
       "Couldn't read claude_desktop_config.json — it isn't valid JSON. Fix it and try again."},
      {"TOML not in UTF-8", MCPClient::codex, "# caf\xe9 settings\nmodel = \"x\"\n",
       "Couldn't read config.toml — it isn't UTF-8 text. Fix it and try again."},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    SetUp();
    const QString path = Integrations::configPath(r.client);
    writeAll(path, r.bytes);
    EXPECT_EQ(Integrations::installMCP(r.client, server), QString(r.message));
    EXPECT_EQ(readAll(path), r.bytes);
    EXPECT_FALSE(QFile::exists(path + ".quirn-backup"));
  }
  // A file that exists but cannot be opened is not "missing": a folder in
  // its place stands for it whoever runs the test.
  const QString path = Integrations::configPath(MCPClient::cursor);
  // The last row wrote Codex's file in a new home, so nothing is at Cursor's path yet and mkpath
  // can put a folder there.
  QDir().mkpath(path);
  const auto message = Integrations::installMCP(MCPClient::cursor, server);
  ASSERT_TRUE(message.has_value());
  EXPECT_TRUE(message->startsWith("Couldn't read mcp.json")) << message->toStdString();
  EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST_F(MCPRegistration, CodexGetsOneBlockUnlessQuirnIsThereInAnySpelling) {
  const QString path = Integrations::configPath(MCPClient::codex);
  writeAll(path, "model = \"o4\"\n\n[mcp_servers.other]\ncommand = \"x\"\n");
  EXPECT_EQ(Integrations::installMCP(MCPClient::codex, server), std::nullopt);
  EXPECT_EQ(python(kTOMLReader, path), server + " [] ['other', 'quirn'] ['model', 'mcp_servers']");
  // Kept as bytes, since a second block or a mere reformatting would both have to show.
  const QByteArray once = readAll(path);
  EXPECT_EQ(Integrations::installMCP(MCPClient::codex, server), std::nullopt);
  EXPECT_EQ(readAll(path), once) << "a second registration appended again";

  struct Row {
    const char *name;
    QByteArray text;
  };
  // Each row already defines quirn, so registration reports success and leaves even the old
  // command alone. After the first row, another [mcp_servers.quirn] header would define the table
  // twice, and tomllib refuses such a file.
  const Row rows[] = {
      {"table", "[mcp_servers.quirn]\ncommand = \"/old\"\n"},
      {"quoted table", "[mcp_servers.\"quirn\"]\ncommand = \"/old\"\n"},
      {"literal-quoted table with spaces", "[ mcp_servers . 'quirn' ]\ncommand = \"/old\"\n"},
      {"sub-table only", "[mcp_servers.quirn.env]\nA = \"1\"\n"},
      {"dotted inline key", "mcp_servers.quirn = { command = \"/old\" }\n"},
      {"key under the servers table", "[mcp_servers]\nquirn = { command = \"/old\" }\n"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    writeAll(path, r.text);
    EXPECT_EQ(Integrations::installMCP(MCPClient::codex, server), std::nullopt);
    EXPECT_EQ(readAll(path), r.text);
    // Only checks that the file loads: kTOMLReader would fail on the sub-table row, which has no
    // command.
    EXPECT_EQ(python("import tomllib, sys; tomllib.load(open(sys.argv[1], 'rb')); print('ok')", path), "ok");
  }
}

TEST_F(MCPRegistration, ASymlinkedDotfileIsWrittenThroughKeepingItsMode) {
  const QString target = home + "/dotfiles/mcp.json";
  writeAll(target, R"({"mcpServers": {}})");
  QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
  const QString path = Integrations::configPath(MCPClient::cursor);
  QDir().mkpath(QFileInfo(path).absolutePath());
  ASSERT_TRUE(QFile::link(target, path));

  EXPECT_EQ(Integrations::installMCP(MCPClient::cursor, server), std::nullopt);
  // Replacing the file by renaming a new one over this path would have put a plain file where the
  // link was.
  EXPECT_TRUE(QFileInfo(path).isSymLink());
  EXPECT_TRUE(readAll(target).contains("quirn-mcp"));
  // The mask keeps the owner, group and other bits and drops the User bits, which Qt reports for
  // whoever runs the test. With mode 0600 the 0x6600 Qt gives becomes 0x6000.
  EXPECT_EQ(QFile::permissions(target) & QFile::Permissions(0x7077), QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(MCPRegistration, ClaudeCodeGetsACommandThatPassesThePathAsOneArgument) {
  // Here the text returned is the success message: the user has to run the command, so no entry
  // exists yet.
  EXPECT_EQ(Integrations::installMCP(MCPClient::claudeCode, server),
            QString("Copied the command — paste it in a terminal."));
  EXPECT_FALSE(Integrations::isInstalled(MCPClient::claudeCode));
  const QString command = QGuiApplication::clipboard()->text();
  EXPECT_EQ(command, Integrations::claudeCodeCommand(server));

  // A fake claude records its arguments, one a line.
  const QString bin = freshDir("bin");
  writeAll(bin + "/claude", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n");
  QFile::setPermissions(bin + "/claude", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QProcess sh;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The fake's folder comes first, so it is found before an installed claude.
  env.insert("PATH", bin + ":/usr/bin:/bin");
  sh.setProcessEnvironment(env);
  // If the shell ran the $(touch pwned) in the server's path, the file would appear here, where
  // the last check looks for it.
  sh.setWorkingDirectory(home);
  sh.start("/bin/sh", {"-c", command});
  ASSERT_TRUE(sh.waitForFinished(60000));
  const QStringList args = QString::fromUtf8(sh.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(args, (QStringList{"mcp", "add", "--scope", "user", "quirn", "--", server}));
  EXPECT_FALSE(QFile::exists(home + "/pwned"));
}

TEST_F(MCPRegistration, WithoutTheServerBesideQuirnNothingIsWritten) {
  for (MCPClient c : Integrations::kMCPClients) {
    SCOPED_TRACE(Integrations::rawValue(c).toStdString());
    const auto message = Integrations::installMCP(c, home + "/nowhere/quirn-mcp");
    ASSERT_TRUE(message.has_value());
    EXPECT_TRUE(message->startsWith("Couldn't find quirn-mcp"));
    // A client with an empty configPath has no file to look for.
    if (!Integrations::configPath(c).isEmpty()) {
      EXPECT_FALSE(QFile::exists(Integrations::configPath(c)));
    }
  }
  for (MCPClient c : Integrations::kMCPClients) EXPECT_EQ(Integrations::mcpClientFromRaw(Integrations::rawValue(c)), c);
  EXPECT_EQ(Integrations::mcpClientFromRaw("vscode"), std::nullopt);
}

TEST_F(MCPRegistration, AnyMentionOfTheServerCountsAsInstalled) {
  const QString path = Integrations::configPath(MCPClient::cursor);
  writeAll(path, R"({"mcpServers": {"mail": {"command": "/somewhere/quirn-mcp"}}})");
  EXPECT_TRUE(Integrations::isInstalled(MCPClient::cursor));
  // The name is in these bytes too, so the encoding alone makes the answer no.
  writeAll(path, "# caf\xe9 quirn-mcp\n");
  EXPECT_FALSE(Integrations::isInstalled(MCPClient::cursor)) << "not UTF-8 text";
}

}  // namespace
