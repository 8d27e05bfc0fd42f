#pragma once
// Shared helpers of the store tests: a fresh database file per test, message
// builders, the log's text and an independent SQLite connection for checks.

#include "store/mail_store.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>

// Readable test failures for Qt texts.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

struct sqlite3;

namespace quirn::test {

// A path for mail.sqlite inside a fresh folder named after the test.
QString freshDatabasePath(const QString &name);

// A message with the given identity and plain defaults.
MailMessage makeMessage(const QString &account, const QString &folder, qint64 uid, const QString &subject = "Hello",
                        FolderRole role = FolderRole::inbox);

// The log's text, after every queued line is written.
QString logText();
// Lines logged after the mark.
qsizetype logMark();
QString logSince(qsizetype mark);

// A second, independent connection for checks the store does not offer.
class RawDb {
 public:
  explicit RawDb(const QString &path);
  ~RawDb();
  QStringList column(const QString &sql) const;  // first column of every row, as text ("NULL" for NULL)
  qint64 integer(const QString &sql) const;      // first column of the first row
  bool exec(const QString &sql) const;
  sqlite3 *handle() const { return db_; }

 private:
  sqlite3 *db_ = nullptr;
};

// Output of a program (stdout), with its exit code.
struct Ran {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};
Ran runProgram(const QString &program, const QStringList &args);

}  // namespace quirn::test
