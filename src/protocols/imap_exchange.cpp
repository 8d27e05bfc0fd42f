// Sending commands and reading responses up to their tagged reply.
#include "protocols/imap_client.h"

#include "protocols/protocol_log.h"

namespace quirn {

IMAPClient::IMAPClient(IMAPAccount account) : m_account(std::move(account)) {}

IMAPClient::~IMAPClient() { disconnect(); }

QString IMAPClient::nextTag() { return QStringLiteral("M") + QString::number(++m_tagCounter); }

MailConnection &IMAPClient::conn() {
  if (!m_conn) throw MailNetError::closed();
  return *m_conn;
}

QByteArray IMAPClient::readResponse(std::optional<double> timeout) {
  MailConnection &c = conn();
  // The reader keeps a partial response across a time-out, so a wait that
  // is cut into slices (IDLE) loses no bytes.
  for (;;) {
    const qsizetype took = m_reader.feed(c.buffered());
    c.consume(took);
    if (m_reader.hasError()) {
      const QString why = m_reader.error();
      m_reader.reset();
      throw MailNetError::protocolError(why);
    }
    if (m_reader.isComplete()) return m_reader.take();
    if (m_reader.literalRemaining() > 0 && c.buffered().isEmpty()) {
      c.readBytesInto(m_reader.pendingOutput(), qsizetype(m_reader.literalRemaining()));
      m_reader.literalReceived();
      continue;
    }
    c.fill(m_reader.hasFirstLine() ? std::nullopt : timeout);
  }
}

IMAPReply IMAPClient::replyFrom(const QByteArray &rest, QList<QList<IMAPValue>> untagged) const {
  IMAPReply r;
  const QString s = QString::fromUtf8(rest);
  const qsizetype blank = s.indexOf(' ');
  r.status = (blank < 0 ? s : s.left(blank)).toUpper();
  r.text = withoutCredential(blank < 0 ? QString() : s.mid(blank + 1).trimmed());
  r.untagged = std::move(untagged);
  return r;
}

void IMAPClient::refuse(const IMAPReply &reply, const QString &logText) const {
  protocolLog(QStringLiteral("imap ") + m_account.email + QStringLiteral(": ") + logText.left(60) +
              QStringLiteral(" → ") + reply.status + ' ' + reply.text);
  if (reply.text.isEmpty())
    throw MailNetError::server(QStringLiteral("The server refused ") + logText.left(20) + '.');
  throw MailNetError::server(reply.text);
}

IMAPReply IMAPClient::command(const QString &tag, const QString &logText, bool tolerant,
                              std::optional<double> timeout,
                              const std::function<void(const QByteArray &)> &onContinuation) {
  const QByteArray tagPrefix = tag.toUtf8() + ' ';
  QList<QList<IMAPValue>> untagged;
  for (;;) {
    const QByteArray resp = readResponse(timeout);
    if (resp.startsWith("* ")) {
      untagged.append(IMAPValue::parseLine(QByteArrayView(resp).sliced(2)));
      continue;
    }
    if (resp.startsWith(tagPrefix)) {
      IMAPReply r = replyFrom(resp.mid(tagPrefix.size()), std::move(untagged));
      if (r.status == QLatin1String("OK") || tolerant) return r;
      refuse(r, logText);
    }
    if (resp.startsWith('+') && onContinuation) onContinuation(resp);
  }
}

void IMAPClient::sendPieces(const QString &tag, const IMAPCommand &cmd, const QString &logText, bool tolerant,
                            std::optional<IMAPReply> &early) {
  MailConnection &c = conn();
  const auto &pieces = cmd.pieces();
  const QByteArray tagPrefix = tag.toUtf8() + ' ';
  QByteArray head = tagPrefix + pieces.first().bytes;
  for (qsizetype i = 1; i < pieces.size(); ++i) {
    const auto &p = pieces[i];
    if (!p.isLiteral) {
      head.append(p.bytes);
      continue;
    }
    // Synchronising literal: the announcement ends head; wait for "+".
    c.sendBytes(head);
    head.clear();
    QList<QList<IMAPValue>> untagged;
    for (;;) {
      const QByteArray resp = readResponse();
      if (resp.startsWith('+')) break;
      if (resp.startsWith("* ")) {
        untagged.append(IMAPValue::parseLine(QByteArrayView(resp).sliced(2)));
        continue;
      }
      if (resp.startsWith(tagPrefix)) {
        IMAPReply r = replyFrom(resp.mid(tagPrefix.size()), std::move(untagged));
        if (r.status != QLatin1String("OK") && !tolerant) refuse(r, logText);
        early = std::move(r);
        return;
      }
    }
    c.sendBytes(p.bytes);
  }
  head.append("\r\n");
  c.sendBytes(head);
}

IMAPReply IMAPClient::run(const IMAPCommand &cmd, bool tolerant, std::optional<double> timeout,
                          const QString &logText) {
  conn();
  const QString tag = nextTag();
  const QString log = logText.isEmpty() ? cmd.logText() : logText;
  std::optional<IMAPReply> early;
  sendPieces(tag, cmd, log, tolerant, early);
  if (early) return *early;
  return command(tag, log, tolerant, timeout);
}

} // namespace quirn
