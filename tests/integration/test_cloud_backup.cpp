// The backup file as Python's plistlib reads it, the fingerprint, applying a
// backup (with the mends around accounts, dates, pins and keys), the waiting
// snoozes and damaged files.
#include "accounts/account_store.h"
#include "integration/cloud_backup.h"
#include "integration/property_list.h"
#include "model/account.h"
#include "peers/python_peer.h"
#include "platform/keychain.h"
#include "protocols/mail_net_error.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

#include <memory>

using namespace quirn;

namespace {

// Drives one CloudBackup over a real MailStore, AccountStore and QSettings, with a temporary
// folder in place of the shared one. Data goes both ways: a test fills the store and has backup()
// or a pass write the file, or it lays down another computer's file with writeForeign() and has
// restoreIfNewer() or apply() take it in. Results are read back through SQL, the settings or the
// file itself. The clock is now_, which tests move by hand. The settings belong to the whole
// process, so they are cleared before and after each test.
QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// False for a short write as well as for a file that cannot be opened, so callers can ASSERT on
// it.
bool writeAll(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

Account makeAccount(const QString &id, const QString &email, const QString &imapHost = "imap.example.org",
                    int imapPort = 993) {
  Account a;
  a.id = id;
  a.email = email;
  a.displayName = email.section('@', 0, 0);
  a.imap = {imapHost, imapPort, ConnectionSecurity::tls};
  a.smtp = {"smtp.example.org", 465, ConnectionSecurity::tls};
  a.username = email;
  return a;
}

// A QSettings made for the one read. Objects with the same two names share their values within a
// process, so this sees what Prefs and CloudBackup have just set.
QVariant setting(const QString &key) { return QSettings("Quirn", "Quirn").value(key); }
void putSetting(const QString &key, const QVariant &v) {
  QSettings s("Quirn", "Quirn");
  s.setValue(key, v);
  s.sync();
}

// One computer: its store, account list and settings, and a backup folder.
class CloudBackupTest : public ::testing::Test {
protected:
  // Clears the settings first, as a run that broke off may have left some. The folder is named
  // after the test, so tests do not share databases, and backupFolder is set before open() so that
  // the backup lands where file() looks.
  void SetUp() override {
    clearSettings();
    dir_ = test::freshDir(QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    QDir().mkpath(dir_ + "/shared");
    putSetting("backupFolder", dir_ + "/shared");
    open();
  }
  void TearDown() override { clearSettings(); }

  static void clearSettings() {
    QSettings s("Quirn", "Quirn");
    s.clear();
    s.sync();
  }

  // Stands for a start of the program: objects are new, while the database, accounts.json and
  // settings stay. CloudBackup refers to the store and the account list, so it has to go before
  // them, and the old store is closed before the same database is opened again. Tests call this
  // after changing a file or a setting that has to be read anew.
  void open() {
    backup_.reset();
    accounts_.reset();
    store_.reset();
    store_ = std::make_unique<MailStore>(dir_ + "/mail.sqlite");
    accounts_ = std::make_unique<AccountStore>(dir_ + "/accounts.json");
    CloudBackup::Hooks hooks;
    // The hooks only count, so a test can tell how many times an applied file was announced.
    hooks.reloadSettings = [this] { ++reloads_; };
    hooks.scheduleChange = [this] { ++changes_; };
    backup_ = std::make_unique<CloudBackup>(*store_, *accounts_, hooks);
    backup_->setComputerName("here");
    // Reads now_ at each call, so a test changes the time by assigning to it, with no need to
    // reopen.
    backup_->setClock([this] { return now_; });
  }

  // SetUp makes only "shared"; the Quirn folder in it comes from the backup, or from
  // writeForeign().
  QString file() const { return dir_ + "/shared/Quirn/Quirn Backup.plist"; }

  // A backup as another computer writes it.
  void writeForeign(QVariantMap content, double date2001, const QString &mac = "there",
                    const std::optional<QString> &machine = QString("other-machine")) {
    // Seconds since the start of 2001, the epoch of property lists: 1000 is 00:16:40 on 1 January
    // 2001. Even that old a date counts as newer on a computer that has not written or applied a
    // backup yet.
    content.insert("date", QVariant::fromValue(PropertyListDate{date2001}));
    content.insert("mac", mac);
    // Without a value the key is left out altogether, which is not the same as an empty id.
    if (machine) content.insert("machine", *machine);
    QDir().mkpath(dir_ + "/shared/Quirn");
    ASSERT_TRUE(writeAll(file(), *PropertyList::writeBinary(content)));
  }

  // First column of each row as text. A NULL comes out as the word NULL, so it cannot be mistaken
  // for an empty string.
  QStringList column(const QString &sql) {
    QStringList out;
    store_->queryRows(sql, {}, [&](const MailStore::Row &r) { out << r.stringAt(0).value_or("NULL"); });
    return out;
  }

  // Several rows may share a Message-ID, as copies of one message do; each gets a uid of its own
  // from uid_. Without snoozeUntil the column is NULL.
  void addMessage(const QString &id, const QString &messageID, std::optional<double> snoozeUntil = std::nullopt) {
    ASSERT_TRUE(store_->run("INSERT INTO messages(id, account, folder, uid, message_id, snooze_until, date) "
                            "VALUES(?,?,'INBOX',?,?,?,?)",
                            {id, "acct", ++uid_, messageID, MailStore::Value::real(snoozeUntil), 1.7e9}));
  }

  QString dir_;
  // The order matters: members are destroyed from the last to the first, so backup_ goes before
  // the store and the account list it refers to.
  std::unique_ptr<MailStore> store_;
  std::unique_ptr<AccountStore> accounts_;
  std::unique_ptr<CloudBackup> backup_;
  // Seconds since 1970. Dates in the file count from 2001, so this moment is 1800000000 -
  // 978307200 = 821692800 there.
  double now_ = 1.8e9;
  int reloads_ = 0, changes_ = 0;
  qint64 uid_ = 0;
};

} // namespace

TEST_F(CloudBackupTest, PlistlibReadsTheBackupWithItsTypes) {
  {
    // One setting of each stored kind: enum, bool, real, whole number, list and optional string.
    // Layout and onboarded are set as well, to show that the file leaves them out even when they
    // have a value.
    Prefs prefs;
    prefs.setShortcutPreset(ShortcutPreset::superhuman);
    prefs.setSmartInbox(false);
    prefs.setTextScale(1.25);
    prefs.setUndoSendSeconds(30);
    prefs.setTrustedImageSenders({"a@example.com", "b@example.com"});
    prefs.setCustomRailHex(QString("#101010"));
    prefs.setLayout(MailLayout::wide);
    prefs.setOnboarded(true);
  }
  Account off = makeAccount("ID-1", "one@example.org");
  // Switched off here, yet the script below expects True in the file: the switch belongs to this
  // computer and does not travel.
  off.enabled = false;
  accounts_->append({off});
  store_->putLabel("Work", "#FF0000");
  store_->mergePin("bob@example.org", std::nullopt);
  store_->putSenderRule("news@example.org", 1);
  store_->putBlocked("spam@example.org", std::nullopt, 1.7e9);
  // Two copies of one message with the same end must give a single entry in the file, and the
  // snooze already over must give none.
  addMessage("m1", "<later@x>", now_ + 3600);
  addMessage("m1b", "<later@x>", now_ + 3600);
  addMessage("m2", "<past@x>", now_ - 60);
  // The quarter second has an exact binary form, so the script can compare the date with == and
  // still prove that fractions survive.
  now_ = 820440167.25 + PropertyListDate::kUnixOffset;
  // The snoozes above were laid out against the earlier clock.
  store_->run("UPDATE messages SET snooze_until=? WHERE message_id='<later@x>'", {now_ + 3600});
  // The new now_ is 1798747367.25, earlier than the first clock. Left at 1.8e9 - 60, this snooze
  // would end 1252572.75 seconds in the future and be saved as a second entry.
  store_->run("UPDATE messages SET snooze_until=? WHERE message_id='<past@x>'", {now_ - 60});
  ASSERT_TRUE(backup_->backup());

  // plistlib returns a real as float, an integer as int and data as bytes, so the type checks show
  // how each value was stored. The key set is compared whole: a section added to the backup has to
  // be added here too. Accounts, mail rules and enum settings are JSON inside data, hence the
  // b'...' values.
  const auto r = test::runPython(R"(
import plistlib, sys, json, datetime
d = plistlib.load(open(sys.argv[1], 'rb'))
assert set(d) == {'version', 'accounts', 'prefs', 'labels', 'pins', 'rules', 'snoozes', 'mailRules', 'blocked',
                  'date', 'mac', 'machine', 'fingerprint'}, sorted(d)
assert d['version'] == 2
assert isinstance(d['accounts'], bytes)
accounts = json.loads(d['accounts'])
assert [a['email'] for a in accounts] == ['one@example.org'] and accounts[0]['enabled'] is True, accounts
p = d['prefs']
for k in ('onboarded', 'layout', 'liveSync', 'iCloudBackup', 'backupFolder'):
    assert k not in p, k
assert p['smartInbox'] is False and p['darkEmails'] is True
assert type(p['textScale']) is float and p['textScale'] == 1.25
assert type(p['emailTextScale']) is float and p['emailTextScale'] == 1.0
assert type(p['undoSendSeconds']) is int and p['undoSendSeconds'] == 30
assert p['shortcutPreset'] == b'"superhuman"', p['shortcutPreset']
assert p['trustedImageSenders'] == ['a@example.com', 'b@example.com']
assert p['customRailHex'] == '#101010'
assert 'customCanvasHex' not in p and 'density' not in p
assert d['labels'] == [{'name': 'Work', 'color': '#FF0000'}]
assert d['pins'] == [{'email': 'bob@example.org', 'name': ''}]
assert d['rules'] == [{'addr': 'news@example.org', 'category': 1}]
assert d['blocked'] == [{'email': 'spam@example.org', 'name': ''}]
assert len(d['snoozes']) == 1 and d['snoozes'][0]['mid'] == '<later@x>', d['snoozes']
assert type(d['snoozes'][0]['until']) is float
assert d['mailRules'] == b'[]'
assert isinstance(d['date'], datetime.datetime)
assert d['date'] == datetime.datetime(2001, 1, 1) + datetime.timedelta(seconds=820440167.25), d['date']
assert d['mac'] == 'here'
print(len(p))
)",
                                 {file()});
  ASSERT_TRUE(r.ok()) << r.err.toStdString();
  // The 21 registered settings a backup carries, and the three set above
  // that have no registered default.
  EXPECT_EQ(r.out.trimmed(), "24");
}

// Equal content gives an equal fingerprint however it was put together;
// a change in any section gives another.
TEST_F(CloudBackupTest, FingerprintFollowsContentNotOrder) {
  // Writes the same rows and settings forwards or backwards. Both the order of insertion and the
  // order in which the settings were first stored differ, while the content does not.
  const auto fill = [&](bool reversed) {
    QStringList labels{"Alpha", "Beta", "Gamma"};
    QStringList rules{"a@x", "b@x", "c@x"};
    if (reversed) {
      std::reverse(labels.begin(), labels.end());
      std::reverse(rules.begin(), rules.end());
    }
    for (const QString &l : labels) store_->putLabel(l, "#123456");
    for (const QString &r : rules) store_->putSenderRule(r, 1);
    for (const QString &b : rules) store_->putBlocked(b, std::nullopt, 1.7e9);
    Prefs prefs;
    if (reversed) {
      prefs.setAccentHex("#000000");
      prefs.setSmartInbox(false);
    } else {
      prefs.setSmartInbox(false);
      prefs.setAccentHex("#000000");
    }
  };
  fill(false);
  const QString first = CloudBackup::fingerprint(backup_->payload());
  // These are the three tables fill() writes. Rows left in place would keep their old order, and
  // the second fill would only update them.
  store_->run("DELETE FROM labels");
  store_->run("DELETE FROM sender_rules");
  store_->run("DELETE FROM blocked");
  clearSettings();
  // clearSettings() took the folder with it.
  putSetting("backupFolder", dir_ + "/shared");
  fill(true);
  const QString base = CloudBackup::fingerprint(backup_->payload());
  EXPECT_EQ(base, first);
  // Two empty fingerprints would be equal as well and prove nothing.
  EXPECT_FALSE(base.isEmpty());

  // Every change has an undo that must lead back to base exactly, so each case starts from the
  // same content. Undoing the first one leaves darkEmails stored as true where it was only a
  // default before; the fingerprint has to treat the two alike.
  const struct {
    const char *name;
    std::function<void()> change, undo;
  } cases[] = {
      {"a setting", [] { Prefs().setDarkEmails(false); }, [] { Prefs().setDarkEmails(true); }},
      {"a label colour", [&] { store_->putLabel("Beta", "#654321"); }, [&] { store_->putLabel("Beta", "#123456"); }},
      {"a pin", [&] { store_->mergePin("p@x", std::nullopt); }, [&] { store_->run("DELETE FROM pins"); }},
      {"a sender rule", [&] { store_->putSenderRule("a@x", 0); }, [&] { store_->putSenderRule("a@x", 1); }},
      {"a snooze", [&] { addMessage("s1", "<s@x>", now_ + 60); }, [&] { store_->run("DELETE FROM messages"); }},
      {"a mail rule",
       [&] {
         MailRule rule;
         rule.id = QUuid::createUuid();
         rule.name = "r";
         rule.contains = "x";
         store_->saveRules({rule});
       },
       [&] { store_->run("DELETE FROM kv WHERE key='rules'"); }},
      {"a blocked sender", [&] { store_->putBlocked("d@x", std::nullopt, 1.7e9); },
       [&] { store_->run("DELETE FROM blocked WHERE addr='d@x'"); }},
      {"an account", [&] { accounts_->append({makeAccount("ID-9", "nine@example.org")}); },
       [&] { accounts_->setAccounts({}); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    // payload() is built anew for each comparison, so a section it left out would show here as an
    // unchanged fingerprint.
    EXPECT_NE(CloudBackup::fingerprint(backup_->payload()), base);
    c.undo();
    EXPECT_EQ(CloudBackup::fingerprint(backup_->payload()), base);
  }
}

// An account in the file under an id used here gets an id of its own, so
// the password kept here under that id is never handed to the file's server.
TEST_F(CloudBackupTest, AnAddedAccountNeverTakesThePasswordOfAnIDInUse) {
  // Keeps the test out of the user's real keychain, and has to be in place before saveTokens
  // stores anything.
  Keychain::setBackend(makeMemoryKeychainBackend());
  const Account mine = makeAccount("SHARED-ID", "me@here.example");
  // Also enters the account in the list: it is the first of the two counted below.
  ASSERT_TRUE(accounts_->saveTokens(mine, "password-kept-here", std::nullopt));
  const Account theirs = makeAccount("SHARED-ID", "them@there.example", "127.0.0.1", 1);
  writeForeign({{"accounts", AccountFile::encode({theirs})}}, 1000);
  ASSERT_EQ(backup_->restoreIfNewer(), CloudBackup::Pass::applied);

  ASSERT_EQ(accounts_->accounts().size(), 2);
  const Account added = accounts_->accounts().at(1);
  EXPECT_EQ(added.email, "them@there.example");
  EXPECT_NE(added.id, "SHARED-ID");
  // The new id must be on disk too; one changed only in memory would be the shared one again after
  // a restart.
  EXPECT_EQ(AccountFile::loadFrom(dir_ + "/accounts.json")->at(1).id, added.id);
  // Its connection would ask for this secret, and there is none.
  try {
    // result() rethrows what the lookup threw, so the next line is reached only if a secret was
    // found.
    accounts_->credential(added).result();
    ADD_FAILURE() << "the added account was given a secret";
  } catch (const MailNetError &e) {
    EXPECT_EQ(e.errorDescription(), "No password saved for them@there.example. Add it in Settings › Accounts.");
  }
  // The account that was here first keeps its id and its password.
  EXPECT_EQ(accounts_->credential(mine).result(), "password-kept-here");
}

TEST_F(CloudBackupTest, ADamagedAccountListIsNeverWrittenOver) {
  const QByteArray damaged = "[{\"id\": \"A\", \"email\": ";
  ASSERT_TRUE(writeAll(dir_ + "/accounts.json", damaged));
  // AccountStore has to be made again to meet the damaged file; the one from SetUp began without a
  // file.
  open();
  ASSERT_TRUE(accounts_->loadError());
  writeForeign({{"accounts", AccountFile::encode({makeAccount("B", "b@example.org")})},
                {"labels", QVariantList{QVariantMap{{"name", "Kept"}, {"color", "#111111"}}}}},
               1000);
  // The pass still counts as applied, although its account section could not be taken.
  ASSERT_EQ(backup_->restoreIfNewer(), CloudBackup::Pass::applied);
  // Compared byte for byte: the broken text may be all that is left of the user's accounts, and
  // writing the merged list would replace it with just the one from the backup.
  EXPECT_EQ(readAll(dir_ + "/accounts.json"), damaged);
  // The rest of the backup still applies.
  EXPECT_EQ(column("SELECT name FROM labels"), QStringList{"Kept"});
}

// A date with a fraction finer than a millisecond is the same date at every
// pass: applied once, not every 30 seconds.
TEST_F(CloudBackupTest, AFileIsAppliedOnceWhateverTheFractionOfItsDate) {
  // Kept to the millisecond, this date would come back as 820440167.000. The file would then look
  // 0.4 ms newer than the note of it at each pass, and be applied ten times here.
  writeForeign({{"labels", QVariantList{QVariantMap{{"name", "L"}, {"color", "#111111"}}}}}, 820440167.0004);
  int applied = 0;
  for (int pass = 0; pass < 10; ++pass)
    if (backup_->restoreIfNewer() == CloudBackup::Pass::applied) ++applied;
  EXPECT_EQ(applied, 1);
  // The hooks run for an applied file only; the nine later passes must not make the program reload
  // its settings.
  EXPECT_EQ(reloads_, 1);
  EXPECT_EQ(changes_, 1);
}

// Host names repeat; the installation id in the file decides, the name only
// when the file has no id.
TEST_F(CloudBackupTest, SameNamedComputersTellEachOtherApartByTheirID) {
  // An absent machine means a file without an id. An empty one is a mark for this installation's
  // own id, which is known only once the fixture is open and is filled in by the loop.
  const struct {
    const char *name;
    QString mac;
    std::optional<QString> machine;
    bool applied;
  } cases[] = {
      {"same name, another installation", "here", QString("another"), true},
      {"same name, no id", "here", std::nullopt, false},
      {"another name, no id", "there", std::nullopt, true},
      {"this installation under another name", "there", QString(), false},
  };
  // Later than anything this computer writes meanwhile.
  double date = PropertyListDate::fromUnixSeconds(now_).seconds;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<QString> machine = c.machine && c.machine->isEmpty() ? backup_->machineID() : c.machine;
    // Ten seconds later each time, so every file is newer than the one before. A file that is not
    // applied was therefore turned down for its origin and not for its date.
    writeForeign({}, date += 10, c.mac, machine);
    EXPECT_EQ(backup_->restoreIfNewer() == CloudBackup::Pass::applied, c.applied);
  }
}

TEST_F(CloudBackupTest, PinsKeepTheirPlacesOverRepeatedApplies) {
  store_->mergePin("first@x", QString("First"));
  store_->mergePin("second@x", std::nullopt);
  // "Second@X" differs from the pin here only in case and must find it: the pin keeps place 1 and
  // gains the name, and no third spelling is added. The unknown address goes to the end, at place
  // 2.
  const QVariantList pins{QVariantMap{{"email", "Second@X"}, {"name", "Second"}},
                          QVariantMap{{"email", "new@x"}, {"name", ""}}};
  // Address, place and name in one string, so a single comparison shows a pin that moved as well
  // as one that was renamed or doubled.
  const QString order = "SELECT addr || ':' || position || ':' || IFNULL(name, '') FROM pins ORDER BY position";
  backup_->apply({{"pins", pins}}, true);
  const QStringList after = column(order);
  EXPECT_EQ(after, (QStringList{"first@x:0:First", "second@x:1:Second", "new@x:2:"}));
  // Places that grew with each apply would have drifted after ten rounds.
  for (int i = 0; i < 10; ++i) backup_->apply({{"pins", pins}}, true);
  EXPECT_EQ(column(order), after);
}

// Rows the file repeats are left as they are; rows it changes take the
// file's values, and rows here that the file lacks stay.
TEST_F(CloudBackupTest, AppliedRowsTakeTheFilesValuesWhereTheyDiffer) {
  // Three kinds of row for each outcome: one the file repeats, one it changes, and one it does not
  // mention. "New" in the file has no colour and is expected to end up with #888888.
  store_->putLabel("Same", "#111111");
  store_->putLabel("Recoloured", "#111111");
  store_->putLabel("Only here", "#333333");
  store_->mergePin("same@x", QString("Same"));
  store_->mergePin("renamed@x", QString("Old name"));
  store_->mergePin("unnamed@x", QString("Had a name"));
  store_->putSenderRule("same@x", 1);
  store_->putSenderRule("moved@x", 1);
  const QVariantMap file{
      {"labels", QVariantList{QVariantMap{{"name", "Same"}, {"color", "#111111"}},
                              QVariantMap{{"name", "Recoloured"}, {"color", "#222222"}},
                              QVariantMap{{"name", "New"}}}},
      {"pins", QVariantList{QVariantMap{{"email", "same@x"}, {"name", "Same"}},
                            QVariantMap{{"email", "renamed@x"}, {"name", "New name"}},
                            QVariantMap{{"email", "unnamed@x"}, {"name", ""}},
                            QVariantMap{{"email", "new@x"}, {"name", "New"}}}},
      {"rules", QVariantList{QVariantMap{{"addr", "same@x"}, {"category", qint64(1)}},
                             QVariantMap{{"addr", "moved@x"}, {"category", qint64(2)}},
                             QVariantMap{{"addr", "new@x"}, {"category", qint64(3)}}}}};
  // The second round meets its own result: every row now equals the file's, and nothing may change
  // or double.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    backup_->apply(file, true);
    EXPECT_EQ(column("SELECT name || ' ' || color FROM labels ORDER BY name"),
              (QStringList{"New #888888", "Only here #333333", "Recoloured #222222", "Same #111111"}));
    // The '-' stands only for NULL, so this shows that an empty name in the file removes the name
    // here and does not store an empty string.
    EXPECT_EQ(column("SELECT addr || ':' || position || ':' || IFNULL(name, '-') FROM pins ORDER BY position"),
              (QStringList{"same@x:0:Same", "renamed@x:1:New name", "unnamed@x:2:-", "new@x:3:New"}));
    EXPECT_EQ(column("SELECT addr || ' ' || category FROM sender_rules ORDER BY addr"),
              (QStringList{"moved@x 2", "new@x 3", "same@x 1"}));
  }
}

// One snooze per Message-ID that has not ended, the same before the store's
// list indexes are made and after.
TEST_F(CloudBackupTest, SnoozesAreOnePerMessageIDWithOrWithoutTheListIndexes) {
  // Seven messages for three results: the <a@x> pair gives one, <b@x> one and the <e@x> pair one,
  // while <c@x> ended a second ago and <d@x> was never snoozed.
  addMessage("a1", "<a@x>", now_ + 100);
  addMessage("a2", "<a@x>", now_ + 100);
  addMessage("b", "<b@x>", now_ + 50);
  addMessage("c", "<c@x>", now_ - 1);
  addMessage("d", "<d@x>");
  addMessage("e1", "<e@x>", now_ + 300);
  addMessage("e2", "<e@x>", now_ + 400);
  // Without the indexes first, because once made they stay in the database.
  for (const bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "with the list indexes" : "without them");
    if (indexed) ASSERT_TRUE(store_->makeListIndexes(dir_ + "/mail.sqlite"));
    const QList<QVariantMap> snoozes = store_->snoozesEndingAfter(now_);
    ASSERT_EQ(snoozes.size(), 3);
    // The order is that of the Message-IDs and not of the end times: <a@x> comes first though it
    // ends 50 seconds after <b@x>.
    EXPECT_EQ(snoozes[0], (QVariantMap{{"mid", "<a@x>"}, {"until", now_ + 100}}));
    EXPECT_EQ(snoozes[1], (QVariantMap{{"mid", "<b@x>"}, {"until", now_ + 50}}));
    EXPECT_EQ(snoozes[2].value("mid"), "<e@x>");
    // The copies of <e@x> disagree, and either end is accepted: only that there is one entry is a
    // rule, not which copy gives it.
    EXPECT_TRUE(QList<QVariant>({now_ + 300, now_ + 400}).contains(snoozes[2].value("until")));
    // The type decides how the backup stores it: a whole number would reach the file as an
    // integer, where a real is expected.
    EXPECT_EQ(snoozes[2].value("until").typeId(), QMetaType::Double);
  }
}

