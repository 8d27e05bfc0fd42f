// The display document of 1 MB of HTML with a 3 MB inline photo (target:
// under 30 ms), a redraw of a card whose message did not change: the body
// document built again and its reload key compared (target: under 0.1 ms
// with a small mail; the large one is measured beside it), and a print of a
// 10-message conversation until its page is ready for the print dialog
// (target: within 2 s; the whole PDF beside it).
// Through quirn-render --cards (real expanded cards in a window: on the X
// server when DISPLAY is set, run under xvfb-run, else off screen; Qt
// Quick's software renderer): a 50 KB newsletter painted, from its document
// being handed to the card's page to the first swapped frame that shows the
// newsletter's banner colour (target: within 300 ms), with the warm page of
// the message profile loaded first as the main window has it, and beside it,
// run by turns, without it (the first card starts the renderer); and the PSS of the
// tool and its web engine processes with 1 to 5 cards, each count a fresh
// run, and what each extra card adds (target: at most 40 MB). Both for two
// 50 KB newsletters (see newsletterEML) with the page heights they give.
#include "ui/thread/message_card.h"
#include "ui/thread/message_document.h"
#include "ui/thread/message_web_profile.h"
#include "ui/thread/print_service.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtWebEngineQuick>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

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

// ---- real cards, through quirn-render ---------------------------------------

// The newsletter's banner: a colour no card or theme uses.
constexpr const char *kBanner = "#0b7a75";

