// The compose body's conversions and the attaching of a large file:
// rich text of 2,000 paragraphs with five images to HTML (target under
// 50 ms), a 4000×3000 photo to PNG (under 400 ms), 1 MB of quoted HTML into
// rich text (under 200 ms), and the longest the GUI thread waits while a
// 100 MB file is attached (under 50 ms, the counter max_stall_ms).
#include "ui/compose/compose_model.h"
#include "ui/compose/rich_text.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>

using namespace quirn;

namespace {

// Times the compose body's conversions in both directions and the longest gap between event loop
// ticks during an attach. photo and addImage put pictures into a QTextDocument, which
// attributedTextToHTML turns into HTML and a list of attachments; quotedHTML makes the one input
// that both our import and Qt's bare reader get. Inputs are prepared ahead of the timed loops. The
// export and attach loops also check how many attachments came out, so lost work shows as an error
// and not as a good time.
QImage photo(int w, int h) {
  // Smooth gradients with sensor-like noise: closer to a camera picture
  // than a flat fill, which PNG would shrink to nothing.
  QImage img(w, h, QImage::Format_RGB32);
  // The fixed seed gives the same pixels in every run, which keeps PNG sizes and times comparable.
  QRandomGenerator rng(42);
  for (int y = 0; y < h; ++y) {
    QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const int n = int(rng.bounded(8));
      // The noise n is 0 to 7, and the mask wraps what passes 255: at x = 639 of 640, red is 254,
      // and with n = 7 it becomes 261 & 0xFF = 5. Blue stays at 133 or below and never wraps.
      line[x] = qRgb((x * 255 / w + n) & 0xFF, (y * 255 / h + n) & 0xFF, ((x + y) * 127 / (w + h) + n) & 0xFF);
    }
  }
  return img;
}

void addImage(QTextDocument &doc, QTextCursor &cursor, const QString &name, const QImage &image) {
  // The document finds the picture by this name, so it must equal the one in the format below. A
  // second image under the same name would replace the first.
  doc.addResource(QTextDocument::ImageResource, QUrl(name), image);
  QTextImageFormat f;
  f.setName(name);
  cursor.insertImage(f);
}

void BM_AttributedTextToHTML_2000Paragraphs5Images(benchmark::State &state) {
  QTextDocument doc;
  doc.setDefaultFont(houseFont());
  QTextCursor cursor(&doc);
  QTextCharFormat plain, bold, link;
  plain.setFontPointSize(14);
  bold = plain;
  bold.setFontWeight(QFont::Bold);
  bold.setForeground(QColor(200, 30, 30));
  link = plain;
  link.setAnchor(true);
  link.setAnchorHref("https://example.com/a?b=1&c=2");
  for (int i = 0; i < 2000; ++i) {
    // insertText takes & and <tag> as literal characters, so the HTML has to carry them escaped.
    cursor.insertText(QStringLiteral("Paragraph %1 with some ordinary words & a <tag>, ").arg(i), plain);
    cursor.insertText(QStringLiteral("bold red"), bold);
    cursor.insertText(QStringLiteral(" and "), plain);
    cursor.insertText(QStringLiteral("a link"), link);
    // True for i = 200, 600, 1000, 1400 and 1800, which makes the five images the loop below
    // expects.
    if (i % 400 == 200) addImage(doc, cursor, QStringLiteral("pic%1").arg(i), photo(640, 480));
    cursor.insertText(QStringLiteral("\n"), plain);
  }
  for (auto _ : state) {
    QList<Attachment> images;
    benchmark::DoNotOptimize(attributedTextToHTML(doc, images));
    if (images.size() != 5) state.SkipWithError("expected five images");
  }
}
BENCHMARK(BM_AttributedTextToHTML_2000Paragraphs5Images)->Unit(benchmark::kMillisecond);