TEST_F(CloudBackupTest, ApplyingWritesOnlyTheBackedUpSettings) {
  // These two have values of their own beforehand, opposite to the file's, so an overwrite would
  // show; most settings refused below are simply expected to stay absent.
  putSetting("liveSync", true);
  putSetting("layout", "panels");
  const QString folder = dir_ + "/shared";
  // Read before apply(), so the comparison below is with the id this computer had.
  const QString machine = backup_->machineID();
  // The first six are stored as the backup writes them, one per kind. An enum is a JSON string
  // inside data, so density has quotes within its bytes.
  QVariantMap prefs{{"smartInbox", false},
                    {"textScale", 2.0},
                    {"undoSendSeconds", qint64(60)},
                    {"density", QByteArray("\"roomy\"")},
                    {"sidebarOrder", QVariantList{QString("inbox"), QString("sent")}},
                    {"customRailHex", QString("#202020")},
                    // None of these may reach this computer's settings.
                    {"backupFolder", QString("/elsewhere")},
                    {"backupMachineID", QString("theirs")},
                    {"updateFeedURL", QString("http://feed.invalid/")},
                    {"liveSync", false},
                    {"iCloudBackup", false},
                    {"layout", QString("wide")},
                    {"onboarded", false},
                    {"cloudFingerprint", QString("0")},
                    // Of the wrong type for their rows: skipped.
                    {"darkEmails", QString("no")},
                    {"reminderDays", 1.5},
                    {"hiddenMailboxes", QVariantList{qint64(1)}},
                    {"appearance", QString("dark")}};
  backup_->apply({{"prefs", prefs}}, true);

  // Looks at the stored values directly. Prefs would answer with a default for a refused key,
  // which cannot be told from a key that was never written.
  QSettings s("Quirn", "Quirn");
  EXPECT_EQ(s.value("backupFolder").toString(), folder);
  EXPECT_EQ(s.value("backupMachineID").toString(), machine);
  EXPECT_FALSE(s.contains("updateFeedURL"));
  EXPECT_EQ(s.value("liveSync").toString(), "true");
  EXPECT_FALSE(s.contains("iCloudBackup"));
  EXPECT_EQ(s.value("layout").toString(), "panels");
  // The file says false, but after an apply this computer counts as set up, whatever the file
  // holds.
  EXPECT_EQ(s.value("onboarded").toString(), "true");
  EXPECT_FALSE(s.contains("darkEmails"));
  EXPECT_FALSE(s.contains("reminderDays"));
  EXPECT_FALSE(s.contains("hiddenMailboxes"));
  // A plain string is the wrong type for this row, as an enum is expected in data, the way density
  // above has it.
  EXPECT_FALSE(s.contains("appearance"));

  // Goes through Prefs this time, to show that the values written are ones the program can decode.
  const Prefs read;
  EXPECT_FALSE(read.smartInbox());
  EXPECT_EQ(read.textScale(), 2.0);
  EXPECT_EQ(read.undoSendSeconds(), 60);
  EXPECT_EQ(read.density(), Density::roomy);
  EXPECT_EQ(read.sidebarOrder(), (QStringList{"inbox", "sent"}));
  EXPECT_EQ(read.customRailHex(), QString("#202020"));
}