// A 50 KB HTML newsletter as a mail, in one of two shapes: "tables" as
// newsletter builders write them (nested tables, every style inline,
// fourteen stories with a picture each), and "text" (few tags, a hundred
// short stories: a page several times as tall). Each has a banner, remote
// pictures (blocked), links and a tracking pixel; a plain text alternative
// beside it.
QByteArray newsletterEML(bool tables) {
  QByteArray html =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>\n"
      "body{margin:0;font-family:Helvetica,Arial,sans-serif;color:#222}\n"
      ".story{padding:14px 24px;border-bottom:1px solid #e5e5e5}.story h2{font-size:18px;margin:0 0 6px}\n"
      ".story p{font-size:14px;line-height:1.5;margin:0 0 8px}.more{color:#0b5cad}\n"
      "</style></head><body><table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\">\n"
      "<tr><td style=\"background:" + QByteArray(kBanner) + ";height:140px;color:#fff;padding:0 24px\">"
      "<h1 style=\"margin:0;font-size:30px\">The Weekly Digest</h1>"
      "<p style=\"margin:6px 0 0\">Issue 212 &middot; News, notes and things worth reading</p></td></tr>\n";
  QByteArray text = "The Weekly Digest\nIssue 212\n\n";
  const QByteArray cell = "style=\"font-family:Helvetica,Arial,sans-serif;font-size:15px;line-height:22px;"
                          "color:#333333;mso-line-height-rule:exactly;-webkit-text-size-adjust:100%;"
                          "-ms-text-size-adjust:100%;padding:0 24px 12px 24px;text-align:left\"";
  for (int i = 0; html.size() < 48 * 1024; ++i) {
    const QByteArray n = QByteArray::number(i);
    if (tables) {
      html += "<tr><td align=\"center\" style=\"padding:0;margin:0;border-collapse:collapse\">"
              "<table role=\"presentation\" width=\"600\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" "
              "style=\"width:600px;max-width:600px;border-collapse:collapse;mso-table-lspace:0pt;"
              "mso-table-rspace:0pt;background-color:#ffffff\">\n<tr><td style=\"padding:24px 24px 12px 24px\">"
              "<a href=\"https://news.example/story/" + n + "?utm_source=digest&amp;utm_medium=email&amp;"
              "utm_campaign=212&amp;utm_content=image\" target=\"_blank\" style=\"text-decoration:none\">"
              "<img src=\"https://img.news.example/" + n + ".jpg\" width=\"552\" height=\"240\" alt=\"\" "
              "border=\"0\" style=\"display:block;width:552px;max-width:100%;height:auto;border:0;outline:none;"
              "text-decoration:none;-ms-interpolation-mode:bicubic\"></a></td></tr>\n"
              "<tr><td " + cell + "><h2 style=\"margin:0;font-family:Helvetica,Arial,sans-serif;font-size:22px;"
              "line-height:28px;font-weight:bold;color:#111111;mso-line-height-rule:exactly\">Story " + n +
              ": what changed this week</h2></td></tr>\n<tr><td " + cell + ">Lorem ipsum dolor sit amet, "
              "consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et dolore magna aliqua. "
              "Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut aliquip ex ea commodo "
              "consequat.</td></tr>\n<tr><td " + cell + "><table role=\"presentation\" cellpadding=\"0\" "
              "cellspacing=\"0\" border=\"0\" style=\"border-collapse:separate;mso-table-lspace:0pt;"
              "mso-table-rspace:0pt\"><tr><td align=\"center\" bgcolor=\"#0b5cad\" style=\"border-radius:4px;"
              "background-color:#0b5cad;padding:10px 18px\"><a href=\"https://news.example/story/" + n +
              "?utm_source=digest&amp;utm_medium=email&amp;utm_campaign=212&amp;utm_content=button\" "
              "target=\"_blank\" style=\"font-family:Helvetica,Arial,sans-serif;font-size:15px;color:#ffffff;"
              "text-decoration:none;font-weight:bold;display:inline-block\">Read more</a></td></tr></table>"
              "</td></tr>\n<tr><td style=\"padding:0 24px\"><table role=\"presentation\" width=\"100%\" "
              "cellpadding=\"0\" cellspacing=\"0\" border=\"0\"><tr><td style=\"border-top:1px solid "
              "#e5e5e5;font-size:1px;line-height:1px;height:1px\">&nbsp;</td></tr></table></td></tr>"
              "</table></td></tr>\n";
    } else {
      html += "<tr><td class=\"story\"><img src=\"https://img.news.example/" + n +
              ".jpg\" width=\"560\" height=\"200\" alt=\"\"><h2>Story " + n +
              ": what changed this week</h2>\n<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do "
              "eiusmod tempor incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud "
              "exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat.</p>\n<p>Duis aute irure "
              "dolor in reprehenderit in voluptate velit esse cillum dolore eu fugiat nulla pariatur. Excepteur "
              "sint occaecat cupidatat non proident.</p>\n<a class=\"more\" href=\"https://news.example/story/" +
              n + "\">Read more</a></td></tr>\n";
    }
    text += "Story " + n + ": what changed this week\nhttps://news.example/story/" + n + "\n\n";
  }
  html += "<tr><td style=\"padding:24px;font-size:12px;color:#888\">You receive this because you subscribed. "
          "<a href=\"https://news.example/unsubscribe\">Unsubscribe</a>"
          "<img src=\"https://t.news.example/open.gif\" width=\"1\" height=\"1\"></td></tr></table></body></html>\n";
  return "From: The Weekly Digest <digest@news.example>\r\nTo: Bo <bo@example.org>\r\n"
         "Subject: The Weekly Digest, issue 212\r\nDate: Fri, 01 Mar 2024 09:00:00 +0000\r\n"
         "Message-ID: <digest-212@news.example>\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/alternative; boundary=\"b1\"\r\n\r\n"
         "--b1\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
         text + "\r\n--b1\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
         html + "\r\n--b1--\r\n";
}

struct Renders {
  QTemporaryDir dir;
  QString emls[2];  // text, tables
  Renders() {
    for (int tables = 0; tables < 2; ++tables) {
      emls[tables] = dir.filePath(tables ? QStringLiteral("tables.eml") : QStringLiteral("text.eml"));
      QFile f(emls[tables]);
      if (f.open(QIODevice::WriteOnly)) f.write(newsletterEML(tables));
    }
    for (const char *sub : {"config", "data", "cache", "runtime"}) QDir(dir.path()).mkpath(QLatin1String(sub));
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  // One run of quirn-render --cards; an empty object when it failed.
  QJsonObject run(bool tables, int cards, bool marker, bool warm = true) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Settings of its own (the default appearance), no session bus.
    env.insert("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")));
    env.insert("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")));
    env.insert("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")));
    env.insert("XDG_RUNTIME_DIR", dir.filePath(QStringLiteral("runtime")));
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.filePath(QStringLiteral("no-bus")));
    env.insert("QT_QPA_PLATFORM", env.contains("DISPLAY") ? "xcb" : "offscreen");
    env.insert("QT_QUICK_BACKEND", "software");
    env.insert("QT_XCB_GL_INTEGRATION", "none");
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{QStringLiteral("--cards"), QString::number(cards)};
    if (marker) args << QStringLiteral("--marker") << QString::fromLatin1(kBanner);
    if (!warm) args << QStringLiteral("--cold");
    p.start(QStringLiteral(QUIRN_BINARY_DIR "/tools/quirn-render"), args << emls[tables]);
    if (!p.waitForFinished(300000) || p.exitCode() != 0) return {};
    return QJsonDocument::fromJson(p.readAllStandardOutput().trimmed()).object();
  }
};

