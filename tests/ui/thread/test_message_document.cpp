// The display document of a message body: its policy, mode style, colour
// scheme and zoom over every combination of inputs, the tracking images it
// drops, and plain text made into safe HTML.
#include "ui/thread/message_document.h"

#include <gtest/gtest.h>

using namespace quirn;
using namespace quirn::message_document;

namespace {

// The spaces before the semicolons count, as the policy line is compared character for character.
// default-src 'none' shuts off what is not listed, scripts and frames included; pictures, fonts
// and media may come from data: URLs, and pictures from cid: as well.
const char *kNoRemoteCSP =
    "default-src 'none'; img-src data: cid:; style-src 'unsafe-inline' ; font-src data: ; media-src data:";
// Adds http and https for pictures and https for styles and fonts. Scripts stay off and media stay
// data: even when remote content is allowed.
const char *kRemoteCSP =
    "default-src 'none'; img-src data: cid: https: http:; style-src 'unsafe-inline' https:; font-src data: https:; "
    "media-src data:";
const char *kTransparent = "html, body { background: transparent; }";
const char *kLightText =
    "html, body { color: #e6e6e6 !important; background: transparent !important; } a { color: #7fb2ff; } "
    "blockquote { border-color: #555 !important; color: #aaa; }";
// The page is drawn light and then turned over: invert(0.92) takes white from 1 to 0.08 and black
// from 0 to 0.92, and the hue rotation brings hues back near their own. Pictures are inverted once
// by themselves first, so the page's filter returns them almost to what they were.
const char *kInverting =
    "html { filter: invert(0.92) hue-rotate(180deg); background: #fff !important; } img, video, picture, "
    "[style*=\"background-image\"] { filter: invert(1) hue-rotate(180deg); }";

QStringList linesOf(const QString &doc) { return doc.split(QLatin1Char('\n')); }

}  // namespace

