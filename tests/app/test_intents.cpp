// The intents of a running quirn over a generated store, by `dbus-send` and
// by the `quirn --intent` verbs, on a bus of the test's own; SendEmail
// reaches a real SMTP server through the outbox.
#include "app/app_intents.h"
#include "app/intent_command.h"
#include "bench/store_fixture/fixture_gen.h"
#include "engine/mail_engine.h"
#include "model/account.h"
#include "peers/fake_ai_provider.h"
#include "peers/private_bus.h"
#include "peers/smtp_server.h"
#include "platform/single_instance.h"
#include "store/mail_store.h"
#include "support/test_env.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

using namespace quirn;

namespace {

// Puts data, settings and cache under the test's root, so the program finds the generated store in
// root/data/Quirn and leaves the user's own files alone. The bus address is still the inherited
// one; a caller has to replace it before starting anything.
QProcessEnvironment quirnEnv(const QString &root) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_DATA_HOME", root + "/data");
  env.insert("XDG_CONFIG_HOME", root + "/config");
  env.insert("XDG_CACHE_HOME", root + "/cache");
  env.insert("QUIRN_KEYCHAIN_BACKEND", "memory");
  return env;
}

// An empty string also stands for a log that doesn't exist yet, which lets the tests poll for a
// line while the program is starting.
QString readLog(const QString &root) {
  QFile f(root + "/data/Quirn/quirn.log");
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A code of -1 means the program didn't start, ran out of time or crashed. In the first two cases
// both texts are empty as well.
struct Outcome {
  int code = -1;
  QString out, err;
};

// Runs a program to its end and collects its output. It blocks for up to four minutes after the
// start; if the time runs out, the QProcess destructor kills the process.
Outcome runProgram(const QString &program, const QStringList &args, const QProcessEnvironment &env) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  Outcome r;
  if (!p.waitForStarted() || !p.waitForFinished(240000)) return r;
  // The exit code has no meaning after a crash, so it is taken only from a normal exit.
  r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

// Runs the quirn binary as a second, short-lived process. It reaches the running copy over the bus
// named in env, so both have to be given the same address.
Outcome verb(const QStringList &args, const QProcessEnvironment &env) {
  return runProgram(QUIRN_BINARY, QStringList{"--intent"} + args, env);
}

// What the engine counts and finds over the fixture, from a reading copy of its own.
struct Expected {
  // Unread counts over the whole mailbox: one for the smart inbox being on, the other for it being
  // off.
  qint64 important = 0, allInboxes = 0;
  // Counted over the newest listed rows that a summary takes in, not over the whole mailbox, so it
  // can be smaller than allInboxes.
  int unreadListed = 0;
};

// Works the figures out with an engine in the test's own process. The store is declared before the
// engine that points to it and so outlives it. Call this once the database is in its final state,
// since rows added later would not be in the figures.
Expected expectedFigures(const QString &database, const QList<Account> &accounts) {
  MailStore store(database, true);
  MailEngine engine;
  engine.setStore(&store);
  engine.setAccounts(accounts);
  Expected e;
  e.important = engine.count(Mailbox::important(), true);
  e.allInboxes = engine.count(Mailbox::allInboxes(), true);
  // A row counts if its conversation holds unread mail, even when the listed message itself has
  // been read, or if that message is unread.
  for (const MailMessage &m : engine.messages(Mailbox::allInboxes(), std::nullopt, AppIntents::kSummaryMessages))
    if (m.threadUnread > 0 || !m.seen) ++e.unreadListed;
  return e;
}

// The delivered message as Python's email package reads it.
QJsonObject parsed(const QByteArray &data) {
  const QString dir = test::freshDir("intents-parse");
  QFile f(dir + "/m.eml");
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write(data);
  f.close();
  // get_all returns every header of a name, so an injected Subject or Bcc shows up in the counts
  // instead of hiding behind the first one.
  const char *script = R"(
import email, email.policy, json, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)
print(json.dumps({
  'from': m['From'].addresses[0].addr_spec,
  'subjects': [str(s) for s in m.get_all('Subject', [])],
  'bcc': len(m.get_all('Bcc', [])),
  'headers': [k.lower() for k in m.keys()],
  'text': m.get_body(('plain',)).get_content(),
  'html': m.get_body(('html',)).get_content(),
}))
)";
  // If Python fails, its output is no valid JSON and the result is an empty object, so the sender
  // check in the test fails.
  const Outcome r = runProgram("python3", {"-c", script, dir + "/m.eml"}, QProcessEnvironment::systemEnvironment());
  return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