TEST_F(CloudBackupTest, WaitingSnoozesApplyWhenTheirMessageArrivesOrLapse) {
  // Four entries, four fates: one whose message comes in time, one that lapses first, one whose
  // message is already here, and one with a number for its Message-ID, which is dropped.
  writeForeign({{"snoozes", QVariantList{QVariantMap{{"mid", "<soon@x>"}, {"until", now_ + 600.0}},
                                         QVariantMap{{"mid", "<lapses@x>"}, {"until", now_ + 60.0}},
                                         QVariantMap{{"mid", "<here@x>"}, {"until", now_ + 900.0}},
                                         QVariantMap{{"mid", qint64(5)}, {"until", now_ + 900.0}}}}},
               1000);
  // Added before the pass, so the snooze is set at once and does not join the waiting ones.
  addMessage("h", "<here@x>");
  ASSERT_EQ(backup_->restoreIfNewer(), CloudBackup::Pass::applied);
  // One decimal matches SQLite's text for a real: 1800000900.0.
  EXPECT_EQ(column("SELECT snooze_until FROM messages WHERE id='h'"), QStringList{QString::number(now_ + 900.0, 'f', 1)});

  backup_->applyPendingSnoozes();  // nothing arrived: both wait
  const QJsonDocument waiting = QJsonDocument::fromJson(setting("pendingSnoozes").toString().toUtf8());
  // The one for <here@x> is done and the entry with the number was never taken, which leaves
  // <soon@x> and <lapses@x>.
  EXPECT_EQ(waiting.array().size(), 2);

  // Now is 120 seconds on: the end at 60 has passed, the one at 600 has not.
  now_ += 120;  // the second one's time passes before its message comes
  addMessage("s", "<soon@x>");
  addMessage("l", "<lapses@x>");
  backup_->applyPendingSnoozes();
  // Counts from the first clock, as now_ has moved: a waiting snooze keeps the moment given in the
  // file and is not extended by the time it waited.
  EXPECT_EQ(column("SELECT snooze_until FROM messages WHERE id='s'"), QStringList{QString::number(1.8e9 + 600.0, 'f', 1)});
  EXPECT_EQ(column("SELECT IFNULL(snooze_until, 'none') FROM messages WHERE id='l'"), QStringList{"none"});
  // An entry leaves the list both when it is applied and when it lapses, so the list does not grow
  // with messages that come too late.
  EXPECT_EQ(setting("pendingSnoozes").toString(), "[]");
}

