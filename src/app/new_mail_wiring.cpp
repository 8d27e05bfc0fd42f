/*
 * Binds the shared new-mail presenter to the rest of the application through function objects.
 * wireNewMailPresenter gives it sound, notifications and the actions that notification responses
 * run; installAlertPanel gives it the outlets that open and close the alert window, whose model
 * comes from makeNotchModel. The outlets capture the notification object and the window opener by
 * reference, so both must live as long as the outlets are installed; removeAlertPanel ends that
 * need for the opener. One alert window at a time is remembered in shownPanel, which the opening
 * and closing outlets share.
 */
#include "app/new_mail_wiring.h"

#include "app/notch_model.h"
#include "app/window_opener.h"

#include "engine/mail_engine.h"
#include "integration/mail_sounds.h"
#include "integration/new_mail_presenter.h"
#include "model/app_folder.h"
#include "model/mailbox.h"
#include "platform/notification_responses.h"
#include "settings/app_state.h"
#include "store/mail_store.h"
#include "ui/compose/draft_builders.h"

#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QScreen>

namespace quirn {

void wireNewMailPresenter(NotificationResponses &notifications) {
  NewMailPresenter &presenter = NewMailPresenter::shared();
  presenter.outlets().playSound = [] { MailSounds::shared().play(); };
  presenter.outlets().postNotification = [&notifications](const NotificationResponses::Post &p) {
    notifications.post(p);
  };
  NewMailPresenter::Actions actions;
  actions.load = [](const QString &id) { return MailStore::shared().message(id); };
  actions.archive = [](const MailMessage &m) { MailEngine::shared().archive({m}); };
  actions.markSeen = [](const MailMessage &m, bool undoable) { MailEngine::shared().setSeen({m}, true, undoable); };
  actions.open = [](const MailMessage &m) { AppState::shared().openMessage(m); };
  actions.reply = [](const MailMessage &m, const QString &text) {
    // This action returns nothing to the presenter, so a refusal ends in the log, unlike the
    // alert's reply, which hands the reason back to its model.
    if (const std::optional<QString> failed = sendQuickReply(m, text, false))
      log(QStringLiteral("quirn: the reply from a notification was not queued: ") + *failed);
  };
  actions.showBrief = [] {
    AppState::shared().setMailbox(Mailbox::brief());
    AppState::shared().showMainWindow();
  };
  presenter.setActions(std::move(actions));
  notifications.setPlainHandler([] { AppState::shared().showMainWindow(); });
  notifications.setHandler([&presenter](const QString &action, const QString &id, const std::optional<QString> &text) {
    presenter.handleNotificationAction(action, id, text);
  });
}

NotchModel *makeNotchModel(const NewMailPanelRequest &request, QObject *parent) {
  NotchModel::Actions actions;
  actions.archive = [](const MailMessage &m) { MailEngine::shared().archive({m}); };
  actions.markSeen = [](const MailMessage &m, bool undoable) { MailEngine::shared().setSeen({m}, true, undoable); };
  actions.open = [](const MailMessage &m) { AppState::shared().openMessage(m); };
  actions.reply = [](const MailMessage &m, const QString &text) { return sendQuickReply(m, text, false); };
  actions.openURL = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
  auto *model = new NotchModel(request.message, request.code, request.link, request.reason, std::move(actions), parent);
  NewMailPresenter &presenter = NewMailPresenter::shared();
  model->onClose = [&presenter] { presenter.hidePanel(); };
  model->onKeepOpen = [&presenter](bool hold) { presenter.keepOpen(hold); };
  return model;
}

namespace {
// A QPointer becomes null by itself when the window is destroyed elsewhere, so closePanel does not
// touch a window that is gone.
QPointer<QQuickWindow> shownPanel;
}  // namespace

void removeAlertPanel() {
  NewMailPresenter::shared().outlets().openPanel = {};
  NewMailPresenter::shared().outlets().closePanel = {};
  shownPanel = nullptr;
}

void installAlertPanel(WindowOpener &windows) {
  NewMailPresenter &presenter = NewMailPresenter::shared();
  presenter.outlets().openPanel = [&windows](const NewMailPanelRequest &request) {
    // Wayland lets no client place its windows: the alert would land wherever
    // the compositor puts it, so there is none (XWayland places it as on X11).
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return false;
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    // Made without a parent, since the window that will own it does not exist yet; until setParent
    // below, a failure has to delete it by hand.
    NotchModel *model = makeNotchModel(request, nullptr);
    QQuickWindow *window =
        windows.create(QStringLiteral("qrc:/Quirn/App/NotchPanel.qml"), {{QStringLiteral("model"), QVariant::fromValue(model)}});
    if (!window) {
      delete model;
      return false;
    }
    model->setParent(window);
    const QRect area = screen->geometry();
    window->setScreen(screen);
    // Centred on the full screen geometry. area.x() is added because a second screen need not
    // start at 0: with an area from 1920, 1920 wide, a panel of, say, 400 goes to 1920 + 760 =
    // 2680.
    window->setPosition(area.x() + (area.width() - NewMailPresenter::kPanelWidth) / 2, area.y());
    shownPanel = window;
    window->show();
    return true;
  };
  presenter.outlets().closePanel = [](bool fade) {
    if (!shownPanel) return;
    QQuickWindow *window = shownPanel;
    // Cleared before the window goes, so a second close during the fade finds nothing to do.
    shownPanel = nullptr;
    if (fade) QMetaObject::invokeMethod(window, "fadeOut");
    else window->close();
  };
}

}  // namespace quirn
