// The editor's rich text to the HTML that is sent, and HTML back into rich
// text in the house style; HTML import never reaches beyond data: URLs.
#include "ui/compose/rich_text.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

using namespace quirn;

namespace {

// The text rows below expect bare text at 14 pt, with no font-size written, so a format built on
// this one shows in the HTML just what the row itself changes.
QTextCharFormat plainFormat() {
  QTextCharFormat f;
  f.setFontPointSize(14);
  return f;
}

// A document in the house style with the given runs appended in order.
struct Doc {
  QTextDocument doc;
  // Members are initialised in the order of their declaration, so doc must stay above the cursor
  // that is built on its address.
  QTextCursor cursor{&doc};
  Doc() { doc.setDefaultFont(houseFont()); }
  // insertText turns a line feed into a new paragraph, which becomes a new div, while
  // QChar::LineSeparator stays inside the paragraph and becomes <br>.
  Doc &text(const QString &t, const QTextCharFormat &f = plainFormat()) {
    cursor.insertText(t, f);
    return *this;
  }
  // The pixels are stored as a resource under the name before the image is inserted, because the
  // image format carries nothing but that name. It sets no width either, so the width expected in
  // the HTML has to come from the picture.
  Doc &image(const QString &name, int width, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::green);
    doc.addResource(QTextDocument::ImageResource, QUrl(name), img);
    QTextImageFormat f;
    f.setName(name);
    cursor.insertImage(f);
    return *this;
  }
  // Drops the list of attachments, which suits rows without pictures; the image test calls the
  // converter itself to keep the list.
  QString html() {
    QList<Attachment> images;
    return attributedTextToHTML(doc, images);
  }
};

// Whatever the callback leaves alone keeps its value from plainFormat, so a row that sets just a
// colour is still at 14 pt.
QTextCharFormat with(std::function<void(QTextCharFormat &)> set) {
  QTextCharFormat f = plainFormat();
  set(f);
  return f;
}

