// The writing prompts and the forms of mail in them, as golden tables.
#include "support/ai_fixture.h"

#include "ai/ai_text.h"

#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace quirn::test {
namespace {

// ICU's default locale and time zone are process-wide, so setting them once before the first test
// fixes what every test here sees. With the machine's own settings the expected date strings could
// differ.
class Prompts : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    // adoptDefault takes ownership of the zone that createTimeZone allocates, so nothing here
    // deletes it.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
  }
};

const QDateTime kDate = QDateTime(QDate(2024, 1, 5), QTime(15, 4), Qt::UTC);

// The rows pin where the cut falls. A "From:" line starts the history when each of the two lines
// above it is blank or the signature marker; one blank line is not enough. The result is then
// trimmed as a whole, which is why "-- " comes out as "--" at the end but keeps its space in
// mid-text, and why the first line loses its indent while a later one keeps its tab.
TEST_F(Prompts, QuotedHistoryIsStripped) {
  struct Row {
    const char *name;
    QString body;
    QString stripped;
  } rows[] = {
      {"every line quoted", "> a\n  > b\n>", ""},
      {"quoted lines between kept ones", "Hi\n> old\n>> older\nThere", "Hi\nThere"},
      {"attribution ends it", "Thanks\nOn Mon, 1 Jan 2024, Ann wrote:\n> x\nafter", "Thanks"},
      {"attribution wrapped over two lines", "Thanks\nOn Mon, 1 Jan 2024, Ann Smith\n<ann@x.com> wrote:\nmore",
       "Thanks\nOn Mon, 1 Jan 2024, Ann Smith\n<ann@x.com> wrote:\nmore"},
      {"attribution is case-sensitive", "ok\non Monday Ann wrote:", "ok\non Monday Ann wrote:"},
      {"From among the first three lines", "From: Bob\nHi\nThere", "From: Bob\nHi\nThere"},
      {"From after two blank lines", "a\nb\n\n\nFrom: x\nold", "a\nb"},
      {"From after a text line", "a\nb\nc\nFrom: x", "a\nb\nc\nFrom: x"},
      {"From after one blank line", "a\nb\nc\n\nFrom: x", "a\nb\nc\n\nFrom: x"},
      {"signature marker stays", "Hi\n-- \nAnn", "Hi\n-- \nAnn"},
      {"signature marker counts for From", "a\nb\n\n-- \nFrom: x\nold", "a\nb\n\n--"},
      {"original message", "Hi\n  -----Original Message-----\nold", "Hi"},
      {"underscore rule", "Hi\n________________________________\nFrom: x", "Hi"},
      {"31 underscores stay", "Hi\n_______________________________", "Hi\n_______________________________"},
      {"carriage returns stay with their lines", "Hi\r\n> q\r\nBye\r\n", "Hi\r\nBye"},
      {"kept lines keep their indent", "  one\n\ttwo  \n", "one\n\ttwo"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(AIClient::stripQuotedText(row.body), row.stripped);
  }
}

TEST_F(Prompts, DatesUseTheLocalesMediumDateAndShortTime) {
  // The two ends are checked apart because ICU may put a plain space or a narrow no-break space
  // before PM, depending on its locale data.
  const QString d = AIClient::dateForm(kDate);
  EXPECT_TRUE(d.startsWith("Jan 5, 2024, 3:04")) << d.toStdString();
  EXPECT_TRUE(d.endsWith("PM")) << d.toStdString();
}

TEST_F(Prompts, TranscriptHoldsTheLastEightWithinTheBudget) {
  QList<MailMessage> ten;
  for (int i = 1; i <= 10; ++i)
    ten << mailMessage(QString("m-%1").arg(i), QString("S%1").arg(i), QString("Body %1\n> quoted").arg(i),
                       kDate.addDays(i));
  // Eight short blocks stay far below 12000, so here the count does the dropping: of S1 to S10, S1
  // and S2 go.
  const QString all = AIClient::conversationTranscript(ten, 12000);
  // The newline in the pattern matters: without it "Subject: S1" would also match S10, which is
  // kept.
  EXPECT_FALSE(all.contains("Subject: S1\n"));
  EXPECT_FALSE(all.contains("Subject: S2\n"));
  for (int i = 3; i <= 10; ++i) EXPECT_TRUE(all.contains(QString("Subject: S%1\n").arg(i))) << i;
  EXPECT_FALSE(all.contains("quoted"));

  MailMessage one = mailMessage("m-1", "Lunch", "  Are   we\n\non?  ", kDate);
  // The body's runs of spaces and newlines shrink to single spaces, so "  Are   we\n\non?  "
  // becomes "Are we on?".
  const QString block = "From: Ada Lovelace <ada@example.com>\nDate: " + AIClient::dateForm(kDate) +
                        "\nSubject: Lunch\n\nAre we on?\n\n---\n";
  EXPECT_EQ(AIClient::conversationTranscript({one}, 12000), block);
  // A tight budget keeps the end of the transcript: the ten characters left are " on?", two
  // newlines, "---" and a newline.
  EXPECT_EQ(AIClient::conversationTranscript({one}, 10), block.right(10));  // begins mid-block
  EXPECT_EQ(AIClient::conversationTranscript({}, 12000), "");
  EXPECT_EQ(AIClient::conversationTranscript({one}, 0), "");

  MailMessage noBody = one;
  // With the body unset, the snippet takes its place in the block.
  noBody.bodyText.reset();
  noBody.snippet = "the snippet";
  EXPECT_TRUE(AIClient::conversationTranscript({noBody}, 12000).contains("\n\nthe snippet\n\n---\n"));

  // Lengths are characters as seen: an accented letter written as two code
  // points counts once.
  MailMessage accents = one;
  // 3005 accented letters are 6010 UTF-16 units. The per-message limit of 3000 letters therefore
  // keeps 6000 units, where a limit on units would stop at 1500 letters.
  accents.bodyText = QString("e\u0301").repeated(3005);
  const QString cut = AIClient::conversationTranscript({accents}, 12000);
  EXPECT_TRUE(cut.contains("\n\n" + QString("e\u0301").repeated(3000) + "\n\n---\n"));
  EXPECT_FALSE(cut.contains(QString("e\u0301").repeated(3001)));
  EXPECT_EQ(trailingCharacters(QString("x") + QString("e\u0301").repeated(2), 2), QString("e\u0301").repeated(2));
}

// A part with no content is left out together with its heading. A draft with any text goes in
// untrimmed, so its own final newline adds to the two that separate the parts.
TEST_F(Prompts, DraftReplyTexts) {
  const MailMessage m = mailMessage("m-1", "Lunch", "Are we on?", kDate);
  struct Row {
    const char *name;
    QList<MailMessage> conversation;
    QString draft;
    QString text;
  } rows[] = {
      {"nothing but the request", {}, "", "What to write: say yes"},
      {"a draft of spaces is left out", {}, "  \n ", "What to write: say yes"},
      {"the draft as typed", {}, "  Dear Ann,\n", "What the user has written so far:\n  Dear Ann,\n\n\nWhat to write: say yes"},
      {"with the conversation", {m}, "",
       "The conversation so far:\n" + AIClient::conversationTranscript({m}, 12000) + "\n\nWhat to write: say yes"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const AIPrompt p = AIClient::draftReplyPrompt("say yes", row.conversation, row.draft);
    EXPECT_EQ(p.text, row.text);
    EXPECT_EQ(p.maxTokens, 900);
    EXPECT_TRUE(p.instruction.startsWith("Write the body of an email in the user's voice."));
  }
}

TEST_F(Prompts, BriefingLines) {
  MailMessage a = mailMessage("m-1", "Invoice", "", kDate);
  a.snippet = "Your   invoice\n is ready";
  MailMessage b = mailMessage("m-2", "Hi", "", kDate);
  // An empty display name makes the line fall back to the address.
  b.from = Address{QString(""), "bob@example.com"};
  b.snippet = QString("x").repeated(250);
  EXPECT_EQ(AIClient::briefingPrompt({a, b}).text,
            "- Ada Lovelace: Invoice — Your invoice is ready\n- bob@example.com: Hi — " + QString("x").repeated(200));
  QList<MailMessage> many;
  for (int i = 0; i < 41; ++i) many << a;
  // 39 newlines separate 40 lines, so the 41st message is dropped and no newline follows the last
  // line.
  EXPECT_EQ(AIClient::briefingPrompt(many).text.count('\n'), 39);
  const AIPrompt empty = AIClient::briefingPrompt({});
  EXPECT_EQ(empty.text, "");
  EXPECT_EQ(empty.maxTokens, 600);
  EXPECT_TRUE(empty.instruction.contains("starting with \"• \""));
}

TEST_F(Prompts, RepliesAreSplitAtMarkers) {
  // Blank pieces are dropped before the limit of three applies: A, B, blank, C, D gives A, B, C.
  // Limiting first would lose C.
  EXPECT_EQ(AIClient::splitReplies("A\n###\nB\n###\n\n###\nC\n###\nD"), (QStringList{"A", "B", "C"}));
  EXPECT_EQ(AIClient::splitReplies("  Just one.  "), (QStringList{"Just one."}));
  // The marker splits in mid-line too; it needs no line of its own.
  EXPECT_EQ(AIClient::splitReplies("x###y"), (QStringList{"x", "y"}));
  EXPECT_EQ(AIClient::splitReplies(" ### "), QStringList());
  EXPECT_EQ(AIClient::suggestRepliesPrompt({}).maxTokens, 500);
}

TEST_F(Prompts, TranslationNamesTheLanguage) {
  // A code with no known language name goes into the instruction unchanged, as "qq" does.
  struct Row {
    QString code;
    QString name;
  } rows[] = {{"de", "German"}, {"fr", "French"}, {"pt-BR", "Portuguese (Brazil)"}, {"qq", "qq"}, {"", ""}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.code.toStdString());
    EXPECT_EQ(AIClient::translatePrompt("Hallo", row.code).instruction,
              "Translate the email into " + row.name + ". Keep the formatting. Return only the translation.");
  }
  // One letter over the limit: the front is kept and the last letter dropped, whereas the
  // transcript keeps its end.
  const AIPrompt p = AIClient::translatePrompt(QString("e\u0301").repeated(12001), "de");
  EXPECT_EQ(p.text, QString("e\u0301").repeated(12000));
  EXPECT_EQ(p.maxTokens, 900);
}

} // namespace
} // namespace quirn::test