void BM_Photo4000x3000ToPNG(benchmark::State &state) {
  QTextDocument doc;
  QTextCursor cursor(&doc);
  addImage(doc, cursor, QStringLiteral("photo"), photo(4000, 3000));
  for (auto _ : state) {
    QList<Attachment> images;
    benchmark::DoNotOptimize(attributedTextToHTML(doc, images));
    if (images.size() != 1) state.SkipWithError("no PNG");
    // Bytes to MiB. value(0) gives a default Attachment when the list is empty, so this line also
    // holds after the error above.
    state.counters["png_mb"] = double(images.value(0).size) / (1 << 20);
  }
}
BENCHMARK(BM_Photo4000x3000ToPNG)->Unit(benchmark::kMillisecond);

QString quotedHTML() {
  QString html = QStringLiteral("<div class=\"mr-quote\">On a day, Someone wrote:<br><blockquote>");
  int n = 0;
  // size() counts UTF-16 units, and the text is plain ASCII, so this is 1 MiB as a mail would
  // carry it. The last paragraph takes it slightly over.
  while (html.size() < (1 << 20)) {
    html += QStringLiteral("<p style=\"font-family:Arial;font-size:13px;color:#222\">Line %1 of the quoted "
                           "message, with <b>bold</b>, <i>italic</i> and <a href=\"https://example.com/%1\">a "
                           "link</a>.</p>\n")
                .arg(n++);
    if (n % 200 == 0) html += QStringLiteral("<blockquote>older quote</blockquote>");
  }
  html += QStringLiteral("</blockquote></div>");
  return html;
}

void BM_ImportQuotedHTML_1MB(benchmark::State &state) {
  const QString html = quotedHTML();
  for (auto _ : state) benchmark::DoNotOptimize(htmlToAttributedText(html));
  // Counts the two bytes QString uses per character, so each iteration reports about 2 MiB.
  state.SetBytesProcessed(state.iterations() * html.size() * 2);
}
BENCHMARK(BM_ImportQuotedHTML_1MB)->Unit(benchmark::kMillisecond);

// Qt's own HTML reader on the same input, for comparison: the share of the
// import that is not ours.
void BM_QtSetHtmlOnly_1MB(benchmark::State &state) {
  const QString html = quotedHTML();
  for (auto _ : state) {
    QTextDocument doc;
    doc.setHtml(html);
    benchmark::DoNotOptimize(doc.characterCount());
  }
}
BENCHMARK(BM_QtSetHtmlOnly_1MB)->Unit(benchmark::kMillisecond);

void BM_Attach100MB_GUIThreadStall(benchmark::State &state) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/large.bin");
  {
    // The inner scope closes the file, so all 100 MiB are written out before attaching starts.
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    const QByteArray chunk(1 << 20, 'x');
    for (int i = 0; i < 100; ++i) f.write(chunk);
  }
  double worst = 0;
  for (auto _ : state) {
    ComposeDraft draft;
    draft.accountID = QStringLiteral("none");
    ComposeModel model(draft, ComposeContext{});
    QEventLoop loop;
    QElapsedTimer sinceLast;
    QTimer ticker;
    ticker.setInterval(1);
    double stall = 0;
    // The gap between two ticks is the time the loop was kept from running. Ticks at 1, 2, 32 and
    // 33 ms give gaps of 1, 30 and 1, so stall becomes 30; an idle loop reads about 1, not 0.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      stall = std::max(stall, double(sinceLast.nsecsElapsed()) / 1e6);
      sinceLast.start();
    });
    QFuture<void> done = model.attachFiles({path});
    // With the loop as context, the continuation runs in the loop's thread, whichever thread
    // finishes the work.
    done.then(&loop, [&] { loop.quit(); });
    sinceLast.start();
    ticker.start();
    loop.exec();
    ticker.stop();
    // Counts the stretch after the last tick too, or a block just before the end would go unseen.
    stall = std::max(stall, double(sinceLast.nsecsElapsed()) / 1e6);
    if (model.draft().attachments.size() != 1) state.SkipWithError("not attached");
    worst = std::max(worst, stall);
  }
  state.counters["max_stall_ms"] = worst;
}
// Fixed at five attaches, so max_stall_ms is the worst of five.
BENCHMARK(BM_Attach100MB_GUIThreadStall)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char **argv) {
  // The platform plugin is loaded by the QGuiApplication constructor, so the variable must be set
  // before it. A value from the caller is kept.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
