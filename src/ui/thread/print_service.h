#pragma once
// Printing a conversation: one HTML document (a title, then per message a
// header block, its body and its attachment names) loaded into a hidden web
// view on a profile of its own behind the same request barrier as the cards,
// so nothing of a printout ever comes from the network, then printed on the
// printer the print dialog gives. GUI thread only; needs a QApplication.

#include "model/mail_records.h"
#include "protocols/mime_parser.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QPrinter;
class QWebEngineProfile;
class QWebEngineView;

namespace quirn {

class MessageDocumentStore;
class MessageRequestBarrier;
class RawMessageCache;

class PrintService : public QObject {
  Q_OBJECT
 public:
  // The one instance of the application, made on first use.
  static PrintService &shared();

  explicit PrintService(QObject *parent = nullptr);
  ~PrintService() override;

  // Where messages missing from the parsed map are read from; the
  // application's cache unless set (tests).
  void setRawCache(const RawMessageCache *cache) { rawCache_ = cache; }

  // The printable document. A message missing from `parsed` is read from
  // the raw cache; one not cached prints its stored body or snippet.
  static QString document(const QList<MailMessage> &messages, const QHash<QString, ParsedMessage> &parsed,
                          const RawMessageCache *rawCache);

  // Loads the document of a new job and, once loaded, asks for a printer in
  // the print dialog. Returns at once; an empty list does nothing.
  void printHTML(const QList<MailMessage> &messages, const QHash<QString, ParsedMessage> &parsed);
  // The same job printed to a PDF file without a dialog (tools and tests).
  void printToPDF(const QList<MailMessage> &messages, const QHash<QString, ParsedMessage> &parsed,
                  const QString &path);

  // The page margins of every printout, in points.
  static constexpr double kMarginPoints = 36;

 signals:
  // The job's document has loaded: the dialog comes next.
  void loaded(bool ok);
  // The printer has the job, or it failed or was cancelled.
  void finished(bool ok);

 private:
  struct Job;
  void start(const QList<MailMessage> &messages, const QHash<QString, ParsedMessage> &parsed,
             std::optional<QString> pdfPath);
  void runPrintOperation(Job *job);
  void sendToPrinter(Job *job);

  const RawMessageCache *rawCache_ = nullptr;
  QWebEngineProfile *profile_ = nullptr;
  MessageDocumentStore *documents_ = nullptr;
  MessageRequestBarrier *barrier_ = nullptr;
  // The latest job (its view and printer); the next one replaces it.
  QPointer<Job> job_;
};

}  // namespace quirn