// Damaged and hostile files: the summary is nothing or the defaults, a pass
// applies what is sound, nothing crashes and nothing in the store is lost.
TEST_F(CloudBackupTest, BadFilesChangeNothingThatIsHere) {
  const QByteArray head("bplist00");
  // Builds the 32 bytes that end a binary property list: eight single bytes, then the number of
  // objects, the root's index (0) and the start of the offset table, each as eight bytes with the
  // highest first.
  const auto trailer = [](quint64 count, quint64 tableOffset) {
    QByteArray t(6, '\0');
    t += char(1);
    t += char(1);
    for (quint64 v : {count, quint64(0), tableOffset})
      for (int i = 7; i >= 0; --i) t += char((v >> (8 * i)) & 0xFF);
    return t;
  };
  QVariantMap sound{{"labels", QVariantList{QVariantMap{{"name", "FromFile"}, {"color", "#222222"}}}},
                    {"date", QVariant::fromValue(PropertyListDate{5000})},
                    {"mac", "there"},
                    {"machine", "other"}};
  const QByteArray good = *PropertyList::writeBinary(sound);
  QByteArray pastEnd = good;
  // Only the last eight bytes change, the start of the table. At size - 33 a single byte is left
  // before the 32-byte trailer, while the table needs an entry for every object in the file.
  pastEnd.replace(pastEnd.size() - 8, 8, trailer(0, quint64(good.size() - 33)).right(8));
  // Every section is of the wrong type or holds an entry that is. Two entries can still be used:
  // the label "Typed", which only lacks a colour, and the rule for r@x, whose unreadable category
  // becomes 0.
  const QVariantMap wrongTypes{
      {"date", qint64(5000)},
      {"mac", qint64(1)},
      {"accounts", QString("not data")},
      {"prefs", QVariantList{}},
      {"labels", QVariantList{QString("x"), QVariantMap{{"name", qint64(1)}}, QVariantMap{{"name", "Typed"}}}},
      {"pins", QString("x")},
      {"rules", QVariantList{QVariantMap{{"addr", "r@x"}, {"category", QString("one")}}}},
      {"snoozes", QVariantList{QVariantMap{{"mid", "<m@x>"}, {"until", QString("later")}}}},
      {"mailRules", QByteArray("{not json")},
      {"blocked", QVariantList{QVariantMap{{"email", true}}}}};

  const struct {
    const char *name;
    QByteArray bytes;
    bool info;  // the summary answers (with defaults where the file is wrong)
    QStringList labelsAfter;
    // Read only where info is true: whether the date and the computer name are expected to be the
    // fallbacks.
    bool defaults = true;
  } cases[] = {
      {"truncated", good.left(good.size() - 5), false, {"Here"}},
      {"offset table past the end", pastEnd, false, {"Here"}},
      {"an object that holds itself", head + QByteArray("\xD1\x01\x00\x51" "a\x08\x0B", 7) + trailer(2, 13), false,
       {"Here"}},
      {"a count of 2^31", head + QByteArray("\xDF\x12\x80\x00\x00\x00\x08", 7) + trailer(1, 14), false, {"Here"}},
      {"entries of the wrong type", *PropertyList::writeBinary(wrongTypes), true, {"Here"}},
      {"entries of the wrong type, with a date", *PropertyList::writeBinary([&] {
         // The same entries with a proper date. That alone makes the file newer than this
         // computer's state, so it is applied and the usable entries come in; without it the file
         // is read but not taken.
         QVariantMap m = wrongTypes;
         m["date"] = QVariant::fromValue(PropertyListDate{6000});
         m["mac"] = "there";
         return m;
       }()),
       true, {"Here", "Typed"}, false},
      {"a root that is no dictionary", *PropertyList::writeBinary(QVariantList{sound}), false, {"Here"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    store_->run("DELETE FROM labels");
    store_->run("DELETE FROM sender_rules");
    store_->putLabel("Here", "#333333");
    // Also forgets the date of the last backup. The case before may have written or applied a
    // file, and with that note left the next one would be turned down for its age.
    clearSettings();
    putSetting("backupFolder", dir_ + "/shared");
    QDir().mkpath(dir_ + "/shared/Quirn");
    ASSERT_TRUE(writeAll(file(), c.bytes));

    // Asked before the pass, because the pass may replace the file.
    const auto info = backup_->info();
    EXPECT_EQ(bool(info), c.info);
    if (info) {
      EXPECT_TRUE(info->accounts.isEmpty());
      if (c.defaults) {
        // More than 1900 years before 2001: a file without a readable date is older than anything,
        // so it does not win over what is here.
        EXPECT_LT(info->date.seconds, -6e10);
        EXPECT_EQ(info->mac, "Computer");
      }
    }
    // A file that cannot be taken is written over with this computer's own.
    backup_->restoreIfNewer();
    EXPECT_EQ(column("SELECT name FROM labels ORDER BY name"), c.labelsAfter);
    // Two labels mark the one case where the file was applied, and only then may the rule be
    // there.
    EXPECT_EQ(column("SELECT COUNT(*) FROM sender_rules WHERE addr='r@x' AND category=0"),
              QStringList{c.labelsAfter.size() == 2 ? "1" : "0"});
  }
}

// The daily backup: never without accounts or with the switch off, and again
// twelve hours (not twenty-four) after the last write.
TEST_F(CloudBackupTest, TheDailyBackupRunsEveryTwelveHoursOnlyWithAccounts) {
  // No account yet, although the switch is at its default. A backup of an empty computer could
  // take the place of a good file in the shared folder.
  backup_->backupIfNeeded();
  EXPECT_FALSE(QFileInfo::exists(file()));
  // Nor does live sync write anything with neither an account nor a file.
  EXPECT_EQ(backup_->restoreIfNewer(), CloudBackup::Pass::nothing);
  EXPECT_FALSE(QFileInfo::exists(file()));

  accounts_->append({makeAccount("ID-1", "one@example.org")});
  // Now there is an account and only the switch stands in the way, so each of the two conditions
  // is tried alone.
  putSetting("iCloudBackup", false);
  backup_->backupIfNeeded();
  EXPECT_FALSE(QFileInfo::exists(file()));
  putSetting("iCloudBackup", true);
  backup_->backupIfNeeded();
  ASSERT_TRUE(QFileInfo::exists(file()));
  const auto first = backup_->lastBackupDate();

  // The times count from the first write and do not add up. The first two write nothing, so that
  // write is still the last one when the third is tried: 43199 seconds is too early, 12 * 3600 =
  // 43200 is enough.
  const struct {
    const char *name;
    double after;
    bool writes;
  } cases[] = {{"an hour later", 3600, false}, {"just under twelve hours", 43199, false}, {"twelve hours", 43200, true}};
  const double start = now_;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    now_ = start + c.after;
    const auto before = backup_->lastBackupDate();
    backup_->backupIfNeeded();
    // The noted date is that of the clock at the write, so it changes exactly when something was
    // written.
    EXPECT_EQ(backup_->lastBackupDate() != before, c.writes);
  }
  EXPECT_NE(backup_->lastBackupDate(), first);
}

// The engine's passes write on a thread of their own; what they leave is what
// a write on the spot leaves: the file, its date and its fingerprint noted
// (so the next pass with nothing new writes nothing), a pass with something
// new writing again, and closing with a write under way leaving the whole
// file and no temporary one.
TEST_F(CloudBackupTest, PassesWrittenInTheBackgroundLeaveWhatAWriteOnTheSpotLeaves) {
  // Without an account a pass with no file does nothing, and there would be no write to look at.
  accounts_->append({makeAccount("ID-1", "one@example.org")});
  putSetting("liveSync", true);
  // The same steps with the same expectations both times: the round on the spot shows what the one
  // in the background has to match.
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "in the background" : "on the spot");
    // Takes away the file and both notes about it, so the second round starts without a backup as
    // the first did. open() follows, as backup_ was closed at the end of the round before.
    QFile::remove(file());
    putSetting("cloudFingerprint", QString());
    putSetting("lastCloudBackup", QString());
    open();
    backup_->setWritesInBackground(background);
    // The first round ended 60 seconds later.
    now_ = 1.8e9;
    ASSERT_EQ(backup_->restoreIfNewer(), CloudBackup::Pass::wrote);
    // In the background a pass answers "wrote" while the write may still be going on, so the file
    // may be read only after this.
    backup_->waitForWrite();
    EXPECT_FALSE(backup_->writing());
    ASSERT_TRUE(QFileInfo::exists(file()));
    const auto written = PropertyList::read(readAll(file()));
    ASSERT_TRUE(written && written->typeId() == QMetaType::QVariantMap);
    // The fingerprint in the file, the one noted in the settings and the one of the present
    // content must all agree; a difference would make the next pass write again.
    EXPECT_EQ(written->toMap().value("fingerprint").toString(), setting("cloudFingerprint").toString());
    EXPECT_EQ(CloudBackup::fingerprint(backup_->payload()), setting("cloudFingerprint").toString());
    const auto first = backup_->lastBackupDate();
    ASSERT_TRUE(first);
    EXPECT_EQ(backup_->restoreIfNewer(), CloudBackup::Pass::nothing);

    // A later time gives the second write a date of its own, which the comparison with first
    // relies on.
    now_ += 60;
    accounts_->append({makeAccount("ID-2", "two@example.org")});
    ASSERT_EQ(backup_->restoreIfNewer(), CloudBackup::Pass::wrote);
    backup_.reset();  // closing waits for the write
    const auto again = PropertyList::read(readAll(file()));
    ASSERT_TRUE(again && again->typeId() == QMetaType::QVariantMap);
    // The note was made for the second write as well, though nothing but the closing waited for
    // it.
    EXPECT_EQ(again->toMap().value("fingerprint").toString(), setting("cloudFingerprint").toString());
    EXPECT_NE(setting("lastCloudBackup").toString().toDouble(), first->seconds);
    // Hidden files are listed too, so a temporary file under a dotted name would also be found.
    EXPECT_EQ(QDir(dir_ + "/shared/Quirn").entryList(QDir::Files | QDir::Hidden), QStringList{"Quirn Backup.plist"});
  }
}
