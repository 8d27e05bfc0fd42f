/*
 * Checks the text helpers for mail bodies with tables of input and expected output: collapsing
 * whitespace, turning HTML into plain text, recognising HTML, and finding one-time codes and
 * sign-in links. Each loop prints the name of a failing case. Separate tests cover the length
 * limits, which count characters as a reader sees them and not UTF-16 code units.
 */
#include "protocols/text_utils.h"

#include <gtest/gtest.h>

#include <optional>

using namespace quirn;

namespace {

QString u(const char16_t *s) { return QString::fromUtf16(s); }

struct TextCase {
  const char *name;
  QString input;
  QString expected;
};

} // namespace

TEST(TextUtils, CollapseWhitespace) {
  const TextCase cases[] = {
      {"runs of mixed whitespace", u(u"  a \n\t b  "), u(u"a b")},
      {"empty", QString(), QString()},
      {"only spaces and zero-width spaces", u(u" \u200B \u200B "), QString()},
      {"invisible removed after spaces collapse", u(u"a \u200B b"), u(u"a  b")},
      {"soft hyphen, joiners, BOM, CGJ", u(u"a\u00ADb\u200Cc\u200Dd\uFEFFe\u034Ff"), u(u"abcdef")},
      {"unicode spaces count as whitespace", u(u"a\u00A0\u2003b\u2028c"), u(u"a b c")},
  };
  for (const auto &c : cases) EXPECT_EQ(collapseWhitespace(c.input), c.expected) << c.name;
}

// A closing block tag gives a line feed and other tags a space: "</p><p>" becomes "\n ", hence the
// space before "Bye". Styles, scripts, heads and comments must go as a whole before single tags
// do, or their content would stay. A tag runs from "<" to the next ">", so "< 2 and <b>" is
// swallowed as one. Entities are decoded once, which leaves "&amp;lt;" as "&lt;".
TEST(TextUtils, HtmlToPlainText) {
  const TextCase cases[] = {
      {"paragraphs and nbsp", u(u"<p>Hi&nbsp;there</p><p>Bye</p>"), u(u"Hi there\n Bye")},
      {"style element in capitals", u(u"<STYLE>p{color:red}</STYLE>x"), u(u"x")},
      {"decimal reference not decoded", u(u"a&#8212;b"), u(u"a b")},
      {"zero-width reference removed", u(u"a&#8203;b"), u(u"ab")},
      {"three br tags", u(u"<br><br/><BR />x"), u(u"x")},
      {"three line feeds become two", u(u"one\n\n\ntwo"), u(u"one\n\ntwo")},
      {"unclosed script keeps its text", u(u"<script>alert(1)"), u(u"alert(1)")},
      {"comment removed", u(u"a<!-- hidden <b>x</b> -->b"), u(u"a b")},
      {"unclosed comment stays", u(u"a<!-- b"), u(u"a<!-- b")},
      {"head and title go", u(u"<html><head><title>T</title></head><body>Body</body></html>"), u(u"Body")},
      {"script with attributes", u(u"<script type=\"x\">var a=1;</script>ok"), u(u"ok")},
      {"named entities", u(u"&lt;b&gt; &quot;q&quot; &#39;s&apos; &copy;&hellip;&mdash;&ndash;"),
       u(u"<b> \"q\" 's' \u00A9\u2026\u2014\u2013")},
      {"typographic quotes", u(u"&lsquo;a&rsquo; &ldquo;b&rdquo;"), u(u"\u2018a\u2019 \u201Cb\u201D")},
      {"escaped entity stays escaped", u(u"&amp;lt;"), u(u"&lt;")},
      {"hex reference and unknown entity stay", u(u"&#x41; &eacute;"), u(u"&#x41; &eacute;")},
      {"zwnj removed", u(u"a&zwnj;b"), u(u"ab")},
      {"list items and headings end lines", u(u"<h1>T</h1><ul><li>a</li><li>b</li></ul>"), u(u"T\n a\n b")},
      {"empty brackets are not a tag", u(u"a<>b"), u(u"a<>b")},
      {"a lone less-than runs to the next tag end", u(u"1 < 2 and <b>bold</b>"), u(u"1 bold")},
      {"less-than without any later tag end stays", u(u"1 < 2"), u(u"1 < 2")},
      {"tabs and spaces collapse", u(u"a \t\t b"), u(u"a b")},
      {"style prefix matches longer names", u(u"<stylesheet>x</style>y"), u(u"y")},
      {"text of a second style kept when the first is unclosed",
       u(u"<style>a<style>b"), u(u"a b")},
  };
  for (const auto &c : cases) EXPECT_EQ(htmlToPlainText(c.input), c.expected) << c.name;
}

