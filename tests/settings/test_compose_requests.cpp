/*
 * Sends mailto links and compose calls into AppState and inspects the ComposeDraft values that
 * come out. The fixture replaces three outward connections with lambdas: the hook that would open
 * a compose window collects drafts, the accounts source returns a list the tests can change, and
 * the main window callback counts its calls. A request therefore ends either in one more draft or,
 * without a usable account, in the add-account sheet. The last test checks the parsing and HTML
 * helpers directly, without a state.
 */
#include "settings/app_state.h"
#include "settings/compose_draft.h"
#include "settings/mailto_request.h"
#include "settings/prefs.h"
#include "support/settings_fixture.h"

using namespace quirn;
using quirn::test::SettingsTest;

namespace {

Account account(const QString &id, bool enabled) {
  Account a;
  a.id = id;
  a.email = id + "@example.com";
  a.enabled = enabled;
  return a;
}

QString list(const QList<Address> &addresses) {
  QStringList out;
  for (const Address &a : addresses) out << (a.name ? *a.name + " <" + a.email + ">" : a.email);
  return out.join(", ");
}

// Has to match the wrapper made by composeHTMLFromPlainText character for character, since the
// tests compare whole HTML strings.
const QString kDiv = "<div style=\"font-family:-apple-system,Helvetica,Arial,sans-serif;font-size:14px\">";

} // namespace

class ComposeRequestTest : public SettingsTest {
protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // The hook is static and the lambda holds this, so it would outlive the fixture if TearDown
    // did not replace it with an empty one.
    ComposeHooks::setOpenComposeWindow([this](const ComposeDraft &d) { drafts << d; });
    // Returns the member at the time of the call, so a test can assign accounts later and the next
    // request sees the new list.
    state.setAccountsSource([this] { return accounts; });
    state.setOpenMainWindow([this] { ++mainWindowOpened; });
  }
  void TearDown() override {
    ComposeHooks::setOpenComposeWindow({});
    SettingsTest::TearDown();
  }

  Prefs prefs;
  // Built from prefs, so it must stay declared after it; members are created in this order and
  // destroyed in reverse.
  AppState state{prefs};
  // The disabled account comes first so that "the first enabled account" and "the first account"
  // give different answers.
  QList<Account> accounts{account("acc-off", false), account("acc-1", true), account("acc-2", true)};
  QList<ComposeDraft> drafts;
  int mainWindowOpened = 0;
};

