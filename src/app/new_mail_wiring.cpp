#include "app/new_mail_wiring.h"

#include "engine/mail_engine.h"
#include "integration/mail_sounds.h"
#include "integration/new_mail_presenter.h"
#include "model/app_folder.h"
#include "model/mailbox.h"
#include "platform/notification_responses.h"
#include "settings/app_state.h"
#include "store/mail_store.h"
#include "ui/compose/draft_builders.h"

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

}  // namespace quirn
