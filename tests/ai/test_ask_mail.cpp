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

// The candidates as they were first found, by reading every match of every
// term whole: each of the first six terms' 15 newest matches, newest first,
// and of equal dates the one found first; at most 25.
QList<MailMessage> candidatesReadWhole(MailStore &store, const QString &question) {
  QList<MailMessage> found;
  QSet<QString> seen;
  const QStringList terms = AIClient::searchTerms(question);
  for (qsizetype i = 0; i < std::min<qsizetype>(6, terms.size()); ++i)
    for (MailMessage &m : store.search(terms[i], 15))
      if (!seen.contains(m.id)) {
        seen.insert(m.id);
        found.append(std::move(m));
      }
  if (found.isEmpty()) found = store.newestInboxAndSent(25);
  std::stable_sort(found.begin(), found.end(),
                   [](const MailMessage &a, const MailMessage &b) { return a.date > b.date; });
  if (found.size() > 25) found.resize(25);
  return found;
}

TEST_F(AskMail, CandidatesAreTheMatchesReadWhole) {
  // 30 landlord and 20 deposit letters, the newest of each sharing their
  // dates, so that the one of the term searched first goes first; long
  // bodies; every folder. 70
  // more with words that begin "zeta", too many for the index's own lookup
  // of a prefix.
  QList<MailMessage> all;
  auto add = [&](const QString &id, const QString &body, const QDateTime &date, FolderRole role) {
    all << mailMessage(id, "About " + id, body, date, role);
  };
  const FolderRole roles[] = {FolderRole::inbox, FolderRole::sent, FolderRole::archive, FolderRole::inbox};
  for (int i = 1; i <= 30; ++i)
    add(QString("l-%1").arg(i), "The landlord wrote. " + QString("x").repeated(i % 3 == 0 ? 20000 : 10),
        kStart.addDays(i), roles[i % 4]);
  for (int i = 1; i <= 20; ++i)
    add(QString("d-%1").arg(i), i % 4 == 0 ? "The deposit and the landlord." : "The deposit is back.",
        kStart.addDays(i <= 5 ? 31 - i : i - 5), roles[(i + 1) % 4]);
  for (int i = 1; i <= 70; ++i)
    add(QString("z-%1").arg(i), QString("zeta%1 landlord").arg(i, 3, 10, QChar('0')), kStart.addSecs(i * 3600),
        FolderRole::inbox);
  ASSERT_TRUE(store_->upsertMessages(all));
  for (const MailMessage &m : all) {
    MailStore::LoadedBody body;
    body.text = *m.bodyText;
    body.fullText = *m.bodyText;
    ASSERT_TRUE(store_->storeLoadedBody(m.id, body));
  }
  const QString questions[] = {
      "landlord deposit",                              // more than 25, ties across the terms
      "deposit landlord",                              // the same, the other term first
      "Did the zeta letters mention the deposit?",     // a prefix of many terms
      "What is this about?",                           // no term: the newest inbox and sent mail
      "quokka wombat",                                 // terms matching nothing
      "alpha bravo charlie delta echo foxtrot landlord",  // only six terms count
  };
  // Newest first by the index's rowids, or by the rows' dates where the
  // rowids do not follow them.
  for (const char *order : {"done", "inexact"}) {
    ASSERT_TRUE(store_->run("INSERT OR REPLACE INTO kv(key, value) VALUES('rowsByDate1', ?)", {QString(order)}));
    for (const QString &question : questions) {
      SCOPED_TRACE(std::string(order) + ": " + question.toStdString());
      const QList<MailMessage> want = candidatesReadWhole(*store_, question);
      const QList<MailMessage> got = client_->askMailCandidates(question);
      EXPECT_EQ(ids(got), ids(want));
      EXPECT_TRUE(got == want);
    }
  }
}

TEST_F(AskMail, MailStoredAfterAQuestionIsFoundByTheNext) {
  fillStore();
  EXPECT_EQ(ids(client_->askMailCandidates("zebra")), (QStringList{"m-19"}));
  MailMessage later = mailMessage("m-21", "Zebra again", "zebra crossing", kStart.addDays(21));
  ASSERT_TRUE(store_->upsertMessages({later}));
  MailStore::LoadedBody body;
  body.text = body.fullText = *later.bodyText;
  ASSERT_TRUE(store_->storeLoadedBody(later.id, body));
  EXPECT_EQ(ids(client_->askMailCandidates("zebra")), (QStringList{"m-21", "m-19"}));
  ASSERT_TRUE(store_->deleteMessage("m-21"));
  EXPECT_EQ(ids(client_->askMailCandidates("zebra")), (QStringList{"m-19"}));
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