TEST_F(ComposeRequestTest, MailtoLinksBecomeDrafts) {
  // Keys match in any letter case, and the first of a repeated key wins. Addresses in the path
  // come before those of a "to" key. Addresses are decoded a second time if that succeeds: "%2540"
  // becomes "%40", then "@", while "%25zz" becomes "%zz" and stays so. In a body each "\n" turns
  // into <br> and a "\r" is kept. A subject ends at its first line break, so "50% off%0D%0ABcc:
  // ..." gives "50% off".
  const struct {
    const char *url;
    const char *to, *cc, *bcc, *subject, *body; // body as the HTML inside the div; nullptr: empty html
  } cases[] = {
      {"mailto:ann@example.com", "ann@example.com", "", "", "", nullptr},
      {"MAILTO:ann@example.com?SUBJECT=Hi&Body=line1%0Aline2", "ann@example.com", "", "", "Hi", "line1<br>line2"},
      {"mailto:a@example.com,b@example.com?to=c@example.com&cc=d@example.com&bcc=e@example.com",
       "a@example.com, b@example.com, c@example.com", "d@example.com", "e@example.com", "", nullptr},
      {"mailto:?to=c@example.com", "c@example.com", "", "", "", nullptr},
      {"mailto:?to=first@example.com&to=second@example.com", "first@example.com", "", "", "", nullptr},
      {"mailto:?to=a@example.com;b@example.com", "a@example.com, b@example.com", "", "", "", nullptr},
      {"mailto:x@example.com?body=%3Cb%3E%26%22quoted%22%3C/b%3E", "x@example.com", "", "", "",
       "&lt;b&gt;&amp;&quot;quoted&quot;&lt;/b&gt;"},
      {"mailto:x@example.com?body=a%0D%0Ab", "x@example.com", "", "", "", "a\r<br>b"},
      // "@" encoded twice; a "%" that is no escape after one decoding stays as decoded once.
      {"mailto:ann%2540example.com", "ann@example.com", "", "", "", nullptr},
      {"mailto:ann%25zz@example.com", "ann%zz@example.com", "", "", "", nullptr},
      // "+" is a plus, not a space.
      {"mailto:x@example.com?subject=a+b", "x@example.com", "", "", "a+b", nullptr},
      {"mailto:x@example.com?subject=a%2Bb%20c", "x@example.com", "", "", "a+b c", nullptr},
      {"mailto:x@example.com?subject", "x@example.com", "", "", "", nullptr},
      {"mailto:Ann%20%3Cann@example.com%3E", "Ann <ann@example.com>", "", "", "", nullptr},
      {"mailto:?cc=one@example.com,two@example.com&bcc=three@example.com", "", "one@example.com, two@example.com",
       "three@example.com", "", nullptr},
      // As desktops pass links: raw spaces, "|", a lone "%" (read tolerantly).
      {"mailto:ann@example.com?subject=Meeting notes&body=See you at 10", "ann@example.com", "", "", "Meeting notes",
       "See you at 10"},
      {"mailto:ann@example.com?subject=50% off | today&body=100%", "ann@example.com", "", "", "50% off | today", "100%"},
      {"mailto:ann@example.com?subject=50% off%0D%0ABcc: x@example.com&body=100%%0Asure", "ann@example.com", "", "",
       "50% off", "100%<br>sure"},
      {"mailto:ann@example.com?subject=%zz", "ann@example.com", "", "", "%zz", nullptr},
      {"mailto:ann@example.com?subject=%4", "ann@example.com", "", "", "%4", nullptr},
      {"mailto:ann@example.com, bob@example.com?cc=Cy Young <cy@example.com>", "ann@example.com, bob@example.com",
       "Cy Young <cy@example.com>", "", "", nullptr},
      // Unknown keys are ignored, however tempting.
      {"mailto:ann@example.com?attach=/etc/passwd&attachment=%2Froot&from=boss@example.com&X-Mailer=x&in-reply-to=%3Cid%3E",
       "ann@example.com", "", "", "", nullptr},
  };
  for (const auto &c : cases) {
    drafts.clear();
    state.handleMailtoURL(QString(c.url));
    // Fatal on purpose: the next line indexes the list, which was cleared above so that the draft
    // belongs to this link.
    ASSERT_EQ(drafts.size(), 1) << c.url;
    const ComposeDraft &d = drafts[0];
    EXPECT_EQ(list(d.to), c.to) << c.url;
    EXPECT_EQ(list(d.cc), c.cc) << c.url;
    EXPECT_EQ(list(d.bcc), c.bcc) << c.url;
    EXPECT_EQ(d.subject, c.subject) << c.url;
    // Without body text the draft has no HTML at all, not an empty div, although
    // composeHTMLFromPlainText("") on its own returns one.
    EXPECT_EQ(d.html, c.body ? kDiv + c.body + "</div>" : QString()) << c.url;
    EXPECT_EQ(d.accountID, "acc-1") << c.url;
    EXPECT_FALSE(d.id.isNull());
    EXPECT_FALSE(d.fromEmail);
    EXPECT_TRUE(d.plain.isEmpty() && d.references.isEmpty() && d.attachments.isEmpty());
    // A link fills recipients, subject and body. These checks run for each case, so they also
    // cover the one whose link carries attach and in-reply-to keys.
    EXPECT_FALSE(d.inReplyTo || d.replyToMessageID || d.quotedHTML || d.quotedText || d.draftToReplace);
    EXPECT_FALSE(d.isForward);
  }
}

