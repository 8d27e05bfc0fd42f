#pragma once
// The settings backup: one property-list file, FOLDER/Quirn/Quirn Backup.plist
// in the backup folder the user picked, that holds what sets Quirn up again
// on another computer (accounts without secrets, 42 settings, labels, pins,
// sender rules, blocked senders, mail rules, running snoozes). A folder that
// the user's own sync tool keeps carries it between computers; this class
// only writes and reads the file.
//
// Its own state lives in the settings file beside the user's settings:
// "lastCloudBackup" and "cloudApplied" (the exact dates, seconds since 2001
// as text, so a file's date compares equal to itself), "cloudFingerprint",
// "pendingSnoozes" (JSON text) and "backupMachineID", a random id of this
// installation. Host names repeat across computers, so the file carries that
// id beside the name and same-named computers still tell each other apart.
//
// GUI thread only (the store and the account list are used from here).

#include "integration/property_list.h"

#include <QJsonArray>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace quirn {

class AccountStore;
class MailStore;

class CloudBackup {
public:
  struct Info {
    PropertyListDate date; // the distant past when the file has none
    QString mac;
    QStringList accounts; // addresses, in file order
  };

  // The running program's parts that an applied backup tells.
  struct Hooks {
    std::function<void()> reloadSettings; // the held settings take the stored ones
    std::function<void()> scheduleChange; // the lists query the store again
  };

  // What one pass of live sync did.
  enum class Pass { nothing, applied, wrote };

  using Clock = std::function<double()>; // Unix seconds

  CloudBackup(MailStore &store, AccountStore &accounts, Hooks hooks = {});
  ~CloudBackup();

  // The 42 settings a backup carries, and the only ones applying one writes.
  static const QStringList &settingsKeys();
  // hostname1's pretty name, else the host name, else "Computer"; asked once.
  static QString computerName();
  // FNV-1a 64 over the XML form, in lower-case hexadecimal; "" when the
  // dictionary has no property-list form.
  static QString fingerprint(const QVariantMap &payload);

  // FOLDER/Quirn (made when missing), or nothing when FOLDER does not exist.
  std::optional<QString> folderPath() const;
  std::optional<QString> filePath() const;
  std::optional<PropertyListDate> lastBackupDate() const;
  QString machineID();

  QVariantMap payload();
  // Writes the file now, and notes it in the settings.
  bool backup();
  std::optional<Info> info() const;

  void backupIfNeeded();
  Pass restoreIfNewer();
  void apply(const QVariantMap &backup, bool live);
  void applyPendingSnoozes();
  // Applies the file for a restart; false (nothing changed) when there is
  // no readable file. The caller starts the program again.
  bool restore();

  void setClock(Clock clock) { clock_ = std::move(clock); }
  // The schedule's and live sync's writes (backupIfNeeded, restoreIfNewer)
  // go to a thread of their own: flushing the file and the settings waits
  // for the disk, seconds at times, and these passes run on the GUI thread.
  // A pass while one is being written writes nothing (the next pass compares
  // again). backup() stays as it is.
  void setWritesInBackground(bool on) { background_ = on; }
  // True while such a write is under way.
  bool writing() const { return writing_.load(); }
  // Returns once the write under way (if any) is done.
  void waitForWrite();
  void setComputerName(const QString &name) { computerName_ = name; }

private:
  double now() const;
  QString thisComputer() const;
  std::optional<QVariantMap> readFile() const;
  std::optional<double> storedDate(const char *key) const;
  void storeDate(const char *key, double seconds2001);
  void applySettings(const QVariantMap &prefs);
  bool write(bool background);
  // Snoozes the messages here of the waiting snoozes; gives those still to
  // wait for their messages (those already ended are dropped).
  QJsonArray applySnoozes(const QJsonArray &pending);

  MailStore &store_;
  AccountStore &accounts_;
  Hooks hooks_;
  Clock clock_;
  std::optional<QString> computerName_;
  std::unique_ptr<QSettings> defaults_;
  // The last file read and what it parsed to.
  mutable QByteArray readBytes_;
  mutable std::optional<QVariantMap> readRoot_;
  bool background_ = false;
  std::atomic<bool> writing_{false};
  std::thread writer_;
};

} // namespace quirn
