/*
 * Cuts UID lists into pieces and writes them as compact IMAP sets.
 */
#include "sync/sync_util.h"

#include <algorithm>

namespace quirn {

QList<QList<qint64>> uidChunks(int size, const QList<qint64> &uids) {
  QList<QList<qint64>> out;
  // A step of zero would never end the loop below.
  if (size <= 0) return out;
  for (qsizetype i = 0; i < uids.size(); i += size) out.push_back(uids.mid(i, size));
  return out;
}

QString uidSetText(QList<qint64> uids) {
  // Runs are found by comparing neighbours, so order and uniqueness come first: 7,3,5,4,3 becomes
  // 3:5,7. An empty list gives empty text.
  std::sort(uids.begin(), uids.end());
  uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
  QStringList parts;
  for (qsizetype i = 0; i < uids.size();) {
    qsizetype j = i;
    while (j + 1 < uids.size() && uids[j + 1] == uids[j] + 1) ++j;
    parts << (j == i ? QString::number(uids[i]) : QString::number(uids[i]) + ':' + QString::number(uids[j]));
    i = j + 1;
  }
  return parts.join(',');
}

} // namespace quirn
