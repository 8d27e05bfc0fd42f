// The plan tools through real login shells (bash and zsh), with a stand-in
// tool in a temporary home.
#include "support/ai_fixture.h"

#include "ai/plan_tools.h"
#include "support/test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <signal.h>

namespace quirn::test {
namespace {

QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(data);
}

// Gone or a zombie waiting for whoever adopted it.
bool running(pid_t pid) {
  const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
  const qsizetype close = stat.lastIndexOf(')');
  return close > 0 && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

class PlanToolsTest : public AIFixture, public ::testing::WithParamInterface<const char *> {
protected:
  void SetUp() override {
    AIFixture::SetUp();
    oldHome_ = qgetenv("HOME");
    home_ = dir_ + "/home";
    ASSERT_TRUE(QDir().mkpath(home_));
    qputenv("HOME", home_.toUtf8());
    plans().setLoginShell(QString::fromLatin1(GetParam()));
  }
  void TearDown() override {
    AIFixture::TearDown();
    qputenv("HOME", oldHome_);
  }
  PlanTools &plans() { return client_->planTools(); }
  void install(const QString &name, const QString &folder = ".local/bin") {
    ASSERT_TRUE(QDir().mkpath(home_ + "/" + folder));
    const QString target = home_ + "/" + folder + "/" + name;
    QFile::remove(target);
    ASSERT_TRUE(QFile::copy(sourceDir() + "/tests/ai/fake_plan_tool.sh", target));
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  void mode(const QByteArray &m) { writeFile(home_ + "/mode", m); }
  // Written for both shells' login profiles.
  void profile(const QByteArray &text) {
    writeFile(home_ + "/.profile", text);
    writeFile(home_ + "/.bash_profile", text);
    writeFile(home_ + "/.zprofile", text);
  }
  QList<QByteArray> argv() {
    QList<QByteArray> out = readAll(home_ + "/record.argv").split('\0');
    if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
    return out;
  }
  QString runFolder() { return QString::fromUtf8(readAll(home_ + "/record.cwd")).trimmed(); }

  QByteArray oldHome_;
  QString home_;
};

const QString kNotes = "Sign as \"A\"; touch F; \"\n$(id) `id` 'q' \\ $HOME\nlast line";

TEST_P(PlanToolsTest, CommandLinesAndInputOfBothTools) {
  install("claude");
  install("codex");
  addAccount("Ann");
  prefs_.setWritingInstructions(kNotes);
  const QString system = client_->systemPrompt() + "\n\nDo it.";
  ASSERT_TRUE(system.contains(kNotes));
  struct Row {
    const char *name;
    AIProvider provider;
    QString model;
    QList<QByteArray> args;  // after the tool's own path; "@ANSWER" = the answer file
    QByteArray input;
    QString answer;
  } rows[] = {
      {"claude, tool's model", AIProvider::claudePlan, "",
       {"-p", "--output-format", "text", "--max-turns", "1", "--system-prompt", system.toUtf8()},
       "the user's text", "claude answer"},
      {"claude, chosen model", AIProvider::claudePlan, "  opus \n",
       {"-p", "--output-format", "text", "--max-turns", "1", "--system-prompt", system.toUtf8(), "--model", "opus"},
       "the user's text", "claude answer"},
      {"codex, tool's model", AIProvider::chatgptPlan, "",
       {"exec", "--skip-git-repo-check", "--sandbox", "read-only", "--color", "never", "-o", "@ANSWER", "-"},
       (system + "\n\n---\n\nthe user's text").toUtf8(), "codex answer"},
      {"codex, chosen model", AIProvider::chatgptPlan, "gpt-5",
       {"exec", "--skip-git-repo-check", "--sandbox", "read-only", "--color", "never", "-o", "@ANSWER", "-m",
        "gpt-5", "-"},
       (system + "\n\n---\n\nthe user's text").toUtf8(), "codex answer"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    choose(row.provider, row.model);
    mode("ok");
    const Outcome<QString> got = outcomeOf(client_->complete("Do it.", "the user's text", 900));
    ASSERT_TRUE(got.value) << got.error.toStdString();
    EXPECT_EQ(*got.value, row.answer);
    const QString folder = runFolder();
    QList<QByteArray> expected = row.args;
    for (QByteArray &a : expected)
      if (a == "@ANSWER") a = (folder + "/answer.txt").toUtf8();
    EXPECT_EQ(argv(), expected);
    EXPECT_EQ(readAll(home_ + "/record.stdin"), row.input);
    EXPECT_TRUE(folder.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/quirn-ai-")) << folder.toStdString();
    EXPECT_EQ(readAll(home_ + "/record.mode").trimmed(), "700");
    EXPECT_FALSE(QFileInfo::exists(folder));
  }
  // Nothing of the notes ran.
  EXPECT_FALSE(QFileInfo::exists(home_ + "/F"));
  EXPECT_FALSE(QFileInfo::exists(runFolder() + "/F"));
}

TEST_P(PlanToolsTest, AnswersAndFailuresFromTheToolsOutput) {
  install("claude");
  install("codex");
  const QString claudeSignIn =
      "Claude Code isn't signed in. Run `claude` once in a terminal and sign in with your Claude plan.";
  const QString codexSignIn = "Codex isn't signed in. Run `codex login` in a terminal and choose “Sign in with ChatGPT”.";
  struct Row {
    const char *name;
    AIProvider provider;
    QByteArray mode;
    QString answer;
    QString error;
  } rows[] = {
      {"codex answer file beats exit 1", AIProvider::chatgptPlan, "file-then-fail", "from the file", {}},
      {"codex empty file: stdout", AIProvider::chatgptPlan, "empty-file", "from stdout", {}},
      {"claude ignores answer files", AIProvider::claudePlan, "empty-file", "from stdout", {}},
      {"please run /login", AIProvider::claudePlan, "login", {}, claudeSignIn},
      {"Authentication failed", AIProvider::chatgptPlan, "auth", {}, codexSignIn},
      {"stdout when stderr is empty", AIProvider::claudePlan, "stdout-only-fail", {}, "plain failure on stdout"},
      {"1,000 characters: the last 300", AIProvider::claudePlan, "long", {}, QString("T").repeated(300)},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    choose(row.provider);
    mode(row.mode);
    const Outcome<QString> got = outcomeOf(client_->complete("i", "t", 900));
    if (row.error.isEmpty()) {
      ASSERT_TRUE(got.value) << got.error.toStdString();
      EXPECT_EQ(*got.value, row.answer);
    } else {
      EXPECT_TRUE(got.aiError);
      EXPECT_EQ(got.error, row.error);
    }
    EXPECT_FALSE(QFileInfo::exists(runFolder()));
  }
}

TEST_P(PlanToolsTest, ATimeOutEndsTheToolAndEverythingItStarted) {
  install("claude");
  choose(AIProvider::claudePlan);
  mode("sleep");
  plans().setRunTimeoutSeconds(8);  // time enough for the tool to start its child on a busy machine
  const Outcome<QString> got = outcomeOf(client_->complete("i", "t", 900));
  EXPECT_EQ(got.error, "The AI took too long to answer. Try again.");
  EXPECT_FALSE(QFileInfo::exists(runFolder()));
  const pid_t grandchild = pid_t(readAll(home_ + "/grandchild").trimmed().toInt());
  ASSERT_GT(grandchild, 0);
  QDeadlineTimer bound(60000);
  while (running(grandchild) && !bound.hasExpired()) spin(20);
  EXPECT_FALSE(running(grandchild)) << "the sleeping grandchild survived";
}

TEST_P(PlanToolsTest, AClientGoneMidRunEndsTheToolAndItsFuture) {
  install("claude");
  choose(AIProvider::claudePlan);
  mode("sleep");
  QFuture<QString> pending = client_->complete("i", "t", 900);
  QDeadlineTimer bound(60000);
  while (readAll(home_ + "/grandchild").isEmpty() && !bound.hasExpired()) spin(20);
  const pid_t grandchild = pid_t(readAll(home_ + "/grandchild").trimmed().toInt());
  ASSERT_GT(grandchild, 0);
  client_.reset();
  ASSERT_TRUE(awaitFuture(pending));
  EXPECT_TRUE(pending.isCanceled());
  while (running(grandchild) && !bound.hasExpired()) spin(20);
  EXPECT_FALSE(running(grandchild));
}

TEST_P(PlanToolsTest, AMebibyteInAndOutDoesNotStall) {
  install("claude");
  choose(AIProvider::claudePlan);
  mode("echo");
  QString big;
  for (int i = 0; big.size() < (1 << 20); ++i) big += QString("line %1 of the long text\n").arg(i);
  const Outcome<QString> got = outcomeOf(client_->complete("i", big, 900));
  ASSERT_TRUE(got.value) << got.error.toStdString();
  EXPECT_EQ(*got.value, big.trimmed());
}

TEST_P(PlanToolsTest, ToolsAreFoundOnTheLoginPathButNotAsAliases) {
  choose(AIProvider::claudePlan);
  profile("alias claude='echo hi'\nclaude() { echo hi; }\n");
  EXPECT_FALSE(plans().findTool(AIProvider::claudePlan));
  const Outcome<QString> missing = outcomeOf(client_->complete("i", "t", 900));
  EXPECT_EQ(missing.error, PlanTools::installHint(AIProvider::claudePlan));
  EXPECT_TRUE(missing.error.contains("in a terminal"));

  install("codex", "tools/bin");
  profile("PATH=\"$HOME/tools/bin:$PATH\"; export PATH\n");
  EXPECT_EQ(plans().findTool(AIProvider::chatgptPlan), home_ + "/tools/bin/codex");
  EXPECT_TRUE(PlanTools::installHint(AIProvider::chatgptPlan).contains("`npm i -g @openai/codex`"));
}

TEST_P(PlanToolsTest, LookupsAreRememberedForThirtySeconds) {
  QDateTime now = QDateTime::currentDateTimeUtc();
  plans().setClock([&] { return now; });
  choose(AIProvider::claudePlan);
  QSignalSpy changed(client_.get(), &AIClient::readinessChanged);
  EXPECT_FALSE(client_->isReady());
  ASSERT_TRUE(awaitFuture(plans().toolPath(AIProvider::claudePlan)));
  EXPECT_EQ(plans().lookupCount(), 1);
  install("claude");
  now = now.addSecs(20);
  EXPECT_FALSE(client_->isReady());  // "not found" is remembered too
  ASSERT_TRUE(awaitFuture(plans().toolPath(AIProvider::claudePlan)));
  EXPECT_EQ(plans().lookupCount(), 1);
  now = now.addSecs(11);
  EXPECT_FALSE(client_->isReady());  // stale: looked up again, in the background
  ASSERT_TRUE(awaitFuture(plans().toolPath(AIProvider::claudePlan)));
  EXPECT_EQ(plans().lookupCount(), 2);
  EXPECT_TRUE(client_->isReady());
  EXPECT_GE(changed.count(), 1);
}

TEST_P(PlanToolsTest, ASlowLoginProfileNeverHoldsUpTheGUIThread) {
  profile("sleep 8\n");
  choose(AIProvider::chatgptPlan);
  QElapsedTimer call;
  call.start();
  EXPECT_FALSE(client_->isReady());
  const qint64 callMs = call.elapsed();
  QFuture<std::optional<QString>> lookup = plans().toolPath(AIProvider::chatgptPlan);
  EXPECT_FALSE(lookup.isFinished());  // the lookup runs while the call has long returned
  qint64 worstGap = 0;
  QElapsedTimer gap;
  gap.start();
  while (!lookup.isFinished()) {
    spin(5);
    worstGap = std::max(worstGap, gap.restart());
  }
  EXPECT_FALSE(lookup.result());
  std::printf("isReady %lld ms; longest GUI-thread gap during an 8 s login profile: %lld ms\n", (long long)callMs,
              (long long)worstGap);
}

INSTANTIATE_TEST_SUITE_P(Shells, PlanToolsTest, ::testing::Values("/bin/bash", "/usr/bin/zsh"),
                         [](const auto &info) { return std::string(QFileInfo(info.param).fileName().toStdString()); });

} // namespace
} // namespace quirn::test