Renders &renders() {
  static Renders r;
  return r;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void BM_NewsletterPaintedAfterDocument(benchmark::State &state) {
  const bool tables = state.range(0) != 0;
  std::vector<double> loaded, painted, coldPainted;
  QString platform;
  double height = 0;
  for (auto _ : state) {
    const QJsonObject cold = renders().run(tables, 1, true, false);
    const QJsonObject o = renders().run(tables, 1, true);
    if (!o.value("ok").toBool() || !cold.value("ok").toBool()) {
      state.SkipWithError("quirn-render --cards failed");
      return;
    }
    coldPainted.push_back(cold.value("paintedMs").toDouble());
    platform = o.value("platform").toString();
    height = o.value("contentHeight").toDouble();
    state.SetIterationTime(o.value("paintedMs").toDouble() / 1000);
    loaded.push_back(o.value("loadedMs").toDouble());
    painted.push_back(o.value("paintedMs").toDouble());
    std::fprintf(stderr, "newsletter: painted %.1f ms, loaded %.1f ms after its document (%s); without the warm page "
                 "painted %.1f ms\n", o.value("paintedMs").toDouble(), o.value("loadedMs").toDouble(),
                 qPrintable(platform), cold.value("paintedMs").toDouble());
  }
  state.counters["painted_ms_p50"] = median(painted);
  state.counters["painted_ms_max"] = *std::max_element(painted.begin(), painted.end());
  state.counters["loaded_ms_p50"] = median(loaded);
  state.counters["cold_painted_ms_p50"] = median(coldPainted);
  state.counters["cold_painted_ms_max"] = *std::max_element(coldPainted.begin(), coldPainted.end());
  state.counters["eml_bytes"] = double(QFileInfo(renders().emls[tables]).size());
  state.counters["page_height_px"] = height;
  state.SetLabel(platform.toStdString());
}
BENCHMARK(BM_NewsletterPaintedAfterDocument)
    ->ArgNames({"tables"})
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

void BM_PSSPerExtraExpandedCard(benchmark::State &state) {
  constexpr int kMost = 5;
  const bool tables = state.range(0) != 0;
  double height = 0;
  for (auto _ : state) {
    std::vector<std::vector<double>> pss(kMost + 1);
    std::vector<double> extra;
    for (int round = 0; round < 3; ++round) {
      std::vector<double> mb(kMost + 1, 0);
      for (int n = 1; n <= kMost; ++n) {
        const QJsonObject o = renders().run(tables, n, false);
        if (!o.value("ok").toBool()) {
          state.SkipWithError("quirn-render --cards failed");
          return;
        }
        mb[n] = o.value("pssKB").toDouble() / 1024;
        height = o.value("contentHeight").toDouble();
        pss[n].push_back(mb[n]);
        std::fprintf(stderr, "round %d: %d card(s): PSS %.1f MB in %d processes (the tool itself %.1f MB)\n", round,
                     n, mb[n], o.value("processes").toInt(), o.value("selfPssKB").toDouble() / 1024);
        if (n > 1) extra.push_back(mb[n] - mb[n - 1]);
      }
    }
    for (int n = 1; n <= kMost; ++n) state.counters["pss_MB_" + std::to_string(n)] = median(pss[n]);
    state.counters["extra_card_MB_p50"] = median(extra);
    state.counters["extra_card_MB_max"] = *std::max_element(extra.begin(), extra.end());
    state.counters["extra_card_MB_avg_1_to_5"] = (median(pss[kMost]) - median(pss[1])) / (kMost - 1);
    state.counters["page_height_px"] = height;
    state.SetIterationTime(1);
  }
}
BENCHMARK(BM_PSSPerExtraExpandedCard)
    ->ArgNames({"tables"})
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char **argv) {
  // Printing needs the web engine and a widgets application, off screen.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  quirn::MessageDocumentStore::registerScheme();
  QtWebEngineQuick::initialize();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  QFile load(QStringLiteral("/proc/loadavg"));
  if (load.open(QIODevice::ReadOnly))
    benchmark::AddCustomContext("loadavg_at_start", load.readAll().trimmed().toStdString());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
