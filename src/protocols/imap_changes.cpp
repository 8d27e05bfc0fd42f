// Flags, Gmail labels, moving, expunging and uploading messages.
#include "protocols/imap_client.h"

#include <QRegularExpression>

namespace quirn {

void IMAPClient::checkFlags(const QStringList &flags) {
  // Flags go on the wire as atoms; anything outside atom characters would
  // change the command, so it is refused before anything is sent.
  for (const auto &f : flags) {
    const QString body = f.startsWith('\\') ? f.mid(1) : f;
    bool ok = !body.isEmpty();
    for (QChar c : body) {
      const ushort u = c.unicode();
      if (u <= 0x20 || u >= 0x7f || QStringLiteral("(){%*\"\\]").contains(c)) ok = false;
    }
    if (!ok) throw MailNetError::server(QStringLiteral("Not a valid IMAP flag: ") + f.left(40));
  }
}

void IMAPClient::storeFlags(const QList<qint64> &uids, bool add, const QStringList &flags) {
  if (uids.isEmpty()) return;
  checkFlags(flags);
  run(IMAPCommand("UID STORE")
          .raw(uidSetString(uids).toLatin1())
          .raw((add ? "+" : "-") + QByteArray("FLAGS.SILENT (") + flags.join(' ').toUtf8() + ')'),
      false);
}

void IMAPClient::storeGmailLabels(const QList<qint64> &uids, bool add, const QStringList &labels) {
  if (uids.isEmpty()) return;
  run(IMAPCommand("UID STORE")
          .raw(uidSetString(uids).toLatin1())
          .argList(add ? "+X-GM-LABELS.SILENT " : "-X-GM-LABELS.SILENT ", labels),
      false);
}

QMap<qint64, qint64> IMAPClient::move(const QList<qint64> &uids, const QString &mailbox) {
  if (uids.isEmpty()) return {};
  const QByteArray set = uidSetString(uids).toLatin1();
  if (capabilities_.contains(QStringLiteral("MOVE"))) {
    const IMAPReply r = run(IMAPCommand("UID MOVE").raw(set).mailbox(mailbox), false);
    return parseCopyUID(r.text, r.untagged);
  }
  const IMAPReply copy = run(IMAPCommand("UID COPY").raw(set).mailbox(mailbox), false);
  storeFlags(uids, true, {QStringLiteral("\\Deleted")});
  expunge(uids);
  return parseCopyUID(copy.text, copy.untagged);
}

void IMAPClient::expunge(const QList<qint64> &uids) {
  if (uids.isEmpty()) return;
  if (capabilities_.contains(QStringLiteral("UIDPLUS"))) {
    run(IMAPCommand("UID EXPUNGE").raw(uidSetString(uids).toLatin1()), false, std::nullopt, QStringLiteral("EXPUNGE"));
    return;
  }
  // A plain EXPUNGE removes every message marked \Deleted, also those that
  // another client or the user marked and may still undelete. Such messages
  // are unmarked for the moment of the EXPUNGE and marked again after it.
  const QSet<qint64> ours(uids.begin(), uids.end());
  QList<qint64> others;
  for (qint64 uid : uidSearch(QStringLiteral("DELETED")))
    if (!ours.contains(uid)) others << uid;
  storeFlags(others, false, {QStringLiteral("\\Deleted")});
  std::exception_ptr failure;
  try {
    run(IMAPCommand("EXPUNGE"), false, std::nullopt, QStringLiteral("EXPUNGE"));
  } catch (...) {
    failure = std::current_exception();
  }
  storeFlags(others, true, {QStringLiteral("\\Deleted")});
  if (failure) std::rethrow_exception(failure);
}

void IMAPClient::append(const QString &mailbox, const QByteArray &message, const QStringList &flags) {
  conn();
  checkFlags(flags);
  const IMAPCommand cmd = IMAPCommand("APPEND").mailbox(mailbox).raw('(' + flags.join(' ').toUtf8() + ')').literal(message);
  const QString tag = nextTag();
  std::optional<IMAPReply> early;
  try {
    sendPieces(tag, cmd, QStringLiteral("APPEND"), true, early);
  } catch (const MailNetError &) {
    throw;
  }
  if (early) {
    // Refused before the upload: the whole tagged line explains it best.
    const QString line = tag + ' ' + early->status + (early->text.isEmpty() ? QString() : ' ' + early->text);
    throw MailNetError::server(line);
  }
  command(tag, QStringLiteral("APPEND"), false);
}

QMap<qint64, qint64> IMAPClient::parseCopyUID(const QString &text, const QList<QList<IMAPValue>> &untagged) {
  QStringList candidates{text};
  for (const auto &resp : untagged) {
    QStringList parts;
    for (const auto &v : resp) parts << v.description();
    candidates << parts.join(' ');
  }
  static const QRegularExpression splitter(QStringLiteral("[ \\]]"));
  for (const auto &cand : candidates) {
    const qsizetype at = cand.indexOf(QLatin1String("COPYUID "), 0, Qt::CaseInsensitive);
    if (at < 0) continue;
    const QStringList pieces = cand.mid(at + 8).split(splitter, Qt::SkipEmptyParts);
    if (pieces.size() < 3) continue;
    const QList<qint64> src = expandUIDSet(pieces[1]);
    const QList<qint64> dst = expandUIDSet(pieces[2]);
    if (src.size() != dst.size()) continue;
    QMap<qint64, qint64> map;
    for (qsizetype i = 0; i < src.size(); ++i)
      if (!map.contains(src[i])) map.insert(src[i], dst[i]);
    return map;
  }
  return {};
}

QList<qint64> IMAPClient::expandUIDSet(const QString &set) {
  // Outside input: a range like 1:4000000000 from a hostile server must not
  // expand into billions of entries.
  constexpr qint64 kMaxExpanded = 1'000'000;
  QList<qint64> out;
  for (const auto &piece : set.split(',', Qt::SkipEmptyParts)) {
    QList<qint64> nums;
    for (const auto &part : piece.split(':', Qt::SkipEmptyParts))
      if (auto n = parseInt64(part)) nums << *n;
    if (nums.size() == 2) {
      const qint64 lo = std::min(nums[0], nums[1]), hi = std::max(nums[0], nums[1]);
      const quint64 span = quint64(hi) - quint64(lo);  // no signed overflow for extreme ends
      if (span >= quint64(kMaxExpanded - out.size())) return {};
      for (qint64 u = lo;; ++u) {
        out << u;
        if (u == hi) break;
      }
    } else {
      out << nums;
    }
    if (out.size() > kMaxExpanded) return {};
  }
  return out;
}

} // namespace quirn
