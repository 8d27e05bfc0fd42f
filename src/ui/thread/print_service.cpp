/*
 * Prints messages, or writes them to a PDF, by building one HTML page and loading it in a web view
 * kept off the screen. start() replaces the current Job, stores the page under a fresh URL and
 * loads it. A successful load leads to runPrintOperation(), which calls sendToPrinter() at once
 * for a PDF path, or else after the dialog is accepted. The outcome arrives later as the finished
 * signal, so the Job keeps view, printer and dialog together until then.
 */
#include "ui/thread/print_service.h"

#include "sync/raw_message_cache.h"
#include "ui/compose/body_helpers.h"
#include "ui/compose/compose_context.h"
#include "ui/theme/date_styles.h"
#include "ui/thread/message_card.h"
#include "ui/thread/message_document.h"
#include "ui/thread/message_web_profile.h"

#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>

#include <memory>

namespace quirn {

// One print run and what it must keep alive. The view draws into the printer after print() has
// returned, and the dialog holds a plain pointer to the same printer, so both go in the destructor
// body while the printer member still exists.
struct PrintService::Job : QObject {
  Job(MessageDocumentStore &documents) : documents(documents) {}
  ~Job() override {
    // A dialog still open writes into this job's printer when confirmed.
    delete dialog.data();
    // The view goes before its document: it may still read it.
    view.reset();
    documents.remove(url);
  }
  MessageDocumentStore &documents;
  std::unique_ptr<QWebEngineView> view;
  std::unique_ptr<QPrinter> printer;
  QPointer<QPrintDialog> dialog;
  QUrl url;
  std::optional<QString> pdfPath;
};

namespace {

// & < > " to entities, in that order.
QString escaped(const QString &text) {
  QString out = text;
  // The ampersand goes first: replaced last, it would hit the entities just written, and a
  // less-than sign would print as the text of its entity.
  out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
  out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
  out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
  out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
  return out;
}

QString joinedFormatted(const QList<Address> &addresses) {
  QStringList parts;
  for (const Address &a : addresses) parts << escaped(a.formatted());
  return parts.join(QLatin1String(", "));
}

// document() reads these lines as Latin-1, so keep them ASCII. The policy stands before the
// message bodies and admits data: images and inline styles; .mr-plain keeps the line breaks of
// plainToHTML() bodies.
const char *const kHead[] = {
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\">",
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; style-src "
    "'unsafe-inline'\">",
    "<style>",
    "body { font: 12px/1.5 -apple-system, Helvetica, sans-serif; color: #111; margin: 0; }",
    "h1 { font-size: 18px; margin: 0 0 4px; }",
    ".meta { color: #555; font-size: 11px; border-bottom: 1px solid #ddd; padding-bottom: 6px; margin: 18px 0 10px; }",
    ".meta b { color: #111; }",
    "img { max-width: 100%; }",
    "blockquote { margin: 0 0 0 .6em; padding-left: .8em; border-left: 2px solid #ccc; color: #555; }",
    ".att { color: #555; font-size: 11px; margin-top: 6px; }",
    ".brand { color: #999; font-size: 10px; float: right; }",
    ".mr-plain { white-space: pre-wrap; }",
    "</style></head><body>",
};

// Takes the message from the parsed ones if it is there, else parses its raw bytes from the cache.
// No cache, an empty id or a cache miss gives nullopt, and messageBlock() then falls back on the
// message's own text.
std::optional<ParsedMessage> parsedFor(const MailMessage &m, const QHash<QString, ParsedMessage> &parsed,
                                       const RawMessageCache *rawCache) {
  const auto it = parsed.constFind(m.id);
  if (it != parsed.cend()) return *it;
  if (!rawCache || m.id.isEmpty()) return std::nullopt;
  const std::optional<QByteArray> raw = rawCache->read(m.id);
  if (!raw) return std::nullopt;
  return MIMEParser::read(*raw);
}

// Header values and file names are escaped here, while an HTML body goes in as markup, under the
// policy of kHead. A parsed message with neither HTML nor text prints bodyText, or the snippet
// when that is unset.
QString messageBlock(const MailMessage &m, const std::optional<ParsedMessage> &parsed) {
  QString body;
  if (parsed && parsed->html) {
    // Inline pictures go in as data: URLs, whole ids longest first, so the
    // printout loads nothing.
    ParsedMessage pictures;
    pictures.html = htmlBodyContent(*parsed->html);
    pictures.attachments = parsed->attachments;
    body = message_card::bodyDocument(pictures);
  } else if (parsed && parsed->text) {
    body = message_document::plainToHTML(*parsed->text);
  } else {
    body = message_document::plainToHTML(m.bodyText.value_or(m.snippet));
  }
  QString block = QLatin1String("<div class=\"meta\"><b>") + escaped(m.from.formatted()) +
                  QLatin1String("</b><br>To: ") + joinedFormatted(m.to);
  if (!m.cc.isEmpty()) block += QLatin1String("<br>Cc: ") + joinedFormatted(m.cc);
  block += QLatin1String("<br>") + escaped(formatDateTime(m.date, DateStyle::complete, DateStyle::shortened)) +
           QLatin1String("</div>") + body;
  if (parsed) {
    QStringList names;
    for (const Attachment &a : message_card::listedAttachments(*parsed)) names << a.filename;
    if (!names.isEmpty())
      block += QStringLiteral("<div class=\"att\">📎 ") + escaped(names.join(QLatin1String(", "))) +
               QLatin1String("</div>");
  }
  return block;
}

}  // namespace

PrintService &PrintService::shared() {
  // Owned by the application object, which must therefore exist before the first call.
  static PrintService *instance = [] {
    auto *service = new PrintService(QCoreApplication::instance());
    // The printing view is a widget: it goes while the application is still
    // whole, not among the application's children once its widgets are gone.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, service,
                     [service] { delete service->job_; });
    return service;
  }();
  return *instance;
}

