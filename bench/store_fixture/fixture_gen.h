#pragma once
// Generates a realistic mail.sqlite (through MailStore, as synchronisation
// would fill it) and a matching accounts.json whose servers point at a closed
// port on 127.0.0.1, so nothing that opens the fixture reaches a network.

#include "model/account.h"

#include <QString>
#include <QStringList>

namespace quirn::fixture {

struct Options {
  int messages = 10000;
  int accounts = 3;
  quint32 seed = 20240601;
  int chunk = 150;  // messages per transaction, as synchronisation stores them
  // Writes each message's raw source into DIR/Bodies, as the sync caches
  // fetched bodies, so a conversation opens without a server.
  bool rawFiles = false;
  // One more conversation of this many messages in the first account's
  // inbox, the newest of all, every second message unread.
  int longConversation = 0;
};

struct Result {
  bool ok = false;
  QString databasePath;
  QString accountsPath;
  QList<Account> accounts;
  QStringList threadIDs;      // every conversation's id
  QStringList senderNames;    // display names of people who wrote
  QStringList subjectWords;   // words that occur in subjects
  double seconds = 0;         // time spent storing the messages
  QString longThreadID;       // the long conversation's id, when asked for
};

// Writes DIR/mail.sqlite and DIR/accounts.json (DIR is created; an existing
// mail.sqlite there is refused rather than mixed into).
Result generate(const QString &dir, const Options &options);

// English words of middling frequency in generated text, for search queries.
QStringList searchWords();

// Where benchmarks keep generated fixtures between runs: QUIRN_BENCH_FIXTURES,
// or "fixtures" beside the benchmark program.
QString benchFixtureRoot();

// A fixture generated once into root/NAME and reused while its completion
// marker is there; then copied into root/WORK, a fresh folder the benchmark may
// write into. Returns the copy's mail.sqlite path, or an empty text on failure.
QString cachedFixtureCopy(const QString &name, const QString &work, const Options &options);

// The accounts the generator makes for a given count (ids acc1..accN).
QList<Account> makeAccounts(int count);

}  // namespace quirn::fixture
