// Listing, selecting and creating mailboxes; UID sets; mailbox name display.
#include "protocols/imap_client.h"

#include <QStringDecoder>

#include <algorithm>
#include <limits>

namespace quirn {

// Expects each untagged reply split as LIST, flags, delimiter, name, e.g. LIST (\HasNoChildren)
// "/" INBOX. Replies of another shape are passed over rather than failing the whole listing.
QList<IMAPListItem> IMAPClient::list() {
  const IMAPReply r = run(IMAPCommand("LIST").raw(R"("" "*")"), false);
  QList<IMAPListItem> out;
  for (const auto &resp : r.untagged) {
    if (resp.size() < 4) continue;
    const auto word = resp[0].text();
    if (!word || word->toUpper() != QLatin1String("LIST")) continue;
    if (resp[3].isList() || resp[3].isNone()) continue;
    IMAPListItem item;
    if (resp[1].isList())
      for (const auto &f : resp[1].items())
        if (auto t = f.text()) item.flags << *t;
    item.delimiter = resp[2].text();
    // Built from the raw bytes, not text(), since decoding a name that isn't UTF-8 would lose
    // bytes needed to name the mailbox again. The path stays in wire form; decodeMailboxName() is
    // for display only.
    item.path = mailboxNameFromWire(resp[3].rawBytes());
    out << item;
  }
  return out;
}

IMAPSelectResult IMAPClient::select(const QString &name, bool readOnly) {
  const IMAPReply r = run(IMAPCommand(readOnly ? "EXAMINE" : "SELECT").mailbox(name), false);
  // Set only once run() has returned, so a SELECT that throws leaves the earlier name in place.
  selected_ = name;
  IMAPSelectResult s;
  for (const auto &resp : r.untagged) {
    if (resp.size() < 2) continue;
    const QString second = resp[1].text().value_or(QString()).toUpper();
    // Counts put the number first, as in "172 EXISTS", so the keyword is the second value.
    if (second == QLatin1String("EXISTS")) {
      s.exists = parseInt64(resp[0].text().value_or(QString())).value_or(0);
      continue;
    }
    if (resp[0].text().value_or(QString()).toUpper() != QLatin1String("OK")) continue;
    // The value parser keeps a bracketed code together as one atom, spaces included: "[UIDNEXT
    // 4392]" arrives whole and is split here into UIDNEXT and 4392. Codes with another number of
    // words are skipped.
    QString code = resp[1].text().value_or(QString());
    while (code.startsWith('[')) code.remove(0, 1);
    while (code.endsWith(']')) code.chop(1);
    const QStringList words = code.split(' ', Qt::SkipEmptyParts);
    if (words.size() != 2) continue;
    const QString key = words[0].toUpper();
    const qint64 value = parseInt64(words[1]).value_or(0);
    if (key == QLatin1String("UIDVALIDITY")) s.uidValidity = value;
    else if (key == QLatin1String("UIDNEXT")) s.uidNext = value;
    else if (key == QLatin1String("HIGHESTMODSEQ")) s.highestModSeq = value;
  }
  return s;
}

void IMAPClient::createMailbox(const QString &name) { run(IMAPCommand("CREATE").mailbox(name), true); }

// Sorts its own copy, then folds consecutive UIDs into ranges: 5, 3, 4, 9 gives "3:5,9". An empty
// list gives an empty string. The check against the maximum keeps uids[j] + 1 from overflowing.
QString IMAPClient::uidSetString(QList<qint64> uids) {
  std::sort(uids.begin(), uids.end());
  QString out;
  qsizetype i = 0;
  while (i < uids.size()) {
    qsizetype j = i;
    while (j + 1 < uids.size() && uids[j] != std::numeric_limits<qint64>::max() && uids[j + 1] == uids[j] + 1) ++j;
    if (!out.isEmpty()) out += ',';
    out += QString::number(uids[i]);
    if (j > i) out += ':' + QString::number(uids[j]);
    i = j + 1;
  }
  return out;
}

// Decodes modified UTF-7: "&AOk-" holds the UTF-16BE bytes 00 E9 and becomes "é", while "&-"
// stands for a plain "&".
QString IMAPClient::decodeMailboxName(const QString &wireName) {
  // Shown to the user: bytes that are not UTF-8 become replacement characters.
  const QString name = mailboxNameHoldsBytes(wireName) ? QString::fromUtf8(mailboxNameToWire(wireName)) : wireName;
  if (!name.contains('&')) return name;
  QString out;
  qsizetype i = 0;
  while (i < name.size()) {
    const QChar c = name[i];
    if (c != '&') {
      out += c;
      ++i;
      continue;
    }
    const qsizetype dash = name.indexOf('-', i + 1);
    // A shift that never closes is shown as it stands.
    if (dash < 0) {
      out += name.mid(i);
      break;
    }
    const QString run = name.mid(i + 1, dash - i - 1);
    if (run.isEmpty()) {
      out += '&';
    } else {
      // This Base64 variant writes ',' for '/' and omits the padding, so both are restored before
      // decoding: "AOk" becomes "AOk=".
      QByteArray b64 = run.toLatin1().replace(',', '/');
      while (b64.size() % 4) b64 += '=';
      bool ok = false;
      QString decoded;
      if (run == QString::fromLatin1(run.toLatin1())) {
        const auto r = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
        // UTF-16 needs whole pairs of bytes; an odd count or an unpaired surrogate leaves ok
        // false, and the run is then shown undecoded with its '&' and '-'.
        if (r && r.decoded.size() % 2 == 0 && !r.decoded.isEmpty()) {
          QStringDecoder dec(QStringDecoder::Utf16BE);
          decoded = dec.decode(r.decoded);
          ok = !dec.hasError() && decoded.isValidUtf16();
        }
      }
      out += ok ? decoded : name.mid(i, dash - i + 1);
    }
    i = dash + 1;
  }
  return out;
}

} // namespace quirn
