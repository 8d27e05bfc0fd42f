// Printing a conversation: the print document, and real printouts through
// the hidden web view and QPrinter into PDF files, read back by poppler's
// pdftotext and pdfimages.
#include "peers/counting_server.h"
#include "support/test_env.h"
#include "sync/raw_message_cache.h"
#include "ui/theme/date_styles.h"
#include "ui/thread/message_web_profile.h"
#include "ui/thread/print_service.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QPrintDialog>
#include <QPrinter>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtWebEngineQuick>

using namespace quirn;

// The web engine frees some of its own objects by a base type of another
// size (inside the engine's library, not ours); every other check stays on.
extern "C" const char *__asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

// As the program's own main does, before the test main's application object.
const bool webReady = [] {
  // This runs while the globals are initialised, ahead of main: Qt WebEngine needs custom schemes
  // registered and its own initialize() called before the application object exists.
  MessageDocumentStore::registerScheme();
  QtWebEngineQuick::initialize();
  return true;
}();

Address address(const QString &name, const QString &email) { return {name, email}; }

// The reader is the same in each mail, so tests can count the "To:" line. bodyText is set even for
// an empty body; a test that wants no body at all has to reset it.
MailMessage message(const QString &id, const QString &subject, const Address &from, const QDateTime &date,
                    const QString &body) {
  MailMessage m;
  m.id = id;
  m.subject = subject;
  m.from = from;
  m.to = {address("Bo Reader", "bo@example.org")};
  m.date = date;
  m.bodyText = body;
  m.snippet = body.left(20);
  return m;
}

// Tests tell pictures apart by their pixel size, which pdfimages reports, so give each picture in
// a printout its own width and height.
QByteArray png(int width, int height, Qt::GlobalColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The id serves twice: as the content ID that "cid:" links in the HTML name, and in the file name.
// "pic" gives "pic.png", a name that must not turn up among the printed attachments.
Attachment picture(const QString &id, const QByteArray &data) {
  Attachment a;
  a.filename = id + ".png";
  a.mimeType = "image/png";
  a.contentID = id;
  a.inline_ = true;
  a.data = data;
  a.size = data.size();
  return a;
}

// A tool of poppler-utils over the file; its standard output.
QString poppler(const QString &tool, const QStringList &arguments) {
  QProcess p;
  p.start(tool, arguments);
  // waitForFinished is also false when the tool could not be started, so a machine without
  // poppler-utils fails here. The empty result then fails the caller's own checks too.
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    ADD_FAILURE() << tool.toStdString() << " failed: " << p.readAllStandardError().toStdString();
    return {};
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The PDF's words with each run of white space as one blank.
QString pdfText(const QString &path) {
  // The "-" sends the text to standard output. Because line breaks become blanks, a phrase that
  // wraps on the page is still found, but the text searched for must have single blanks as well.
  return poppler("pdftotext", {path, "-"}).simplified();
}

// One print job and its file. The folder goes with the object, so read the PDF while the Printout
// lives. dir must stay declared before path, whose initialiser uses it.
struct Printout {
  QTemporaryDir dir;
  QString path = dir.filePath("out.pdf");
  bool ok = false;

  Printout(PrintService &service, const QList<MailMessage> &messages, const QHash<QString, ParsedMessage> &parsed) {
    // The spy is set up before the job starts, so a signal sent during the call is kept. wait()
    // only sees signals that come after it begins, hence the second look at isEmpty(); on a
    // timeout ok stays false.
    QSignalSpy finished(&service, &PrintService::finished);
    service.printToPDF(messages, parsed, path);
    // A loaded machine renders slowly: wait long, a pass never does.
    if (!finished.wait(120000) && finished.isEmpty()) return;
    ok = finished.first().first().toBool();
  }
};

// For tests that expect nothing to happen: there is no signal to wait for, so the event loop runs
// for the full time and anything late can still arrive.
void settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QTest::qWait(20);
}

}  // namespace

