// The quirn-ai tool: one request with the user's settings and stored mail.
#include "support/ai_fixture.h"

#include "peers/fake_ai_provider.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QProcess>

namespace quirn::test {
namespace {

class AITool : public AIFixture {
protected:
  struct Ran {
    int code = -1;
    QString out;
    QString err;
  };
  // Runs the tool as a process of its own, which sees the test's accounts and mail only through
  // the files in dir_. waitForFinished() doesn't run this thread's event loop, so the fake
  // provider has to answer from elsewhere.
  Ran run(const QStringList &args) {
    QProcess p;
    p.start(binaryDir() + "/tools/quirn-ai", QStringList{"--data-dir", dir_} + args);
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
  }
};

TEST_F(AITool, AsksAboutTheStoredMailAndListsTheSources) {
  FakeAIProvider fake;
  ASSERT_TRUE(fake.running());
  addAccount("Ann");
  // Written out explicitly, so that the file is known to be complete before the tool reads it.
  ASSERT_TRUE(AccountFile::saveTo(dir_ + "/accounts.json", accounts_->accounts()));
  const QDateTime t0(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);
  ASSERT_TRUE(store_->upsertMessages(QList<MailMessage>{mailMessage("m-1", "Parcel", "Your parcel ships", t0),
                                                        mailMessage("m-2", "Parcel again", "Parcel is late",
                                                                    t0.addDays(1))}));
  choose(AIProvider::ollama, {}, fake.base().toString());
  fake.script(QJsonArray{QJsonObject{{"answer", "It ships [2]."}}});
  const Ran ask = run({"--ask", "Where is the parcel?"});
  EXPECT_EQ(ask.code, 0) << ask.err.toStdString();
  // Sources are numbered newest first: m-2 is a day younger and becomes [1], so the [2] in the
  // answer means m-1.
  EXPECT_EQ(ask.out, "It ships [2].\n[1] m-2\n[2] m-1\n");
  const QJsonArray messages = fake.lastBody()["messages"].toArray();
  EXPECT_TRUE(messages[0].toObject()["content"].toString().startsWith("You help Ann with their email.\n\n"));
  EXPECT_TRUE(messages[1].toObject()["content"].toString().startsWith("Emails:\n[1] From: "));

  // Nothing is scripted for this request, so the fake's standard answer comes back.
  const Ran done = run({"--complete", "Reply with five words.", "Say hello to the user."});
  EXPECT_EQ(done.code, 0);
  EXPECT_EQ(done.out, "fake answer\n");

  fake.script(QJsonArray{QJsonObject{{"status", 503}, {"body", R"({"error":{"message":"overloaded"}})"}}});
  const Ran refused = run({"--complete", "i", "t"});
  // A refusal by the service gives exit code 1, with the message from the reply's body on the
  // error stream.
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err, "The AI service said: overloaded\n");
}

} // namespace
} // namespace quirn::test