// Text from a link never becomes a header line or a hidden recipient.
TEST_F(ComposeRequestTest, LinksCannotAddHeadersOrHiddenRecipients) {
  const struct {
    const char *url;
    const char *to, *cc, *bcc, *subject;
  } cases[] = {
      {"mailto:ann@example.com?subject=Hi%0D%0ABcc:%20evil@example.com", "ann@example.com", "", "", "Hi"},
      {"mailto:ann@example.com?subject=Hi%0Aevil", "ann@example.com", "", "", "Hi"},
      {"mailto:ann@example.com?subject=%0D%0AHi", "ann@example.com", "", "", ""},
      {"mailto:ann@example.com?cc=x@example.com%0D%0ABcc:evil@example.com", "ann@example.com", "", "", ""},
      {"mailto:ann@example.com%0D%0ABcc:evil@example.com", "", "", "", ""},
      {"mailto:ann@example.com%250D%250ABcc:evil@example.com", "", "", "", ""}, // encoded twice
      {"mailto:?to=ann@example.com%0Aevil@example.com", "", "", "", ""},
      // Each address must be one plain address.
      {"mailto:not-an-address", "", "", "", ""},
      {"mailto:a%20b@example.com", "", "", "", ""},
      {"mailto:ann@exa_mple.com,ok@example.com", "ok@example.com", "", "", ""},
      {"mailto:ann@@example.com", "", "", "", ""},
      {"mailto:%22evil@example.com%22@example.com", "", "", "", ""},
      {"mailto:?to=%3Cann@example.com%3E%3Cevil@example.com%3E", "", "", "", ""},
      {"mailto:?to==?utf-8?q?A=0D=0ABcc=3A_x=40example.com?=%20%3Cann@example.com%3E", "", "", "", ""},
      // Read tolerantly, a link still meets the same checks.
      {"mailto:a b@x.com", "", "", "", ""},
      {"mailto:ann@example.com|evil@example.com", "", "", "", ""},
      {"mailto:ann@example.com?subject=Hi there%0D%0ABcc: evil@example.com", "ann@example.com", "", "", "Hi there"},
      {"mailto:ann@example.com?cc=x@example.com%0ABcc: evil@example.com", "ann@example.com", "", "", ""},
      {"mailto:ann@example.com?to=bob@example.com evil@example.com", "ann@example.com", "", "", ""},
      // A Bcc from a link is kept in the draft, where the compose window shows it.
      {"mailto:ann@example.com?bcc=watcher@example.com", "ann@example.com", "", "watcher@example.com", ""},
  };
  for (const auto &c : cases) {
    drafts.clear();
    state.handleMailtoURL(QString(c.url));
    // Rejected recipients do not cancel the request; a draft opens with whatever is left, even if
    // that is nothing.
    ASSERT_EQ(drafts.size(), 1) << c.url;
    EXPECT_EQ(list(drafts[0].to), c.to) << c.url;
    EXPECT_EQ(list(drafts[0].cc), c.cc) << c.url;
    EXPECT_EQ(list(drafts[0].bcc), c.bcc) << c.url;
    EXPECT_EQ(drafts[0].subject, c.subject) << c.url;
  }
}

TEST_F(ComposeRequestTest, OtherSchemesAndBrokenURLsAreIgnored) {
  // The scheme must match in full, so "mailtox" is refused, and a bare address is no link.
  for (const char *url : {"https://example.com/?to=a@example.com", "mailtox:a@example.com", "a@example.com", ""}) {
    state.handleMailtoURL(QString(url));
    EXPECT_TRUE(drafts.isEmpty()) << url;
  }
  // An ignored link must not fall into the path for a missing account either.
  EXPECT_FALSE(state.showAddAccount());
  EXPECT_EQ(mainWindowOpened, 0);
  // A URL object that holds a stray "%" as text decodes it back.
  state.handleMailtoURL(QUrl("mailto:ann@example.com?subject=100%", QUrl::TolerantMode));
  // Tolerant parsing stores the lone "%" as "%25", so one decoding of the subject gives "100%"
  // again.
  ASSERT_EQ(drafts.size(), 1);
  EXPECT_EQ(drafts[0].subject, "100%");
}

TEST_F(ComposeRequestTest, AccountChoice) {
  // A link takes the first enabled account, whatever the list filter.
  state.setAccountFilter(QString("acc-2"));
  state.handleMailtoURL(QString("mailto:ann@example.com"));
  ASSERT_EQ(drafts.size(), 1);
  EXPECT_EQ(drafts.last().accountID, "acc-1");

  // compose uses the filtered account, even a disabled one.
  state.setAccountFilter(QString("acc-off"));
  state.compose();
  EXPECT_EQ(drafts.last().accountID, "acc-off");
  // An id that matches no account counts as no filter, and the first enabled account is used.
  state.setAccountFilter(QString("acc-gone"));
  state.compose();
  EXPECT_EQ(drafts.last().accountID, "acc-1");
  state.setAccountFilter(std::nullopt);
  state.compose({Address{QString("Ann"), "ann@example.com"}}, "Lunch", "1 < 2 & \"3\"\nok");
  // Refers into the list, so no further draft may be added while d is in use.
  const ComposeDraft &d = drafts.last();
  EXPECT_EQ(d.accountID, "acc-1");
  EXPECT_EQ(list(d.to), "Ann <ann@example.com>");
  EXPECT_EQ(d.subject, "Lunch");
  EXPECT_TRUE(d.cc.isEmpty() && d.bcc.isEmpty());
  EXPECT_EQ(d.html, kDiv + "1 &lt; 2 &amp; &quot;3&quot;<br>ok</div>");
  // One draft from the link and three from the compose calls.
  EXPECT_EQ(drafts.size(), 4);
  EXPECT_EQ(mainWindowOpened, 0);
  EXPECT_FALSE(state.showAddAccount());
}