TEST(PrintDocument, HeaderBlocksAndAttachmentNames) {
  const QDateTime date(QDate(2024, 3, 14), QTime(14, 5), Qt::UTC);
  MailMessage plain = message("a", "", address("Smith, Ann", "ann@example.org"), date, "Line one\n  indented");
  // Neither the subject nor the stored body of this mail is expected in print: the title comes
  // from the first mail, and the parsed HTML takes the place of "stored".
  MailMessage withCc = message("b", "ignored", address("", "cy@example.org"), date, "stored");
  withCc.cc = {address("Di", "di@example.org"), address("", "ed@example.org")};
  MailMessage snippetOnly = message("c", "", address("Fa", "fa@example.org"), date, "");
  // An absent body is not the same as an empty one: message() stored an empty string, and only the
  // reset leaves the snippet as the text to print.
  snippetOnly.bodyText.reset();
  snippetOnly.snippet = "only the snippet";

  ParsedMessage parsedCc;
  parsedCc.html = "<html><body><p>Parsed <b>body</b></p><img src=\"cid:pic\"></body></html>";
  Attachment report;
  report.filename = "report <1>.pdf";
  report.mimeType = "application/pdf";
  Attachment notes = report;
  notes.filename = "notes.txt";
  // The inline picture sits between the two ordinary files, so the expected "report <1>.pdf,
  // notes.txt" shows that it is skipped without leaving a stray comma.
  parsedCc.attachments = {report, picture("pic", png(2, 2, Qt::red)), notes};

  // The parsed bodies are keyed by message id. Only "b" has one, and with no cache given "a" and
  // "c" fall back to what the mails themselves hold.
  const QString doc = PrintService::document({plain, withCc, snippetOnly}, {{"b", parsedCc}}, nullptr);
  const QString dateText = formatDateTime(date, DateStyle::complete, DateStyle::shortened);
  struct Case {
    const char *name;
    QString expected;
  } cases[] = {
      {"policy on line 2", "\n<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                           "img-src data:; style-src 'unsafe-inline'\">\n"},
      {"title of an empty subject", "<div class=\"brand\">Quirn</div><h1>(No subject)</h1>"},
      {"quoted name, escaped", "<div class=\"meta\"><b>&quot;Smith, Ann&quot; &lt;ann@example.org&gt;</b>"
                               "<br>To: Bo Reader &lt;bo@example.org&gt;<br>" + dateText.toHtmlEscaped() + "</div>"},
      {"plain body keeps its spaces", "<div class=\"mr-plain\">Line one\n  indented</div>"},
      {"two Cc joined", "<br>Cc: Di &lt;di@example.org&gt;, ed@example.org<br>"},
      {"the HTML body's inside", "<p>Parsed <b>body</b></p><img src=\"data:image/png;base64,"},
      {"ordinary attachments only", "<div class=\"att\">📎 report &lt;1&gt;.pdf, notes.txt</div>"},
      {"the snippet without a body", "<div class=\"mr-plain\">only the snippet</div>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(doc.contains(c.expected)) << doc.toStdString();
  }
  // Three mails give three header blocks, but the Cc line and the attachment line appear once
  // each: a mail without them gets no empty line.
  EXPECT_EQ(doc.count("<div class=\"meta\">"), 3);
  EXPECT_EQ(doc.count("Cc:"), 1);
  EXPECT_EQ(doc.count("<div class=\"att\">"), 1);
  // The link was replaced by the picture's data, and the picture is not listed as an attachment
  // besides.
  EXPECT_FALSE(doc.contains("cid:pic"));
  EXPECT_FALSE(doc.contains("pic.png"));
  EXPECT_TRUE(doc.endsWith("</body></html>"));
}

TEST(PrintDocument, MissingParsedBodiesComeFromTheRawCache) {
  QTemporaryDir dir;
  RawMessageCache cache(dir.path());
  // The cache key is the message's id. Only number 7 is written, so the two mails below take
  // different paths.
  ASSERT_TRUE(cache.write("acct|INBOX|7", "From: a@example.org\r\nSubject: s\r\nContent-Type: text/plain\r\n\r\n"
                                          "From the cache\r\n"));
  const QDateTime date(QDate(2024, 3, 14), QTime(9, 0), Qt::UTC);
  // With no parsed bodies passed in, number 7 is read from the cache, which wins over its "stored
  // body"; number 8 is not there and keeps its stored text.
  const QString doc = PrintService::document(
      {message("acct|INBOX|7", "s", address("", "a@example.org"), date, "stored body"),
       message("acct|INBOX|8", "s", address("", "a@example.org"), date, "not cached")},
      {}, &cache);
  EXPECT_TRUE(doc.contains("From the cache")) << doc.toStdString();
  EXPECT_FALSE(doc.contains("stored body"));
  EXPECT_TRUE(doc.contains("not cached"));
}

TEST(PrintService, ThreeMessagesPrintInOrderWithinTheMargins) {
  ASSERT_TRUE(webReady);
  PrintService service;
  const QDateTime start(QDate(2024, 3, 14), QTime(9, 30), Qt::UTC);
  const QList<MailMessage> messages = {
      message("1", "Quarterly plans", address("Ann Smith", "ann@example.org"), start, "Alpha body first."),
      message("2", "Re: Quarterly plans", address("Cy Jones", "cy@example.org"), start.addDays(1),
              "Bravo body second."),
      message("3", "Re: Quarterly plans", address("Di Ray", "di@example.org"), start.addDays(2),
              "Charlie body third."),
  };
  Printout out(service, messages, {});
  ASSERT_TRUE(out.ok);
  const QString text = pdfText(out.path);
  // The replies' subjects contain these words too, so a count of one shows that only the title is
  // printed and no "Re:" subject.
  EXPECT_EQ(text.count("Quarterly plans"), 1) << text.toStdString();
  qsizetype at = 0;
  for (const MailMessage &m : messages) {
    for (const QString &part : {m.from.formatted(), formatDateTime(m.date, DateStyle::complete, DateStyle::shortened),
                                *m.bodyText}) {
      SCOPED_TRACE(part.toStdString());
      // Each search starts where the last match ended, so a part printed out of order is not
      // found. The part is simplified because the PDF's text was.
      const qsizetype found = text.indexOf(part.simplified(), at);
      ASSERT_GE(found, 0) << text.toStdString();
      at = found + part.size();
    }
  }

  // No word within 36 pt of a page's edge.
  const QString boxes = poppler("pdftotext", {"-bbox", out.path, "-"});
  // The raw strings need the "re" delimiter: the patterns contain a bracket followed by a quote,
  // which would end a plain raw string early.
  static const QRegularExpression page(R"re(<page width="([\d.]+)" height="([\d.]+)")re");
  static const QRegularExpression word(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)")re");
  // Only the first page's size is read, and words on later pages are measured against it too.
  const QRegularExpressionMatch p = page.match(boxes);
  ASSERT_TRUE(p.hasMatch()) << boxes.toStdString();
  const double width = p.captured(1).toDouble(), height = p.captured(2).toDouble();
  int words = 0;
  for (auto it = word.globalMatch(boxes); it.hasNext(); ++words) {
    const QRegularExpressionMatch w = it.next();
    SCOPED_TRACE(w.captured(0).toStdString());
    // Half a point is allowed for rounding. On a page 595 pt wide a word may start at 35.5 at the
    // least and end at 559.5 at the most.
    EXPECT_GE(w.captured(1).toDouble(), 36 - 0.5);
    EXPECT_GE(w.captured(2).toDouble(), 36 - 0.5);
    EXPECT_LE(w.captured(3).toDouble(), width - 36 + 0.5);
    EXPECT_LE(w.captured(4).toDouble(), height - 36 + 0.5);
  }
  // Without this, a page with no words would pass the loop above untested.
  EXPECT_GT(words, 10);
}

