/*
 * Keeps five lists in memory and turns them into row maps, counts and text lines for the pane.
 * reload() is where the lists are filled; the getters and openRow() read them without asking the
 * engine again, so a row number stays tied to the list it was drawn from. Setting the main state,
 * a new engine revision and a new clock each lead to reload(), which ends in changed().
 * writeBrief() runs beside this on its own signal, aiChanged(), taking its input from the same
 * lists and finishing later through a future.
 */
#include "ui/dashboards/brief_model.h"

#include "accounts/account_store.h"
#include "ai/ai_client.h"
#include "ai/ai_error.h"
#include "engine/mail_engine.h"
#include "settings/app_state.h"
#include "ui/list/list_logic.h"
#include "ui/list/main_window_state.h"
#include "ui/theme/theme.h"

#include <QFuture>
#include <QPointer>

namespace quirn {

QColor BriefModel::blue() const { return Theme::blue(); }

BriefModel::BriefModel(QObject *parent) : QObject(parent) {}

void BriefModel::setMainState(MainWindowState *state) {
  if (state == state_) return;
  // Without this the former state's engine would go on triggering reload(), and the account store,
  // which is shared, would be connected twice.
  for (const QMetaObject::Connection &c : std::as_const(watch_)) disconnect(c);
  watch_.clear();
  state_ = state;
  if (state_) {
    watch_ << connect(&state_->engine(), &MailEngine::revisionChanged, this, &BriefModel::reload)
           << connect(&AccountStore::shared(), &AccountStore::accountsChanged, this, [this] {
                // Only the greeting names an account: other edits change nothing here.
                const QString name = greeting();
                // greeted_ is the line last compared, so an account edit that leaves the first
                // account's first name alone redraws nothing.
                if (name == greeted_) return;
                greeted_ = name;
                emit changed();
              });
    greeted_ = greeting();
  }
  reload();
}

void BriefModel::reload() {
  replies_.clear();
  unread_.clear();
  waiting_.clear();
  meetings_.clear();
  receipts_.clear();
  if (state_) {
    MailEngine &engine = state_->engine();
    // Meetings and receipts are cut by the same moment, so they agree on the day even if midnight
    // passes between the queries.
    const QDateTime at = now();
    // The brief looks at every enabled account, whatever the list's filter.
    replies_ = engine.messages(Mailbox::needsReply(), std::nullopt, BriefLogic::kRepliesLimit);
    // The limit applies before the unread filter: of 60 important conversations with 12 unread,
    // the count is 12 and the panel shows 8.
    unread_ = BriefLogic::unreadOf(engine.messages(Mailbox::important(), std::nullopt, BriefLogic::kUnreadLimit));
    waiting_ = engine.messages(Mailbox::waitingOn(), std::nullopt, BriefLogic::kWaitingLimit);
    meetings_ = DailyBrief::upcomingMeetings(engine.store(), at);
    receipts_ = BriefLogic::recentReceipts(engine, at);
  }
  // Sent without a main state too, so that clearing it empties the pane.
  emit changed();
}

QString BriefModel::dateLine() const { return BriefLogic::dateLine(now().date()); }

QString BriefModel::greeting() const {
  const QList<Account> &accounts = AccountStore::shared().accounts();
  const QString name = accounts.isEmpty() ? QString() : ListLogic::firstNameOf(accounts.first().displayName);
  return BriefLogic::greeting(now().time().hour(), name);
}

// Counts whole lists, not the rows shown: 12 unread reads as 12 although the panel stops at 8.
QString BriefModel::summary() const {
  return BriefLogic::summaryLine(replies_.size(), unread_.size(), waiting_.size(), meetings_.size());
}

// No entry is skipped, so row i is always list[i]; receipts() and openRow() rely on that.
QVariantList BriefModel::rows(const QList<MailMessage> &list, int limit, bool waiting) const {
  const QDateTime at = now();
  QVariantList out;
  for (int i = 0; i < list.size() && i < limit; ++i) {
    const MailMessage &m = list[i];
    const Address who = BriefLogic::avatarOf(m);
    out << QVariantMap{{QStringLiteral("title"), m.subject},
                       {QStringLiteral("detail"), waiting ? BriefLogic::waitingDetail(m, at) : BriefLogic::messageDetail(m, at)},
                       {QStringLiteral("name"), who.name.value_or(QString())},
                       {QStringLiteral("email"), who.email}};
  }
  return out;
}

QVariantList BriefModel::meetings() const {
  QVariantList out;
  for (const DailyBrief::Meeting &meeting : meetings_) {
    const Address who = BriefLogic::avatarOf(meeting.message);
    out << QVariantMap{{QStringLiteral("title"), meeting.event.summary},
                       {QStringLiteral("detail"), BriefLogic::meetingDetail(meeting.event)},
                       {QStringLiteral("name"), who.name.value_or(QString())},
                       {QStringLiteral("email"), who.email}};
  }
  return out;
}

// Passing the list's own size means no further cut, since the query already held it to its limit.
QVariantList BriefModel::replies() const { return rows(replies_, int(replies_.size()), false); }
QVariantList BriefModel::unread() const { return rows(unread_, BriefLogic::kUnreadShown, false); }
QVariantList BriefModel::waiting() const { return rows(waiting_, int(waiting_.size()), true); }

QVariantList BriefModel::receipts() const {
  QVariantList out = rows(receipts_, BriefLogic::kReceiptsShown, false);
  for (int i = 0; i < out.size(); ++i) {
    // toMap() gives a copy, so the changed row has to be stored back into the list.
    QVariantMap row = out[i].toMap();
    row[QStringLiteral("detail")] = BriefLogic::senderText(receipts_[i]);
    out[i] = row;
  }
  return out;
}

void BriefModel::writeBrief() {
  // One request at a time: a second press while an answer is awaited does nothing.
  if (aiBusy_) return;
  AIClient &ai = AIClient::shared();
  if (!ai.isReady()) {
    aiError_ = ai.setupHint();
    emit aiChanged();
    return;
  }
  QList<MailMessage> input = BriefLogic::briefInput(replies_, unread_);
  // With no reply owed and nothing unread, up to 20 important conversations are given instead,
  // read or not.
  if (input.isEmpty() && state_)
    input = state_->engine().messages(Mailbox::important(), std::nullopt, BriefLogic::kEmptyInputLimit);
  aiBusy_ = true;
  emit aiChanged();
  // The pane may be gone when the answer comes; the guard drops it then.
  ai.briefing(input).then(&ai, [guard = QPointer<BriefModel>(this)](QFuture<QString> done) {
    if (!guard) return;
    try {
      // The continuation takes the future itself, so it also runs after a failure; waiting on a
      // finished future returns at once but rethrows a stored exception into the catch below.
      done.waitForFinished();
      // A cancelled future finishes without a result and without throwing here, and result() must
      // not be called on it. The throw sends this case down the same error path.
      if (done.resultCount() == 0) throw AIError(describeAIFailure(nullptr));
      guard->aiText_ = done.result();
    } catch (...) {
      guard->aiError_ = describeAIFailure(std::current_exception());
    }
    // Reached after success and failure alike, otherwise writeBrief() would refuse every later
    // request.
    guard->aiBusy_ = false;
    emit guard->aiChanged();
  });
}

void BriefModel::openMessage(const MailMessage &m) {
  if (!state_) return;
  // The mailbox is switched before the message is opened, and left alone if All Inboxes is already
  // showing.
  if (!(state_->app().mailbox() == Mailbox::allInboxes())) state_->app().setMailbox(Mailbox::allInboxes());
  state_->app().openMessage(m);
}

void BriefModel::openRow(const QString &panel, int row) {
  // The limits match those given to rows(), so a row that was never shown cannot be opened: unread
  // row 9 of 12 is ignored.
  const auto pick = [&](const QList<MailMessage> &list, int limit) {
    if (row >= 0 && row < list.size() && row < limit) openMessage(list[row]);
  };
  if (panel == QLatin1String("meetings")) {
    if (row >= 0 && row < meetings_.size()) openMessage(meetings_[row].message);
  } else if (panel == QLatin1String("replies")) {
    pick(replies_, int(replies_.size()));
  } else if (panel == QLatin1String("unread")) {
    pick(unread_, BriefLogic::kUnreadShown);
  } else if (panel == QLatin1String("waiting")) {
    pick(waiting_, int(waiting_.size()));
  } else if (panel == QLatin1String("receipts")) {
    pick(receipts_, BriefLogic::kReceiptsShown);
  }
}

void BriefModel::showMailbox(const QString &card) {
  if (!state_) return;
  std::optional<Mailbox> target;
  if (card == QLatin1String("replies")) target = Mailbox::needsReply();
  else if (card == QLatin1String("unread")) target = Mailbox::important();
  else if (card == QLatin1String("waiting")) target = Mailbox::waitingOn();
  // A card with no mailbox leaves target empty and nothing happens.
  if (target && !(state_->app().mailbox() == *target)) state_->app().setMailbox(*target);
}

}  // namespace quirn
