// Requests that the MCP server queued in the database. Drafts are always
// saved; changes to mail are applied only with the user's permission. Each
// row gets its outcome written right after it is handled.
#include "engine/mail_engine.h"
#include "protocols/message_builder.h"
#include "protocols/mime_parser.h"
#include "store/mail_store.h"

namespace quirn {

namespace {

const QString kRefused = QStringLiteral("Turn on “Let AI apps archive and label” in Quirn › Settings › AI.");
const QString kInterrupted =
    QStringLiteral("Quirn stopped while applying this request; check the message before asking again.");

QString draftHTML(const QString &body) {
  QString e = body;
  e.replace(QLatin1Char('&'), QLatin1String("&amp;"));
  e.replace(QLatin1Char('<'), QLatin1String("&lt;"));
  e.replace(QLatin1Char('>'), QLatin1String("&gt;"));
  e.replace(QLatin1Char('"'), QLatin1String("&quot;"));
  e.replace(QLatin1Char('\n'), QLatin1String("<br>"));
  return QStringLiteral("<div style=\"font-family:-apple-system,Helvetica,Arial,sans-serif;font-size:14px\">") + e +
         QStringLiteral("</div>");
}

}  // namespace

void MailEngine::processMCPRequests() {
  MailStore &s = store();
  if (mcpRecovered_ != &s) {
    mcpRecovered_ = &s;
    s.failInterruptedMCPRequests(kInterrupted);
  }
  const bool allowed = services_->mcpAllowActions();
  const QList<MCPRequest> rows = s.pendingMCPRequests();
  for (const MCPRequest &r : rows) {
    // A second running copy reads the same pending rows: whichever takes a
    // row first applies it, and the other leaves it alone.
    if (!s.claimMCPRequest(r.id)) continue;
    QString status = QStringLiteral("failed");
    QString result = QStringLiteral("Unknown request");
    const QMap<QString, QString> &p = r.payload;
    if (r.kind == QLatin1String("archive") || r.kind == QLatin1String("mark_read") || r.kind == QLatin1String("label")) {
      if (!allowed) {
        status = QStringLiteral("refused");
        result = kRefused;
      } else {
        std::optional<MailMessage> found;
        if (p.contains(QStringLiteral("id"))) found = s.message(p.value(QStringLiteral("id")));
        if (!found) {
          result = QStringLiteral("Message not found");
        } else {
          const MailMessage m = *found;
          if (r.kind == QLatin1String("archive"))
            archive({m});
          else if (r.kind == QLatin1String("mark_read"))
            setSeen({m}, true, true);
          else if (p.contains(QStringLiteral("label")))
            setLabel({m}, p.value(QStringLiteral("label")));
          status = QStringLiteral("done");
          result = QStringLiteral("OK");
          // setLabel refuses such a name with its notice; the row says so too.
          if (r.kind == QLatin1String("label") && p.contains(QStringLiteral("label"))) {
            if (const std::optional<QString> problem = labelNameProblem(p.value(QStringLiteral("label")))) {
              status = QStringLiteral("failed");
              result = *problem;
            }
          }
        }
      }
    } else if (r.kind == QLatin1String("draft")) {
      std::optional<MailMessage> original;
      if (p.contains(QStringLiteral("reply_to_id"))) original = s.message(p.value(QStringLiteral("reply_to_id")));
      std::optional<Account> account;
      const QString from = p.value(QStringLiteral("from")).toLower();
      for (const Account &a : accounts_)
        if (p.contains(QStringLiteral("from")) && a.email.toLower() == from) {
          account = a;
          break;
        }
      if (!account && original) {
        for (const Account &a : accounts_)
          if (a.id == original->account) {
            account = a;
            break;
          }
      }
      if (!account && !accounts_.isEmpty()) account = accounts_.first();
      if (!account) {
        result = QStringLiteral("No account");
      } else {
        MessageBuilder b;
        b.from = Address{account->displayName, account->email};
        b.to = MIMEParser::parseAddressList(p.value(QStringLiteral("to")));
        b.cc = MIMEParser::parseAddressList(p.value(QStringLiteral("cc")));
        b.subject = p.value(QStringLiteral("subject"));
        b.text = p.value(QStringLiteral("body"));
        b.html = draftHTML(b.text);
        b.messageID = QStringLiteral("<") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower() +
                      QStringLiteral("@quirn.local>");
        b.date = clock_.now();
        if (original) {
          b.inReplyTo = original->messageID;
          b.references = original->references;
          b.references << original->messageID;
          if (b.to.isEmpty()) b.to = original->replyTo.isEmpty() ? QList<Address>{original->from} : original->replyTo;
          if (b.subject.isEmpty())
            b.subject = original->subject.toLower().startsWith(QLatin1String("re:"))
                            ? original->subject
                            : QStringLiteral("Re: ") + original->subject;
        }
        // Outside text must not become header lines: a draft that would not
        // build cleanly is reported instead of saved.
        if (auto problem = b.check()) {
          result = QStringLiteral("Draft not saved: ") + *problem;
        } else {
          // A draft that never reached the server is reported as failed,
          // also when its upload fails after this pass.
          const qint64 id = r.id;
          const bool started = saveDraft(*account, b, [this, id](const QString &error) {
            store().finishMCPRequest(id, QStringLiteral("failed"), QStringLiteral("Draft not saved: ") + error);
          });
          if (started) {
            status = QStringLiteral("done");
            result = QStringLiteral("Saved to Drafts in ") + account->email;
          } else {
            result = QStringLiteral("Draft not saved: ") + account->email + QStringLiteral(" is not connected");
          }
        }
      }
    }
    s.finishMCPRequest(r.id, status, result);
  }
}

}  // namespace quirn
