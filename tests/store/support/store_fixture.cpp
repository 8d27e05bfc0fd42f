/*
 * Implements the store tests' helpers for database paths, default messages, log text, raw SQLite
 * access and running a program. Failures of the RawDb queries and of runProgram come back as
 * values for the caller to compare: column gives an ERROR entry, integer and the exit code give
 * -1, and exec gives false.
 */
#include "support/store_fixture.h"

#include "model/app_folder.h"
#include "support/test_env.h"

#include <QFile>
#include <QProcess>

#include <sqlite3.h>

namespace quirn::test {

QString freshDatabasePath(const QString &name) { return freshDir(name) + "/mail.sqlite"; }

MailMessage makeMessage(const QString &account, const QString &folder, qint64 uid, const QString &subject,
                        FolderRole role) {
  MailMessage m;
  m.account = account;
  m.folder = folder;
  m.uid = uid;
  m.id = account + "|" + folder + "|" + QString::number(uid);
  m.messageID = QString("<%1.%2@test.example>").arg(folder).arg(uid);
  m.threadID = m.messageID;
  m.subject = subject;
  m.from = Address{QString("Ann Lee"), "ann@example.org"};
  m.to = {Address{std::nullopt, "me@example.net"}};
  // One minute per uid, so a higher uid is a newer message: uid 5 is dated 1700000300.
  m.date = fromUnixSeconds(1700000000 + double(uid) * 60);
  m.snippet = "snippet of " + subject;
  m.folderRole = role;
  m.size = 1000 + uid;
  return m;
}

QString logText() {
  flushLog();
  QFile f(logFilePath());
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Counts characters of the decoded text, as mid() in logSince does; a byte offset would be wrong
// after non-ASCII lines.
qsizetype logMark() { return logText().size(); }

QString logSince(qsizetype mark) { return logText().mid(mark); }

RawDb::RawDb(const QString &path) {
  sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // Waits up to ten seconds for a lock held by another connection, such as the store's, instead of
  // failing at once.
  sqlite3_busy_timeout(db_, 10000);
}

RawDb::~RawDb() { sqlite3_close_v2(db_); }

QStringList RawDb::column(const QString &sql) const {
  QStringList out;
  sqlite3_stmt *st = nullptr;
  if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
    out << QString("ERROR: ") + sqlite3_errmsg(db_);
    return out;
  }
  while (sqlite3_step(st) == SQLITE_ROW) {
    if (sqlite3_column_type(st, 0) == SQLITE_NULL)
      out << "NULL";
    else
      out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
  }
  sqlite3_finalize(st);
  return out;
}

qint64 RawDb::integer(const QString &sql) const {
  sqlite3_stmt *st = nullptr;
  // Stays -1 both for a statement that fails and for a query without rows; an SQL NULL reads as 0.
  qint64 v = -1;
  if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    v = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return v;
}

bool RawDb::exec(const QString &sql) const {
  return sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

Ran runProgram(const QString &program, const QStringList &args) {
  QProcess p;
  p.start(program, args);
  Ran r;
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  // A crash gives -1 like the timeout above, but keeps the output written until then.
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

}  // namespace quirn::test
