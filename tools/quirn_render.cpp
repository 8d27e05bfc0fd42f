// quirn-render --pdf OUT FILE.eml...
// Prints the messages, in the order given, as one conversation into the PDF
// file OUT through PrintService (the hidden web view and QPrinter, without
// the dialog), then writes one JSON object of figures to standard output:
// {"ok", "messages", "documentBytes", "loadedMs", "printedMs"}. Exit 0 when
// the PDF was written, 1 when printing failed, 2 on bad arguments or an
// unreadable file.
#include "protocols/mime_parser.h"
#include "ui/thread/message_web_profile.h"
#include "ui/thread/print_service.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QtWebEngineQuick>

#include <cstdio>
#include <cstdlib>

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
  std::fputs("usage: quirn-render --pdf OUT FILE.eml...\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  // A helper without a screen unless one is asked for.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  MessageDocumentStore::registerScheme();
  QtWebEngineQuick::initialize();
  QApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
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
