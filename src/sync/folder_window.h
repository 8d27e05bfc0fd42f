#pragma once
// Which UIDs of a folder a pass keeps: the window between the server's
// searches and the rows the store holds.

#include <QList>

namespace quirn {

// Below this many SINCE hits a pass also keeps the folder's highest UIDs, so
// a folder that has been quiet for months still shows its latest mail.
inline constexpr int kWindowFallbackHighest = 50;

// Whether a pass needs the folder's ALL search besides the SINCE one.
inline bool windowNeedsAll(qsizetype sinceHits) { return sinceHits < kWindowFallbackHighest; }

// The kept UIDs in ascending order: the SINCE hits, joined (without repeats)
// by the highest fifty of `all` when the hits are fewer than fifty (`all` is
// not read otherwise), then the highest `cap` of those; none for a cap of 0
// or below. Pure, so the window can be checked without a server.
QList<qint64> chooseWindow(QList<qint64> since, QList<qint64> all, int cap);

} // namespace quirn
