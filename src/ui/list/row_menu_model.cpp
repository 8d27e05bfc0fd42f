/*
 * prepare() fixes the rows a menu acts on and the items derived from them, and run() later carries
 * out one named action on that copy. A list or selection that changes while the menu is open
 * therefore does not alter what is acted on. The title and flag getters read items_, so it is
 * always replaced together with rows_ before rowsChanged goes out.
 */
#include "ui/list/row_menu_model.h"

#include "engine/mail_engine.h"
#include "engine/unsubscriber.h"
#include "settings/app_state.h"
#include "store/mail_store.h"
#include "ui/list/main_window_state.h"

#include <QDateTime>

namespace quirn {

RowMenuModel::RowMenuModel(QObject *parent) : QObject(parent) {}

void RowMenuModel::setMainState(MainWindowState *state) {
  if (state == state_) return;
  state_ = state;
  rows_.clear();
  // Recomputed for no rows, so that titles and flags of the last menu do not linger. The system
  // clock is used because state_ may be null, leaving no engine to ask.
  items_ = ListLogic::rowMenuItems(rows_, QDateTime::currentDateTime());
  emit rowsChanged();
}

bool RowMenuModel::prepare(int index) {
  if (!state_) return false;
  const QList<MailMessage> &list = state_->model().rows();
  if (index < 0 || index >= list.size()) return false;
  const MailMessage &m = list[index];
  AppState &app = state_->app();
  // With A, B and C selected, a click on B takes all three, while a click on D takes D alone.
  rows_ = app.selection().contains(m.id) && app.selection().size() > 1 ? app.selectedMessages()
                                                                        : QList<MailMessage>{m};
  items_ = ListLogic::rowMenuItems(rows_, state_->engine().clock().now());
  emit rowsChanged();
  return !rows_.isEmpty();
}

void RowMenuModel::run(const QString &action) {
  if (!state_ || rows_.isEmpty()) return;
  MailEngine &engine = state_->engine();
  AppState &app = state_->app();
  const QList<MailMessage> rows = rows_;
  const MailMessage first = rows.first();
  // An unknown name matches no branch and does nothing. Star passes items_.star, settled in
  // prepare() along with the titles, rather than looking at the messages again.
  if (action == QLatin1String("archive")) engine.archive(rows);
  else if (action == QLatin1String("trash")) engine.trash(rows);
  else if (action == QLatin1String("read")) engine.toggleRead(rows);
  else if (action == QLatin1String("star")) engine.setFlagged(rows, items_.star);
  else if (action == QLatin1String("snooze")) app.setSnoozeTarget(rows);
  else if (action == QLatin1String("unsnooze")) engine.unsnooze(rows);
  else if (action == QLatin1String("move")) app.setMoveTarget(rows);
  else if (action == QLatin1String("label")) app.setLabelTarget(rows);
  else if (action == QLatin1String("important")) engine.setSenderCategory(rows, MailCategory::important);
  else if (action == QLatin1String("other")) engine.setSenderCategory(rows, MailCategory::other);
  else if (action == QLatin1String("inbox"))
    engine.move(rows, FolderRole::inbox, std::nullopt, QStringLiteral("Moved to Inbox"), QStringLiteral("tray"));
  else if (action == QLatin1String("window")) {
    // The callback may be unset, so it is tested before the call.
    if (app.openThreadWindow()) app.openThreadWindow()(first.threadID);
  } else if (action == QLatin1String("pin")) {
    // The pin goes straight to the store and not through an engine action, so the change has to be
    // announced separately.
    engine.store().pinSender(first.from.email, first.from.name);
    engine.scheduleChange();
  } else if (action == QLatin1String("rule")) app.setRuleDraft(ListLogic::ruleForSender(first));
  else if (action == QLatin1String("block")) engine.blockSenders(rows);
  else if (action == QLatin1String("unsubscribe")) {
    if (first.listUnsubscribe) Unsubscriber::perform(engine, first);
  } else if (action == QLatin1String("spam"))
    engine.move(rows, FolderRole::spam, std::nullopt, QStringLiteral("Marked as spam"), QStringLiteral("xmark.octagon"));
}

}  // namespace quirn
