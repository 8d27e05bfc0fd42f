// mcp-seed-store --fixture FILE [--fillers N]
//
// Writes mail.sqlite and accounts.json into the application folder (under
// $XDG_DATA_HOME) from a JSON description of accounts and messages, using the
// store's own write paths, and prints {"now": s, "dates": {id: s}} so that a
// test can check the dates it is answered with. Messages are dated
// `ageSeconds` before now. A text may be given as {"repeat", "count", "then"}.
// N filler conversations (answered, read, older than a week) can be added.

#include "model/account.h"
#include "model/app_folder.h"
#include "model/mail_records.h"
#include "store/mail_store.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstdio>

using namespace quirn;

namespace {

// Returns 1 so that main can report an error and leave with that exit code in a single return
// statement.
int fail(const QString &why) {
  std::fprintf(stderr, "mcp-seed-store: %s\n", qPrintable(why));
  return 1;
}

// Gives no value for a missing key, null, number or array, which keeps "not given" apart from an
// empty text. The object form builds long texts cheaply: {"repeat": "ab", "count": 3, "then": "c"}
// reads as "abababc", and without a count only the "then" part is left.
std::optional<QString> text(const QJsonValue &v) {
  if (v.isString()) return v.toString();
  if (v.isObject()) {
    const QJsonObject o = v.toObject();
    return o.value("repeat").toString().repeated(o.value("count").toInt()) + o.value("then").toString();
  }
  return std::nullopt;
}

// A list that does not read becomes an empty one, so a message may leave out "cc" or "replyTo".
QList<Address> addresses(const QJsonValue &v) {
  return addressesFromJSON(v).value_or(QList<Address>{});
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QString fixture;
  int fillers = 0;
  const QStringList args = app.arguments();
  // Options come as name and value pairs, hence the step of two.
  for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == "--fixture") fixture = args[i + 1];
    else if (args[i] == "--fillers") fillers = args[i + 1].toInt();
    else return fail("unknown option " + args[i]);
  }
  // Seeding writes into the application folder; never into a real user's.
  if (qEnvironmentVariableIsEmpty("XDG_DATA_HOME")) return fail("set XDG_DATA_HOME to a scratch folder");
  QFile file(fixture);
  if (!file.open(QIODevice::ReadOnly)) return fail("cannot read " + fixture);
  // Content that is not a JSON object gives an empty object here, which leaves no accounts and
  // only the fillers to write.
  const QJsonObject seed = QJsonDocument::fromJson(file.readAll()).object();

  QList<Account> accounts;
  for (const QJsonValue &v : seed.value("accounts").toArray()) {
    // One account that does not read ends the run before the save below, so a partial account list
    // is never written.
    const std::optional<Account> a = Account::fromJson(v);
    if (!a) return fail("an account does not read");
    accounts.append(*a);
  }
  AccountFile::save(accounts);

  // The clock is read once, with its fraction of a second. Each message's age counts back from
  // this one value, which is also printed as "now", so ages and dates agree exactly.
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  MailStore store(appSupportDirectory() + "/mail.sqlite");
  QJsonObject dates;

  QJsonArray messages = seed.value("messages").toArray();
  // Fillers join the fixture's own messages and take the same path through the loop below. Each
  // has its own threadID and so forms its own conversation. Ages start at 8 * 86400 = 691200
  // seconds, eight days, and grow by a minute each: filler 2 has uid 1002 and is 691320 seconds
  // old.
  for (int i = 0; i < fillers; ++i) {
    messages.append(QJsonObject{
        {"id", QString("acc-work|INBOX|%1").arg(1000 + i)}, {"account", "acc-work"},
        {"folder", "INBOX"}, {"uid", 1000 + i}, {"folderRole", "inbox"},
        {"messageID", QString("<filler-%1@people.example>").arg(i)},
        {"threadID", QString("t-filler-%1").arg(i)}, {"subject", QString("Filler message %1").arg(i)},
        {"from", QJsonObject{{"email", QString("filler%1@people.example").arg(i)}}},
        {"to", QJsonArray{QJsonObject{{"email", "Me@Work.example"}}}},
        {"ageSeconds", 8 * 86400 + i * 60}, {"snippet", "filler"}, {"seen", true},
        {"answered", true}, {"category", 0}});
  }

  // Keys left out read as empty text, zero or false, so a fixture names only what its test needs.
  for (const QJsonValue &v : messages) {
    const QJsonObject o = v.toObject();
    MailMessage m;
    m.id = o.value("id").toString();
    m.account = o.value("account").toString();
    m.folder = o.value("folder").toString();
    m.uid = o.value("uid").toInteger();
    m.messageID = o.value("messageID").toString();
    m.threadID = o.value("threadID").toString();
    m.subject = o.value("subject").toString();
    m.from = Address::fromJson(o.value("from")).value_or(Address{});
    m.to = addresses(o.value("to"));
    m.cc = addresses(o.value("cc"));
    m.replyTo = addresses(o.value("replyTo"));
    // Without "ageSeconds" the message is dated now.
    const double date = now - o.value("ageSeconds").toDouble();
    m.date = fromUnixSeconds(date);
    m.snippet = text(o.value("snippet")).value_or(QString());
    m.seen = o.value("seen").toBool();
    m.flagged = o.value("flagged").toBool();
    m.answered = o.value("answered").toBool();
    m.hasAttachments = o.value("hasAttachments").toBool();
    // Only the number 1 selects other; a missing category, or any other number, counts as
    // important.
    m.category = o.value("category").toInt() == 1 ? MailCategory::other : MailCategory::important;
    m.isBulk = o.value("isBulk").toBool();
    m.folderRole = folderRoleFromRaw(o.value("folderRole").toString()).value_or(FolderRole::other);
    for (const QJsonValue &l : o.value("labels").toArray()) m.labels << l.toString();
    // The row has to exist before the UPDATE below, which finds it by id.
    if (!store.upsertMessages(m)) return fail("cannot store " + m.id);

    const std::optional<QString> bodyText = text(o.value("bodyText"));
    const std::optional<QString> bodyHTML = text(o.value("bodyHTML"));
    const bool loaded = o.value("bodyLoaded").toBool();
    // Runs only when the fixture mentions a body, the loaded flag or attachment names; otherwise
    // the row stays as the upsert left it. All four columns are written together, so a "bodyText"
    // without "bodyLoaded" stores the text with body_loaded false.
    if (bodyText || bodyHTML || loaded || o.contains("attachNames")) {
      if (!store.run("UPDATE messages SET body_text=?, body_html=?, body_loaded=?, attach_names=? WHERE id=?",
                     {MailStore::Value::text(bodyText), MailStore::Value::text(bodyHTML), loaded,
                      MailStore::Value::text(o.contains("attachNames")
                                                 ? std::optional<QString>(o.value("attachNames").toString())
                                                 : std::nullopt),
                      m.id}))
        return fail("cannot store the body of " + m.id);
      // The UPDATE goes straight to the messages table, so the plain text is handed over for
      // full-text use separately. A message with only "bodyHTML" gets no such call.
      if (bodyText) store.setFullTextBody(m.id, *bodyText);
    }
    // The date as stored, so that the caller checks what the store kept.
    dates.insert(m.id, toUnixSeconds(m.date));
  }
  // Standard output carries this one line alone, as errors go to standard error, so a caller can
  // parse it whole.
  std::fputs(QJsonDocument(QJsonObject{{"now", now}, {"dates", dates}}).toJson(QJsonDocument::Compact).constData(),
             stdout);
  std::fputc('\n', stdout);
  return 0;
}
