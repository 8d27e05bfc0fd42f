// Stores generated messages into a mail.sqlite in chunks, one transaction per
// chunk, and prints "committed <n>" after each commit. With --stall-chunk K
// it stops half-way through chunk K, prints "mid <K>" and waits to be killed.
#include "store/mail_store.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <thread>

using namespace quirn;

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QString db;
  // Chunks count from 0, so a stall of -1 matches none and the run goes to the end.
  int chunks = 10, chunkSize = 150, stall = -1;
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); i += 2) {
    const QString &k = args[i], &v = args[i + 1];
    if (k == "--db") db = v;
    else if (k == "--chunks") chunks = v.toInt();
    else if (k == "--chunk-size") chunkSize = v.toInt();
    else if (k == "--stall-chunk") stall = v.toInt();
    else {
      std::fprintf(stderr, "unknown option %s\n", qPrintable(k));
      return 2;
    }
  }
  if (db.isEmpty()) {
    std::fprintf(stderr, "usage: quirn-store-writer --db PATH [--chunks N] [--chunk-size M] [--stall-chunk K]\n");
    return 2;
  }
  MailStore store(db);
  if (!store.isOpen()) return 1;
  for (int c = 0; c < chunks; ++c) {
    // One transaction spans the whole chunk, so it is still open during a stall.
    MailStore::Transaction t(store);
    for (int i = 0; i < chunkSize; ++i) {
      // Uids start at 1 and run on across chunks: with 150 per chunk, chunk 2 and i 5 give 306.
      // The ids built from them never repeat within a run.
      const qint64 uid = qint64(c) * chunkSize + i + 1;
      MailMessage m;
      m.account = "crash";
      m.folder = "INBOX";
      m.uid = uid;
      m.id = "crash|INBOX|" + QString::number(uid);
      m.messageID = QString("<%1@crash.example>").arg(uid);
      m.threadID = m.messageID;
      m.subject = QString("Chunk %1 message %2 quarterly planning").arg(c).arg(i);
      m.from = Address{QString("Sender %1").arg(i % 7), QString("s%1@crash.example").arg(i % 7)};
      m.to = {Address{std::nullopt, "me@crash.example"}};
      m.date = QDateTime::fromSecsSinceEpoch(1700000000 + uid * 30, Qt::UTC);
      m.snippet = QString("body text %1 ").arg(uid).repeated(20);
      m.folderRole = FolderRole::inbox;
      store.upsertMessages(m);
      // With 150 per chunk this fires at i 75, after 76 upserts. K counts from 0 but the commit
      // line from 1, so K = 3 prints "committed 3", then "mid 3".
      if (c == stall && i == chunkSize / 2) {
        std::printf("mid %d\n", c);
        // Stdout to a pipe is buffered, and a killed process would lose the line.
        std::fflush(stdout);
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
      }
    }
    if (!t.commit()) return 1;
    // Printed only after the commit succeeds, so the number never runs ahead of the database.
    std::printf("committed %d\n", c + 1);
    std::fflush(stdout);
  }
  return 0;
}
