#pragma once

#include "model/account.h"
#include "sync/imap_session.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

namespace quirn::test {

// An IMAP server held in memory, for what a real one cannot be made to show
// cheaply: thousands of UIDs in a window, exact chunking, failures injected
// at one chosen command. Every command is recorded.
struct FakeIMAPServer {
  struct Message {
    qint64 uid = 0;
    QStringList flags;
    QDateTime internalDate;
    QByteArray raw;
    QStringList labels;
  };
  struct Mailbox {
    QStringList attributes;
    qint64 uidValidity = 1;
    qint64 nextUID = 1;
    QList<Message> messages;
  };

  std::mutex mutex;
  QMap<QString, Mailbox> boxes;  // in LIST order by name
  QStringList capabilities = {"IMAP4REV1", "IDLE", "MOVE", "UIDPLUS"};
  QStringList commands;
  QHash<QString, QList<qint64>> gmailSearches;  // X-GM-RAW criteria -> UIDs
  // Called with each command's name before it runs; may throw.
  std::function<void(const QString &command)> before;
  int connects = 0;
  QStringList secrets;

  qint64 add(const QString &folder, const QByteArray &raw, const QDateTime &internalDate,
             const QStringList &flags = {});
  QStringList commandsNamed(const QString &prefix);
  IMAPSessionFactory factory();
};

// The account the in-memory server stands in for (no real server behind it).
Account fakeAccount(ProviderKind provider = ProviderKind::other);

QByteArray simpleMail(const QString &subject, const QDateTime &date, const QString &from = "bob@example.net",
                      const QStringList &headers = {});

} // namespace quirn::test
