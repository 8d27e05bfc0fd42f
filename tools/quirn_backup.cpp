// quirn-backup --data-dir DIR --config-dir DIR (--pass | --backup | --info | --restore)
//
// One step of the settings backup over DIR/mail.sqlite and DIR/accounts.json,
// with the settings file under the config folder (DIR/Quirn/Quirn.conf, as
// XDG_CONFIG_HOME would place it), doing what the application does:
//   --pass     one 30-second duty: live sync (or the daily backup when live
//              sync is off), then the waiting snoozes; prints "applied",
//              "wrote" or "nothing"
//   --backup   writes the backup file now
//   --info     prints the file's summary as one JSON line
//   --restore  applies the file as the settings window's restore does (the
//              application would start again afterwards)
// Exits 1 when the step could not be done.

#include "accounts/account_store.h"
#include "integration/cloud_backup.h"
#include "settings/prefs.h"
#include "store/mail_store.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTextStream>

namespace {

int fail(const QString &text) {
  QTextStream(stderr) << text << '\n';
  return 1;
}

void say(const QString &text) { QTextStream(stdout) << text << '\n'; }

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("quirn-backup");
  QCommandLineParser p;
  p.addHelpOption();
  p.addOption({"data-dir", "Folder with mail.sqlite and accounts.json.", "DIR"});
  p.addOption({"config-dir", "Folder that holds Quirn/Quirn.conf.", "DIR"});
  p.addOption({"pass", "One pass of live sync (or the daily backup), then the waiting snoozes."});
  p.addOption({"backup", "Write the backup file now."});
  p.addOption({"info", "Print the backup file's summary."});
  p.addOption({"restore", "Apply the backup file as a restore does."});
  p.process(app);

  const QString data = p.value("data-dir"), config = p.value("config-dir");
  const int steps = int(p.isSet("pass")) + int(p.isSet("backup")) + int(p.isSet("info")) + int(p.isSet("restore"));
  if (data.isEmpty() || config.isEmpty() || steps != 1)
    return fail("usage: quirn-backup --data-dir DIR --config-dir DIR (--pass | --backup | --info | --restore)");

  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
  quirn::MailStore store(data + "/mail.sqlite");
  if (!store.isOpen()) return fail("Cannot open " + data + "/mail.sqlite.");
  quirn::AccountStore accounts(data + "/accounts.json");
  quirn::CloudBackup backup(store, accounts);

  if (p.isSet("pass")) {
    const quirn::CloudBackup::Pass pass = quirn::Prefs().liveSync() ? backup.restoreIfNewer() : [&] {
      const auto before = backup.lastBackupDate();
      backup.backupIfNeeded();
      return backup.lastBackupDate() != before ? quirn::CloudBackup::Pass::wrote : quirn::CloudBackup::Pass::nothing;
    }();
    backup.applyPendingSnoozes();
    say(pass == quirn::CloudBackup::Pass::applied ? "applied" : pass == quirn::CloudBackup::Pass::wrote ? "wrote" : "nothing");
    return 0;
  }
  if (p.isSet("backup")) {
    if (!backup.backup()) return fail("The backup file could not be written.");
    say("wrote");
    return 0;
  }
  if (p.isSet("info")) {
    const auto info = backup.info();
    if (!info) return fail("No readable backup file.");
    QJsonObject o{{"date", info->date.unixSeconds()},
                  {"mac", info->mac},
                  {"accounts", QJsonArray::fromStringList(info->accounts)}};
    say(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    return 0;
  }
  if (!backup.restore()) return fail("No readable backup file.");
  say("restored");
  return 0;
}
