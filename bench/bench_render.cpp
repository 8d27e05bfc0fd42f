// The display document of 1 MB of HTML with a 3 MB inline photo (target:
// under 30 ms), a redraw of a card whose message did not change: the body
// document built again and its reload key compared (target: under 0.1 ms
// with a small mail; the large one is measured beside it), and a print of a
// 10-message conversation until its page is ready for the print dialog
// (target: within 2 s; the whole PDF beside it).
#include "ui/thread/message_card.h"
#include "ui/thread/message_document.h"
#include "ui/thread/message_web_profile.h"
#include "ui/thread/print_service.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtWebEngineQuick>

#include <cstdlib>

namespace {

using namespace quirn;

ParsedMessage largeMail(qsizetype htmlBytes, qsizetype photoBytes) {
  QString html = QStringLiteral("<html><head><style>.c{padding:8px}</style></head><body>"
                                "<p><img src=\"cid:photo@x\" width=\"600\"></p>");
  int n = 0;
  while (html.size() < htmlBytes)
    html += QStringLiteral("<div class=\"c\"><h3>Item %1</h3><p>Lorem ipsum dolor sit amet &amp; more. "
                           "<a href=\"https://news.example/%1\">Read</a> <img src=\"https://img.example/%1.png\" "
                           "width=\"1\" height=\"1\"></p></div>\n")
                .arg(n++);
  html += QStringLiteral("</body></html>");
  ParsedMessage parsed;
  parsed.html = html;
  Attachment photo;
  photo.filename = "photo.jpg";
  photo.mimeType = "image/jpeg";
  photo.contentID = "photo@x";
  photo.inline_ = true;
  photo.data.resize(photoBytes);
  QRandomGenerator gen(7);
  for (char &c : photo.data) c = char(gen.generate() & 0xff);
  parsed.attachments = {photo};
  return parsed;
}

void BM_Document1MBWithPhoto3MB(benchmark::State &state) {
  const ParsedMessage parsed = largeMail(1 << 20, 3 << 20);
  for (auto _ : state) {
    const QString body = message_card::bodyDocument(parsed);
    benchmark::DoNotOptimize(message_document::document(body, false, false, 1.0));
  }
}
BENCHMARK(BM_Document1MBWithPhoto3MB)->Unit(benchmark::kMillisecond);

// The same without the photo: what the regular expressions over the HTML cost.
void BM_Document1MBWithoutPhoto(benchmark::State &state) {
  const ParsedMessage parsed = largeMail(1 << 20, 0);
  for (auto _ : state) {
    const QString body = message_card::bodyDocument(parsed);
    benchmark::DoNotOptimize(message_document::document(body, false, false, 1.0));
  }
}
BENCHMARK(BM_Document1MBWithoutPhoto)->Unit(benchmark::kMillisecond);

// What a redraw does when nothing changed: the body document again and the
// reload key against the one loaded.
void redraw(benchmark::State &state, const ParsedMessage &parsed) {
  const QString loaded = message_document::reloadKey(message_card::bodyDocument(parsed), false, false, 1.0);
  for (auto _ : state) {
    const QString body = message_card::bodyDocument(parsed);
    benchmark::DoNotOptimize(message_document::reloadKey(body, false, false, 1.0) == loaded);
  }
}

void BM_UnchangedRedrawSmallMail(benchmark::State &state) {
  ParsedMessage parsed;
  parsed.html = QStringLiteral("<p>Thanks, see you on Tuesday.</p><p>Ann</p>");
  redraw(state, parsed);
}
BENCHMARK(BM_UnchangedRedrawSmallMail)->Unit(benchmark::kMicrosecond);

void BM_UnchangedRedraw1MBWithPhoto3MB(benchmark::State &state) { redraw(state, largeMail(1 << 20, 3 << 20)); }
BENCHMARK(BM_UnchangedRedraw1MBWithPhoto3MB)->Unit(benchmark::kMillisecond);

// Ten messages of a newsletter-sized HTML body each, one with a picture.
void BM_PrintTenMessagesReadyForDialog(benchmark::State &state) {
  QList<MailMessage> messages;
  QHash<QString, ParsedMessage> parsed;
  for (int i = 0; i < 10; ++i) {
    MailMessage m;
    m.id = QString::number(i);
    m.subject = QStringLiteral("Weekly notes");
    m.from = {QStringLiteral("Ann Smith"), QStringLiteral("ann@example.org")};
    m.to = {{QStringLiteral("Bo"), QStringLiteral("bo@example.org")}};
    m.date = QDateTime(QDate(2024, 3, 1 + i), QTime(9, 0), Qt::UTC);
    messages << m;
    ParsedMessage p = largeMail(20 << 10, i == 0 ? 200 << 10 : 0);
    parsed.insert(m.id, p);
  }
  PrintService service;
  QTemporaryDir dir;
  double pdfSeconds = 0;
  for (auto _ : state) {
    QEventLoop loop;
    QElapsedTimer clock;
    double ready = 0;
    bool finished = false;
    const auto onLoaded = QObject::connect(&service, &PrintService::loaded, &loop, [&](bool) {
      ready = clock.nsecsElapsed() / 1e9;
    });
    const auto onFinished = QObject::connect(&service, &PrintService::finished, &loop, [&](bool) {
      finished = true;
      loop.quit();
    });
    clock.start();
    service.printToPDF(messages, parsed, dir.filePath(QStringLiteral("ten.pdf")));
    if (!finished) loop.exec();
    pdfSeconds += clock.nsecsElapsed() / 1e9;
    QObject::disconnect(onLoaded);
    QObject::disconnect(onFinished);
    state.SetIterationTime(ready);
  }
  state.counters["pdf_ms"] = benchmark::Counter(pdfSeconds * 1000 / double(state.iterations()));
}
BENCHMARK(BM_PrintTenMessagesReadyForDialog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char **argv) {
  // Printing needs the web engine and a widgets application, off screen.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  quirn::MessageDocumentStore::registerScheme();
  QtWebEngineQuick::initialize();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
