#pragma once

#include "settings/settings_values.h"

#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class QSettings;

namespace quirn {

using StringMap = QMap<QString, QString>;

// The user's settings, held in memory and written under their own key (the
// property name) the moment they are assigned. GUI thread only.
//
// Assigning a value equal to the held one still rewrites the key but tells no
// observer. textScale, menuBarEnabled, appIcon and iCloudBackup have effects
// that run after every assignment, also an unchanged one.
class Prefs : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool onboarded READ onboarded WRITE setOnboarded NOTIFY onboardedChanged)
  Q_PROPERTY(quirn::ShortcutPreset shortcutPreset READ shortcutPreset WRITE setShortcutPreset NOTIFY shortcutPresetChanged)
  Q_PROPERTY(quirn::StringMap customShortcuts READ customShortcuts WRITE setCustomShortcuts NOTIFY customShortcutsChanged)
  Q_PROPERTY(bool smartInbox READ smartInbox WRITE setSmartInbox NOTIFY smartInboxChanged)
  Q_PROPERTY(quirn::Density density READ density WRITE setDensity NOTIFY densityChanged)
  Q_PROPERTY(quirn::AppearanceMode appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged)
  Q_PROPERTY(QString accentHex READ accentHex WRITE setAccentHex NOTIFY accentHexChanged)
  Q_PROPERTY(bool darkEmails READ darkEmails WRITE setDarkEmails NOTIFY darkEmailsChanged)
  Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY textScaleChanged)
  Q_PROPERTY(double emailTextScale READ emailTextScale WRITE setEmailTextScale NOTIFY emailTextScaleChanged)
  Q_PROPERTY(qint64 undoSendSeconds READ undoSendSeconds WRITE setUndoSendSeconds NOTIFY undoSendSecondsChanged)
  Q_PROPERTY(QString newMailSound READ newMailSound WRITE setNewMailSound NOTIFY newMailSoundChanged)
  Q_PROPERTY(bool notifications READ notifications WRITE setNotifications NOTIFY notificationsChanged)
  Q_PROPERTY(bool notifyOnlyImportant READ notifyOnlyImportant WRITE setNotifyOnlyImportant NOTIFY notifyOnlyImportantChanged)
  Q_PROPERTY(bool notchEnabled READ notchEnabled WRITE setNotchEnabled NOTIFY notchEnabledChanged)
  Q_PROPERTY(bool copyLoginCodes READ copyLoginCodes WRITE setCopyLoginCodes NOTIFY copyLoginCodesChanged)
  Q_PROPERTY(bool quietWhileSharing READ quietWhileSharing WRITE setQuietWhileSharing NOTIFY quietWhileSharingChanged)
  Q_PROPERTY(bool menuBarEnabled READ menuBarEnabled WRITE setMenuBarEnabled NOTIFY menuBarEnabledChanged)
  Q_PROPERTY(bool dockBadge READ dockBadge WRITE setDockBadge NOTIFY dockBadgeChanged)
  Q_PROPERTY(bool blockTrackers READ blockTrackers WRITE setBlockTrackers NOTIFY blockTrackersChanged)
  Q_PROPERTY(QStringList trustedImageSenders READ trustedImageSenders WRITE setTrustedImageSenders NOTIFY trustedImageSendersChanged)
  Q_PROPERTY(quirn::SwipeAction swipeLeft READ swipeLeft WRITE setSwipeLeft NOTIFY swipeLeftChanged)
  Q_PROPERTY(quirn::SwipeAction swipeRight READ swipeRight WRITE setSwipeRight NOTIFY swipeRightChanged)
  Q_PROPERTY(bool chatView READ chatView WRITE setChatView NOTIFY chatViewChanged)
  Q_PROPERTY(quirn::AIProvider aiProvider READ aiProvider WRITE setAiProvider NOTIFY aiProviderChanged)
  Q_PROPERTY(QString aiModel READ aiModel WRITE setAiModel NOTIFY aiModelChanged)
  Q_PROPERTY(QString aiBaseURL READ aiBaseURL WRITE setAiBaseURL NOTIFY aiBaseURLChanged)
  Q_PROPERTY(QString writingInstructions READ writingInstructions WRITE setWritingInstructions NOTIFY writingInstructionsChanged)
  Q_PROPERTY(bool suggestReplies READ suggestReplies WRITE setSuggestReplies NOTIFY suggestRepliesChanged)
  Q_PROPERTY(QList<quirn::MailTemplate> templates READ templates WRITE setTemplates NOTIFY templatesChanged)
  Q_PROPERTY(bool mcpAllowActions READ mcpAllowActions WRITE setMcpAllowActions NOTIFY mcpAllowActionsChanged)
  Q_PROPERTY(qint64 reminderDays READ reminderDays WRITE setReminderDays NOTIFY reminderDaysChanged)
  Q_PROPERTY(QStringList hiddenMailboxes READ hiddenMailboxes WRITE setHiddenMailboxes NOTIFY hiddenMailboxesChanged)
  Q_PROPERTY(QStringList sidebarOrder READ sidebarOrder WRITE setSidebarOrder NOTIFY sidebarOrderChanged)
  Q_PROPERTY(QString colorTheme READ colorTheme WRITE setColorTheme NOTIFY colorThemeChanged)
  // The three custom colours are null (absent) or a text; QML sees a variant.
  Q_PROPERTY(QVariant customRailHex READ customRailHexVariant WRITE setCustomRailHexVariant NOTIFY customRailHexChanged)
  Q_PROPERTY(QVariant customCanvasHex READ customCanvasHexVariant WRITE setCustomCanvasHexVariant NOTIFY customCanvasHexChanged)
  Q_PROPERTY(QVariant customUnreadHex READ customUnreadHexVariant WRITE setCustomUnreadHexVariant NOTIFY customUnreadHexChanged)
  Q_PROPERTY(bool contactPhotos READ contactPhotos WRITE setContactPhotos NOTIFY contactPhotosChanged)
  Q_PROPERTY(bool liveSync READ liveSync WRITE setLiveSync NOTIFY liveSyncChanged)
  Q_PROPERTY(quirn::MailLayout layout READ layout WRITE setLayout NOTIFY layoutChanged)
  Q_PROPERTY(QString translateTo READ translateTo WRITE setTranslateTo NOTIFY translateToChanged)
  Q_PROPERTY(QString appIcon READ appIcon WRITE setAppIcon NOTIFY appIconChanged)
  Q_PROPERTY(bool briefEnabled READ briefEnabled WRITE setBriefEnabled NOTIFY briefEnabledChanged)
  Q_PROPERTY(qint64 briefHour READ briefHour WRITE setBriefHour NOTIFY briefHourChanged)
  Q_PROPERTY(bool iCloudBackup READ iCloudBackup WRITE setICloudBackup NOTIFY iCloudBackupChanged)