TEST(Intents, TextForTheTerminalLosesControlCharacters) {
  // Each control character becomes one U+FFFD and the printable rest of a sequence stays as text:
  // ESC ]0;owned BEL keeps "]0;owned" between two marks. 0x9B is the single-character form of ESC
  // [, so replacing ESC alone would let it through. A line feed stays only where keepLines is
  // true.
  struct Case {
    const char *name;
    QString in;
    bool keepLines;
    QString out;
  } cases[] = {
      {"plain", "Hello (Today)", false, "Hello (Today)"},
      {"escape sequence", QString("Pay \x1b]0;owned\x07 now"), false, QString("Pay \uFFFD]0;owned\uFFFD now")},
      {"C1 introducer", QString("a") + QChar(0x9B) + "2J", false, QString("a\uFFFD2J")},
      {"line feed in a line", "one\ntwo\r", false, QString("one\uFFFDtwo\uFFFD")},
      {"line feed in a summary", "one\ntwo", true, "one\ntwo"},
      {"delete", QString("x") + QChar(0x7F), false, QString("x\uFFFD")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(terminalSafe(c.in, c.keepLines), c.out);
  }
}

TEST(Intents, TheSendGoesFromTheAccountThatOwnsTheTypedAddress) {
  const auto account = [](const char *id, const char *email, bool enabled, QList<Alias> aliases = {}) {
    Account a;
    a.id = id;
    a.email = email;
    a.enabled = enabled;
    a.aliases = std::move(aliases);
    return a;
  };
  // The disabled account stands first on purpose: the fallback has to be the first enabled
  // account, "one", and not simply the first in the list.
  const QList<Account> accounts{
      account("off", "off@example.org", false),
      account("one", "one@example.org", true),
      account("two", "two@example.org", true, {Alias{QUuid::createUuid(), "Boss", "boss@example.org", std::nullopt}}),
  };
  // The address is matched without regard to case but returned as it was typed. An unknown
  // address, or one of a disabled account, falls back to "one" with its own address; with no
  // enabled account there is no sender. Account and address are both set or both empty.
  struct Case {
    const char *name;
    QList<Account> accounts;
    QString from;
    std::optional<QString> account, address;
  } cases[] = {
      {"alias in capitals", accounts, "BOSS@Example.ORG", "two", "BOSS@Example.ORG"},
      {"own address", accounts, "two@example.org", "two", "two@example.org"},
      {"no from", accounts, "", "one", "one@example.org"},
      {"unknown from", accounts, "who@example.org", "one", "one@example.org"},
      {"disabled account's address", accounts, "off@example.org", "one", "one@example.org"},
      {"none enabled", {accounts[0]}, "off@example.org", std::nullopt, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = AppIntents::sender(c.accounts, c.from);
    // Stops the test on a mismatch, because the lines below read both optionals without asking
    // again.
    ASSERT_EQ(got.has_value(), c.account.has_value());
    if (!got) continue;
    EXPECT_EQ(got->first.id, *c.account);
    EXPECT_EQ(got->second, *c.address);
  }
}

// Holds the root folder and the generated store for tests that start the real program. Each test
// calls makeFixture itself, as the number of messages differs, and does so before it starts quirn.
class RunningQuirn : public ::testing::Test {
 protected:
  // Enough messages that a common word has 40 conversations among its hits.
  void makeFixture(int messages) {
    root_ = test::freshDir("intents-running");
    fixture::Options options;
    options.messages = messages;
    options.accounts = 2;
    // This is the folder that quirnEnv's XDG_DATA_HOME leads the program to; the two paths have to
    // agree.
    fixture_ = fixture::generate(root_ + "/data/Quirn", options);
    ASSERT_TRUE(fixture_.ok);
  }

  QString root_;
  fixture::Result fixture_;
};

// The order of preparation matters: accounts file and extra message first, then the expected
// figures, then the bus, and the program last. The verbs that follow all speak to that one running
// copy.
TEST_F(RunningQuirn, AnswersEveryIntentAndSendsThroughTheOutbox) {
  makeFixture(1000);
  // A failed ASSERT in makeFixture returns from that function alone, so the test has to check the
  // result again before it goes on.
  ASSERT_TRUE(fixture_.ok);
  test::SMTPServer::Options smtpOptions;
  smtpOptions.users = QJsonObject{{"second", "secret"}};
  // The accounts connect without encryption, so the server must accept a login on a plain
  // connection.
  smtpOptions.authRequireTLS = false;
  test::SMTPServer smtp(smtpOptions);
  ASSERT_TRUE(smtp.isRunning()) << smtp.error().toStdString();

  // Both accounts send through the peer; the second has the alias.
  QList<Account> accounts = fixture_.accounts;
  ASSERT_EQ(accounts.size(), 2);
  for (Account &a : accounts) a.smtp = ServerConfig{smtp.host(), smtp.plainPort(), ConnectionSecurity::none};
  // The name has to match the user known to the SMTP server; its password reaches the program
  // through standard input below.
  accounts[1].username = "second";
  accounts[1].displayName = "Second Person";
  accounts[1].aliases = {Alias{QUuid::createUuid(), "Boss", "boss@example.org", std::nullopt}};
  {
    // The block closes the file, and so flushes it, before the program starts and reads its
    // accounts.
    QFile f(root_ + "/data/Quirn/accounts.json");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(AccountFile::encode(accounts));
  }
  // A subject that would drive the terminal.
  {
    MailStore store(fixture_.databasePath);
    MailEngine engine;
    engine.setStore(&store);
    engine.setAccounts(accounts);
    // An existing message serves as the pattern, so account, folder and the other fields are
    // already right for a listed message.
    QList<MailMessage> some = engine.messages(Mailbox::allInboxes(), std::nullopt, 1);
    ASSERT_EQ(some.size(), 1);
    // A new message beside it (stored rows keep their search text).
    some[0].id += "-escape";
    // A uid far above those of a fixture of 1000 messages, so that it doesn't collide with a
    // generated one.
    some[0].uid = 9'999'999;
    // A thread of its own makes it a separate conversation, which the search can then return as a
    // single hit.
    some[0].threadID = some[0].id;
    // The made-up word at the end is what the later search uses to find exactly this message.
    some[0].subject = QString("Pay \x1b]0;owned\x07 now zqxescape");
    store.upsertMessages(some);
  }
  // Taken after the extra message was stored, since that message may be unread and then belongs in
  // the counts.
  const Expected expected = expectedFigures(fixture_.databasePath, accounts);

  QProcessEnvironment env = quirnEnv(root_);
  test::PrivateBus bus(env);
  ASSERT_TRUE(bus.ok());
  // Set before anything is started, because the program and the verbs meet on this bus through the
  // shared environment.
  env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
  QProcess quirn;
  quirn.setProcessEnvironment(env);
  quirn.setProcessChannelMode(QProcess::ForwardedChannels);
  quirn.start(QUIRN_BINARY, {"--password-stdin", "--account", accounts[1].id});
  ASSERT_TRUE(quirn.waitForStarted());
  quirn.write("secret\n");
  // Closing the channel gives the program an end of input after the password line.
  quirn.closeWriteChannel();
  // The verbs wait for this log line, so that they find a copy that is already up.
  ASSERT_TRUE(QTest::qWaitFor([&] { return readLog(root_).contains("main window shown"); }, 120000))
      << readLog(root_).toStdString();

  // The count: the Important mailbox while the smart inbox is on (the default).
  const Outcome count = verb({"unread-count"}, env);
  EXPECT_EQ(count.code, 0) << count.err.toStdString();
  EXPECT_EQ(count.out, QString::number(expected.important) + " unread.\n");
  // The same question without quirn's own client: it checks the service name, the object path and
  // the int64 type that other callers depend on.
  const Outcome raw = runProgram("dbus-send", {"--session", "--print-reply", "--dest=org.quirn.Quirn.Application",
                                           "/org/quirn/Quirn", "org.quirn.Quirn.Intents.UnreadCount"},
                             env);
  EXPECT_EQ(raw.code, 0) << raw.err.toStdString();
  EXPECT_TRUE(raw.out.contains("int64 " + QString::number(expected.important))) << raw.out.toStdString();

  // Search: at most 15 lines, the dialog names the lines.
  {
    MailStore store(fixture_.databasePath, true);
    MailEngine engine;
    engine.setStore(&store);
    engine.setAccounts(accounts);
    // The generated text isn't fixed here, so the query words are chosen by what the engine finds:
    // one with at least 40 hits, well past the limit of 15 lines, and one with exactly one hit.
    QString many, one;
    QStringList words = fixture_.subjectWords + fixture::searchWords() + fixture_.senderNames;
    for (const Account &a : accounts) words << a.email.section('@', 1);
    int best = 0;
    for (const QString &word : words) {
      const qsizetype hits = engine.search(word).size();
      // Kept for the failure message, to show how far the fixture fell short of 40.
      best = std::max<int>(best, hits);
      if (hits >= 40 && many.isEmpty()) many = word;
      if (hits == 1 && one.isEmpty()) one = word;
    }
    ASSERT_FALSE(many.isEmpty()) << "no word with 40 hits; at most " << best;
    struct Case {
      QString query;
      int lines;
      QString dialog;
    };
    QList<Case> cases{{many, 15, "Found 15 emails."}, {"zqxjvw", 0, "No mail matches “zqxjvw”."}};
    // A word with a single hit may not exist in the fixture, so this case runs only when one was
    // found. The wording of the dialog is the same for one as for many.
    if (!one.isEmpty()) cases.append({one, 1, "Found 1 emails."});
    for (const Case &c : cases) {
      SCOPED_TRACE(c.query.toStdString());
      const Outcome r = verb({"search", c.query}, env);
      EXPECT_EQ(r.code, 0) << r.err.toStdString();
      QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
      ASSERT_FALSE(lines.isEmpty());
      // Takes the dialog off the end, so that the lines left to count are the hits alone.
      EXPECT_EQ(lines.takeLast(), c.dialog);
      EXPECT_EQ(lines.size(), c.lines);
      for (const QString &line : lines) EXPECT_TRUE(line.contains(": ") && line.endsWith(")")) << line.toStdString();
    }
  }

  const Outcome escaped = verb({"search", "zqxescape"}, env);
  EXPECT_EQ(escaped.code, 0) << escaped.err.toStdString();
  EXPECT_TRUE(escaped.out.contains(QString("Pay \uFFFD]0;owned\uFFFD now zqxescape"))) << escaped.out.toStdString();
  // The subject in the store still holds the escape character; the output must not.
  EXPECT_FALSE(escaped.out.contains(QChar(0x1b)));
  EXPECT_TRUE(escaped.out.endsWith("Found 1 emails.\n")) << escaped.out.toStdString();

  // No AI is set up: the plain summary of the unread mail.
  const Outcome summary = verb({"summarize"}, env);
  EXPECT_EQ(summary.code, 0) << summary.err.toStdString();
  // With no AI the text is built from the count. A store without unread mail has a sentence of its
  // own, so both outcomes are covered whatever the fixture holds.
  if (expected.unreadListed > 0)
    EXPECT_TRUE(summary.out.startsWith(QString::number(expected.unreadListed) + " unread. ")) << summary.out.toStdString();
  else
    EXPECT_EQ(summary.out, "No unread mail.\n");

  // Junk recipients: nothing queued.
  for (const QString &to : {QString("not an address"), QString(""), QString("ann@example.org\r\nBcc: x@example.org")}) {
    SCOPED_TRACE(to.toStdString());
    const Outcome r = verb({"send-email", "--to", to, "--subject", "S", "--body", "B"}, env);
    // A question back to the user is an answer, not a failure, so the exit code is 0. The third
    // recipient holds a line break and a Bcc header and is refused as a whole.
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Who should it go to?\n");
  }

  // From an alias of the second account typed in capitals; a subject that
  // tries to add a header.
  const QString body = "a < b & \"c\" > d\nsecond line";
  const Outcome sent = verb({"send-email", "--to", "Ann <ann@example.org>", "--subject", "Hi\r\nBcc: x@example.org", "--body",
                         body, "--from", "BOSS@EXAMPLE.ORG"},
                        env);
  EXPECT_EQ(sent.code, 0) << sent.err.toStdString();
  // The answer uses the recipient's display name, while the SMTP envelope further down carries the
  // bare address.
  EXPECT_EQ(sent.out, "Sending to Ann.\n");
  EXPECT_TRUE(smtp.messages().isEmpty()) << "sent before the undo delay";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !smtp.messages().isEmpty(); }, 120000)) << readLog(root_).toStdString();
  // Leaves time for a second message to arrive, as the wait above ends with the first one.
  QTest::qWait(500);
  ASSERT_EQ(smtp.messages().size(), 1) << "a junk recipient was queued after all";
  const test::SMTPServer::Message got = smtp.messages().first();
  EXPECT_EQ(got.to, QStringList{"ann@example.org"});
  const QJsonObject m = parsed(got.data);
  EXPECT_EQ(m["from"].toString(), "BOSS@EXAMPLE.ORG");
  // One Subject and no Bcc show that the line break in the subject did not start a new header.
  EXPECT_EQ(m["subjects"].toArray().size(), 1);
  EXPECT_EQ(m["bcc"].toInt(), 0);
  // Mail uses CRLF line ends and may end with an extra one, so both are evened out before
  // comparing.
  EXPECT_EQ(m["text"].toString().replace("\r\n", "\n").trimmed(), body);
  // The plain text is escaped before it becomes HTML, and its line feed turns into a br tag.
  // Escaping after that step would have spoiled the tag.
  EXPECT_EQ(m["html"].toString().trimmed(),
            "<div style=\"font-family:-apple-system,Helvetica,Arial,sans-serif;font-size:14px\">"
            "a &lt; b &amp; &quot;c&quot; &gt; d<br>second line</div>");

  // New Message opens a compose window.
  const Outcome compose = verb({"new-message", "--to", "ann@example.org", "--subject", "Hello"}, env);
  EXPECT_EQ(compose.code, 0) << compose.err.toStdString();
  EXPECT_EQ(compose.out, "");
  // The log gives the number of recipients and not their addresses, in keeping with the checks
  // below.
  EXPECT_TRUE(QTest::qWaitFor([&] { return readLog(root_).contains("compose window opened (1 to, 0 cc, 0 bcc)"); }, 60000));

  // The log names who asked, never what.
  const QString log = readLog(root_);
  // ":1." begins the unique name the bus gives a connection, so the caller is logged by its
  // connection.
  EXPECT_TRUE(log.contains("intent SendEmail from :1.")) << log.toStdString();
  EXPECT_FALSE(log.contains("second line"));
  EXPECT_FALSE(log.contains("Bcc: x@example.org"));
  // This address was used both for the mail sent and for the compose window, so the check covers
  // the logging of both.
  EXPECT_FALSE(log.contains("ann@example.org"));

  quirn.terminate();
  ASSERT_TRUE(quirn.waitForFinished(60000));
  EXPECT_EQ(quirn.exitCode(), 0);
}