TEST(PrintService, CidPicturesPrintTheirOwnImage) {
  ASSERT_TRUE(webReady);
  PrintService service;
  MailMessage m = message("1", "Pictures", address("", "ann@example.org"), QDateTime::currentDateTimeUtc(), "");
  ParsedMessage parsed;
  // img1 comes first, so a replacement in attachment order would turn
  // "cid:img10" into img1's picture followed by a "0".
  parsed.html = "<p>Two pictures</p><img src=\"cid:img10\"><img src=\"cid:img1\">";
  parsed.attachments = {picture("img1", png(11, 7, Qt::red)), picture("img10", png(23, 5, Qt::blue))};
  Printout out(service, {m}, {{"1", parsed}});
  ASSERT_TRUE(out.ok);
  const QString list = poppler("pdfimages", {"-list", out.path});
  QList<QPair<int, int>> sizes;
  const QStringList lines = list.split('\n', Qt::SkipEmptyParts);
  // The list opens with two heading lines, which mid(2) drops. Counted from 0, columns 3 and 4 are
  // the width and the height.
  for (const QString &line : lines.mid(2)) {
    const QStringList f = line.simplified().split(' ');
    if (f.size() > 4) sizes << qMakePair(f[3].toInt(), f[4].toInt());
  }
  // Sorting makes the order in the PDF irrelevant: img10 stands first in the HTML but second in
  // the expected list. An extra or a repeated picture still fails the comparison.
  std::sort(sizes.begin(), sizes.end());
  const QList<QPair<int, int>> expected = {{11, 7}, {23, 5}};
  EXPECT_EQ(sizes, expected) << list.toStdString();
}