// The store needs the profile and the barrier needs the store, so the class must declare profile_,
// documents_ and barrier_ in this order.
PrintService::PrintService(QObject *parent)
    : QObject(parent),
      profile_(new QWebEngineProfile(this)),  // no storage name: off the record
      documents_(new MessageDocumentStore(profile_)),
      barrier_(new MessageRequestBarrier(*documents_, profile_)) {
  profile_->setHttpCacheType(QWebEngineProfile::NoCache);
  profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  profile_->installUrlSchemeHandler(MessageDocumentStore::scheme(), documents_);
  profile_->setUrlRequestInterceptor(barrier_);
  QWebEngineSettings *s = profile_->settings();
  // Message HTML may carry scripts. The policy of kHead bars them too, and neither layout nor
  // printing here needs any.
  s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
  s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
  s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
  s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
}

// The job goes first, while the profile its view uses and the store its destructor calls still
// exist; ~QObject deletes the children only after this body.
PrintService::~PrintService() { delete job_; }

QString PrintService::document(const QList<MailMessage> &messages, const QHash<QString, ParsedMessage> &parsed,
                               const RawMessageCache *rawCache) {
  QString doc;
  for (const char *line : kHead) doc += QLatin1String(line) + QLatin1Char('\n');
  // The heading is the subject of the first message, so the order of the list matters.
  const QString subject = messages.isEmpty() ? QString() : messages.first().subject;
  doc += QLatin1String("<div class=\"brand\">Quirn</div><h1>") +
         escaped(subject.isEmpty() ? QStringLiteral("(No subject)") : subject) + QLatin1String("</h1>");
  for (const MailMessage &m : messages) doc += messageBlock(m, parsedFor(m, parsed, rawCache));
  doc += QLatin1String("</body></html>");
  return doc;
}

void PrintService::printHTML(const QList<MailMessage> &messages, const QHash<QString, ParsedMessage> &parsed) {
  start(messages, parsed, std::nullopt);
}

void PrintService::printToPDF(const QList<MailMessage> &messages, const QHash<QString, ParsedMessage> &parsed,
                              const QString &path) {
  start(messages, parsed, path);
}

