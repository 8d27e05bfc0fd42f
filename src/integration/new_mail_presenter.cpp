/*
 * Decides how new mail is announced: a copied login code, a sound, a panel, notifications or
 * nothing. Everything visible or audible goes through the functions in `outlets_`, and the user's
 * answers to a notification come back through handleNotificationAction to those in `actions_`.
 * Screen sharing, found by scanning process names and comparing monitors, silences the sound, the
 * panel and the notifications. At most one panel is recorded as shown, and a timed callback tied
 * to a generation number hides it.
 */
#include "integration/new_mail_presenter.h"

#include "protocols/text_utils.h"
#include "settings/prefs.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QMimeData>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

namespace quirn {

const QStringList &screenSharingProcessNames() {
  // Desktop-sharing and VNC servers: while one runs, someone else may be
  // looking at this screen.
  static const QStringList names = {QStringLiteral("x11vnc"),      QStringLiteral("x0vncserver"),
                                    QStringLiteral("krfb"),        QStringLiteral("vino-server"),
                                    QStringLiteral("wayvnc"),      QStringLiteral("krfb-virtualmo")};
  return names;
}

bool sharingProcessRunning(const QString &procRoot) {
  // Plain descriptors, and no allocation per process: the check runs on
  // every new mail and reads one small file for each of perhaps thousands.
  static const QList<QByteArray> names = [] {
    QList<QByteArray> out;
    for (const QString &n : screenSharingProcessNames()) out << n.toUtf8();
    return out;
  }();
  DIR *proc = ::opendir(QFile::encodeName(procRoot).constData());
  // A process folder that cannot be opened counts as no sharing.
  if (!proc) return false;
  // Belongs to `proc` and is closed by closedir, so it must not be closed separately.
  const int root = ::dirfd(proc);
  bool found = false;
  while (const dirent *entry = ::readdir(proc)) {
    // Process folders are named by number; this skips entries such as "self" and "meminfo" without
    // opening anything.
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    char path[sizeof entry->d_name + 8];
    const size_t length = std::strlen(entry->d_name);
    std::memcpy(path, entry->d_name, length);
    // sizeof counts the closing zero, so "1234" becomes the complete string "1234/comm". The 8
    // spare bytes above leave room for these 6.
    std::memcpy(path + length, "/comm", sizeof "/comm");
    const int fd = ::openat(root, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;  // gone meanwhile, or not ours to read
    char buffer[64];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0) continue;
    // The buffer has no closing zero, so its length comes from read. The kernel ends the name with
    // a newline, which has to go before the whole-name comparison.
    std::string_view comm(buffer, size_t(n));
    while (!comm.empty() && std::isspace(static_cast<unsigned char>(comm.back()))) comm.remove_suffix(1);
    while (!comm.empty() && std::isspace(static_cast<unsigned char>(comm.front()))) comm.remove_prefix(1);
    for (const QByteArray &name : names)
      if (comm == std::string_view(name.constData(), size_t(name.size()))) {
        found = true;
        break;
      }
    // Leaves through the end of the function instead of returning, so that the folder is closed.
    if (found) break;
  }
  ::closedir(proc);
  return found;
}

// Mirroring is either one monitor fed to two or more outputs, or two monitors covering exactly the
// same area of one X screen. Two at 0,0 sized 1920x1080 match; with the second moved to 1920,0
// they sit side by side and do not.
bool monitorsMirrored(const QList<DisplayMonitor> &monitors) {
  const qsizetype n = std::min<qsizetype>(monitors.size(), kMostMonitorsExamined);
  for (qsizetype i = 0; i < n; ++i) {
    if (monitors[i].outputs >= 2) return true;
    for (qsizetype j = i + 1; j < n; ++j)
      if (monitors[j].screen == monitors[i].screen && monitors[j].area == monitors[i].area) return true;
  }
  return false;
}

// Every failure ends in an empty or shorter list, which monitorsMirrored reads as not mirrored.
QList<DisplayMonitor> x11Monitors(void *connection) {
  auto *c = static_cast<xcb_connection_t *>(connection);
  QList<DisplayMonitor> out;
  if (!c || xcb_connection_has_error(c)) return out;
  // Cached by the connection and owned by it, so it is not freed, unlike the replies below.
  const xcb_query_extension_reply_t *randr = xcb_get_extension_data(c, &xcb_randr_id);
  if (!randr || !randr->present) return out;
  xcb_randr_query_version_reply_t *version =
      xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr);
  // Monitor queries came with RandR 1.5: 1.4 is refused, while 1.5 and any 2.x pass.
  const bool monitorsKnown = version && (version->major_version > 1 || version->minor_version >= 5);
  std::free(version);
  if (!monitorsKnown) return out;
  int screen = 0;
  for (xcb_screen_iterator_t root = xcb_setup_roots_iterator(xcb_get_setup(c)); root.rem;
       xcb_screen_next(&root), ++screen) {
    xcb_randr_get_monitors_reply_t *reply =
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root.data->root, 1), nullptr);
    // `continue` still runs the loop's step, so `screen` stays in line with the root being
    // examined.
    if (!reply) continue;
    for (xcb_randr_monitor_info_iterator_t m = xcb_randr_get_monitors_monitors_iterator(reply);
         m.rem && out.size() < kMostMonitorsExamined; xcb_randr_monitor_info_next(&m))
      out << DisplayMonitor{screen, QRect(m.data->x, m.data->y, m.data->width, m.data->height), int(m.data->nOutput)};
    std::free(reply);
  }
  return out;
}

