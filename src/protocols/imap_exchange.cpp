// Sending commands and reading responses up to their tagged reply.
#include "protocols/imap_client.h"

#include "protocols/protocol_log.h"

#include <algorithm>

namespace quirn {

IMAPClient::IMAPClient(IMAPAccount account) : account_(std::move(account)) {
  // A message body is read straight into a value of its own size.
  reader_.literalApartBytes = 64 * 1024;
  // A SEARCH answer is one line: 4 MB hold some 500,000 UIDs, while its parse
  // stays within what one reply may take.
  reader_.maxLineBytes = 4 << 20;
}

IMAPClient::~IMAPClient() { disconnect(); }

QString IMAPClient::nextTag() { return QStringLiteral("M") + QString::number(++tagCounter_); }

MailConnection &IMAPClient::conn() {
  if (!conn_) throw MailNetError::closed();
  return *conn_;
}

namespace {

// What one parsed value costs beside its bytes: the value itself and the
// allocation of its text or list.
constexpr qint64 kValueCost = 128;

// The reader's own cap on one response, before any reply narrows it.
const qint64 kResponseCap = IMAPResponseReader().maxResponseBytes;

// Counts lists as well as what they hold: 12 FETCH (UID 7) is three values plus two inside the
// list, so 5, which chargeValues() turns into 640 bytes.
qint64 valueCount(const QList<IMAPValue> &values) {
  qint64 n = values.size();
  for (const auto &v : values)
    if (v.isList()) n += valueCount(v.items());
  return n;
}

} // namespace

// Starts a fresh account for one reply and keeps the one it replaces, so scopes can nest. conn()
// runs even when a timeout is given, so a closed connection throws here, before client.reply_ has
// changed.
IMAPClient::ReplyScope::ReplyScope(IMAPClient &client, std::optional<double> timeout)
    : client_(client), outer_(client.reply_) {
  const double seconds = timeout.value_or(client.conn().timeout);
  ReplyAccount a;
  // The clamp keeps the conversion to clock ticks from overflowing; a negative timeout gives a
  // deadline of now.
  a.deadline = std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(std::clamp(seconds, 0.0, 1e7)));
  client.reply_ = a;
}

IMAPClient::ReplyScope::~ReplyScope() {
  client_.reply_ = outer_;
  if (client_.conn_) client_.conn_->readDeadline.reset();
}

// Adds to the running total of the current reply; a total of exactly maxReplyBytes still passes.
// Outside a ReplyScope nothing is counted.
void IMAPClient::charge(qint64 cost) {
  if (!reply_) return;
  reply_->bytes += cost;
  if (reply_->bytes > maxReplyBytes)
    throw MailNetError::protocolError(QStringLiteral("a reply larger than %1 bytes").arg(maxReplyBytes));
}

void IMAPClient::chargeValues(const QList<IMAPValue> &values) { charge(kValueCost * valueCount(values)); }

QByteArray IMAPClient::readResponse(std::optional<double> timeout) {
  return IMAPResponseReader::join(readParts(timeout));
}

// Expects a response that starts with "* " and takes it over. The wire bytes were charged in
// readParts(); the charge here adds the memory cost of the parsed values.
QList<IMAPValue> IMAPClient::parseUntagged(IMAPResponseReader::Parts &&resp) {
  QList<qsizetype> at = std::move(resp.at);
  // The literal positions count from the start of the text, but the parser gets it without the
  // leading "* ", so position 20 becomes 18.
  for (auto &a : at) a -= 2;
  QList<IMAPValue> values =
      IMAPValue::parseLine(QByteArrayView(resp.text).sliced(2), std::move(resp.literals), at);
  resp = {};
  chargeValues(values);
  return values;
}

// Returns one whole response, tagged or not. Each round feeds the reader what the connection has
// buffered, then fails, returns, or waits for more bytes. Bytes the reader did not take stay
// buffered for the next call.
IMAPResponseReader::Parts IMAPClient::readParts(std::optional<double> timeout) {
  MailConnection &c = conn();
  // Within a reply, one response may take only what the reply has left, so
  // an announced literal beyond that fails before anything is allocated.
  const qint64 left = reply_ ? std::max<qint64>(0, maxReplyBytes - reply_->bytes) : kResponseCap;
  const bool replyBound = left < kResponseCap;
  reader_.maxResponseBytes = std::min(kResponseCap, left);
  // Set again on each call, because an inner ReplyScope clears the connection's deadline when it
  // ends even if an outer reply goes on.
  c.readDeadline = reply_ ? std::optional(reply_->deadline) : std::nullopt;
  // The reader keeps a partial response across a time-out, so a wait that
  // is cut into slices (IDLE) loses no bytes.
  for (;;) {
    const qint64 announced = reader_.literalBytesAnnounced();
    const qsizetype took = reader_.feed(c.buffered());
    c.consume(took);
    // Only bytes announced by this feed extend the deadline, so a large literal gets time to
    // arrive while a slow trickle of other text gains none. At 100,000 bytes per second, a literal
    // of 1,000,000 bytes adds ten seconds.
    if (reply_ && reader_.literalBytesAnnounced() > announced) {
      const double extra = double(reader_.literalBytesAnnounced() - announced) / std::max(1.0, literalBytesPerSecond);
      reply_->deadline += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(std::min(extra, 1e7)));
      c.readDeadline = reply_->deadline;
    }
    if (reader_.hasError()) {
      const QString why = reader_.error();
      // When the reply's remainder was the tighter limit, the reader's message would name that
      // remainder, so the error is reworded to give the limit for the whole reply.
      const bool overReply = replyBound && why.startsWith(QLatin1String("a response larger"));
      reader_.reset();
      if (overReply)
        throw MailNetError::protocolError(QStringLiteral("a reply larger than %1 bytes").arg(maxReplyBytes));
      throw MailNetError::protocolError(why);
    }
    if (reader_.isComplete()) {
      IMAPResponseReader::Parts resp = reader_.takeParts();
      if (reply_) {
        if (++reply_->responses > maxReplyResponses)
          throw MailNetError::protocolError(
              QStringLiteral("more than %1 responses to one command").arg(maxReplyResponses));
        qint64 size = resp.text.size();
        for (const auto &l : resp.literals) size += l.size();
        charge(size);
      }
      return resp;
    }
    // Literal bytes already buffered must go through feed() first to keep their order. Once the
    // buffer is empty, the rest is read directly into the reader's own storage, and
    // literalReceived() tells the reader so, since feed() never sees those bytes.
    if (reader_.literalRemaining() > 0 && c.buffered().isEmpty()) {
      c.readBytesInto(reader_.pendingOutput(), qsizetype(reader_.literalRemaining()));
      reader_.literalReceived();
      continue;
    }
    // The caller's timeout covers only the wait for a first line; once that is in, fill() gets no
    // timeout from here.
    c.fill(reader_.hasFirstLine() ? std::nullopt : timeout);
  }
}

