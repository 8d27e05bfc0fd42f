#pragma once

#include <QList>
#include <QString>

namespace quirn {

// Consecutive pieces of `size` UIDs, in list order (the last one shorter).
QList<QList<qint64>> uidChunks(int size, const QList<qint64> &uids);

// The IMAP set text of the UIDs: runs of consecutive UIDs as ranges.
QString uidSetText(QList<qint64> uids);

} // namespace quirn