TEST(PrintService, RemotePicturesReachNoServer) {
  ASSERT_TRUE(webReady);
  test::CountingServer server;
  PrintService service;
  MailMessage m = message("1", "Remote", address("", "ann@example.org"), QDateTime::currentDateTimeUtc(), "");
  ParsedMessage parsed;
  const QString http = QStringLiteral("http://127.0.0.1:%1/x").arg(server.httpPort());
  // Four ways to fetch something: a picture over http, one over https, a style sheet and a CSS
  // background. The first arg fills all three %1, giving /x, /x.css and /x.png; the second fills
  // %2.
  parsed.html = QStringLiteral("<p>Visible words</p><img src=\"%1\"><img src=\"https://127.0.0.1:%2/y\">"
                               "<link rel=\"stylesheet\" href=\"%1.css\"><div style=\"background:url(%1.png)\">x</div>")
                    .arg(http)
                    .arg(server.tlsPort());
  Printout out(service, {m}, {{"1", parsed}});
  ASSERT_TRUE(out.ok);
  // The words prove that the page was really rendered, so that no connections does not merely mean
  // no page.
  EXPECT_TRUE(pdfText(out.path).contains("Visible words"));
  settle(3000);  // a late request would still be counted
  EXPECT_EQ(server.connections(), 0) << server.paths().join(", ").toStdString();
}

// The print dialog opens once the page is ready: application-modal with no
// window to belong to, on a printer with 36 pt margins. A job started while
// it is open replaces it; cancelling ends the job.
TEST(PrintService, TheDialogComesWhenThePageIsReady) {
  ASSERT_TRUE(webReady);
  PrintService service;
  const MailMessage m = message("1", "Dialog", address("", "ann@example.org"), QDateTime::currentDateTimeUtc(), "x");
  // Gives null while no print dialog is visible, so it can be polled until one opens.
  const auto openDialog = [] {
    QPrintDialog *found = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *d = qobject_cast<QPrintDialog *>(w); d && d->isVisible()) found = d;
    return found;
  };
  // A QPointer turns null when its dialog is deleted, which is how the test sees below that the
  // replaced one is gone.
  QPointer<QPrintDialog> first;
  service.printHTML({m}, {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return (first = openDialog()) != nullptr; }, 120000));
  EXPECT_EQ(first->windowModality(), Qt::ApplicationModal);
  const QMarginsF margins = first->printer()->pageLayout().margins(QPageLayout::Point);
  EXPECT_EQ(margins, QMarginsF(36, 36, 36, 36));

  // Set up after the first job began, so it may also record how that job ended when replaced; the
  // check below therefore reads the last signal and not the first.
  QSignalSpy finished(&service, &PrintService::finished);
  service.printHTML({m}, {});
  QPointer<QPrintDialog> second;
  // The first dialog may still be found for a while, so the poll goes on until a different one is
  // open.
  ASSERT_TRUE(QTest::qWaitFor([&] { return (second = openDialog()) && second != first; }, 120000));
  EXPECT_TRUE(first.isNull());
  second->reject();
  // The signal may come during reject() itself, and wait() would miss it, so the spy is looked at
  // first.
  ASSERT_TRUE(!finished.isEmpty() || finished.wait(60000));
  EXPECT_FALSE(finished.last().first().toBool());

  // With a window the user works in, the dialog belongs to it.
  QWindow key;
  key.resize(200, 100);
  key.show();
  key.requestActivate();
  // The window has to be active before the job starts, as the dialog is expected to attach to the
  // window in use.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&key));
  service.printHTML({m}, {});
  QPointer<QPrintDialog> third;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (third = openDialog()) && third != second; }, 120000));
  EXPECT_EQ(third->windowModality(), Qt::WindowModal);
  // A widget has no window handle until its native window is created, and the next line reads
  // through it.
  ASSERT_NE(third->windowHandle(), nullptr);
  EXPECT_EQ(third->windowHandle()->transientParent(), &key);
  // Closes the dialog while the window it belongs to and the service still exist; both go at the
  // end of the test.
  third->reject();
}