TEST(TextUtils, HtmlToPlainTextManyUnclosedStyleTags) {
  // Every tag stays an ordinary tag when none is ever closed.
  QString html;
  // Gives 80,000 characters with no closing tag. Looking for one again from each opening tag would
  // read the rest of the text 10,000 times.
  for (int i = 0; i < 10000; ++i) html += QStringLiteral("<style>x");
  const QString text = htmlToPlainText(html);
  EXPECT_TRUE(text.startsWith(QStringLiteral("x x x")));
  // The full count shows that no text was dropped along with the unclosed tags.
  EXPECT_EQ(text.count(QLatin1Char('x')), 10000);
}

// The p tag counts only in its bare form, while meta is recognised with attributes. Case doesn't
// matter, and leading whitespace is passed over.
TEST(TextUtils, LooksLikeHTML) {
  struct Case {
    const char *name;
    QString input;
    bool expected;
  } cases[] = {
      {"spaces then doctype", u(u"   <!DOCTYPE html><html>"), true},
      {"html tag in capitals", u(u"<HTML><body>x</body></HTML>"), true},
      {"bare p tag", u(u"<p>hello</p>"), true},
      {"p tag with attributes", u(u"<p class=\"x\">hello</p>"), false},
      {"tags later on", u(u"Hello <b>world</b>"), false},
      {"empty", QString(), false},
      {"table", u(u"\n\t<table><tr><td>1</td></tr></table>"), true},
      {"meta", u(u"<meta charset=utf-8>"), true},
  };
  for (const auto &c : cases) EXPECT_EQ(looksLikeHTML(c.input), c.expected) << c.name;
}

TEST(TextUtils, LooksLikeHTMLReadsFourHundredCharactersAsUsersCountThem) {
  // A tag after 400 characters is not seen.
  EXPECT_FALSE(looksLikeHTML(QString(400, QLatin1Char(' ')) + QStringLiteral("<html>")));
  // 390 spaces and the 6 characters of the tag make 396, which fits within 400.
  EXPECT_TRUE(looksLikeHTML(QString(390, QLatin1Char(' ')) + QStringLiteral("<html>")));
  // Ideographic spaces with a combining mark are one character each, two code
  // units: 199 of them leave room for the start of the tag within 400.
  QString wide;
  for (int i = 0; i < 199; ++i) wide += u(u"\u3000\u0301");
  // 201 characters less the 199 wide ones leave two, the "<d". Counting code units would stop
  // after 100 pairs and one lone space, far before the tag.
  EXPECT_EQ(leadingCharacters(wide + QStringLiteral("<div>"), 201), wide + QStringLiteral("<d"));
}

// A keyword in the subject or body is needed before any number counts. Grouped digits are tried
// first, so "111 222" wins over the earlier 55512 and loses its separator. The year 2024 is passed
// over for what it looks like and not for its length, since 4242 is accepted. A mixed token needs
// at least one digit, and digits of other scripts are returned as written.
TEST(TextUtils, ExtractOneTimeCode) {
  struct Case {
    const char *name;
    QString subject;
    QString body;
    std::optional<QString> expected;
  } cases[] = {
      {"grouped digits", u(u"Your verification code"), u(u"Enter 123-456 to continue"), u(u"123456")},
      {"grouped with space", u(u"Login"), u(u"Code: 987 654."), u(u"987654")},
      {"year passed over", u(u"Security code"), u(u"(c) 2024 Example. Your code is 48213"), u(u"48213")},
      {"mixed token", u(u"Hello"), u(u"Your code is A1B2C3"), u(u"A1B2C3")},
      {"letters only is no code", u(u"Hello"), u(u"Your code is ABCDEF"), std::nullopt},
      {"no keyword", u(u"Hello"), u(u"Order 123456 shipped"), std::nullopt},
      {"hash-prefixed number skipped", u(u"Your code"), u(u"Ticket #12345"), std::nullopt},
      {"number inside a longer word skipped", u(u"Your code"), u(u"ref 12345abc"), std::nullopt},
      {"grouped wins over earlier plain digits", u(u"OTP"), u(u"Call 55512 or use 111 222"), u(u"111222")},
      {"keyword only in the body counts", u(u"Hi"), u(u"Use passcode 4242"), u(u"4242")},
      {"other-script digits accepted", u(u"Your code"), u(u"\u0661\u0662\u0663\u0664"),
       u(u"\u0661\u0662\u0663\u0664")},
  };
  for (const auto &c : cases) EXPECT_EQ(extractOneTimeCode(c.subject, c.body), c.expected) << c.name;
}