TEST_F(ComposeRequestTest, WithoutAUsableAccountTheAddAccountSheetOpens) {
  accounts = {account("acc-off", false)};
  state.handleMailtoURL(QString("mailto:ann@example.com"));
  EXPECT_TRUE(drafts.isEmpty());
  EXPECT_TRUE(state.showAddAccount());
  // The sheet needs a main window to appear in; none exists in this test, so the callback is asked
  // for one.
  EXPECT_EQ(mainWindowOpened, 1);

  // Closed again so that the next check proves compose() opened it, and did not find it open from
  // the link.
  state.setShowAddAccount(false);
  state.compose();
  EXPECT_TRUE(drafts.isEmpty());
  EXPECT_TRUE(state.showAddAccount());
  EXPECT_EQ(mainWindowOpened, 2);

  // Narrowed to the disabled account, compose still uses it.
  state.setAccountFilter(QString("acc-off"));
  state.compose();
  ASSERT_EQ(drafts.size(), 1);
  EXPECT_EQ(drafts[0].accountID, "acc-off");

  accounts.clear();
  // An empty source counts as having no accounts. The filter still names "acc-off", which can no
  // longer be found, so compose() ends at the sheet.
  state.setAccountsSource({});
  state.setShowAddAccount(false);
  state.compose();
  EXPECT_TRUE(state.showAddAccount());
}

TEST(ComposeHelpers, QueryValuesAndHtmlBodies) {
  // The query is split at "&" and "=" before decoding, so the encoded "a%26b%3Dc" stays one value,
  // "a&b=c". A key without "=" has no value, which mailtoQueryValue returns as "", the same as for
  // a missing key.
  const QList<MailtoQueryItem> items = Mailto::queryItems("Subject=one&subject=two&flag&body=a%26b%3Dc&empty=");
  ASSERT_EQ(items.size(), 5);
  EXPECT_EQ(items[2], (MailtoQueryItem{"flag", std::nullopt}));
  EXPECT_EQ(items[3], (MailtoQueryItem{"body", QString("a&b=c")}));
  const struct {
    const char *name;
    const char *expected;
  } cases[] = {{"subject", "one"}, {"flag", ""}, {"body", "a&b=c"}, {"empty", ""}, {"missing", ""}};
  for (const auto &c : cases) EXPECT_EQ(AppState::mailtoQueryValue(c.name, items), c.expected) << c.name;
  EXPECT_TRUE(Mailto::queryItems("").isEmpty());

  // The ampersand must not be escaped after the other characters: "<" would turn into "&lt;" and
  // then into "&amp;lt;". Text that already reads "&lt;" is escaped like any other and shows as
  // typed.
  const struct {
    const char *text;
    const char *inner;
  } html[] = {
      {"", ""},
      {"a\nb", "a<br>b"},
      {"a\r\nb", "a\r<br>b"},
      {"&lt;", "&amp;lt;"},
      {"<script>\"x\"</script>", "&lt;script&gt;&quot;x&quot;&lt;/script&gt;"},
      {"it's", "it's"},
  };
  for (const auto &c : html) EXPECT_EQ(composeHTMLFromPlainText(c.text), kDiv + c.inner + "</div>") << c.text;

  // Decoding is all or nothing: one malformed escape, or bytes that are not valid UTF-8 such as a
  // lone "%C3", gives no value. That lets a caller tell failure from an empty result and keep the
  // undecoded text.
  const struct {
    const char *text;
    std::optional<QString> decoded;
  } decode[] = {
      {"a%40b", QString("a@b")}, {"%zz", std::nullopt}, {"%4", std::nullopt},   {"%", std::nullopt},
      {"%C3%A9", QString::fromUtf8("\xC3\xA9")},        {"%C3", std::nullopt}, {"%FF%FE", std::nullopt},
      {"plain", QString("plain")}, {"a+b", QString("a+b")},
  };
  for (const auto &c : decode) EXPECT_EQ(Mailto::percentDecode(c.text), c.decoded) << c.text;
}