TEST(PrintService, AnEmptyConversationStartsNoJob) {
  ASSERT_TRUE(webReady);
  PrintService service;
  // Watches loading as well as the file: a job that got as far as a page but wrote nothing would
  // show here.
  QSignalSpy loaded(&service, &PrintService::loaded);
  QTemporaryDir dir;
  service.printToPDF({}, {}, dir.filePath("none.pdf"));
  settle(500);
  EXPECT_TRUE(loaded.isEmpty());
  EXPECT_FALSE(QFile::exists(dir.filePath("none.pdf")));
}

// The tool's printout of three mails from files: one title, three header
// blocks, Cc only on the one that has it, the two ordinary attachments and
// not the inline picture, which is printed as a picture.
TEST(QuirnRender, PrintsMailFilesAsOneConversation) {
  const QString tool = test::binaryDir() + "/tools/quirn-render";
  ASSERT_TRUE(QFile::exists(tool));
  const QString fixtures = test::sourceDir() + "/tests/fixtures/thread/print/";
  QTemporaryDir dir;
  const QString pdf = dir.filePath("thread.pdf");
  QProcess p;
  p.start(tool, {"--pdf", pdf, fixtures + "1-plain.eml", fixtures + "2-cc.eml", fixtures + "3-attachments.eml"});
  ASSERT_TRUE(p.waitForFinished(180000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  // The tool reports its figures as one JSON object on standard output. Anything else parses to an
  // empty object, whose "ok" reads as false.
  const QJsonObject figures = QJsonDocument::fromJson(p.readAllStandardOutput().trimmed()).object();
  EXPECT_TRUE(figures["ok"].toBool());
  EXPECT_EQ(figures["messages"].toInt(), 3);
  EXPECT_GE(figures["loadedMs"].toInteger(), 0);

  const QString text = pdfText(pdf);
  // The two Cc rows work together: the full line is found once and "Cc:" alone is found once, so
  // no other header block has one.
  struct Case {
    const char *name;
    QString needle;
    int count;
  } cases[] = {
      {"one title", "Quarterly plans", 1},
      {"the quoted sender", "\"Jones, Cy\" <cy@example.org>", 1},
      {"three header blocks", "To: Bo Reader <bo@example.org>", 3},
      {"Cc once", "Cc: Di Ray <di@example.org>, ed@example.org", 1},
      {"Cc nowhere else", "Cc:", 1},
      {"the attachments", "budget.pdf, figures.csv", 1},
      {"not the inline picture", "chart.png", 0},
      {"the HTML body", "Charlie has the chart:", 1},
      {"the plain body", "Alpha opens the thread.", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text.count(c.needle), c.count) << text.toStdString();
  }
  // The table has made sure that Alpha is there, so a missing word cannot pass as an early one; a
  // missing Bravo gives -1 and fails.
  EXPECT_LT(text.indexOf("Alpha"), text.indexOf("Bravo"));
  EXPECT_LT(text.indexOf("Bravo"), text.indexOf("Charlie"));
  const QStringList images = poppler("pdfimages", {"-list", pdf}).split('\n', Qt::SkipEmptyParts).mid(2);
  // Exactly one picture, found by its size of 17 by 9 pixels: the inline one is drawn on the page
  // though its name is not printed.
  ASSERT_EQ(images.size(), 1);
  const QStringList f = images[0].simplified().split(' ');
  ASSERT_GT(f.size(), 4);
  EXPECT_EQ(f[3] + "x" + f[4], "17x9");
}