// Each row compares the whole string, so the order of tags and style properties counts, and so
// does the absence of anything extra.
TEST(AttributedTextToHTML, WritesParagraphsAndRuns) {
  struct Row {
    const char *name;
    std::function<void(Doc &)> build;
    QString expected;
  };
  // Sizes and colours are expected to be cut, not rounded: 13.6 gives 13px where rounding would
  // give 14, and grey 0.5 gives 7F, which is 127, the whole part of 127.5. An empty paragraph
  // between two texts is kept as <div><br></div>, but the one opened by a final line feed
  // disappears.
  const Row rows[] = {
      {"empty editor", [](Doc &) {}, ""},
      {"Hello, empty, World: three divs", [](Doc &d) { d.text("Hello\n\nWorld"); },
       "<div>Hello</div><div><br></div><div>World</div>"},
      {"the same with a final line feed", [](Doc &d) { d.text("Hello\n\nWorld\n"); },
       "<div>Hello</div><div><br></div><div>World</div>"},
      {"escaping, double blanks and a line break in a paragraph",
       [](Doc &d) { d.text(QString("a&b<c>\"d\"   e") + QChar(QChar::LineSeparator) + "f"); },
       "<div>a&amp;b&lt;c&gt;&quot;d&quot; &nbsp; e<br>f</div>"},
      {"13.6 pt writes 13px", [](Doc &d) { d.text("x", with([](auto &f) { f.setFontPointSize(13.6); })); },
       "<div><span style=\"font-size:13px\">x</span></div>"},
      {"14.4 pt writes no size", [](Doc &d) { d.text("x", with([](auto &f) { f.setFontPointSize(14.4); })); },
       "<div>x</div>"},
      {"an underlined link has no <u>",
       [](Doc &d) {
         d.text("go", with([](auto &f) {
                  f.setAnchor(true);
                  // The ampersand and the quotes have to be escaped in the attribute, or the href
                  // would end at the first quote.
                  f.setAnchorHref("https://example.com/?a=1&b=\"2\"");
                  f.setFontUnderline(true);
                }));
       },
       "<div><a href=\"https://example.com/?a=1&amp;b=&quot;2&quot;\">go</a></div>"},
      {"a linked bold red run nests a, span, b",
       [](Doc &d) {
         d.text("red", with([](auto &f) {
                  f.setAnchor(true);
                  f.setAnchorHref("https://example.com/");
                  f.setFontWeight(QFont::Bold);
                  f.setForeground(QColor::fromRgbF(1, 0, 0));
                }));
       },
       "<div><a href=\"https://example.com/\"><span style=\"color:#FF0000\"><b>red</b></span></a></div>"},
      {"bold, italic, underline and strike nest b, i, u, s",
       [](Doc &d) {
         // The expected string has <s> outermost and <b> next to the text, so here the row's name
         // lists the tags from the inside out.
         d.text("all", with([](auto &f) {
                  f.setFontWeight(QFont::Bold);
                  f.setFontItalic(true);
                  f.setFontUnderline(true);
                  f.setFontStrikeOut(true);
                }));
       },
       "<div><s><u><i><b>all</b></i></u></s></div>"},
      {"grey 0.9 writes no colour",
       [](Doc &d) { d.text("g", with([](auto &f) { f.setForeground(QColor::fromRgbF(0.9, 0.9, 0.9)); })); },
       "<div>g</div>"},
      {"grey 0.5 writes one",
       [](Doc &d) { d.text("g", with([](auto &f) { f.setForeground(QColor::fromRgbF(0.5, 0.5, 0.5)); })); },
       "<div><span style=\"color:#7F7F7F\">g</span></div>"},
      {"size, family and colour in that order",
       [](Doc &d) {
         d.text("f", with([](auto &f) {
                  f.setFontPointSize(20);
                  // The family is written in single quotes because the style attribute is
                  // delimited by double ones. A family that itself contains a single quote would
                  // end that string early, hence the next row, where it is left out.
                  f.setFontFamilies({"DejaVu Serif"});
                  f.setForeground(QColor::fromRgbF(0, 0, 1));
                }));
       },
       "<div><span style=\"font-size:20px;font-family:'DejaVu Serif';color:#0000FF\">f</span></div>"},
      {"a family that could leave its quotes is not written",
       [](Doc &d) { d.text("f", with([](auto &f) { f.setFontFamilies({"Evil'};x:url(y)"}); })); }, "<div>f</div>"},
      {"the application's default family is not written",
       [](Doc &d) { d.text("f", with([](auto &f) { f.setFontFamilies({QGuiApplication::font().family()}); })); },
       "<div>f</div>"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    // A new document for each row keeps text and formats of one row out of the next.
    Doc d;
    r.build(d);
    EXPECT_EQ(d.html(), r.expected);
  }
}

TEST(AttributedTextToHTML, ImagesBecomeNumberedInlinePNGs) {
  Doc d;
  // The line feed after "b" puts the wide picture in the first div and the narrow one in the
  // second, while the numbering runs on across paragraphs.
  d.text("a").image("wide", 800, 20).text("b\n").image("narrow", 300, 20);
  QList<Attachment> images;
  const QString html = attributedTextToHTML(d.doc, images);
  // The loop and the checks after it index both entries, so a shorter list must end the test here.
  ASSERT_EQ(images.size(), 2);
  // The eight hex digits are not predicted: the test checks their shape, captures the number
  // before them, and later puts the actual identifiers into the expected HTML.
  const QRegularExpression cid("^img([12])-[0-9A-F]{8}@quirn$");
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Attachment &a = images[i];
    EXPECT_EQ(a.index, i + 1);
    EXPECT_EQ(a.filename, QString("image%1.png").arg(i + 1));
    EXPECT_EQ(a.mimeType, "image/png");
    EXPECT_TRUE(a.inline_);
    // The checks that follow dereference contentID, which must not be done when it is empty.
    ASSERT_TRUE(a.contentID);
    EXPECT_EQ(cid.match(*a.contentID).captured(1), QString::number(i + 1)) << a.contentID->toStdString();
    // One reference for each identifier ties the attachment to exactly one <img>.
    EXPECT_EQ(html.count("cid:" + *a.contentID), 1);
    EXPECT_EQ(a.size, a.data.size());
    // The hex escape ends at P, which is not a hex digit, so the literal is the byte 0x89 followed
    // by "PNG", as PNG data begins.
    EXPECT_TRUE(a.data.startsWith("\x89PNG"));
  }
  // The attachment keeps its full 800 pixels although the HTML shows it at 600; the limit affects
  // the width attribute and not the data. The 300 pixel picture is below the limit and is written
  // as 300.
  EXPECT_EQ(QImage::fromData(images[0].data).width(), 800);
  EXPECT_EQ(html, QString("<div>a<img src=\"cid:%1\" width=\"600\" style=\"max-width:100%\">b</div>"
                          "<div><img src=\"cid:%2\" width=\"300\" style=\"max-width:100%\"></div>")
                      .arg(*images[0].contentID, *images[1].contentID));
}