TEST(TextUtils, ExtractOneTimeCodeReadsOnlyTheFirst1500Characters) {
  const QString filler(1500, QLatin1Char('.'));
  // The filler uses up the whole window, so the code lies just outside it. The keyword is in the
  // subject, so only the position of the code decides.
  EXPECT_EQ(extractOneTimeCode(u(u"Your code"), filler + u(u" 734215")), std::nullopt);
  // 1490 dots, a space and 6 digits end at 1497, within the limit.
  EXPECT_EQ(extractOneTimeCode(u(u"Your code"), filler.left(1490) + u(u" 734215")), u(u"734215"));
  // Characters are what a reader sees: 1,490 letters with combining accents
  // are 1,490 characters, not 2,980, so a code right after them is found.
  QString accented;
  for (int i = 0; i < 1490; ++i) accented += u(u"e\u0301");
  EXPECT_EQ(extractOneTimeCode(u(u"Your code"), accented + u(u" 734215")), u(u"734215"));
}

// The subject must hold a sign-in phrase before links are looked at. Then the HTML is searched
// before the plain body, and the first https link with a keyword wins unless it is an unsubscribe
// link. Closing punctuation is cut off, so "id=1)." ends at "id=1".
TEST(TextUtils, FindSignInLink) {
  struct Case {
    const char *name;
    QString subject;
    QString body;
    std::optional<QString> html;
    std::optional<QString> expected;
  } cases[] = {
      {"magic link", u(u"Sign in to Example"), u(u"Click https://example.com/magic/abc to continue."),
       std::nullopt, u(u"https://example.com/magic/abc")},
      {"http only", u(u"Sign in to Example"), u(u"Click http://example.com/magic/abc"), std::nullopt,
       std::nullopt},
      {"unsubscribe skipped", u(u"Your login link"),
       u(u"https://example.com/login/unsubscribe and https://example.com/auth/ok"), std::nullopt,
       u(u"https://example.com/auth/ok")},
      {"subject without phrase", u(u"Weekly news"), u(u"https://example.com/login"), std::nullopt,
       std::nullopt},
      {"html searched first", u(u"Confirm your email"), u(u"https://example.com/confirm/2"),
       u(u"<a href=\"https://example.com/confirm/1\">go</a>"), u(u"https://example.com/confirm/1")},
      {"link without keyword skipped", u(u"Log in"), u(u"https://example.com/home then https://x.example/token/9"),
       std::nullopt, u(u"https://x.example/token/9")},
      {"trailing bracket and dot dropped", u(u"Magic link"), u(u"(see https://example.com/verify?id=1)."),
       std::nullopt, u(u"https://example.com/verify?id=1")},
  };
  for (const auto &c : cases) {
    const auto got = findSignInLink(c.subject, c.body, c.html);
    if (!c.expected) {
      // The message is built only when the check fails, so reading the link here never touches an
      // empty optional.
      EXPECT_FALSE(got.has_value()) << c.name << ": " << got->toString().toStdString();
    } else {
      // Has to stop the test, since the next line reads the value; the cases after a missing link
      // are then not run.
      ASSERT_TRUE(got.has_value()) << c.name;
      EXPECT_EQ(got->toString(), *c.expected) << c.name;
    }
  }
}