// Splits what follows the tag at the first blank: "no Mailbox busy" gives status NO and text
// "Mailbox busy". Without a blank the whole rest is the status and the text is empty.
IMAPReply IMAPClient::replyFrom(const QByteArray &rest, QList<QList<IMAPValue>> untagged) const {
  IMAPReply r;
  const QString s = QString::fromUtf8(rest);
  const qsizetype blank = s.indexOf(' ');
  r.status = (blank < 0 ? s : s.left(blank)).toUpper();
  r.text = withoutCredential(blank < 0 ? QString() : s.mid(blank + 1).trimmed());
  r.untagged = std::move(untagged);
  return r;
}

// Never returns: it logs the refusal and throws, with the server's text if there is one. command()
// and sendPieces() rely on this to leave their loops.
void IMAPClient::refuse(const IMAPReply &reply, const QString &logText) const {
  protocolLog(QStringLiteral("imap ") + account_.email + QStringLiteral(": ") + logText.left(60) +
              QStringLiteral(" → ") + reply.status + ' ' + reply.text);
  if (reply.text.isEmpty())
    throw MailNetError::server(QStringLiteral("The server refused ") + logText.left(20) + '.');
  throw MailNetError::server(reply.text);
}

// Reads until the reply tagged for this command, which must already have been sent. Untagged
// responses go to onUntagged first, and those it does not claim are gathered in the reply. Lines
// with another tag, and "+" lines without a handler, are skipped. With tolerant set, a refusal is
// returned, not thrown.
IMAPReply IMAPClient::command(const QString &tag, const QString &logText, bool tolerant,
                              std::optional<double> timeout,
                              const std::function<void(const QByteArray &)> &onContinuation,
                              const UntaggedSink &onUntagged) {
  ReplyScope scope(*this, timeout);
  const QByteArray tagPrefix = tag.toUtf8() + ' ';
  QList<QList<IMAPValue>> untagged;
  for (;;) {
    IMAPResponseReader::Parts resp = readParts(timeout);
    if (resp.text.startsWith("* ")) {
      // Large literals move into their values: a body is held once.
      QList<IMAPValue> values = parseUntagged(std::move(resp));
      if (onUntagged && onUntagged(values)) continue;
      untagged.append(std::move(values));
      continue;
    }
    const QByteArray line = IMAPResponseReader::join(std::move(resp));
    if (line.startsWith(tagPrefix)) {
      IMAPReply r = replyFrom(line.mid(tagPrefix.size()), std::move(untagged));
      if (r.status == QLatin1String("OK") || tolerant) return r;
      refuse(r, logText);
    }
    if (line.startsWith('+') && onContinuation) onContinuation(line);
  }
}

// Sends the command and stops at each literal until the server asks for it. With pieces "X {2} CR
// LF", two bytes and an empty tail under tag M1, it sends "M1 X {2} CR LF", waits for "+", sends
// the two bytes, then the closing CR LF.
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
    ReplyScope scope(*this, std::nullopt);
    QList<QList<IMAPValue>> untagged;
    for (;;) {
      IMAPResponseReader::Parts parts = readParts(std::nullopt);
      if (parts.text.startsWith("* ")) {
        untagged.append(parseUntagged(std::move(parts)));
        continue;
      }
      const QByteArray resp = IMAPResponseReader::join(std::move(parts));
      if (resp.startsWith('+')) break;
      // A tagged reply in place of "+" ends the command, so the literal must not follow: the
      // server would read its bytes as a new command.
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
                          const QString &logText, const UntaggedSink &onUntagged) {
  // Fails on a closed connection before a tag is used up.
  conn();
  const QString tag = nextTag();
  const QString log = logText.isEmpty() ? cmd.logText() : logText;
  std::optional<IMAPReply> early;
  sendPieces(tag, cmd, log, tolerant, early);
  // The tagged reply has already been read, so command() would wait for one that never comes.
  if (early) return *early;
  return command(tag, log, tolerant, timeout, {}, onUntagged);
}

} // namespace quirn
