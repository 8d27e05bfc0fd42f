// Ask your mail on a real store with its full-text index; the stand-in
// provider shows the text that went out.
#include "support/ai_fixture.h"

#include "peers/fake_ai_provider.h"

#include <QJsonArray>

namespace quirn::test {
namespace {

const QDateTime kStart = QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);

class AskMail : public AIFixture {
protected:
  void SetUp() override {
    AIFixture::SetUp();
    ASSERT_TRUE(fake_.running());
    choose(AIProvider::ollama, {}, fake_.base().toString());
  }
  // Twenty messages, m-1 oldest; a few carry the words the questions use.
  void fillStore() {
    QList<MailMessage> all;
    for (int i = 1; i <= 20; ++i) {
      QString body = QString("Routine note number %1 about nothing much.").arg(i);
      FolderRole role = i % 5 == 0 ? FolderRole::sent : FolderRole::inbox;
      if (i == 3) body = "The landlord says the deposit comes back in May.";
      if (i == 7) body = "Deposit received, thanks.\n\nOn Mon, Ann wrote:\n> landlord secret";
      if (i == 12) body = "Your landlord called again.";
      if (i == 14) body = QString("Long deposit letter. ") + QString("y").repeated(5000);
      if (i == 18) role = FolderRole::archive;
      if (i == 19) body = "zebra quokka";
      all << mailMessage(QString("m-%1").arg(i), QString("Subject %1").arg(i), body, kStart.addDays(i), role);
    }
    all[9].bodyText.reset();  // m-10: only the snippet is known
    all[9].snippet = "Snippet-only message about the landlord";
    ASSERT_TRUE(store_->upsertMessages(all));
    for (const MailMessage &m : all)
      if (m.bodyText) {
        MailStore::LoadedBody body;
        body.text = *m.bodyText;
        body.fullText = *m.bodyText;
        ASSERT_TRUE(store_->storeLoadedBody(m.id, body));
      }
  }
  QString sentText() { return fake_.lastBody()["messages"].toArray()[1].toObject()["content"].toString(); }
  QStringList ids(const QList<MailMessage> &list) {
    QStringList out;
    for (const MailMessage &m : list) out << m.id;
    return out;
  }

  FakeAIProvider fake_;
};

TEST_F(AskMail, TermsFromTheQuestion) {
  struct Row {
    QString question;
    QStringList terms;
  } rows[] = {
      {"What did the landlord say about the deposit?", {"landlord", "say", "deposit"}},
      {"Q3 2024 budget", {"2024", "budget"}},
      {"e-mail", {}},
      {"Landlord LANDLORD landlord", {"landlord", "landlord", "landlord"}},
      {"Cafe\u0301 cre\u0300me", {"cafe\u0301", "cre\u0300me"}},
      {"Größe über_alles", {"größe", "über", "alles"}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.question.toStdString());
    EXPECT_EQ(AIClient::searchTerms(row.question), row.terms);
  }
}

TEST_F(AskMail, CandidatesAreFoundOnceAndNumberedNewestFirst) {
  fillStore();
  const Outcome<AskAnswer> got = outcomeOf(client_->askMail("What did the landlord say about the deposit?"));
  ASSERT_TRUE(got.value) << got.error.toStdString();
  EXPECT_EQ(got.value->answer, "fake answer");
  // m-3 matches both terms and is listed once; m-7's quoted landlord does
  // match the index, as the full text holds it.
  EXPECT_EQ(ids(got.value->sources), (QStringList{"m-14", "m-12", "m-10", "m-7", "m-3"}));
  const QString text = sentText();
  EXPECT_TRUE(text.startsWith("Emails:\n[1] From: Ada Lovelace <ada@example.com> To: me@example.com\nDate: "));
  EXPECT_TRUE(text.contains("\nSubject: Subject 14\nLong deposit letter. " + QString("y").repeated(879) + "\n\n[2] "));
  EXPECT_TRUE(text.contains("[3] From: "));
  EXPECT_TRUE(text.contains("\nSnippet-only message about the landlord\n\n"));
  EXPECT_TRUE(text.contains("\nDeposit received, thanks.\n\n[5] "));
  EXPECT_FALSE(text.contains("landlord secret"));
  EXPECT_TRUE(text.endsWith("\n\n\nQuestion: What did the landlord say about the deposit?"));
  EXPECT_EQ(fake_.lastBody()["messages"].toArray()[0].toObject()["content"].toString(),
            client_->systemPrompt() + "\n\nAnswer the user's question using only the emails below. Be brief and "
                                      "specific (dates, amounts, names). Cite emails like [2]. If the answer isn't "
                                      "there, say so.");
}

TEST_F(AskMail, OnlyTheFirstSixTermsAreSearched) {
  fillStore();
  const QList<MailMessage> found =
      client_->askMailCandidates("alpha bravo charlie delta echo foxtrot zebra landlord");
  EXPECT_EQ(found.size(), 19);  // nothing matched the six: the fallback
  EXPECT_FALSE(ids(found).contains("m-18"));
  const QList<MailMessage> seventh = client_->askMailCandidates("alpha bravo charlie delta echo zebra landlord");
  EXPECT_EQ(ids(seventh), (QStringList{"m-19"}));
}

TEST_F(AskMail, StopWordsAloneAskAboutTheNewestInboxAndSentMail) {
  fillStore();
  const QList<MailMessage> found = client_->askMailCandidates("What is this about?");
  QStringList expected;
  for (int i = 20; i >= 1; --i)
    if (i != 18) expected << QString("m-%1").arg(i);
  EXPECT_EQ(ids(found), expected);
}

TEST_F(AskMail, AnEmptyStoreStillAsks) {
  const Outcome<AskAnswer> got = outcomeOf(client_->askMail("Where is my parcel?"));
  ASSERT_TRUE(got.value) << got.error.toStdString();
  EXPECT_TRUE(got.value->sources.isEmpty());
  EXPECT_EQ(fake_.requests().size(), 1);
  EXPECT_EQ(sentText(), "Emails:\n\nQuestion: Where is my parcel?");
  EXPECT_EQ(fake_.lastBody()["model"].toString(), "llama3.2");
}

TEST_F(AskMail, AMessageWithoutRecipientsShowsAnEmptyToField) {
  MailMessage m = mailMessage("m-1", "Note", "landlord", kStart);
  m.to.clear();
  const AIPrompt p = AIClient::askMailPrompt("q", {m});
  EXPECT_TRUE(p.text.startsWith("Emails:\n[1] From: Ada Lovelace <ada@example.com> To: \nDate: "));
  EXPECT_EQ(p.maxTokens, 700);
}

TEST_F(AskMail, FailuresReachTheCaller) {
  fake_.script(QJsonArray{QJsonObject{{"status", 500}, {"body", R"({"error":"boom"})"}}});
  const Outcome<AskAnswer> got = outcomeOf(client_->askMail("parcel"));
  EXPECT_FALSE(got.value);
  EXPECT_EQ(got.error, "The AI service said: boom");
}

} // namespace
} // namespace quirn::test