// A local AI is ready without a key: its answer is the summary, and its
// failure reaches the caller as a failure rather than the plain fallback.
TEST_F(RunningQuirn, SummarizesByTheAIAndPassesItsFailureOn) {
  makeFixture(200);
  ASSERT_TRUE(fixture_.ok);
  // The test needs unread mail, because without it there would be nothing to summarise and the
  // AI's part would not be exercised.
  ASSERT_GT(expectedFigures(fixture_.databasePath, fixture_.accounts).unreadListed, 0);
  test::FakeAIProvider fake;
  ASSERT_TRUE(fake.running());
  // The replies are used in order: the first summarize gets the answer, the second gets the status
  // 500.
  fake.script(QJsonArray{QJsonObject{{"answer", "Three things need you."}},
                         QJsonObject{{"status", 500}, {"body", "{\"error\":\"down\"}"}}});
  QDir().mkpath(root_ + "/config/Quirn");
  {
    // QSettings writes its values when it is destroyed at the latest, so the block makes sure the
    // file is complete before the program starts.
    QSettings conf(root_ + "/config/Quirn/Quirn.conf", QSettings::IniFormat);
    // This value is stored as JSON text, with the quotation marks as part of it, while the base
    // address below is a plain string.
    conf.setValue("aiProvider", QByteArray("\"ollama\""));
    conf.setValue("aiBaseURL", fake.base().toString());
  }

  QProcessEnvironment env = quirnEnv(root_);
  test::PrivateBus bus(env);
  ASSERT_TRUE(bus.ok());
  env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
  QProcess quirn;
  quirn.setProcessEnvironment(env);
  quirn.setProcessChannelMode(QProcess::ForwardedChannels);
  quirn.start(QUIRN_BINARY, {});
  ASSERT_TRUE(quirn.waitForStarted());
  ASSERT_TRUE(QTest::qWaitFor([&] { return readLog(root_).contains("main window shown"); }, 120000));

  const Outcome answered = verb({"summarize"}, env);
  EXPECT_EQ(answered.code, 0) << answered.err.toStdString();
  EXPECT_EQ(answered.out, "Three things need you.\n");
  const Outcome failed = verb({"summarize"}, env);
  // A failure is told apart in three ways: exit code 1, nothing on standard output and the reason
  // on standard error.
  EXPECT_EQ(failed.code, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_TRUE(failed.err.startsWith("quirn: ")) << failed.err.toStdString();
  EXPECT_FALSE(failed.err.contains(" unread. ")) << "the fallback after a failure";
  // One request for each verb, so the failed one was not tried again.
  EXPECT_EQ(fake.requests().size(), 2);

  quirn.terminate();
  ASSERT_TRUE(quirn.waitForFinished(60000));
  EXPECT_EQ(quirn.exitCode(), 0);
}

// With no copy running, the bus starts one from the installed service file;
// the verb's own process never opens the store.
TEST_F(RunningQuirn, ACallWithNoCopyRunningStartsOne) {
  makeFixture(200);
  ASSERT_TRUE(fixture_.ok);
  // The smart inbox off: all inboxes are counted.
  QDir().mkpath(root_ + "/config/Quirn");
  {
    QFile conf(root_ + "/config/Quirn/Quirn.conf");
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[General]\nsmartInbox=false\n");
  }
  const Expected expected = expectedFigures(fixture_.databasePath, fixture_.accounts);
  QDir().mkpath(root_ + "/data/dbus-1/services");
  {
    // The template's placeholder is replaced by the binary under test. The session bus looks for
    // service files in dbus-1/services below XDG_DATA_HOME, so the result is written there before
    // the bus is started.
    QFile in(QUIRN_SERVICE_TEMPLATE);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QFile out(root_ + "/data/dbus-1/services/org.quirn.Quirn.Application.service");
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(in.readAll().replace("@QUIRN_SERVICE_EXEC@", QUIRN_BINARY));
  }

  QProcessEnvironment env = quirnEnv(root_);
  // The bus gets this environment because the copy it starts inherits its own from the bus,
  // including the data folder and the offscreen platform.
  test::PrivateBus bus(env);
  ASSERT_TRUE(bus.ok());
  env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
  QDBusConnection watcher = bus.connect("intents-watcher");
  // If the name were already taken, the call would be answered by that copy and starting one would
  // not be tested.
  ASSERT_FALSE(watcher.interface()->isServiceRegistered(SingleInstance::kService).value());

  const Outcome count = verb({"unread-count"}, env);
  EXPECT_EQ(count.code, 0) << count.err.toStdString();
  EXPECT_EQ(count.out, QString::number(expected.allInboxes) + " unread.\n");
  // One "store ready" in the shared log covers both claims: a single copy was started, and the
  // verb's process opened no store.
  EXPECT_EQ(readLog(root_).count("store ready"), 1) << readLog(root_).toStdString();

  // The started copy stays; end it.
  const auto pid = watcher.interface()->servicePid(SingleInstance::kService);
  // The bus started this copy, so the test has no QProcess for it and asks the bus for the process
  // id to signal.
  ASSERT_TRUE(pid.isValid());
  ::kill(static_cast<pid_t>(pid.value()), SIGTERM);
  // First the orderly stop of the accounts, then the release of the name below, which shows that
  // the copy is gone from the bus.
  EXPECT_TRUE(QTest::qWaitFor([&] { return readLog(root_).contains("every account stopped"); }, 60000));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !watcher.interface()->isServiceRegistered(SingleInstance::kService).value(); }, 60000));
}

// Without a bus the verb says why and fails.
TEST(Intents, WithoutABusTheVerbFails) {
  QProcessEnvironment env = quirnEnv(test::freshDir("intents-no-bus"));
  // Replaces the inherited address, so the verb can't reach a copy of quirn on the desktop's
  // session bus.
  env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  const Outcome r = verb({"unread-count"}, env);
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.startsWith("quirn: ")) << r.err.toStdString();
  // An unknown verb also ends with code 1 and a message on standard error.
  const Outcome bad = verb({"fly"}, env);
  EXPECT_EQ(bad.code, 1);
  EXPECT_FALSE(bad.err.isEmpty());
}

}  // namespace
