// quirn-render --pdf OUT FILE.eml...
// Prints the messages, in the order given, as one conversation into the PDF
// file OUT through PrintService (the hidden web view and QPrinter, without
// the dialog), then writes one JSON object of figures to standard output:
// {"ok", "messages", "documentBytes", "loadedMs", "printedMs"}. Exit 0 when
// the PDF was written, 1 when printing failed, 2 on bad arguments or an
// unreadable file.
//
// quirn-render --cards N [--marker #RRGGBB] [--cold] FILE.eml
// Shows N expanded real message cards of the message, one below the other
// in a scrolled window, and writes one JSON object once every card has
// loaded and the renderers have settled:
// {"ok", "cards", "warm", "warmMs", "platform", "paintedMs", "loadedMs",
//  "contentHeight", "pssKB", "selfPssKB", "processes"}. As the main window
// does, the window first holds the warm page of the message profile, and the
// cards come once it has loaded (warmMs after the window was made); --cold
// leaves it out, so the first card starts the renderer. contentHeight is the first card's page
// height as measured. paintedMs runs from the first card's document being ready
// (its web view handed the new address) to the first frame swapped that
// shows the marker colour (a colour of the message's own content) on
// screen; -1 without a marker. pssKB sums Pss of /proc/PID/smaps_rollup over
// this process and every process under it (the web engine's helpers).
#include "protocols/mime_parser.h"
#include "ui/thread/card_inputs.h"
#include "ui/thread/message_web_profile.h"
#include "ui/thread/message_web_view_model.h"
#include "ui/thread/print_service.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTextStream>
#include <QTimer>
#include <QtPlugin>
#include <QtWebEngineQuick>

#include <memory>

#include <cmath>
#include <cstdio>
#include <cstdlib>

Q_IMPORT_QML_PLUGIN(QuirnThreadPlugin)
Q_IMPORT_QML_PLUGIN(QuirnThemePlugin)

using namespace quirn;

// The web engine frees some of its own objects by a base type of another
// size (inside its library, not ours); a sanitized build keeps every other
// check on.
extern "C" const char *__asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace {

MailMessage messageOf(const QString &id, const ParsedMessage &parsed) {
  const MIMEHeaders &h = parsed.headers;
  MailMessage m;
  m.id = id;
  m.subject = MIMEParser::decodeEncodedWords(h.value(u"Subject").value_or(QString()));
  if (auto from = MIMEParser::parseAddress(MIMEParser::decodeEncodedWords(h.value(u"From").value_or(QString()))))
    m.from = *from;
  m.to = MIMEParser::parseAddressList(MIMEParser::decodeEncodedWords(h.value(u"To").value_or(QString())));
  m.cc = MIMEParser::parseAddressList(MIMEParser::decodeEncodedWords(h.value(u"Cc").value_or(QString())));
  m.date = MIMEParser::parseDate(h.value(u"Date")).value_or(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
  m.snippet = parsed.text.value_or(QString()).left(140);
  return m;
}

int usage() {
  std::fputs("usage: quirn-render --pdf OUT FILE.eml...\n"
             "       quirn-render --cards N [--marker #RRGGBB] [--cold] FILE.eml\n",
             stderr);
  return 2;
}

// Pss in kB of one process, from its smaps_rollup; 0 when it is gone.
qint64 pssKB(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith("Pss:")) return line.mid(4).trimmed().split(' ').value(0).toLongLong();
  return 0;
}

// This process and every process under it, by the parents /proc gives.
QList<qint64> processTree(qint64 root) {
  QHash<qint64, QList<qint64>> children;
  for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool number = false;
    const qint64 pid = name.toLongLong(&number);
    if (!number) continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    // "pid (comm) state ppid ...": the name may hold spaces and brackets.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
    children[rest.value(1).toLongLong()] << pid;
  }
  QList<qint64> out{root};
  for (qsizetype i = 0; i < out.size(); ++i) out << children.value(out[i]);
  return out;
}

// Whether `image` holds a patch of `colour` (the marker), within a small
// tolerance for the renderers' rounding.
bool showsColour(const QImage &image, QColor colour) {
  int hits = 0;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) <= 6 && std::abs(c.green() - colour.green()) <= 6 &&
          std::abs(c.blue() - colour.blue()) <= 6 && ++hits >= 200)
        return true;
    }
  return false;
}

