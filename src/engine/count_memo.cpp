/*
 * Holds counts under one stamp: validate() must run before find() and insert(), as only it notices
 * a change.
 */
#include "engine/count_memo.h"

namespace quirn {

void CountMemo::validate(const std::optional<Stamp> &stamp, double now) {
  // A hit leaves since_ alone: counts held since 100.0 and validated at 100.8 are still dropped at
  // 101.5.
  if (stamp && stamp_ && *stamp == *stamp_ && now >= since_ && now - since_ <= kClockSlackSeconds) return;
  counts_.clear();
  stamp_ = stamp;
  since_ = now;
}

std::optional<qint64> CountMemo::find(const Key &key) {
  const auto it = counts_.constFind(key);
  if (it == counts_.cend()) return std::nullopt;
  ++hits_;
  return *it;
}

void CountMemo::insert(const Key &key, qint64 n) {
  if (stamp_) counts_.insert(key, n);
}

void CountMemo::clear() {
  counts_.clear();
  stamp_.reset();
}

size_t qHash(const CountMemo::Key &key, size_t seed) {
  return qHashMulti(seed, int(key.what), key.mailbox, key.account.value_or(QString()), key.account.has_value());
}

}  // namespace quirn
