// Searching the selected mailbox and fetching its messages.
#include "protocols/imap_client.h"

#include <QSet>

#include <algorithm>
#include <deque>

#include <QRandomGenerator>

namespace quirn {

namespace {
// A FETCH response goes into out as its record (when it has a UID); every
// other response is left to the reply.
bool takeFetched(const QList<IMAPValue> &resp, QList<IMAPFetched> &out) {
  if (!IMAPClient::isFetchResponse(resp)) return false;
  if (auto f = IMAPClient::parseFetchResponse(resp)) out << std::move(*f);
  return true;
}
} // namespace

const char *const IMAPClient::kHeaderFields =
    "FROM TO CC REPLY-TO SUBJECT DATE MESSAGE-ID IN-REPLY-TO REFERENCES LIST-UNSUBSCRIBE "
    "LIST-UNSUBSCRIBE-POST LIST-ID PRECEDENCE AUTO-SUBMITTED X-AUTO-RESPONSE-SUPPRESS FEEDBACK-ID CONTENT-TYPE";

namespace {

// Criteria are protocol text written by our own callers and go out
// unquoted, so they may only hold what keeps them one command: no line
// break or NUL (that would end it and start another), no 8-bit byte, and no
// "{" outside a quoted string (a trailing "{5}" announces a literal, and the
// server would wait for bytes that never come). Quoted strings must close.
std::optional<QString> criteriaProblem(QByteArrayView c) {
  bool quoted = false;
  for (qsizetype i = 0; i < c.size(); ++i) {
    const auto u = static_cast<unsigned char>(c[i]);
    if (u == '\r' || u == '\n' || u == 0) return QStringLiteral("A search can't contain line breaks.");
    if (u >= 0x80) return QStringLiteral("A search can't contain 8-bit characters here.");
    if (quoted) {
      if (u == '\\')
        ++i;
      else if (u == '"')
        quoted = false;
    } else if (u == '"') {
      quoted = true;
    } else if (u == '{') {
      return QStringLiteral("A search can't contain a literal.");
    }
  }
  if (quoted) return QStringLiteral("A search can't end inside a quoted string.");
  return std::nullopt;
}

void appendUIDs(QList<qint64> &out, const QList<IMAPValue> &resp) {
  for (qsizetype i = 1; i < resp.size(); ++i)
    if (auto t = resp[i].text())
      if (auto n = parseInt64(*t)) out << *n;
}

} // namespace

QList<qint64> IMAPClient::uidSearch(const QString &criteria) {
  const QByteArray c = criteria.toUtf8();
  if (auto why = criteriaProblem(c)) throw MailNetError::server(*why);
  const IMAPReply r = run(IMAPCommand("UID SEARCH").raw(c), false);
  QList<qint64> out;
  for (const auto &resp : r.untagged) {
    if (resp.isEmpty()) continue;
    const auto word = resp[0].text();
    if (!word || word->toUpper() != QLatin1String("SEARCH")) continue;
    appendUIDs(out, resp);
  }
  return out;
}

QList<qint64> IMAPClient::searchServer(const QString &query, bool gmail) {
  const bool useRaw = gmail && capabilities_.contains(QStringLiteral("X-GM-EXT-1"));
  const QByteArray q = query.toUtf8();
  // Printable ASCII travels quoted; anything that quoting cannot carry
  // (8-bit text, and line breaks or NUL that would split the command) goes as
  // a UTF-8 literal.
  if (!IMAPCommand::needsLiteral(q)) {
    if (useRaw) return uidSearch(QStringLiteral("X-GM-RAW ") + QString::fromUtf8(IMAPCommand::quoted(q)));
    const QString quoted = QString::fromUtf8(IMAPCommand::quoted(q));
    return uidSearch(QStringLiteral("OR OR SUBJECT ") + quoted + QStringLiteral(" FROM ") + quoted +
                     QStringLiteral(" TEXT ") + quoted);
  }
  MailConnection &c = conn();
  const QByteArray tag = 'M' + QByteArray::number(QRandomGenerator::global()->bounded(100000, 1000000));
  const QByteArray tagPrefix = tag + ' ';
  // Once UTF8=ACCEPT is enabled, strings are UTF-8 by definition and a
  // CHARSET on SEARCH is an error (some servers answer it with BAD).
  const QByteArray command = QByteArray("UID SEARCH ") + (utf8Accepted_ ? "" : "CHARSET UTF-8 ") +
                             (useRaw ? "X-GM-RAW" : "TEXT") + " {" + QByteArray::number(q.size()) + "}";
  const QString logText = QString::fromLatin1(command);
  c.sendBytes(tag + ' ' + command + "\r\n");
  // A refusal, before the literal or after it, is the server saying it can't
  // search this way, not that nothing matched.
  auto finish = [&](const QByteArray &resp) {
    const IMAPReply r = replyFrom(resp.mid(tagPrefix.size()), {});
    if (r.status != QLatin1String("OK")) refuse(r, logText);
  };
  {
    ReplyScope scope(*this, std::nullopt);
    for (;;) {
      const QByteArray resp = readResponse();
      if (resp.startsWith('+')) break;
      if (resp.startsWith(tagPrefix)) {
        finish(resp);
        return {};
      }
    }
  }
  c.sendBytes(q);
  c.sendBytes("\r\n");
  ReplyScope scope(*this, searchLiteralTimeout);
  QList<qint64> out;
  for (;;) {
    const QByteArray resp = readResponse(searchLiteralTimeout);
    if (resp.startsWith("* SEARCH")) {
      const QStringList pieces = QString::fromUtf8(resp.mid(8)).split(' ', Qt::SkipEmptyParts);
      charge(pieces.size() * qint64(sizeof(qint64)));
      for (const auto &p : pieces)
        if (auto n = parseInt64(p)) out << *n;
      continue;
    }
    if (resp.startsWith(tagPrefix)) {
      finish(resp);
      return out;
    }
  }
}

IMAPCommand IMAPClient::headerFetch(const QList<qint64> &uids) const {
  const bool gmail = capabilities_.contains(QStringLiteral("X-GM-EXT-1"));
  QByteArray items = "(UID FLAGS INTERNALDATE RFC822.SIZE BODYSTRUCTURE";
  if (gmail) items += " X-GM-LABELS X-GM-THRID";
  items += " BODY.PEEK[HEADER.FIELDS (";
  items += kHeaderFields;
  items += ")])";
  return IMAPCommand("UID FETCH").raw(uidSetString(uids).toLatin1()).raw(items);
}

QList<IMAPFetched> IMAPClient::fetchHeaders(const QList<qint64> &uids) {
  if (uids.isEmpty()) return {};
  QList<IMAPFetched> out;
  run(headerFetch(uids), false, fetchHeadersTimeout, {}, [&](QList<IMAPValue> &resp) { return takeFetched(resp, out); });
  return out;
}

void IMAPClient::fetchHeaderChunks(const QList<QList<qint64>> &chunks,
                                   const std::function<void(qsizetype, QList<IMAPFetched>)> &each) {
  // Two commands in flight: the server works on the next answer while this
  // one is parsed; more would only queue behind it.
  constexpr qsizetype kInFlight = 2;
  struct Open {
    qsizetype index = 0;
    QByteArray tagPrefix;
    QString logText;
    QList<IMAPFetched> out;
    bool done = false;  // an empty chunk asks nothing and is done at once
  };
  std::deque<Open> open;
  QHash<qint64, qsizetype> askedIn;  // UID to the index of the chunk that asked for it
  qsizetype next = 0;
  const auto send = [&] {
    Open o;
    o.index = next;
    const QList<qint64> &uids = chunks[next++];
    if (uids.isEmpty()) {
      o.done = true;
    } else {
      for (qint64 uid : uids) askedIn.insert(uid, o.index);
      const IMAPCommand cmd = headerFetch(uids);
      const QString tag = nextTag();
      o.tagPrefix = tag.toUtf8() + ' ';
      o.logText = cmd.logText();
      std::optional<IMAPReply> early;  // only a literal waits for an answer; these have none
      sendPieces(tag, cmd, o.logText, false, early);
    }
    open.push_back(std::move(o));
  };
  try {
    for (;;) {
      while (next < chunks.size() && qsizetype(open.size()) < kInFlight) send();
      if (open.empty()) return;
      if (!open.front().done) {
        ReplyScope scope(*this, fetchHeadersTimeout);
        while (!open.front().done) {
          IMAPResponseReader::Parts resp = readParts(fetchHeadersTimeout);
          if (resp.text.startsWith("* ")) {
            QList<IMAPValue> values = parseUntagged(std::move(resp));
            if (!isFetchResponse(values)) continue;  // as a lone fetch leaves them in its reply
            std::optional<IMAPFetched> f = parseFetchResponse(values);
            if (!f) continue;
            const qsizetype asked = askedIn.value(f->uid, -1);
            auto to = std::find_if(open.begin(), open.end(), [&](const Open &o) { return o.index == asked; });
            (to == open.end() ? open.front() : *to).out << std::move(*f);
            continue;
          }
          const QByteArray line = IMAPResponseReader::join(std::move(resp));
          for (Open &o : open) {
            if (o.done || !line.startsWith(o.tagPrefix)) continue;
            const IMAPReply r = replyFrom(line.mid(o.tagPrefix.size()), {});
            o.done = true;  // answered, refused or not
            if (r.status != QLatin1String("OK")) refuse(r, o.logText);
            break;
          }
        }
      }
      Open done = std::move(open.front());
      open.pop_front();
      for (qint64 uid : chunks[done.index]) askedIn.remove(uid);
      each(done.index, std::move(done.out));
    }
  } catch (...) {
    if (std::any_of(open.begin(), open.end(), [](const Open &o) { return !o.done; })) disconnect();
    throw;
  }
}

QList<IMAPFetched> IMAPClient::fetchFlags(const QString &set) {
  const QByteArray s = set.toUtf8();
  for (char ch : s)
    if (!((ch >= '0' && ch <= '9') || ch == ':' || ch == ',' || ch == '*'))
      throw MailNetError::server(QStringLiteral("Not a UID set: ") + set.left(40));
  QList<IMAPFetched> out;
  run(IMAPCommand("UID FETCH").raw(s).raw("(UID FLAGS)"), false, fetchFlagsTimeout, {},
      [&](QList<IMAPValue> &resp) { return takeFetched(resp, out); });
  return out;
}

std::optional<QByteArray> IMAPClient::fetchBody(qint64 uid) {
  // Each response is looked at as it arrives and dropped unless it is the
  // first one for our message, so other messages' bodies are never gathered.
  std::optional<std::optional<QByteArray>> found;
  run(IMAPCommand("UID FETCH").raw(QByteArray::number(uid)).raw("(UID BODY.PEEK[])"), false, fetchBodyTimeout, {},
      [&](QList<IMAPValue> &resp) {
        if (!isFetchResponse(resp)) return false;
        if (!found)
          if (auto f = parseFetchResponse(resp); f && f->uid == uid) found = std::move(f->body);
        return true;
      });
  return found ? *found : std::nullopt;
}

QMap<qint64, QByteArray> IMAPClient::fetchBodies(const QList<qint64> &uids) {
  QMap<qint64, QByteArray> out;
  if (uids.isEmpty()) return out;
  const QSet<qint64> asked(uids.begin(), uids.end());
  run(IMAPCommand("UID FETCH").raw(uidSetString(uids).toLatin1()).raw("(UID BODY.PEEK[])"), false, fetchBodyTimeout,
      {}, [&](QList<IMAPValue> &resp) {
        if (!isFetchResponse(resp)) return false;
        if (auto f = parseFetchResponse(resp); f && f->body && asked.contains(f->uid) && !out.contains(f->uid))
          out.insert(f->uid, std::move(*f->body));
        return true;
      });
  return out;
}

namespace {
QString nameOf(const IMAPValue &v) {
  // Item names are nearly always atoms already in upper case.
  if (v.isAtom()) {
    const QString &t = v.atomText();
    for (QChar c : t)
      if (c.unicode() >= 'a' && c.unicode() <= 'z') return t.toUpper();
    return t;
  }
  return v.text().value_or(QString()).toUpper();
}

QStringList textsOf(const IMAPValue &v) {
  QStringList out;
  if (!v.isList()) return out;
  for (const auto &i : v.items())
    if (auto t = i.text()) out << *t;
  return out;
}
} // namespace

std::optional<QDateTime> IMAPClient::parseInternalDate(const QString &raw) {
  // d-MMM-yyyy HH:mm:ss Z, with English month names; a one-digit day may be
  // padded with a blank.
  const QString t = raw.trimmed();
  static const char *months[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  const QStringList parts = t.split(' ');
  if (parts.size() != 3) return std::nullopt;
  const QStringList dmy = parts[0].split('-');
  const QStringList hms = parts[1].split(':');
  if (dmy.size() != 3 || hms.size() != 3) return std::nullopt;
  auto num = [](const QString &s, int minLen, int maxLen) -> int {
    if (s.size() < minLen || s.size() > maxLen) return -1;
    for (QChar c : s)
      if (!c.isDigit() || c.unicode() > '9') return -1;
    return s.toInt();
  };
  const int day = num(dmy[0], 1, 2), year = num(dmy[2], 4, 4);
  int month = 0;
  for (int i = 0; i < 12; ++i)
    if (dmy[1].compare(QLatin1String(months[i]), Qt::CaseInsensitive) == 0) month = i + 1;
  const int h = num(hms[0], 2, 2), m = num(hms[1], 2, 2), s = num(hms[2], 2, 2);
  const QString z = parts[2];
  if (z.size() != 5 || (z[0] != '+' && z[0] != '-')) return std::nullopt;
  const int zh = num(z.mid(1, 2), 2, 2), zm = num(z.mid(3, 2), 2, 2);
  if (day < 1 || year < 0 || month == 0 || h < 0 || m < 0 || s < 0 || zh < 0 || zm < 0 || zm > 59) return std::nullopt;
  const QDate date(year, month, day);
  const QTime time(h, m, s);
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  const int offset = (z[0] == '-' ? -1 : 1) * (zh * 3600 + zm * 60);
  return QDateTime(date, time, Qt::OffsetFromUTC, offset).toUTC();
}

bool IMAPClient::isFetchResponse(const QList<IMAPValue> &resp) {
  return resp.size() >= 3 && nameOf(resp[1]) == QLatin1String("FETCH");
}

QList<IMAPFetched> IMAPClient::parseFetched(const QList<QList<IMAPValue>> &untagged) {
  QList<IMAPFetched> out;
  for (const auto &resp : untagged)
    if (auto f = parseFetchResponse(resp)) out << std::move(*f);
  return out;
}

std::optional<IMAPFetched> IMAPClient::parseFetchResponse(const QList<IMAPValue> &resp) {
  if (!isFetchResponse(resp)) return std::nullopt;
  static const QList<IMAPValue> empty;
  const QList<IMAPValue> &items = resp[2].isList() ? resp[2].items() : empty;
  IMAPFetched f;
  for (qsizetype i = 0; i + 1 < items.size(); i += 2) {
    const QString name = nameOf(items[i]);
    const IMAPValue &v = items[i + 1];
    if (name == QLatin1String("UID")) {
      f.uid = parseInt64(v.text().value_or(QString())).value_or(0);
    } else if (name == QLatin1String("FLAGS")) {
      f.flags = textsOf(v);
    } else if (name == QLatin1String("INTERNALDATE")) {
      f.internalDate = v.text() ? parseInternalDate(*v.text()) : std::nullopt;
    } else if (name == QLatin1String("RFC822.SIZE")) {
      f.size = parseInt64(v.text().value_or(QString())).value_or(0);
    } else if (name == QLatin1String("X-GM-LABELS")) {
      f.gmailLabels = textsOf(v);
    } else if (name == QLatin1String("X-GM-THRID")) {
      f.gmailThreadID = v.text();
    } else if (name == QLatin1String("BODYSTRUCTURE")) {
      f.structure = v.description().toUpper();
    } else if (name.startsWith(QLatin1String("BODY[HEA"))) {
      f.header = v.rawBytes();
    } else if (name.startsWith(QLatin1String("BODY[]"))) {
      f.body = (v.isList() || v.isNone()) ? std::nullopt : std::optional<QByteArray>(v.rawBytes());
    }
  }
  if (f.uid == 0) return std::nullopt;
  return f;
}

} // namespace quirn