QQuickItem *webViewOf(QQuickItem *card) {
  QObject *body = card->property("bodyView").value<QObject *>();
  return body ? body->property("webView").value<QQuickItem *>() : nullptr;
}

int showCards(QApplication &app, int count, const QString &file, const QColor &marker, bool warm) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "quirn-render: cannot read %s\n", qPrintable(file));
    return 2;
  }
  const ParsedMessage parsed = MIMEParser::read(f.readAll());
  const MailMessage message = messageOf(QStringLiteral("1"), parsed);

  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent frame(&engine);
  // The cards one below the other in a scrolled page, as a conversation.
  frame.setData("import QtQuick\n"
                "Window { width: 800; height: 1000; visible: true; color: \"white\"\n"
                "  property alias holder: column\n"
                "  Flickable { anchors.fill: parent; contentWidth: 800; contentHeight: column.height + 40\n"
                "    Column { id: column; x: 20; y: 20; width: 760; spacing: 12 } } }",
                QUrl());
  std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(frame.create()));
  QQmlComponent cardComponent(&engine, QUrl(QStringLiteral("qrc:/Quirn/Thread/MessageCard.qml")));
  if (!window || !cardComponent.isReady()) {
    std::fprintf(stderr, "quirn-render: %s%s\n", qPrintable(frame.errorString()), qPrintable(cardComponent.errorString()));
    return 1;
  }
  auto *holder = window->property("holder").value<QQuickItem *>();
  double warmMs = -1;
  if (warm) {
    QElapsedTimer warming;
    warming.start();
    QQmlComponent warmComponent(&engine, QUrl(QStringLiteral("qrc:/Quirn/Thread/WarmMessageView.qml")));
    auto *page = qobject_cast<QQuickItem *>(warmComponent.create());
    if (!page) {
      std::fprintf(stderr, "quirn-render: %s\n", qPrintable(warmComponent.errorString()));
      return 1;
    }
    page->setParent(window.get());
    page->setParentItem(window->contentItem());
    while (!page->property("ready").toBool()) {
      if (warming.elapsed() > 120000) {
        std::fputs("quirn-render: the warm page never loaded\n", stderr);
        return 1;
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    warmMs = double(warming.nsecsElapsed()) / 1e6;
  }
  QList<QQuickItem *> cards;
  for (int i = 0; i < count; ++i) {
    auto *card = qobject_cast<QQuickItem *>(cardComponent.createWithInitialProperties(
        {{"message", QVariant::fromValue(new CardMessage(message, window.get()))},
         {"body", QVariant::fromValue(new CardBody(parsed, window.get()))},
         {"loadError", QString()},
         {"expanded", true},
         {"translated", QString()},
         {"summarizing", false},
         {"width", 760}}));
    if (!card) {
      std::fprintf(stderr, "quirn-render: %s\n", qPrintable(cardComponent.errorString()));
      return 1;
    }
    card->setParent(window.get());
    card->setParentItem(holder);
    cards << card;
  }

  QElapsedTimer clock;
  clock.start();
  qint64 readyNs = -1, paintedNs = -1, loadedNs = -1;
  // The document is built and handed to the page on a later turn of the
  // event loop (the view's own reload), after this.
  QQuickItem *first = webViewOf(cards.first());
  MessageWebViewModel *model = first ? first->findChild<MessageWebViewModel *>() : nullptr;
  if (!model) {
    std::fputs("quirn-render: the card shows no web view\n", stderr);
    return 1;
  }
  QObject::connect(model, &MessageWebViewModel::urlChanged, &app, [&] {
    if (readyNs < 0) readyNs = clock.nsecsElapsed();
  });
  const bool onScreen = QGuiApplication::platformName() == QLatin1String("xcb");
  // Grabbed on the GUI thread right after the swap, before any event can
  // change the scene: what this frame showed. The software renderer's own
  // grab swaps a frame too, which is not counted.
  bool grabbing = false;
  QObject::connect(window.get(), &QQuickWindow::frameSwapped, &app, [&] {
    if (grabbing || readyNs < 0 || paintedNs >= 0 || !marker.isValid()) return;
    const qint64 swapped = clock.nsecsElapsed();
    grabbing = true;
    const QRect area = cards.first()->mapRectToScene(QRectF(0, 0, cards.first()->width(), 400)).toAlignedRect() &
                       QRect(QPoint(), window->size());
    const QImage image = onScreen ? window->screen()->grabWindow(window->winId(), area.x(), area.y(), area.width(),
                                                                 area.height()).toImage()
                                  : window->grabWindow().copy(area);
    grabbing = false;
    if (showsColour(image, marker)) paintedNs = swapped;
  });

  const auto allLoaded = [&] {
    for (QQuickItem *card : cards) {
      QQuickItem *web = webViewOf(card);
      if (!web || !web->property("loaded").toBool()) return false;
    }
    return true;
  };
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &app, [&] {
    if (loadedNs < 0 && allLoaded()) loadedNs = clock.nsecsElapsed();
    const bool painted = paintedNs >= 0 || !marker.isValid();
    // Give up after two minutes: a load that never ends is a failure.
    if ((loadedNs >= 0 && painted) || clock.elapsed() > 120000) app.quit();
  });
  poll.start(20);
  app.exec();
  const bool ok = loadedNs >= 0 && (paintedNs >= 0 || !marker.isValid());
  // The renderers' memory once their pages are drawn and measured.
  if (ok) {
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  qint64 total = 0;
  const QList<qint64> tree = processTree(QCoreApplication::applicationPid());
  for (qint64 pid : tree) total += pssKB(pid);
  const auto ms = [&](qint64 ns) { return ns < 0 || readyNs < 0 ? -1.0 : double(ns - readyNs) / 1e6; };
  const QJsonObject figures{{"ok", ok},
                            {"cards", count},
                            {"warm", warm},
                            {"warmMs", warmMs},
                            {"platform", QGuiApplication::platformName()},
                            {"paintedMs", marker.isValid() ? ms(paintedNs) : -1.0},
                            {"loadedMs", ms(loadedNs)},
                            {"contentHeight", first->property("implicitHeight").toDouble()},
                            {"pssKB", total},
                            {"selfPssKB", pssKB(QCoreApplication::applicationPid())},
                            {"processes", int(tree.size())}};
  QTextStream(stdout) << QJsonDocument(figures).toJson(QJsonDocument::Compact) << '\n';
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  // A helper without a screen unless one is asked for.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  MessageDocumentStore::registerScheme();
  QtWebEngineQuick::initialize();
  QApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() >= 3 && args[0] == QLatin1String("--cards")) {
    bool number = false;
    const int count = args[1].toInt(&number);
    if (!number || count < 1) return usage();
    QColor marker;
    qsizetype at = 2;
    if (args[at] == QLatin1String("--marker")) {
      if (args.size() < 5 || !(marker = QColor::fromString(args[3])).isValid()) return usage();
      at = 4;
    }
    const bool cold = args.value(at) == QLatin1String("--cold");
    if (cold) ++at;
    if (args.size() != at + 1) return usage();
    return showCards(app, count, args[at], marker, !cold);
  }
  if (args.size() < 3 || args[0] != QLatin1String("--pdf")) return usage();
  const QString out = args[1];

  QList<MailMessage> messages;
  QHash<QString, ParsedMessage> parsed;
  for (int i = 2; i < args.size(); ++i) {
    QFile f(args[i]);
    if (!f.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "quirn-render: cannot read %s\n", qPrintable(args[i]));
      return 2;
    }
    const QString id = QString::number(i - 1);
    const ParsedMessage p = MIMEParser::read(f.readAll());
    messages << messageOf(id, p);
    parsed.insert(id, p);
  }

  PrintService service;
  QElapsedTimer clock;
  clock.start();
  const qsizetype documentBytes = PrintService::document(messages, parsed, nullptr).toUtf8().size();
  clock.restart();
  qint64 loadedMs = -1;
  bool ok = false;
  QObject::connect(&service, &PrintService::loaded, &app, [&](bool) { loadedMs = clock.elapsed(); });
  QObject::connect(&service, &PrintService::finished, &app, [&](bool success) {
    ok = success;
    app.quit();
  });
  service.printToPDF(messages, parsed, out);
  app.exec();
  const QJsonObject figures{{"ok", ok},
                            {"messages", int(messages.size())},
                            {"documentBytes", qint64(documentBytes)},
                            {"loadedMs", loadedMs},
                            {"printedMs", clock.elapsed()}};
  QTextStream(stdout) << QJsonDocument(figures).toJson(QJsonDocument::Compact) << '\n';
  return ok ? 0 : 1;
}
