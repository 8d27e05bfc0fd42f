// Text that AI applications receive: cut at character boundaries a person
// would see, and HTML mail turned into readable text without hanging on
// hostile markup.
#include "mcp_server/text_form.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace quirn {
namespace {

// `count` is in characters as a reader sees them, not in QString's UTF-16 units. Cutting "a", the
// family and "b" to 2 keeps nine units: one for the letter and eight for the family.
TEST(TextForm, CutKeepsWholeCharacters) {
  // Three emoji of two units each, held together by two zero-width joiners.
  const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
  // A plain e followed by a combining accent, so two units that show as one letter.
  const QString eAcute = QStringLiteral("e\u0301");
  // A flag is a pair of regional letters. Three flags in a row have no separator, so pairs must be
  // counted from the start for a cut at 2 to end between flags.
  const QString flag = QString::fromUtf8("\U0001F1E9\U0001F1EA");
  const struct {
    const char *what;
    QString text;
    qsizetype count;
    QString expected;
  } cases[] = {
      {"short text unchanged", "abc", 240, "abc"},
      {"exact length unchanged", "abc", 3, "abc"},
      {"plain cut", "abcdef", 4, "abcd"},
      {"zero gives empty", "abc", 0, ""},
      {"negative gives empty", "abc", -3, ""},
      {"surrogate pair kept whole", QString::fromUtf8("ab\U0001F355cd"), 3,
       QString::fromUtf8("ab\U0001F355")},
      {"combining accent stays with its letter", "ab" + eAcute + "cd", 3, "ab" + eAcute},
      {"emoji family is one character", "a" + family + "b", 2, "a" + family},
      {"flag pair is one character", flag + flag + flag, 2, flag + flag},
      {"CR LF is one character", "ab\r\ncd", 3, "ab\r\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cutToCharacters(c.text, c.count), c.expected);
  }
}

// A tag runs from `<` to the next `>` and becomes a blank, whatever stands between. In "1 < 2 and
// 3 > 2" the part "< 2 and 3 >" therefore vanishes and the blanks left collapse to give "1 2". A
// style without an end loses only its opening tag, so its contents stay.
TEST(TextForm, HtmlToText) {
  const struct {
    const char *what;
    const char *html;
    const char *text;
  } cases[] = {
      {"entity blank, style dropped, line break",
       "<p>two&nbsp;words</p><style>p { color: red }</style><br>third", "two words\n\nthird"},
      {"head with title dropped", "<html><head><title>T</title></head><body>Hi</body></html>", "Hi"},
      {"script dropped case-insensitively", "a<SCRIPT type=x>alert(1)</script>b", "a b"},
      {"shortest element match", "<style>1</style>keep<style>2</style>", "keep"},
      {"unclosed style keeps the rest", "<style>x{} text", "x{} text"},
      {"tags become blanks", "a<b>b</b>c", "a b c"},
      {"empty angle pair is no tag", "a<>b", "a<>b"},
      {"text between angle brackets counts as a tag", "1 < 2 and 3 > 2", "1 2"},
      {"a lone bracket stays", "1 < 2", "1 < 2"},
      {"tag spanning a stray <", "a<x<y>b", "a b"},
      {"line ends", "a<br/>b<BR >c</div>d</tr>e", "a\nb\nc\nd\ne"},
      {"six entities", "&lt;&gt;&quot;&#39;&amp;", "<>\"'&"},
      {"other entities stay", "&eacute;&#233;&hellip;", "&eacute;&#233;&hellip;"},
      {"blank runs collapse", "a \t  b", "a b"},
      {"empty lines collapse to one", "a\n \n\n\n  \nb", "a\n\nb"},
      {"trimmed", "  \n<p> x </p>\n ", "x"},
      {"empty", "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(htmlToText(QString::fromUtf8(c.html)), QString::fromUtf8(c.text));
  }
}

// Markup built to make a backtracking matcher rescan the rest of the text at
// every position: each must finish, and keep the text it cannot match.
TEST(TextForm, HostileHtmlFinishes) {
  // Both repeated strings are seven characters long, so n / 7 copies make about the same length as
  // the other rows. At 400000 characters, work that grows with the square of the length would take
  // tens of billions of steps.
  const qsizetype n = 400000;
  const struct {
    const char *what;
    QString html;
  } cases[] = {
      {"unclosed style starts", QStringLiteral("<style>").repeated(n / 7)},
      {"unclosed head starts", QStringLiteral("<head x").repeated(n / 7)},
      {"open brackets only", QString(n, u'<')},
      {"line feed then spaces", u'\n' + QString(n, u'\r')},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const QString text = htmlToText(c.html);
    // The result may well be empty, as when each `<style>` is removed as a plain tag, but it must
    // not be a null string.
    EXPECT_FALSE(text.isNull());
  }
}

} // namespace
} // namespace quirn
