// The text functions around the user's words: the From address and
// signature chosen, the body of an HTML document, both quote styles and
// template placeholders.
#include "ui/compose/body_helpers.h"

#include <gtest/gtest.h>

using namespace quirn;

namespace {

// Each call builds a new account, so a test row can change its copy without touching the next.
// SignatureFor and ReplyFromAddress both rely on these addresses and signatures, so an edit here
// shifts the expected values in both.
Account accountWithAliases() {
  Account a;
  a.id = "acct";
  a.email = "me@example.com";
  a.displayName = "Ann Lee";
  a.signatureHTML = "<p>Ann</p>";
  Alias own{QUuid::createUuid(), "Ann Work", "Ann@Work.example", QString("<p>Work sig</p>")};
  Alias bare{QUuid::createUuid(), "Ann Bare", "bare@example.com", std::nullopt};
  Alias bareAgain{QUuid::createUuid(), "Ann Bare 2", "BARE@example.com", QString("<p>never reached</p>")};
  a.aliases = {own, bare, bareAgain};
  return a;
}

// The alias signature comes first, then the reply signature if this is a reply, then the
// account's. An alias that matches but has no signature of its own drops to the next step instead
// of ending the search.
TEST(SignatureFor, PicksTheAliasThenTheReplySignatureThenTheAccounts) {
  struct Row {
    const char *name;
    std::optional<QString> replySignature;
    std::optional<QString> from;
    bool reply;
    QString expected;
  };
  // An unset reply signature and one set to no text are different cases: with reply true, the
  // first falls back to the account's signature and the second yields none. With reply false,
  // neither is consulted.
  const Row rows[] = {
      {"alias with its own signature, new message", std::nullopt, QString("ann@work.example"), false,
       "<p>Work sig</p>"},
      {"alias with its own signature wins over the reply signature", QString("<p>Reply</p>"),
       QString("ANN@WORK.EXAMPLE"), true, "<p>Work sig</p>"},
      {"alias without one, reply: the reply signature", QString("<p>Reply</p>"), QString("bare@example.com"), true,
       "<p>Reply</p>"},
      {"alias without one: later aliases with that address are not searched", std::nullopt,
       QString("bare@example.com"), false, "<p>Ann</p>"},
      {"no From, reply without a reply signature", std::nullopt, std::nullopt, true, "<p>Ann</p>"},
      {"empty reply signature: replies carry none", QString(""), std::nullopt, true, ""},
      {"empty reply signature: new messages keep the normal one", QString(""), std::nullopt, false, "<p>Ann</p>"},
      {"unknown From", QString("<p>Reply</p>"), QString("other@example.com"), false, "<p>Ann</p>"},
  };
  for (const Row &r : rows) {
    // Names the row in a failure message; EXPECT_EQ does not stop the loop, so the remaining rows
    // still run.
    SCOPED_TRACE(r.name);
    Account a = accountWithAliases();
    a.replySignatureHTML = r.replySignature;
    EXPECT_EQ(signatureFor(a, r.from, r.reply), r.expected);
  }
}

TEST(ReplyFromAddress, FirstOwnAddressOfToThenCcInTheMessagesCase) {
  struct Row {
    const char *name;
    QList<Address> to, cc;
    QString expected;
  };
  // In the third row both lists hold an own address, so only the order of the walk decides. The
  // last row has no own address in To or Cc and gets the account's email.
  const Row rows[] = {
      {"alias in capitals keeps its case", {{std::nullopt, "friend@example.net"}, {std::nullopt, "ANN@WORK.EXAMPLE"}},
       {},
       "ANN@WORK.EXAMPLE"},
      {"Cc is walked after To", {{std::nullopt, "friend@example.net"}}, {{std::nullopt, "bare@example.com"}},
       "bare@example.com"},
      {"To before Cc", {{std::nullopt, "me@example.com"}}, {{std::nullopt, "bare@example.com"}}, "me@example.com"},
      {"reached by Bcc only: the account's address", {{std::nullopt, "friend@example.net"}}, {}, "me@example.com"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    MailMessage m;
    m.to = r.to;
    m.cc = r.cc;
    EXPECT_EQ(replyFromAddress(m, accountWithAliases()), r.expected);
  }
}

TEST(HtmlBodyContent, TakesWhatStandsInsideTheBody) {
  struct Row {
    const char *name;
    QString html, expected;
  };
  // The cut runs from the end of the start tag to the last closing tag, so "a</body>b</body>c"
  // loses only the c. Without a complete start tag there is nothing to cut at, and the input comes
  // back whole.
  const Row rows[] = {
      {"upper-case tags with attributes", "<HTML><BODY class=\"x\" style='a'>Hi <b>there</b></BODY></HTML>",
       "Hi <b>there</b>"},
      {"two closing tags: up to the last", "<body>a</body>b</body>c", "a</body>b"},
      {"no closing tag: the rest", "<body bgcolor=white>rest", "rest"},
      {"a fragment is returned unchanged", "<p>just a fragment</p>", "<p>just a fragment</p>"},
      {"a start tag never closed is returned unchanged", "x<body", "x<body"},
      {"empty", "", ""},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(htmlBodyContent(r.html), r.expected);
  }
}

// The HTML and text quotes pick their sources separately: with parsedTextOnly, the HTML comes from
// the stored body while the text comes from the parsed form.
TEST(QuotedOriginalHTML, QuotesInReplyAndForwardStyleFromTheBestSource) {
  struct Row {
    const char *name;
    std::optional<QString> bodyHTML, bodyText;
    QString snippet;
    std::optional<ParsedMessage> parsed;
    QuoteStyle style;
    QString html, text;
  };
  // A whole document, while the expected quote holds only the paragraph, so the html and body
  // wrappers must be stripped before quoting.
  ParsedMessage parsedHTML;
  parsedHTML.html = "<html><body><p>parsed</p></body></html>";
  parsedHTML.text = "parsed text";
  ParsedMessage parsedTextOnly;
  parsedTextOnly.text = "only text";
  // The attribution line is escaped here but stays raw in the text quote. It must stay in step
  // with the literal passed to quotedOriginalHTML below.
  const QString replyOpen =
      "<div class=\"mr-quote\">On day, A &lt;a@x&gt; wrote:<br><blockquote style=\"margin:0 0 0 "
      ".8ex;border-left:1px solid #ccc;padding-left:1ex\">";
  // Reply style wraps the HTML in a blockquote and prefixes each text line with "> ", even a blank
  // one, which keeps the trailing space. Forward style has neither, just a second <br> before the
  // content. Rows that have a body also set the snippet to "snip", so a fallback taken too early
  // would show in the output.
  const Row rows[] = {
      {"plain text, reply style: every line quoted, entities and <br>",
       std::nullopt,
       QString("a & b < c > \"d\"\n\nlast"),
       "snip",
       std::nullopt,
       QuoteStyle::reply,
       replyOpen + "a &amp; b &lt; c &gt; &quot;d&quot;<br><br>last</blockquote></div>",
       "On day, A <a@x> wrote:\n> a & b < c > \"d\"\n> \n> last"},
      {"stored HTML, reply style: its body markup unchanged",
       QString("<body><p>stored</p></body>"),
       QString("stored text"),
       "snip",
       std::nullopt,
       QuoteStyle::reply,
       replyOpen + "<p>stored</p></blockquote></div>",
       "On day, A <a@x> wrote:\n> stored text"},
      {"the parsed form wins over the stored body",
       QString("<p>stored</p>"),
       QString("stored text"),
       "snip",
       parsedHTML,
       QuoteStyle::forward,
       "<div class=\"mr-quote\">On day, A &lt;a@x&gt; wrote:<br><br><p>parsed</p></div>",
       "On day, A <a@x> wrote:\nparsed text"},
      {"parsed without HTML falls back to the stored HTML",
       QString("<p>stored</p>"),
       std::nullopt,
       "snip",
       parsedTextOnly,
       QuoteStyle::forward,
       "<div class=\"mr-quote\">On day, A &lt;a@x&gt; wrote:<br><br><p>stored</p></div>",
       "On day, A <a@x> wrote:\nonly text"},
      {"no body and no parsed form: the snippet",
       std::nullopt,
       std::nullopt,
       "the snippet",
       std::nullopt,
       QuoteStyle::reply,
       replyOpen + "the snippet</blockquote></div>",
       "On day, A <a@x> wrote:\n> the snippet"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    MailMessage m;
    m.bodyHTML = r.bodyHTML;
    m.bodyText = r.bodyText;
    m.snippet = r.snippet;
    // Receives both quotes by reference; a new draft for each row keeps an earlier result from
    // hiding a field left unwritten.
    ComposeDraft d;
    quotedOriginalHTML(m, r.parsed, d, "On day, A <a@x> wrote:", r.style);
    EXPECT_EQ(d.quotedHTML, r.html);
    EXPECT_EQ(d.quotedText, r.text);
  }
}

TEST(ExpandTemplatePlaceholders, FillsTheFourPlaceholders) {
  Account account;
  // The uneven spaces tell two placeholders apart: {my_name} gives the first word, "Ann", while
  // {my_full_name} keeps the name exactly as stored, spaces included.
  account.displayName = "  Ann   Lee ";
  struct Row {
    const char *name;
    QString text;
    std::optional<Address> recipient;
    std::optional<Account> account;
    QString expected;
  };
  // Without a display name, {first_name} takes the part before the @, "carol", and {name} the full
  // address. A missing recipient or account fills its placeholders with nothing, which is why the
  // "DeeDee {unknown} " result ends in a space. Unknown names and an unclosed brace are left as
  // typed.
  const Row rows[] = {
      {"a recipient with a name", "Hi {first_name} ({name}), {my_name} / {my_full_name}",
       Address{QString("Bob Stone"), "bob@example.net"}, account, "Hi Bob (Bob Stone), Ann /   Ann   Lee "},
      {"a recipient with only an address", "Hi {first_name}, {name}", Address{std::nullopt, "carol@example.org"},
       std::nullopt, "Hi carol, carol@example.org"},
      {"no recipient: empty, punctuation stays", "Hi {first_name}, ({name})!", std::nullopt, std::nullopt,
       "Hi , ()!"},
      {"placeholders everywhere, other braces stay", "{first_name}{first_name} {unknown} {my_name}",
       Address{QString("Dee"), "d@x"}, std::nullopt, "DeeDee {unknown} "},
      {"no placeholder: unchanged", "Plain {text", std::nullopt, account, "Plain {text"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(expandTemplatePlaceholders(r.text, r.recipient, r.account), r.expected);
  }
}

}  // namespace