bool displayMirrored() {
  // The application's own X connection: no second connection per new mail.
  auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  // Null when the platform is not X11, as under Wayland; the answer is then false.
  return x11 && monitorsMirrored(x11Monitors(x11->connection()));
}

NewMailPresenter::NewMailPresenter(Prefs &prefs, Outlets outlets, QObject *parent)
    : QObject(parent), prefs_(prefs), outlets_(std::move(outlets)) {
  // scheduleHide calls `after` without testing it, so it must never stay empty. With `this` as
  // context the timer is dropped together with the presenter.
  if (!outlets_.after)
    outlets_.after = [this](int ms, std::function<void()> then) { QTimer::singleShot(ms, this, std::move(then)); };
}

NewMailPresenter::~NewMailPresenter() = default;

NewMailPresenter &NewMailPresenter::shared() {
  static NewMailPresenter *one = new NewMailPresenter(Prefs::shared(), desktopOutlets());
  return *one;
}

NewMailPresenter::Outlets NewMailPresenter::desktopOutlets() {
  // Sets only these functions; panel, sound and notification outlets stay empty until assigned,
  // which is why they are tested before each call.
  Outlets o;
  o.applicationActive = [] { return qGuiApp && qGuiApp->applicationState() == Qt::ApplicationActive; };
  o.copyCode = [](const QString &code) {
    if (!qGuiApp) return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto *data = new QMimeData;
    data->setText(code);
    // Clipboard managers that honour it keep the code out of their history.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    // The clipboard takes ownership of `data`.
    clipboard->setMimeData(data);
  };
  // The X server is asked only when no sharing process was found.
  o.sharingDetected = [] { return sharingProcessRunning() || displayMirrored(); };
  return o;
}

bool NewMailPresenter::isScreenSharing() const {
  // With the setting off, the costly detection is not run at all.
  if (!prefs_.quietWhileSharing()) return false;
  return outlets_.sharingDetected && outlets_.sharingDetected();
}

void NewMailPresenter::present(const QList<MailMessage> &messages, const std::optional<QString> &reason) {
  QList<MailMessage> batch;
  // With only important mail wanted, messages of category `other` are dropped unless a reason was
  // given, which lets the whole list through.
  for (const MailMessage &m : messages)
    if (!(prefs_.notifyOnlyImportant() && m.category == MailCategory::other && !reason)) batch << m;

  const auto textOf = [](const MailMessage &m) { return m.bodyText ? *m.bodyText : m.snippet; };
  if (prefs_.copyLoginCodes()) {
    // Searches all messages, not the filtered batch, so a code is found even in mail that would
    // not be announced. The first one ends the method: no sound and no notifications follow, and
    // showPanel makes its own sharing check.
    for (const MailMessage &m : messages) {
      const std::optional<QString> code = extractOneTimeCode(m.subject, textOf(m));
      if (!code) continue;
      if (outlets_.copyCode) outlets_.copyCode(*code);
      showPanel(m, code, std::nullopt, QStringLiteral("Code copied"));
      return;
    }
  }
  if (batch.isEmpty()) return;

  qsizetype newest = 0;
  // The strict comparison keeps the earlier entry when two dates are equal.
  for (qsizetype i = 1; i < batch.size(); ++i)
    if (batch[i].date > batch[newest].date) newest = i;
  if (isScreenSharing()) return;

  if (outlets_.playSound) outlets_.playSound();
  const MailMessage &top = batch[newest];
  const std::optional<QUrl> link = findSignInLink(top.subject, textOf(top), top.bodyHTML);

  // Without a panel (none installed, or a desktop that cannot place one) the
  // presenter acts as if the panel setting were off.
  const bool panelOn = prefs_.notchEnabled() && bool(outlets_.openPanel);
  if (panelOn) {
    std::optional<QString> text = reason;
    // A given reason goes before the count; three messages without one read "3 new emails", and a
    // single message gets no text.
    if (!text && batch.size() >= 2) text = QString::number(batch.size()) + QStringLiteral(" new emails");
    showPanel(top, std::nullopt, link, text);
  }
  if (prefs_.notifications()) {
    // While the application is in front, the panel is enough; otherwise notifications are posted
    // as well.
    const bool panelAlone = panelOn && outlets_.applicationActive && outlets_.applicationActive();
    if (!panelAlone)
      for (qsizetype i = 0; i < batch.size() && i < kMostNotifications; ++i) postNewMailNotification(batch[i], reason);
  }
}

