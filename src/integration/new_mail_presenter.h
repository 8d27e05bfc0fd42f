#pragma once
// Announces newly arrived mail: a one-time code goes to the clipboard, the
// new-mail sound plays, the alert panel drops from the top of the screen and
// desktop notifications are posted, each under its own setting, and nothing
// at all while the screen is shared. Also carries out the responses to those
// notifications. GUI thread only; one for the whole application.

#include "model/mail_records.h"
#include "platform/notification_responses.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace quirn {

class Prefs;

// What the alert panel shows for one message.
struct NewMailPanelRequest {
  MailMessage message;
  std::optional<QString> code;
  std::optional<QUrl> link;
  std::optional<QString> reason;
};

// Process names (as procfs's comm has them, at most 15 characters) of
// programs that share or remote the screen while they run.
const QStringList &screenSharingProcessNames();
// True when a process under `procRoot` runs one of those programs.
bool sharingProcessRunning(const QString &procRoot = QStringLiteral("/proc"));

// One monitor as the display server lists it: its X screen (each has its own
// coordinates), the area it shows and how many outputs (connectors) show it.
struct DisplayMonitor {
  int screen = 0;
  QRect area;
  int outputs = 1;
};
inline constexpr int kMostMonitorsExamined = 8;
// True when one of the first kMostMonitorsExamined monitors is mirrored: it
// drives two outputs (one CRTC, or CRTCs the server merged at one origin), or
// another monitor of its X screen shows exactly its area.
bool monitorsMirrored(const QList<DisplayMonitor> &monitors);
// The active monitors of the X server behind `connection` (an
// xcb_connection_t) by RandR 1.5; empty when it has no RandR 1.5.
QList<DisplayMonitor> x11Monitors(void *connection);
// Whether the X display the application runs on is mirrored; false off X11.
bool displayMirrored();

class NewMailPresenter : public QObject {
  Q_OBJECT
 public:
  static constexpr int kPanelWidth = 460, kPanelHeight = 230;
  static constexpr int kHideWithCodeMs = 8000, kHideMs = 6000, kHideAfterLeaveMs = 4000;
  static constexpr int kFadeMs = 180;
  static constexpr int kMostNotifications = 3;

  // Where the presenter's decisions go; the desktop's own by default, and
  // recorders in tests.
  struct Outlets {
    std::function<void()> playSound;
    // False when no panel could be shown (no screen).
    std::function<bool(const NewMailPanelRequest &)> openPanel;
    // Closes the panel on screen, fading it out or at once.
    std::function<void(bool fade)> closePanel;
    std::function<void(const NotificationResponses::Post &)> postNotification;
    std::function<bool()> applicationActive;
    std::function<void(const QString &)> copyCode;
    // Whether a screen-sharing program runs or a display is mirrored.
    std::function<bool()> sharingDetected;
    // Runs `then` after `ms` on this thread (the hide timer).
    std::function<void(int ms, std::function<void()> then)> after;
  };
  // What a notification response does to a message.
  struct Actions {
    std::function<std::optional<MailMessage>(const QString &id)> load;
    std::function<void(const MailMessage &)> archive;
    std::function<void(const MailMessage &, bool undoable)> markSeen;
    std::function<void(const MailMessage &)> open;
    std::function<void(const MailMessage &, const QString &text)> reply;
    std::function<void()> showBrief;
  };

  NewMailPresenter(Prefs &prefs, Outlets outlets, QObject *parent = nullptr);
  ~NewMailPresenter() override;
  // Made on first use over the user's settings and the desktop's outlets.
  static NewMailPresenter &shared();
  // The clipboard, the application state, procfs and a timer; sound, panel
  // and notifications are installed by the application.
  static Outlets desktopOutlets();

  Outlets &outlets() { return outlets_; }
  void setActions(Actions actions) { actions_ = std::move(actions); }

  // Announces one batch; its order decides which code wins and which
  // messages are notified.
  void present(const QList<MailMessage> &messages, const std::optional<QString> &reason);
  // Shows the panel for one message (checks the panel setting and the quiet
  // test itself).
  void showPanel(const MailMessage &message, const std::optional<QString> &code, const std::optional<QUrl> &link,
                 const std::optional<QString> &reason);
  void hidePanel();
  void scheduleHide(int ms);
  // The panel's hold: true while the pointer is over it or a reply is open.
  void keepOpen(bool hold);
  bool isScreenSharing() const;
  bool panelShown() const { return panelShown_; }

  // The notification for one message; `reason` replaces the subject line.
  static NotificationResponses::Post notificationFor(const MailMessage &message, const std::optional<QString> &reason);
  void postNewMailNotification(const MailMessage &message, const std::optional<QString> &reason);

  // A response to one of our notifications: `id` is a message's id or
  // "brief"; `text` is present for a typed reply.
  void handleNotificationAction(const QString &action, const QString &id, const std::optional<QString> &text);

 private:
  void cancelHide() { ++hideGeneration_; }

  Prefs &prefs_;
  Outlets outlets_;
  Actions actions_;
  bool panelShown_ = false;
  // A hide fires only when no later schedule or cancel came in between.
  quint64 hideGeneration_ = 0;
};

}  // namespace quirn