public:
  // Reads every setting; writes nothing and runs no assignment effect.
  explicit Prefs(QObject *parent = nullptr);
  ~Prefs() override;

  // The one instance of the application, created on first use.
  static Prefs &shared();

  // Every key that has a registered default, with its value.
  static const QVariantMap &registeredDefaults();

  bool onboarded() const { return onboarded_; }
  ShortcutPreset shortcutPreset() const { return shortcutPreset_; }
  StringMap customShortcuts() const { return customShortcuts_; }
  bool smartInbox() const { return smartInbox_; }
  Density density() const { return density_; }
  AppearanceMode appearance() const { return appearance_; }
  QString accentHex() const { return accentHex_; }
  bool darkEmails() const { return darkEmails_; }
  double textScale() const { return textScale_; }
  double emailTextScale() const { return emailTextScale_; }
  qint64 undoSendSeconds() const { return undoSendSeconds_; }
  QString newMailSound() const { return newMailSound_; }
  bool notifications() const { return notifications_; }
  bool notifyOnlyImportant() const { return notifyOnlyImportant_; }
  bool notchEnabled() const { return notchEnabled_; }
  bool copyLoginCodes() const { return copyLoginCodes_; }
  bool quietWhileSharing() const { return quietWhileSharing_; }
  bool menuBarEnabled() const { return menuBarEnabled_; }
  bool dockBadge() const { return dockBadge_; }
  bool blockTrackers() const { return blockTrackers_; }
  QStringList trustedImageSenders() const { return trustedImageSenders_; }
  SwipeAction swipeLeft() const { return swipeLeft_; }
  SwipeAction swipeRight() const { return swipeRight_; }
  bool chatView() const { return chatView_; }
  AIProvider aiProvider() const { return aiProvider_; }
  QString aiModel() const { return aiModel_; }
  QString aiBaseURL() const { return aiBaseURL_; }
  QString writingInstructions() const { return writingInstructions_; }
  bool suggestReplies() const { return suggestReplies_; }
  QList<MailTemplate> templates() const { return templates_; }
  bool mcpAllowActions() const { return mcpAllowActions_; }
  qint64 reminderDays() const { return reminderDays_; }
  QStringList hiddenMailboxes() const { return hiddenMailboxes_; }
  QStringList sidebarOrder() const { return sidebarOrder_; }
  QString colorTheme() const { return colorTheme_; }
  std::optional<QString> customRailHex() const { return customRailHex_; }
  std::optional<QString> customCanvasHex() const { return customCanvasHex_; }
  std::optional<QString> customUnreadHex() const { return customUnreadHex_; }
  bool contactPhotos() const { return contactPhotos_; }
  bool liveSync() const { return liveSync_; }
  MailLayout layout() const { return layout_; }
  QString translateTo() const { return translateTo_; }
  QString appIcon() const { return appIcon_; }
  bool briefEnabled() const { return briefEnabled_; }
  qint64 briefHour() const { return briefHour_; }
  bool iCloudBackup() const { return iCloudBackup_; }

  void setOnboarded(bool v);
  void setShortcutPreset(ShortcutPreset v);
  void setCustomShortcuts(const StringMap &v);
  void setSmartInbox(bool v);
  void setDensity(Density v);
  void setAppearance(AppearanceMode v);
  void setAccentHex(const QString &v);
  void setDarkEmails(bool v);
  // A scale that is not a positive finite number is taken as 1.0: a zero or
  // negative factor would make every font vanish.
  void setTextScale(double v);
  void setEmailTextScale(double v);
  void setUndoSendSeconds(qint64 v);
  void setNewMailSound(const QString &v);
  void setNotifications(bool v);
  void setNotifyOnlyImportant(bool v);
  void setNotchEnabled(bool v);
  void setCopyLoginCodes(bool v);
  void setQuietWhileSharing(bool v);
  void setMenuBarEnabled(bool v);
  void setDockBadge(bool v);
  void setBlockTrackers(bool v);
  void setTrustedImageSenders(const QStringList &v);
  void setSwipeLeft(SwipeAction v);
  void setSwipeRight(SwipeAction v);
  void setChatView(bool v);
  void setAiProvider(AIProvider v);
  void setAiModel(const QString &v);
  void setAiBaseURL(const QString &v);
  void setWritingInstructions(const QString &v);
  void setSuggestReplies(bool v);
  void setTemplates(const QList<MailTemplate> &v);
  void setMcpAllowActions(bool v);
  void setReminderDays(qint64 v);
  void setHiddenMailboxes(const QStringList &v);
  void setSidebarOrder(const QStringList &v);
  void setColorTheme(const QString &v);
  void setCustomRailHex(const std::optional<QString> &v);
  void setCustomCanvasHex(const std::optional<QString> &v);
  void setCustomUnreadHex(const std::optional<QString> &v);
  void setContactPhotos(bool v);
  void setLiveSync(bool v);
  void setLayout(MailLayout v);
  void setTranslateTo(const QString &v);
  void setAppIcon(const QString &v);
  void setBriefEnabled(bool v);
  void setBriefHour(qint64 v);
  void setICloudBackup(bool v);

  QVariant customRailHexVariant() const;
  QVariant customCanvasHexVariant() const;
  QVariant customUnreadHexVariant() const;
  void setCustomRailHexVariant(const QVariant &v);
  void setCustomCanvasHexVariant(const QVariant &v);
  void setCustomUnreadHexVariant(const QVariant &v);

  // Refreshes the settings a restored backup may change from the stored
  // values; the others keep their held values until the next start.
  Q_INVOKABLE void reloadFromDefaults();

  // Derived values.
  QString effectiveModel() const;
  QString effectiveBaseURL() const;

  // Storage of the JSON-valued settings. A loader gives `fallback` when the
  // key holds nothing that decodes as the expected type; a store writes
  // nothing when the value cannot be encoded.
  template <typename E> E loadJSONValue(const QString &key, E fallback) const;
  StringMap loadStringDictionary(const QString &key, const StringMap &fallback) const;
  QList<MailTemplate> loadTemplates(const QString &key, const QList<MailTemplate> &fallback) const;
  template <typename E> void storeJSONValue(const QString &key, E value);
  void storeStringDictionary(const QString &key, const StringMap &value);
  void storeTemplates(const QString &key, const QList<MailTemplate> &value);

