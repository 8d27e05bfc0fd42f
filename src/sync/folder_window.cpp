/*
 * Merges and trims two search answers in memory, without touching the server or store.
 */
#include "sync/folder_window.h"

#include <algorithm>

namespace quirn {

QList<qint64> chooseWindow(QList<qint64> since, QList<qint64> all, int cap) {
  std::sort(since.begin(), since.end());
  QList<qint64> candidates = since;
  if (windowNeedsAll(since.size())) {
    std::sort(all.begin(), all.end());
    candidates += all.mid(std::max<qsizetype>(0, all.size() - kWindowFallbackHighest));
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  }
  // With 60 candidates and a cap of 20, mid(40) keeps the last twenty; a negative cap counts as 0
  // and keeps none.
  return cap < candidates.size() ? candidates.mid(candidates.size() - std::max(cap, 0)) : candidates;
}

} // namespace quirn