void PrintService::start(const QList<MailMessage> &messages, const QHash<QString, ParsedMessage> &parsed,
                         std::optional<QString> pdfPath) {
  // An empty list emits neither loaded nor finished.
  if (messages.isEmpty()) return;
  const RawMessageCache *cache = rawCache_ ? rawCache_ : ComposeContext::shared().rawCache;
  // The earlier job goes once control is back in the event loop: its dialog
  // or printing may still be on the stack.
  if (job_) job_->deleteLater();
  auto *job = new Job(*documents_);
  job->setParent(this);
  job_ = job;
  job->pdfPath = std::move(pdfPath);
  // Served by our scheme, not set as HTML: inline pictures easily pass the
  // 2 MB that an HTML string may hold.
  job->url = documents_->add(document(messages, parsed, cache), false);
  job->view = std::make_unique<QWebEngineView>(profile_);
  QWebEngineView *view = job->view.get();
  view->setAttribute(Qt::WA_DontShowOnScreen);
  view->setAttribute(Qt::WA_ShowWithoutActivating);
  view->resize(640, 900);
  view->show();  // laid out off screen, never seen
  // The job is the context of these connections, so they end with it and no late signal reaches a
  // deleted job. They are made before load() so that its result is not missed.
  connect(view, &QWebEngineView::loadFinished, job, [this, job](bool ok) {
    emit loaded(ok);
    if (!ok) {
      emit finished(false);
      return;
    }
    runPrintOperation(job);
  });
  connect(view, &QWebEngineView::printFinished, job, [this](bool ok) { emit finished(ok); });
  connect(view, &QWebEngineView::pdfPrintingFinished, job, [this](const QString &, bool ok) { emit finished(ok); });
  view->load(job->url);
}

void PrintService::runPrintOperation(Job *job) {
  job->printer = std::make_unique<QPrinter>(QPrinter::PrinterResolution);
  job->printer->setPageMargins(QMarginsF(kMarginPoints, kMarginPoints, kMarginPoints, kMarginPoints),
                               QPageLayout::Point);
  if (job->pdfPath) {
    job->printer->setOutputFormat(QPrinter::PdfFormat);
    job->printer->setOutputFileName(*job->pdfPath);
    sendToPrinter(job);
    return;
  }
  auto *dialog = new QPrintDialog(job->printer.get());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The dialog deletes itself on closing; the QPointer then reads null, and the delete in ~Job
  // does nothing.
  job->dialog = dialog;
  // A dialog of the window the user works in; with none, of the application.
  QWindow *key = QGuiApplication::focusWindow();
  // Never the hidden page's own window, which some platforms activate.
  if (key && key == job->view->windowHandle()) key = nullptr;
  dialog->setWindowModality(key ? Qt::WindowModal : Qt::ApplicationModal);
  if (key) {
    // winId() makes the native window; before that, windowHandle() may be null.
    dialog->winId();
    dialog->windowHandle()->setTransientParent(key);
  }
  // The connection below has the service as its context, not the job, so the job is checked again
  // before use.
  QPointer<Job> guard(job);
  connect(dialog, &QDialog::accepted, this, [this, guard] {
    if (guard) sendToPrinter(guard);
  });
  connect(dialog, &QDialog::rejected, this, [this] { emit finished(false); });
  // Not open(): it would make every dialog window-modal.
  dialog->show();
}

// Decides by the printer, not by pdfPath, because a PDF file may also be chosen in the dialog.
// Both calls return before the work is done: the result comes through the signals connected in
// start(), and the printer passed to print() must live until then.
void PrintService::sendToPrinter(Job *job) {
  QPrinter &printer = *job->printer;
  // The view prints pages as pictures; a PDF file gets the engine's own
  // PDF instead, its text kept, in the printer's page layout and ranges.
  if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
    job->view->printToPdf(printer.outputFileName(), printer.pageLayout(), printer.pageRanges());
    return;
  }
  job->view->print(&printer);
}

}  // namespace quirn