signals:
  void onboardedChanged();
  void shortcutPresetChanged();
  void customShortcutsChanged();
  void smartInboxChanged();
  void densityChanged();
  void appearanceChanged();
  void accentHexChanged();
  void darkEmailsChanged();
  void textScaleChanged();
  void emailTextScaleChanged();
  void undoSendSecondsChanged();
  void newMailSoundChanged();
  void notificationsChanged();
  void notifyOnlyImportantChanged();
  void notchEnabledChanged();
  void copyLoginCodesChanged();
  void quietWhileSharingChanged();
  void menuBarEnabledChanged();
  void dockBadgeChanged();
  void blockTrackersChanged();
  void trustedImageSendersChanged();
  void swipeLeftChanged();
  void swipeRightChanged();
  void chatViewChanged();
  void aiProviderChanged();
  void aiModelChanged();
  void aiBaseURLChanged();
  void writingInstructionsChanged();
  void suggestRepliesChanged();
  void templatesChanged();
  void mcpAllowActionsChanged();
  void reminderDaysChanged();
  void hiddenMailboxesChanged();
  void sidebarOrderChanged();
  void colorThemeChanged();
  void customRailHexChanged();
  void customCanvasHexChanged();
  void customUnreadHexChanged();
  void contactPhotosChanged();
  void liveSyncChanged();
  void layoutChanged();
  void translateToChanged();
  void appIconChanged();
  void briefEnabledChanged();
  void briefHourChanged();
  void iCloudBackupChanged();

