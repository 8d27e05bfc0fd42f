#pragma once
// The General tab's own state: whether this program handles mailto: links
// and opens at login (asked of the desktop once, on a worker, when the tab is
// made), the picker entries, the backup rows and the tab's one-shot actions.
// Everything else in the tab binds to Prefs directly. GUI thread.

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class GeneralSettingsState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Both desktop answers arrived; until then the two rows wait.
  Q_PROPERTY(bool systemRead READ systemRead NOTIFY systemChanged)
  Q_PROPERTY(bool isDefault READ isDefault NOTIFY systemChanged)
  Q_PROPERTY(bool atLogin READ atLogin WRITE setAtLogin NOTIFY systemChanged)
  Q_PROPERTY(QStringList swipeTitles READ swipeTitles CONSTANT)
  // The swipe actions and the brief's hour as numbers (SwipeAction order).
  Q_PROPERTY(int swipeLeft READ swipeLeft WRITE setSwipeLeft NOTIFY swipeChanged)
  Q_PROPERTY(int swipeRight READ swipeRight WRITE setSwipeRight NOTIFY swipeChanged)
  Q_PROPERTY(int briefHour READ briefHour WRITE setBriefHour NOTIFY briefHourChanged)
  // "Quirn", "None", "-" (a divider), then the desktop's sound names.
  Q_PROPERTY(QStringList soundChoices READ soundChoices CONSTANT)
  // The hours 5 to 12 in the locale's short time.
  Q_PROPERTY(QStringList briefHourTitles READ briefHourTitles CONSTANT)
  Q_PROPERTY(bool backupFolderAvailable READ backupFolderAvailable NOTIFY backupChanged)
  Q_PROPERTY(bool hasBackup READ hasBackup NOTIFY backupChanged)
  Q_PROPERTY(QString latestBackup READ latestBackup NOTIFY backupChanged)
  // The confirmation of a restore, made by prepareRestore().
  Q_PROPERTY(QString restoreMessage READ restoreMessage NOTIFY restoreChanged)
  Q_PROPERTY(QString restoreText READ restoreText NOTIFY restoreChanged)

 public:
  explicit GeneralSettingsState(QObject *parent = nullptr);
  ~GeneralSettingsState() override;

  bool systemRead() const { return systemRead_; }
  bool isDefault() const { return isDefault_; }
  bool atLogin() const { return atLogin_; }
  // Registers or unregisters the login item; the switch keeps the value.
  void setAtLogin(bool on);

  static QStringList swipeTitles();
  int swipeLeft() const;
  void setSwipeLeft(int action);
  int swipeRight() const;
  void setSwipeRight(int action);
  int briefHour() const;
  void setBriefHour(int hour);
  static QStringList soundChoices();
  static QStringList briefHourTitles();

  bool backupFolderAvailable() const { return folderAvailable_; }
  bool hasBackup() const { return hasBackup_; }
  QString latestBackup() const { return latestBackup_; }
  QString restoreMessage() const { return restoreMessage_; }
  QString restoreText() const { return restoreText_; }

  // Asks the desktop to make this program the mail handler, then asks again
  // whether it is.
  Q_INVOKABLE void makeDefault();
  // Stores the sound and plays it once when it is a new choice.
  Q_INVOKABLE void chooseSound(const QString &name);
  // The latest inbox message in the alert panel; false when there is none.
  Q_INVOKABLE bool previewNotch();
  // Reads the backup folder and file again.
  Q_INVOKABLE void refreshBackup();
  Q_INVOKABLE void backupNow();
  Q_INVOKABLE void chooseBackupFolder(const QUrl &folder);
  // Fills the confirmation from the backup file; false when there is none.
  Q_INVOKABLE bool prepareRestore();
  Q_INVOKABLE void restore();
  Q_INVOKABLE void checkForUpdates();

 signals:
  void systemChanged();
  void swipeChanged();
  void briefHourChanged();
  void backupChanged();
  void restoreChanged();

 private:
  bool systemRead_ = false;
  bool isDefault_ = false;
  bool atLogin_ = false;
  bool folderAvailable_ = false;
  bool hasBackup_ = false;
  QString latestBackup_;
  QString restoreMessage_;
  QString restoreText_;
};

}  // namespace quirn
