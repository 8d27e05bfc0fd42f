/*
 * Backs the general settings: system integration, swipe actions, the brief hour, the mail sound
 * and the backup. Simple choices go straight to Prefs, while answers from the system and the
 * backup are kept here as copies, and their signals are emitted when a copy changes. The system
 * answers are fetched on a worker thread and handed back to this object, so until systemRead_ is
 * set the login switch takes no input. Restoring has two steps: prepareRestore fills in the
 * question and restore carries it out.
 */
#include "ui/settings/general_settings_state.h"

#include "engine/mail_engine.h"
#include "integration/cloud_backup.h"
#include "integration/integrations.h"
#include "integration/mail_sounds.h"
#include "integration/new_mail_presenter.h"
#include "integration/update_checker.h"
#include "settings/prefs.h"
#include "ui/settings/settings_hooks.h"

#include <QFuture>
#include <QLocale>
#include <QTime>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace quirn {

GeneralSettingsState::GeneralSettingsState(QObject *parent) : QObject(parent) {
  // xdg-mime runs a process: the window must not wait for it.
  QtConcurrent::run([] { return std::pair(Integrations::isDefaultMailApp(), Integrations::isLoginItem()); })
      .then(this, [this](std::pair<bool, bool> answer) {
        // Both answers and the flag are set before the one signal, so a view never sees
        // systemRead_ true beside old values.
        isDefault_ = answer.first;
        atLogin_ = answer.second;
        systemRead_ = true;
        emit systemChanged();
      });
  Prefs &prefs = Prefs::shared();
  connect(&prefs, &Prefs::swipeLeftChanged, this, &GeneralSettingsState::swipeChanged);
  connect(&prefs, &Prefs::swipeRightChanged, this, &GeneralSettingsState::swipeChanged);
  connect(&prefs, &Prefs::briefHourChanged, this, &GeneralSettingsState::briefHourChanged);
  refreshBackup();
}

GeneralSettingsState::~GeneralSettingsState() = default;

void GeneralSettingsState::setAtLogin(bool on) {
  // Before the first read atLogin_ is only a starting value, so comparing with it or acting on it
  // could change the login item by mistake.
  if (!systemRead_ || on == atLogin_) return;
  atLogin_ = on;
  Integrations::setLoginItem(on);
  emit systemChanged();
}

// swipeLeft and swipeRight return SwipeAction's number, so these titles must keep the enum's
// order, with Nothing last like SwipeAction::none.
QStringList GeneralSettingsState::swipeTitles() {
  return {QStringLiteral("Archive"), QStringLiteral("Trash"), QStringLiteral("Read / Unread"),
          QStringLiteral("Star"),    QStringLiteral("Snooze"), QStringLiteral("Nothing")};
}

namespace {
std::optional<SwipeAction> swipeAt(int index) {
  // none is the upper bound, so an action added after it would be refused here.
  if (index < 0 || index > int(SwipeAction::none)) return std::nullopt;
  return SwipeAction(index);
}
}  // namespace

int GeneralSettingsState::swipeLeft() const { return int(Prefs::shared().swipeLeft()); }
void GeneralSettingsState::setSwipeLeft(int action) {
  if (const auto a = swipeAt(action)) Prefs::shared().setSwipeLeft(*a);
}
int GeneralSettingsState::swipeRight() const { return int(Prefs::shared().swipeRight()); }
void GeneralSettingsState::setSwipeRight(int action) {
  if (const auto a = swipeAt(action)) Prefs::shared().setSwipeRight(*a);
}
int GeneralSettingsState::briefHour() const { return int(Prefs::shared().briefHour()); }
void GeneralSettingsState::setBriefHour(int hour) {
  // Takes the hour itself, not a place in briefHourTitles: there the title at index 2 stands for
  // hour 7. Values outside 5 to 12 are dropped.
  if (hour >= 5 && hour <= 12) Prefs::shared().setBriefHour(hour);
}

QStringList GeneralSettingsState::soundChoices() {
  return QStringList{QStringLiteral("Quirn"), QStringLiteral("None"), QStringLiteral("-")} +
         MailSounds::systemSoundNames();
}