// Needs a first paragraph with at least one run. An empty document has none, which is why the
// import test skips its empty row before calling this.
QTextCharFormat firstFormat(const QTextDocument &doc) {
  return doc.begin().begin().fragment().charFormat();
}

TEST(HtmlToAttributedText, ImportsInTheHouseStyle) {
  struct Row {
    const char *name;
    QString html;
    QString text;
    double size;
    bool bold, italic;
    // nullopt means that the run must carry no foreground property at all, which is stricter than
    // being black.
    std::optional<QColor> color;
  };
  const Row rows[] = {
      {"no size becomes 14", "<p>plain</p>", "plain", 14, false, false, std::nullopt},
      {"12 pt, the default, becomes 14", "<span style=\"font-size:12pt\">twelve</span>", "twelve", 14, false, false,
       std::nullopt},
      {"18 pt stays", "<span style=\"font-size:18pt\">big</span>", "big", 18, false, false, std::nullopt},
      {"pixels count as points", "<span style=\"font-size:18px\">px</span>", "px", 18, false, false, std::nullopt},
      {"bold and italic stay, the family goes", "<b><i style=\"font-family:'Courier New'\">bi</i></b>", "bi", 14,
       true, true, std::nullopt},
      {"black becomes no colour", "<span style=\"color:#000000\">k</span>", "k", 14, false, false, std::nullopt},
      {"white becomes no colour", "<font color=\"#ffffff\">w</font>", "w", 14, false, false, std::nullopt},
      {"blue stays", "<span style=\"color:#0000ff\">b</span>", "b", 14, false, false, QColor(0, 0, 255)},
      {"trailing line feeds go", "<p>one</p><p></p><p></p>", "one", 14, false, false, std::nullopt},
      {"empty input", "", "", 14, false, false, std::nullopt},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    const auto doc = htmlToAttributedText(r.html);
    EXPECT_EQ(doc->toPlainText(), r.text);
    if (r.text.isEmpty()) continue;
    const QTextCharFormat f = firstFormat(*doc);
    EXPECT_DOUBLE_EQ(f.fontPointSize(), r.size);
    // Any weight from DemiBold up counts as bold, so the check does not depend on the exact weight
    // the HTML reader assigns.
    EXPECT_EQ(f.fontWeight() >= QFont::DemiBold, r.bold);
    EXPECT_EQ(f.fontItalic(), r.italic);
    // A family can be held under the list property or under the single-name one, so both have to
    // be absent.
    EXPECT_FALSE(f.hasProperty(QTextFormat::FontFamilies));
    EXPECT_FALSE(f.hasProperty(QTextFormat::FontFamily));
    if (r.color)
      EXPECT_EQ(f.foreground().color(), *r.color);
    else
      EXPECT_FALSE(f.hasProperty(QTextFormat::ForegroundBrush));
  }
}

