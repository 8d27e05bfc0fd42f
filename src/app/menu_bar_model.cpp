#include "app/menu_bar_model.h"

#include "engine/mail_engine.h"
#include "protocols/text_utils.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "ui/compose/draft_builders.h"
#include "ui/theme/view_helpers.h"

#include <QVariantMap>

#include <algorithm>

namespace quirn {

MenuBarModel::MenuBarModel(MailEngine &engine, MailStore &store, Prefs &prefs, AppState &app, QObject *parent)
    : QAbstractListModel(parent), engine_(engine), store_(store), prefs_(prefs), app_(app) {
  connect(&engine_, &MailEngine::revisionChanged, this, [this] {
    if (shown_) rebuild();
    else stale_ = true;
  });
  connect(&prefs_, &Prefs::smartInboxChanged, this, [this] {
    if (shown_) rebuild();
    else stale_ = true;
  });
}

void MenuBarModel::setShown(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  if (shown_ && stale_) rebuild();
  emit shownChanged();
}

Mailbox MenuBarModel::inboxView() const {
  return prefs_.smartInbox() ? Mailbox::important() : Mailbox::allInboxes();
}

void MenuBarModel::rebuild() {
  stale_ = false;
  QList<MailMessage> unread;
  for (MailMessage &m : engine_.messages(inboxView(), std::nullopt, kListLimit))
    if (m.threadUnread > 0 || !m.seen) unread << std::move(m);
  // By rows, so that the popover keeps the entries that stay.
  replaceKeyedRows(*this, entries_, unread, [](const MailMessage &m) { return m.id; });

  const auto pinned = store_.pins();
  QList<Mailbox> people;
  for (const auto &pin : pinned) people << Mailbox::person(pin.second);
  const QList<qint64> unreadOfPins = engine_.unreadAmongNewest(people, kPinLimit);
  QVariantList pins;
  QList<MenuBarPinRow> rows;
  for (qsizetype i = 0; i < pinned.size(); ++i) {
    const auto &[name, address] = pinned[i];
    rows << MenuBarPinRow{name.value_or(QString()), address, shortName(name, address), int(unreadOfPins.value(i))};
    pins << QVariantMap{{QStringLiteral("name"), rows.last().name},
                        {QStringLiteral("address"), address},
                        {QStringLiteral("shortName"), rows.last().shortName},
                        {QStringLiteral("unread"), rows.last().unread}};
  }
  pinRows_.replace(rows);
  if (pins != pins_) {
    pins_ = std::move(pins);
    emit pinsChanged();
  }
  // A message no longer listed takes its open reply with it.
  if (!replyingTo_.isEmpty() && !entry(replyingTo_)) {
    replyingTo_.clear();
    reply_.clear();
    replyFailure_.clear();
    emit replyChanged();
  }
  ++rebuilds_;
  emit rebuilt();
}

int MenuBarModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(entries_.size()); }

QVariant MenuBarModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= entries_.size()) return {};
  const MailMessage &m = entries_.at(index.row());
  switch (role) {
    case MessageIDRole: return m.id;
    case SenderRole: return m.from.name && !m.from.name->isEmpty() ? *m.from.name : m.from.email;
    case SenderAddressRole: return m.from.email;
    case DateLabelRole: return relativeDayLabel(m.date);
    case SubjectRole: return m.subject;
    case SnippetRole: return collapseWhitespace(m.snippet);
    case ReplyPlaceholderRole:
      return QStringLiteral("Reply to ") + shortName(m.from.name, m.from.email) + QChar(0x2026);
    default: return {};
  }
}

QHash<int, QByteArray> MenuBarModel::roleNames() const {
  return {{MessageIDRole, "messageID"},     {SenderRole, "sender"},   {SenderAddressRole, "senderAddress"},
          {DateLabelRole, "dateLabel"},     {SubjectRole, "subject"}, {SnippetRole, "snippet"},
          {ReplyPlaceholderRole, "replyPlaceholder"}};
}

std::optional<MailMessage> MenuBarModel::entry(const QString &messageID) const {
  const auto it = std::find_if(entries_.cbegin(), entries_.cend(),
                               [&](const MailMessage &m) { return m.id == messageID; });
  if (it == entries_.cend()) return std::nullopt;
  return *it;
}

void MenuBarModel::setReply(const QString &text) {
  if (text == reply_) return;
  reply_ = text;
  emit replyChanged();
}

void MenuBarModel::startReply(const QString &messageID) {
  replyingTo_ = messageID;
  reply_.clear();
  replyFailure_.clear();
  emit replyChanged();
}

void MenuBarModel::sendReply() {
  if (!canSend()) return;
  const std::optional<MailMessage> m = entry(replyingTo_);
  if (!m) return;
  if (const std::optional<QString> failed = sendQuickReply(*m, reply_, false, context_ ? *context_ : ComposeContext::shared())) {
    replyFailure_ = *failed;
    emit replyChanged();
    return;
  }
  engine_.setSeen({*m}, true, false);
  replyingTo_.clear();
  reply_.clear();
  replyFailure_.clear();
  emit replyChanged();
}

void MenuBarModel::archive(const QString &messageID) {
  if (const auto m = entry(messageID)) engine_.archive({*m});
}

void MenuBarModel::markRead(const QString &messageID) {
  if (const auto m = entry(messageID)) engine_.setSeen({*m}, true, true);
}

void MenuBarModel::markAllRead() { engine_.markRead(inboxView()); }

void MenuBarModel::openMessage(const QString &messageID) {
  const auto m = entry(messageID);
  if (!m) return;
  app_.openMessage(*m);
  emit closeRequested();
}

void MenuBarModel::openPin(const QString &address) {
  app_.setMailbox(Mailbox::person(address));
  app_.showMainWindow();
  emit closeRequested();
}

void MenuBarModel::newMessage() {
  app_.compose();
  emit closeRequested();
}

void MenuBarModel::openMainWindow() {
  app_.showMainWindow();
  emit closeRequested();
}

}  // namespace quirn