QStringList GeneralSettingsState::briefHourTitles() {
  QStringList out;
  const QLocale locale;
  // The times follow the user's locale, which decides between 12-hour and 24-hour forms.
  for (int hour = 5; hour <= 12; ++hour) out << locale.toString(QTime(hour, 0), QLocale::ShortFormat);
  return out;
}

void GeneralSettingsState::makeDefault() {
  // The reported outcome is ignored and the system is asked again, so isDefault_ shows what is
  // really set. That question runs a process, hence the second worker.
  Integrations::makeDefaultMailApp().then(this, [this](bool) {
    QtConcurrent::run([] { return Integrations::isDefaultMailApp(); }).then(this, [this](bool now) {
      if (now == isDefault_) return;
      isDefault_ = now;
      emit systemChanged();
    });
  });
}

void GeneralSettingsState::chooseSound(const QString &name) {
  Prefs &prefs = Prefs::shared();
  // Choosing the current sound again neither stores nor plays it.
  if (prefs.newMailSound() == name) return;
  // Stored before playing, because play() is given no name.
  prefs.setNewMailSound(name);
  MailSounds::shared().play();
}

bool GeneralSettingsState::previewNotch() {
  // The limit of 1 fetches a single message from all inboxes. With no mail there is nothing to
  // show, and the caller gets false.
  const QList<MailMessage> latest = MailEngine::shared().messages(Mailbox::allInboxes(), std::nullopt, 1);
  if (latest.isEmpty()) return false;
  NewMailPresenter::shared().showPanel(latest.first(), std::nullopt, std::nullopt, QStringLiteral("Preview"));
  return true;
}

// Works without a backup object too: the folder then counts as unavailable and the backup as
// absent. The folder and the backup are judged separately, so a folder with no backup in it is a
// normal state.
void GeneralSettingsState::refreshBackup() {
  CloudBackup *backup = SettingsHooks::cloudBackup();
  const bool folder = backup && backup->folderPath().has_value();
  const std::optional<CloudBackup::Info> info = backup ? backup->info() : std::nullopt;
  QString latest;
  if (info) {
    const QLocale locale;
    const QDateTime when = info->date.toDateTime().toLocalTime();
    latest = locale.toString(when, QLocale::ShortFormat) + QStringLiteral(" \u00B7 ") + info->mac;
  }
  // Compares all three values, so repeated calls are cheap and a newer backup is still noticed
  // through its changed date text.
  if (folder == folderAvailable_ && info.has_value() == hasBackup_ && latest == latestBackup_) return;
  folderAvailable_ = folder;
  hasBackup_ = info.has_value();
  latestBackup_ = latest;
  emit backupChanged();
}

void GeneralSettingsState::backupNow() {
  if (CloudBackup *backup = SettingsHooks::cloudBackup()) (void)backup->backup();
  // Runs whether or not a backup was made, so the shown state comes from what is there now and not
  // from the call's result.
  refreshBackup();
}

void GeneralSettingsState::chooseBackupFolder(const QUrl &folder) {
  // A URL that is not a local file has no path, and storing it would replace the chosen folder
  // with empty text.
  if (!folder.isLocalFile()) return;
  Prefs::shared().setBackupFolder(folder.toLocalFile());
  refreshBackup();
}

bool GeneralSettingsState::prepareRestore() {
  CloudBackup *backup = SettingsHooks::cloudBackup();
  const std::optional<CloudBackup::Info> info = backup ? backup->info() : std::nullopt;
  // Refreshed before the early return, so a backup that has disappeared also vanishes from the
  // view when false is returned.
  refreshBackup();
  if (!info) return false;
  // The texts are set before restoreChanged and before true is returned, so the caller can open
  // the question at once. Nothing is restored yet.
  restoreMessage_ = QStringLiteral("Restore from ") + info->mac + u'?';
  restoreText_ = QStringLiteral("Brings back settings, labels, pinned people, sender rules, snoozes and these accounts: ") +
                 info->accounts.join(QStringLiteral(", ")) +
                 QStringLiteral(". You'll enter each account's password once. Quirn restarts afterwards.");
  emit restoreChanged();
  return true;
}

void GeneralSettingsState::restore() { SettingsHooks::restore(); }

void GeneralSettingsState::checkForUpdates() { (void)UpdateChecker::shared().check(true); }

}  // namespace quirn