TEST(HtmlToAttributedText, UnimportableHTMLIsShownAsItsPlainText) {
  // Lone surrogates cannot be written as UTF-8, so the reader never sees it.
  const QString html = QString("<b>bold</b> ") + QChar(0xD800) + " tail";
  const auto doc = htmlToAttributedText(html);
  // The text starts with "bold " and not with "<b>", so the tags are stripped even on this path.
  // Comparing just the start leaves open how the lone surrogate is shown.
  EXPECT_TRUE(doc->toPlainText().startsWith("bold "));
  const QTextCharFormat f = firstFormat(*doc);
  EXPECT_FALSE(f.fontWeight() >= QFont::DemiBold);
  EXPECT_DOUBLE_EQ(f.fontPointSize(), 14);
}

QByteArray pngBytes(int w, int h) {
  // QImage does not initialise its pixels, so they are filled before saving. The buffer writes
  // into the byte array through its address and has to be open for writing first.
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::red);
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "PNG");
  return out;
}

// The imported text carried into an editor's own document (which would
// load files by name) and sent: what pictures go with it.
QList<Attachment> imagesSentFor(const QString &html) {
  const auto imported = htmlToAttributedText(html);
  QTextDocument editor;
  QTextCursor cursor(&editor);
  insertRichText(cursor, *imported);
  QList<Attachment> images;
  // The returned HTML is ignored; the call is made for the list it fills, one entry for each
  // picture that could be loaded.
  attributedTextToHTML(editor, images);
  return images;
}

TEST(HtmlToAttributedText, LoadsOnlyDataImages) {
  QTcpServer server;
  // Port 0 lets the system choose a free port, which serverPort() reports when the address is
  // built below.
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  int connections = 0;
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    // One signal may stand for several waiting connections, so the loop takes them until none is
    // left.
    while (QTcpSocket *s = server.nextPendingConnection()) {
      ++connections;
      s->close();
    }
  });
  // The variable has to name a writable directory, since the test puts its picture there.
  const QString dir = qEnvironmentVariable("QUIRN_TEST_ROOT");
  const QString file = dir + "/picture.png";
  {
    // The inner scope closes the file before a row refers to it. It holds a valid PNG, so a count
    // of 0 means that the picture was refused and not that it was unreadable.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pngBytes(40, 30));
  }
  const QString remote = QString("http://127.0.0.1:%1/pixel.png").arg(server.serverPort());
  struct Row {
    const char *name;
    QString html;
    int images;
  };
  const Row rows[] = {
      {"a data: image loads", "<p>x<img src=\"data:image/png;base64," + pngBytes(20, 10).toBase64() + "\"></p>", 1},
      {"a local file does not", "<p>x<img src=\"file://" + file + "\"></p>", 0},
      {"a bare path does not", "<p>x<img src=\"" + file + "\"></p>", 0},
      {"a remote image does not", "<p>x<img src=\"" + remote + "\"></p>", 0},
      {"a remote background does not", "<table background=\"" + remote + "\"><tr><td>x</td></tr></table>", 0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(imagesSentFor(r.html).size(), r.images);
  }
  // Anything that tried would have connected by now.
  QTest::qWait(300);
  // This count covers what the picture count cannot: a table background would not be listed as a
  // picture even if it were fetched. The wait before it runs the event loop, without which
  // newConnection would not be delivered.
  EXPECT_EQ(connections, 0);
}

TEST(IsDefaultTextColor, NearBlackAndNearWhiteGreysCountAsNone) {
  struct Row {
    const char *name;
    QColor color;
    bool expected;
  };
  // Being dark or light is not enough, the channels must also agree: 0.1, 0.1, 0.1 counts as no
  // colour, but 0.1, 0.1, 0.2 is a colour. An invalid QColor is treated as no colour.
  const Row rows[] = {
      {"invalid", QColor(), true},
      {"black", QColor(0, 0, 0), true},
      {"white", QColor(255, 255, 255), true},
      {"grey 0.9", QColor::fromRgbF(0.9, 0.9, 0.9), true},
      {"grey 0.1", QColor::fromRgbF(0.1, 0.1, 0.1), true},
      {"grey 0.5", QColor::fromRgbF(0.5, 0.5, 0.5), false},
      {"near-black but tinted", QColor::fromRgbF(0.1, 0.1, 0.2), false},
      {"red", QColor(255, 0, 0), false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(isDefaultTextColor(r.color), r.expected);
  }
}

}  // namespace