TEST(MessageDocument, PolicyModeSchemeAndZoomOverEveryInput) {
  struct Row {
    const char *name;
    QString html;
    bool remote;
    bool dark;
    double scale;
    const char *modeStyle;
    const char *scheme;
    const char *zoom;
  };
  const QString plain = "Hello <world> & friends";
  const QString htmlOwnColours = "<html><body bgcolor=\"#fff\"><p>Hi</p></body></html>";
  const QString htmlPlainColours = "<html><body><p>Hi</p></body></html>";
  // In light mode the style is transparent whatever the mail holds. In dark mode a mail with
  // colours of its own (a bgcolor or background attribute, a style element) is inverted, and keeps
  // the light scheme because it is drawn light before the filter; one without gets light text and
  // the dark scheme. The remote flag changes just the policy.
  const Row rows[] = {
      {"text, light", plain, false, false, 1.0, kTransparent, "light", "1.0"},
      {"text, light, remote", plain, true, false, 1.0, kTransparent, "light", "1.0"},
      {"text, dark: light text", plain, false, true, 1.0, kLightText, "dark", "1.0"},
      {"text, dark, remote, zoomed", plain, true, true, 1.1, kLightText, "dark", "1.1"},
      {"html own colours, light", htmlOwnColours, false, false, 1.0, kTransparent, "light", "1.0"},
      {"html own colours, dark: inverted", htmlOwnColours, false, true, 1.0, kInverting, "light", "1.0"},
      {"html own colours, dark, remote", htmlOwnColours, true, true, 1.1, kInverting, "light", "1.1"},
      {"html without colours, light", htmlPlainColours, false, false, 1.0, kTransparent, "light", "1.0"},
      {"html without colours, dark: light text", htmlPlainColours, false, true, 1.0, kLightText, "dark", "1.0"},
      {"html with a style element, dark: inverted", "<div><style>p{}</style>x</div>", true, true, 1.0, kInverting,
       "light", "1.0"},
      {"html with background attribute, dark", "<table background=\"x.png\"><tr><td>x</td></tr></table>", false,
       true, 1.0, kInverting, "light", "1.0"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const QStringList lines = linesOf(document(row.html, row.remote, row.dark, row.scale).text);
    // The lines below are read by index, so a different count must stop the test. A line added to
    // the document's head shifts these indexes.
    ASSERT_EQ(lines.size(), 14);
    EXPECT_EQ(lines[0], "<!DOCTYPE html><html><head><meta charset=\"utf-8\">");
    EXPECT_EQ(lines[1], QString("<meta http-equiv=\"Content-Security-Policy\" content=\"%1\">")
                            .arg(row.remote ? kRemoteCSP : kNoRemoteCSP));
    EXPECT_EQ(lines[2], QString("<meta name=\"color-scheme\" content=\"%1\">").arg(row.scheme));
    EXPECT_EQ(lines[4], QString("html { zoom: %1; overflow-y: hidden; }").arg(row.zoom));
    EXPECT_EQ(lines[11], ".mr-plain { white-space: pre-wrap; }");
    EXPECT_EQ(lines[12], row.modeStyle);
    EXPECT_TRUE(lines[13].endsWith("</body></html>"));
  }
}

// The mail's styles go to the end of the head, after the document's own, and the attributes of its
// body tag are dropped: class=x is gone. An empty mail still gets its mr-plain element.
// styleBlocks keeps the tags as written, upper case and attributes included, and drops the text
// between them.
TEST(MessageDocument, BodyAndCopiedStyles) {
  const MessageDocument doc = document(
      "<html><head><style>p { color: red }</style></head><body class=x><p>Hi</p></body></html>", false, false, 1.0);
  EXPECT_EQ(linesOf(doc.text).last(), "</style><style>p { color: red }</style></head><body><p>Hi</p></body></html>");
  EXPECT_EQ(linesOf(document("", false, false, 1.0).text).last(),
            "</style></head><body><div class=\"mr-plain\"></div></body></html>");
  EXPECT_EQ(styleBlocks("<STYLE a>x</STYLE> mid <style>y</style>"), "<STYLE a>x</STYLE><style>y</style>");
  EXPECT_EQ(styleBlocks("<p>none</p>"), "");
}

TEST(MessageDocument, TrackingImagesOneTagPerCase) {
  struct Row {
    const char *name;
    const char *tag;
    bool tracker;
  };
  // A tracker needs an http address as its source: cid:logo stays at width 1, as does a hidden
  // data: picture, and the word http in an alt text is no source. Sizes match as a whole, so width
  // 10 is not taken for width 1.
  const Row rows[] = {
      {"width=1", "<img src=\"https://news.example/a.png\" width=\"1\" height=\"1\">", true},
      {"width=10 is an ordinary image", "<img src=\"https://news.example/a.png\" width=\"10\">", false},
      {"width 0 unquoted", "<img width=0 src=https://news.example/a.png>", true},
      {"style 1px", "<img style=\"height: 1px\" src=\"https://news.example/a.png\">", true},
      {"display:none", "<img src=\"https://news.example/a.png\" style=\"display:none\">", true},
      {"visibility:hidden", "<img src=\"https://news.example/a.png\" style=\"visibility:hidden\">", true},
      {"cid: at width 1 stays", "<img src=\"cid:logo\" width=\"1\">", false},
      {"/PIXEL in any case", "<img src=\"https://news.example/PIXEL/x.gif\">", true},
      {"a service's endpoint", "<img src=\"https://u1.list-manage.com/track/open.php?u=1\">", true},
      {"no http at all", "<img src=\"data:image/png;base64,AAAA\" style=\"display:none\">", false},
      {"no source", "<img alt=\"http\">", false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(isTrackingImage(row.tag), row.tracker);
    // The div makes an HTML mail around the tag, which must then be gone or kept exactly as
    // written.
    const MessageDocument doc = document(QString("<div>a") + row.tag + "b</div>", false, false, 1.0);
    EXPECT_EQ(doc.text.contains(row.tag), !row.tracker);
  }
  // Pins the size of the list, so an entry added or lost has to be answered for here.
  EXPECT_EQ(trackerURLFragments().size(), 42);
}

TEST(MessageDocument, ReportsRemoteContentLeftAfterTrackers) {
  struct Row {
    const char *name;
    const char *html;
    bool remote;
  };
  // The question is asked after the trackers are out: a mail whose one remote address is a
  // tracking pixel reports nothing left. Apart from img sources, a background attribute in single
  // quotes and a url() with a space after the bracket count too.
  const Row rows[] = {
      {"only a tracker", "<div><img src=\"https://t.example/p.gif\" width=1 height=1></div>", false},
      {"remote image", "<div><img src=\"https://img.example/a.png\"></div>", true},
      {"remote background", "<table background='http://img.example/a.png'><tr><td>x</td></tr></table>", true},
      {"remote url()", "<div style=\"background:url( 'https://img.example/a.png')\">x</div>", true},
      {"cid and data only", "<div><img src=\"cid:a\"><img src=\"data:image/png;base64,AA\"></div>", false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(document(row.html, false, false, 1.0).refersToRemote, row.remote);
  }
}

TEST(MessageDocument, PlainToHTML) {
  struct Row {
    const char *name;
    QString text;
    QString html;
  };
  const Row rows[] = {
      {"escaped as typed", "a < b > c & \"d\"", "<div class=\"mr-plain\">a &lt; b &gt; c &amp; &quot;d&quot;</div>"},
      {"quoted lines grey", "hi\n> quoted\nend",
       "<div class=\"mr-plain\">hi\n<span style=\"color:#888\">&gt; quoted</span>\nend</div>"},
      {"a web address", "see https://example.com/a?x=1&y=2 now",
       "<div class=\"mr-plain\">see <a href=\"https://example.com/a?x=1&amp;y=2\">https://example.com/a?x=1&amp;y=2</a>"
       " now</div>"},
      {"link ends before >", "<https://example.com/a>",
       "<div class=\"mr-plain\">&lt;<a href=\"https://example.com/a\">https://example.com/a</a>&gt;</div>"},
      {"www address reads as http", "at www.example.org.",
       "<div class=\"mr-plain\">at <a href=\"http://www.example.org\">www.example.org</a>.</div>"},
      {"bare address", "mail ann@example.com today",
       "<div class=\"mr-plain\">mail <a href=\"mailto:ann@example.com\">ann@example.com</a> today</div>"},
      {"an address inside a URL is part of it", "https://example.com/u/ann@example.com",
       "<div class=\"mr-plain\"><a href=\"https://example.com/u/ann@example.com\">"
       "https://example.com/u/ann@example.com</a></div>"},
      {"a quote in a link cannot leave the attribute", "https://example.com/a\"onmouseover=x",
       "<div class=\"mr-plain\"><a href=\"https://example.com/a\">https://example.com/a</a>&quot;onmouseover=x</div>"},
      {"empty", "", "<div class=\"mr-plain\"></div>"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(plainToHTML(row.text), row.html);
  }
}

TEST(MessageDocument, ReloadKeyChangesOnlyWithInputs) {
  const QString base = reloadKey("body", false, false, 1.0);
  EXPECT_EQ(base, reloadKey("body", false, false, 1.0));
  // The key ends with the remote flag, the dark flag and the zoom, in the order of the arguments.
  // The zoom has one decimal even when whole, and the part before comes from the body.
  EXPECT_TRUE(base.endsWith("-false-false-1.0"));
  EXPECT_NE(base, reloadKey("body!", false, false, 1.0));
  EXPECT_NE(base, reloadKey("body", true, false, 1.0));
  EXPECT_NE(base, reloadKey("body", false, true, 1.0));
  EXPECT_TRUE(reloadKey("body", false, false, 1.1).endsWith("-1.1"));
}

// The data of an inline picture is passed through whole and never read as
// markup: the document of a mail equals the document of the same mail with
// a neutral payload, that payload then put back.
TEST(MessageDocument, PicturePayloadsPassThroughAndAreNeverReadAsMarkup) {
  // Words the scans look for, in base64's alphabet, among megabytes of data.
  const QString wordy = QString("AAAAhttpBBBBcmailCCCCwidth=1/DDDDbgcolorEEEEbackground=FFFFsrc=").repeated(3) +
                        QString(1 << 16, QLatin1Char('Q')) + "+/9w==";
  struct Row {
    const char *name;
    QString html;  // "{P}" stands for the payload
    bool dark;
    QString kept;  // in the document, with the payload
    bool remote;
    const char *modeStyle;
  };
  QString many;
  // The marker is filled in later, so arg() scans a short text and not the payload. The numbers in
  // alt make a lost or moved picture show up. At about 65,700 characters of payload each, the
  // forty come to some 2.6 million.
  for (int i = 0; i < 40; ++i) many += QString("<img src=\"data:image/png;base64,{P}\" alt=\"%1\">").arg(i);
  // Each row must hold with remote loading off and on: the o.gif tracker is dropped even when
  // remote content is allowed, while the data: picture of width=1 before it stays. The font row is
  // inverted because of its style element, not its payload. The noncharacters U+FDD0, U+FDE1 and
  // U+FDD1 are part of the mail and have to come through unchanged.
  const Row rows[] = {
      {"a photo whose data holds tracker words", "<div><img src=\"data:image/jpeg;base64,{P}\" width=\"600\"></div>",
       false, "<div><img src=\"data:image/jpeg;base64,{P}\" width=\"600\"></div>", false, kTransparent},
      {"data words do not make a mail its own colours", "<div><img src=\"data:image/png;base64,{P}\"></div>", true,
       "<div><img src=\"data:image/png;base64,{P}\"></div>", false, kLightText},
      {"upper case, single quotes", "<p><IMG SRC='DATA:IMAGE/PNG;BASE64,{P}'></p>", false,
       "<p><IMG SRC='DATA:IMAGE/PNG;BASE64,{P}'></p>", false, kTransparent},
      {"unquoted, then a tracker", "<p><img src=data:image/gif;base64,{P} width=1><img width=1 "
       "src=https://t.example/o.gif></p>", false, "<p><img src=data:image/gif;base64,{P} width=1></p>", false,
       kTransparent},
      {"a remote image after the picture", "<div><img src=\"data:image/png;base64,{P}\"><img "
       "src=\"https://img.example/a.png\"></div>", false, "<div><img src=\"data:image/png;base64,{P}\"><img "
       "src=\"https://img.example/a.png\"></div>", true, kTransparent},
      {"a font in a style block of the body, copied to the head",
       "<div><style>@font-face{src:url(data:font/woff2;base64,{P})}</style>x</div>", true,
       "<style>@font-face{src:url(data:font/woff2;base64,{P})}</style></head><body><div><style>@font-face{src:url("
       "data:font/woff2;base64,{P})}</style>x</div>", false, kInverting},
      {"a style attribute's url()", "<div style=\"background:url('data:image/png;base64,{P}')\">x</div>", false,
       "<div style=\"background:url('data:image/png;base64,{P}')\">x</div>", false, kTransparent},
      {"\"data:\" in text is text", "<p>data: see the file, base64, {P} (data:;base64,)</p>", false,
       "<p>data: see the file, base64, {P} (data:;base64,)</p>", false, kTransparent},
      {"a data URL that is not base64", "<p><img src=\"data:image/svg+xml,%3Csvg%3E\">{P}</p>", false,
       "<p><img src=\"data:image/svg+xml,%3Csvg%3E\">{P}</p>", false, kTransparent},
      {"forty pictures", "<div>" + many + "</div>", false, "<div>" + many + "</div>", false, kTransparent},
      {"a character the cut would use", QString("<p>\uFDD0\uFDE1\uFDD1<img src=\"data:image/png;base64,{P}\"></p>"),
       false, QString("<p>\uFDD0\uFDE1\uFDD1<img src=\"data:image/png;base64,{P}\"></p>"), false, kTransparent},
      {"plain text", "see data:image/png;base64,{P} here", true,
       "<div class=\"mr-plain\">see data:image/png;base64,{P} here</div>", false, kLightText},
  };
  // Must not occur elsewhere in a row or in the document's own text, as each occurrence is
  // replaced by the long payload below.
  const QString neutral = QStringLiteral("QUJD");
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    for (bool loadRemote : {false, true}) {
      QString html = row.html, kept = row.kept;
      html.replace("{P}", wordy);
      kept.replace("{P}", wordy);
      const MessageDocument doc = document(html, loadRemote, row.dark, 1.0);
      EXPECT_TRUE(doc.text.contains(kept));
      EXPECT_EQ(doc.refersToRemote, row.remote);
      // value() gives an empty string past the end, where the index operator would be out of
      // range. The number holds because neither the payload nor the rows contain a line break.
      EXPECT_EQ(linesOf(doc.text).value(12), row.modeStyle);
      QString plainHTML = row.html;
      plainHTML.replace("{P}", neutral);
      // Had a word in the payload been read as markup, say bgcolor in dark mode or width=1 as a
      // tracker's size, the two documents would differ in more than the payload.
      EXPECT_EQ(doc.text, document(plainHTML, loadRemote, row.dark, 1.0).text.replace(neutral, wordy));
    }
  }
}