private:
  template <typename T> bool differs(const T &held, const T &value) const { return !(held == value); }
  void writeValue(const QString &key, const QVariant &value);
  void removeKey(const QString &key);

  std::unique_ptr<QSettings> d_;

  bool onboarded_ = false;
  ShortcutPreset shortcutPreset_ = ShortcutPreset::gmail;
  StringMap customShortcuts_;
  bool smartInbox_ = true;
  Density density_ = Density::standard;
  AppearanceMode appearance_ = AppearanceMode::system;
  QString accentHex_;
  bool darkEmails_ = true;
  double textScale_ = 1.0;
  double emailTextScale_ = 1.0;
  qint64 undoSendSeconds_ = 10;
  QString newMailSound_;
  bool notifications_ = true;
  bool notifyOnlyImportant_ = true;
  bool notchEnabled_ = true;
  bool copyLoginCodes_ = true;
  bool quietWhileSharing_ = true;
  bool menuBarEnabled_ = true;
  bool dockBadge_ = true;
  bool blockTrackers_ = true;
  QStringList trustedImageSenders_;
  SwipeAction swipeLeft_ = SwipeAction::archive;
  SwipeAction swipeRight_ = SwipeAction::read;
  bool chatView_ = false;
  AIProvider aiProvider_ = AIProvider::openai;
  QString aiModel_;
  QString aiBaseURL_;
  QString writingInstructions_;
  bool suggestReplies_ = true;
  QList<MailTemplate> templates_;
  bool templatesBuiltIn_ = false; // templates_ is the built-in list, nothing stored
  bool mcpAllowActions_ = false;
  qint64 reminderDays_ = 3;
  QStringList hiddenMailboxes_;
  QStringList sidebarOrder_;
  QString colorTheme_;
  std::optional<QString> customRailHex_;
  std::optional<QString> customCanvasHex_;
  std::optional<QString> customUnreadHex_;
  bool contactPhotos_ = true;
  bool liveSync_ = true;
  MailLayout layout_ = MailLayout::panels;
  QString translateTo_;
  QString appIcon_;
  bool briefEnabled_ = true;
  qint64 briefHour_ = 8;
  bool iCloudBackup_ = true;
};

} // namespace quirn

Q_DECLARE_METATYPE(quirn::MailTemplate)