void NewMailPresenter::showPanel(const MailMessage &message, const std::optional<QString> &code,
                                 const std::optional<QUrl> &link, const std::optional<QString> &reason) {
  // Checked again because the login-code path arrives here before present() has looked at screen
  // sharing.
  if (!prefs_.notchEnabled() || isScreenSharing()) return;
  cancelHide();
  if (panelShown_) {
    // Cleared before the callback, so a hidePanel called from inside it finds nothing to close.
    // The false passed on marks a panel making way for the next one; hidePanel passes true.
    panelShown_ = false;
    if (outlets_.closePanel) outlets_.closePanel(false);
  }
  // An outlet that returns false showed nothing, so no panel is recorded and no hide is scheduled.
  if (!outlets_.openPanel || !outlets_.openPanel(NewMailPanelRequest{message, code, link, reason})) return;
  panelShown_ = true;
  scheduleHide(code ? kHideWithCodeMs : kHideMs);
}

void NewMailPresenter::hidePanel() {
  cancelHide();
  if (!panelShown_) return;
  panelShown_ = false;
  if (outlets_.closePanel) outlets_.closePanel(true);
}

void NewMailPresenter::scheduleHide(int ms) {
  cancelHide();
  // Read after cancelHide, so it belongs to this request. The timer itself cannot be withdrawn;
  // its callback compares the number and does nothing once the generation has moved on.
  const quint64 generation = hideGeneration_;
  QPointer<NewMailPresenter> self(this);
  outlets_.after(ms, [self, generation] {
    if (self && self->hideGeneration_ == generation) self->hidePanel();
  });
}

// Holding drops the pending hide, so the panel stays until released; releasing starts a fresh wait
// of kHideAfterLeaveMs. With no panel shown, the later hidePanel does nothing.
void NewMailPresenter::keepOpen(bool hold) {
  cancelHide();
  if (!hold) scheduleHide(kHideAfterLeaveMs);
}

NotificationResponses::Post NewMailPresenter::notificationFor(const MailMessage &message,
                                                              const std::optional<QString> &reason) {
  NotificationResponses::Post p;
  p.summary = message.from.name && !message.from.name->isEmpty() ? *message.from.name : message.from.email;
  // With a reason, the body is the reason above the subject; without one, the subject above the
  // snippet on a single line.
  const QString subtitle = reason ? *reason : message.subject;
  const QString body = reason ? message.subject : collapseWhitespace(message.snippet);
  p.body = subtitle + u'\n' + body;
  p.identifier = message.id;
  // Pairs of key and label. ARCHIVE and READ have branches of their own in
  // handleNotificationAction, while the default key falls through to opening the message.
  p.actions = {QString::fromLatin1(NotificationResponses::kDefaultAction), QStringLiteral("Open"),
               QStringLiteral("ARCHIVE"), QStringLiteral("Archive"), QStringLiteral("READ"),
               QStringLiteral("Mark as Read")};
  p.inlineReply = true;
  p.replyPlaceholder = QStringLiteral("Reply…");
  p.replyButton = QStringLiteral("Send");
  // The presenter plays the sound itself.
  p.hints = {{QStringLiteral("category"), QStringLiteral("email.arrived")},
             {QStringLiteral("desktop-entry"), QStringLiteral("quirn")},
             {QStringLiteral("suppress-sound"), true}};
  return p;
}

void NewMailPresenter::postNewMailNotification(const MailMessage &message, const std::optional<QString> &reason) {
  if (outlets_.postNotification) outlets_.postNotification(notificationFor(message, reason));
}

void NewMailPresenter::handleNotificationAction(const QString &action, const QString &id,
                                                const std::optional<QString> &text) {
  // This id stands for no message, so it has to be handled before the lookup, which would find
  // nothing and return.
  if (id == QLatin1String("brief")) {
    if (actions_.showBrief) actions_.showBrief();
    return;
  }
  // Loaded at the time of the answer, since the notification may have been on screen long after
  // the message changed.
  const std::optional<MailMessage> message = actions_.load ? actions_.load(id) : std::nullopt;
  if (!message) return;  // deleted or moved since
  if (action == QLatin1String("REPLY")) {
    // The text goes out as typed; the trimmed form only tells a blank reply.
    if (!text || text->trimmed().isEmpty()) return;
    if (actions_.reply) actions_.reply(*message, *text);
    if (actions_.markSeen) actions_.markSeen(*message, false);
  } else if (action == QLatin1String("ARCHIVE")) {
    if (actions_.archive) actions_.archive(*message);
  } else if (action == QLatin1String("READ")) {
    if (actions_.markSeen) actions_.markSeen(*message, true);
  } else if (actions_.open) {
    // Reached by any action without a branch above, so an unfamiliar key opens the message.
    actions_.open(*message);
  }
}

}  // namespace quirn
