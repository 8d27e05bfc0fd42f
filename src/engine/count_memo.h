#pragma once
// The counts read since the store last changed. Every view a revision
// refreshes asks for some of the same counts (the inbox's unread count is
// asked by the sidebar, the list header and the badge); with this they share
// one read of each. What it holds is forgotten as soon as its stamp differs:
// another store, another revision, any row written to the store by anyone,
// another account filter, own addresses or hidden ids, a clock moved on.

#include "model/mailbox.h"
#include "store/mail_store.h"

#include <QHash>
#include <QStringList>

#include <optional>

namespace quirn {

class CountMemo {
 public:
  // What one count depends on besides its own arguments.
  struct Stamp {
    const MailStore *store = nullptr;
    qint64 revision = 0;
    MailStore::ChangeStamp changes;
    QStringList enabledAccounts;
    QStringList ownAddresses;
    bool hideSome = false;
    bool operator==(const Stamp &) const = default;
  };
  enum class What { all, unread, any };
  struct Key {
    What what = What::all;
    Mailbox mailbox;
    std::optional<QString> account;
    bool operator==(const Key &) const = default;
  };

  // How far the clock may move before what is held is read again.
  static constexpr double kClockSlackSeconds = 1.0;

  // Keeps what is held only when it was read under `stamp`, no more than
  // kClockSlackSeconds before `now` (Unix seconds) and not after it.
  // Without a stamp (the store could not tell) it forgets and holds nothing.
  void validate(const std::optional<Stamp> &stamp, double now);
  std::optional<qint64> find(const Key &key);
  // Nothing is kept after a validate() without a stamp.
  void insert(const Key &key, qint64 n);
  void clear();
  bool isEmpty() const { return counts_.isEmpty(); }
  // The store reads made for a key, and the reads the memo answered, since
  // it was made.
  void noteMiss(const Key &key) { ++reads_[key]; }
  qint64 reads(const Key &key) const { return reads_.value(key); }
  const QHash<Key, qint64> &allReads() const { return reads_; }
  qint64 hits() const { return hits_; }

 private:
  std::optional<Stamp> stamp_;
  double since_ = 0;
  QHash<Key, qint64> counts_;
  QHash<Key, qint64> reads_;
  qint64 hits_ = 0;
};

size_t qHash(const CountMemo::Key &key, size_t seed = 0);

}  // namespace quirn
