/*
 * Carries out the user's actions on the open conversation and words the labels that go with them.
 * latest() supplies the newest message, for replies and anything about its sender, while row()
 * supplies the conversation's row, for engine calls and pickers. Without content both return an
 * empty MailMessage, so labels can still be built. archive, trash and markSpam share
 * applyToConversation, which either asks a standalone window to close or moves the selection on.
 * Engine, store and cache come from compose() and may be null, in which case the actions that need
 * them do nothing.
 */
#include "ui/thread/thread_actions.h"

#include "engine/mail_engine.h"
#include "engine/unsubscriber.h"
#include "model/app_folder.h"
#include "settings/keyboard_shortcuts.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "sync/raw_message_cache.h"
#include "ui/compose/body_helpers.h"
#include "ui/compose/draft_builders.h"
#include "ui/thread/print_service.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <QUuid>

namespace quirn {

namespace {

QString displayNameOrAddress(const Address &a) {
  return a.name && !a.name->isEmpty() ? *a.name : a.email;
}

} // namespace

ThreadActions::ThreadActions(QObject *parent) : QObject(parent) {}

void ThreadActions::setContent(ThreadContent *content) {
  if (content == content_) return;
  if (content_) disconnect(content_, nullptr, this, nullptr);
  content_ = content;
  if (content_) connect(content_, &ThreadContent::changed, this, &ThreadActions::changed);
  emit contentChanged();
  emit changed();
}

void ThreadActions::setStandalone(bool standalone) {
  if (standalone == standalone_) return;
  standalone_ = standalone;
  emit changed();
}

void ThreadActions::setChat(bool chat) {
  if (chat == chat_) return;
  chat_ = chat;
  emit changed();
}

ComposeContext ThreadActions::compose() const { return compose_ ? *compose_ : ComposeContext::shared(); }

MailMessage ThreadActions::latest() const { return content_ ? content_->latestMessage() : MailMessage{}; }

MailMessage ThreadActions::row() const { return content_ ? content_->row() : MailMessage{}; }

QString ThreadActions::archiveHelp() const {
  // No stand-in key: a shortcut the user never bound is not offered.
  const std::optional<QString> key = KeyboardShortcuts::key(KeyboardShortcuts::Action::archive);
  return key && !key->isEmpty() ? QStringLiteral("Archive (") + *key + QStringLiteral(")") : QStringLiteral("Archive");
}

bool ThreadActions::starred() const { return latest().flagged; }

QString ThreadActions::readSymbol() const {
  const MailMessage r = row();
  // Unread messages in the thread outweigh the row's own flag: with two unread, a row that is
  // itself seen still gets envelope.open. Only a seen row with none unread gets envelope.badge.
  if (r.threadUnread > 0) return QStringLiteral("envelope.open");
  return r.seen ? QStringLiteral("envelope.badge") : QStringLiteral("envelope.open");
}

QString ThreadActions::unsubscribeLabel() const {
  const MailMessage m = latest();
  if (!m.listUnsubscribe) return {};
  return QStringLiteral("Unsubscribe from ") + displayNameOrAddress(m.from);
}

QString ThreadActions::pinLabel() const {
  // latest() returns by value; binding the reference straight to its from member keeps the whole
  // temporary message alive as long as a. Going through a function that returns a reference would
  // lose that.
  const Address &a = latest().from;
  return QStringLiteral("Pin ") + shortName(a.name, a.email) + QStringLiteral(" to Top");
}

QString ThreadActions::categoryLabel() const {
  return row().category == MailCategory::important ? QStringLiteral("Move Sender to Other")
                                                   : QStringLiteral("Move Sender to Important");
}

QString ThreadActions::alwaysLoadLabel() const {
  return QStringLiteral("Always Load Images from ") + latest().from.email;
}

QString ThreadActions::blockLabel() const {
  const Address &a = latest().from;
  return QStringLiteral("Block ") + shortName(a.name, a.email);
}

void ThreadActions::openReply(AppState::ReplyKind kind, const QString &text) {
  if (!content_) return;
  const MailMessage m = latest();
  const std::optional<ParsedMessage> parsed = content_->parsedFor(m.id);
  const ComposeContext context = compose();
  std::optional<ComposeDraft> draft = kind == AppState::ReplyKind::forward
                                          ? forwardDraft(m, parsed, context)
                                          : replyDraft(m, kind == AppState::ReplyKind::replyAll, parsed, context);
  if (!draft) return;
  // Empty text keeps the body the draft builder made; any other text replaces it, escaped because
  // html is markup.
  if (!text.isEmpty()) draft->html = escapeHTMLText(text);
  ComposeHooks::openComposeWindow(*draft);
}

void ThreadActions::applyToConversation(
    const std::function<void(MailEngine &, const QList<MailMessage> &)> &action) {
  MailEngine *engine = compose().engine;
  if (!engine || !content_) return;
  // A standalone window acts on its own row and leaves the selection in the app state alone.
  if (standalone_) {
    action(*engine, {row()});
    emit closeRequested();
    return;
  }
  const QList<MailMessage> targets = state().targetMessages();
  if (targets.isEmpty()) return;
  // The selection moves on before the action runs. targets is a local copy taken earlier, so the
  // action still gets the conversations that were selected, not the next one.
  state().selectNext(targets);
  action(*engine, targets);
}

void ThreadActions::archive() {
  applyToConversation([](MailEngine &e, const QList<MailMessage> &m) { e.archive(m); });
}

void ThreadActions::trash() {
  applyToConversation([](MailEngine &e, const QList<MailMessage> &m) { e.trash(m); });
}

void ThreadActions::markSpam() {
  applyToConversation([](MailEngine &e, const QList<MailMessage> &m) {
    e.move(m, FolderRole::spam, std::nullopt, QStringLiteral("Marked as spam"), QStringLiteral("xmark.octagon"));
  });
}

// Only sets the target in the app state, as moveTo and label do; no engine call is made here.
void ThreadActions::snooze() { state().setSnoozeTarget(QList<MailMessage>{row()}); }

void ThreadActions::moveTo() { state().setMoveTarget(QList<MailMessage>{row()}); }

void ThreadActions::label() { state().setLabelTarget(QList<MailMessage>{row()}); }

void ThreadActions::toggleStar() {
  // The engine stars the conversation's newest message, whose star the bar shows.
  if (MailEngine *engine = compose().engine) engine->setFlagged({row()}, !starred());
}

void ThreadActions::toggleRead() {
  if (MailEngine *engine = compose().engine) engine->toggleRead({row()});
}

void ThreadActions::unsubscribe() {
  if (MailEngine *engine = compose().engine) Unsubscriber::perform(*engine, latest());
}

void ThreadActions::pinSender() {
  MailStore *store = compose().store;
  if (!store || !content_) return;
  const Address &a = latest().from;
  // A pinned sender moves to the end: taken out, then added after the last.
  store->unpin(a.email);
  store->mergePin(a.email.toLower(), a.name);
  // The pin was written straight to the store, so the engine is told separately. Without an engine
  // the pin is still stored.
  if (MailEngine *engine = compose().engine) engine->scheduleChange();
}

void ThreadActions::toggleSenderCategory() {
  MailEngine *engine = compose().engine;
  if (!engine || !content_) return;
  const MailMessage r = row();
  // Must make the same test as categoryLabel, or the menu would promise the opposite move. An
  // important sender goes to other; one in any different category goes to important.
  engine->setSenderCategory({r}, r.category == MailCategory::important ? MailCategory::other : MailCategory::important);
}

void ThreadActions::alwaysLoadImages() {
  if (!content_) return;
  const QString address = latest().from.email.toLower();
  QStringList trusted = Prefs::shared().trustedImageSenders();
  // The address is lower-cased because remote_content::loadRemote looks it up that way. One
  // already listed returns here, so the preference gains no duplicate.
  if (trusted.contains(address)) return;
  trusted.append(address);
  Prefs::shared().setTrustedImageSenders(trusted);
}

void ThreadActions::blockSender() {
  MailEngine *engine = compose().engine;
  if (!engine || !content_) return;
  // Unlike applyToConversation this takes just the row, even when more is selected, and does not
  // move the selection on.
  engine->blockSenders({row()});
  if (standalone_) emit closeRequested();
}

void ThreadActions::createRule() {
  if (!content_) return;
  const Address &a = latest().from;
  MailRule rule;
  rule.id = QUuid::createUuid();
  rule.name = displayNameOrAddress(a);
  rule.field = MailRule::Field::from;
  rule.contains = a.email;
  // The rule is only handed over as a draft. It matches on the sender's address, while its name is
  // the display name, or the address again when there is none.
  state().setRuleDraft(rule);
}

void ThreadActions::openInNewWindow() {
  if (standalone_ || !content_) return;
  // The callback may be unset, and calling an empty one would throw, so it is tested first.
  if (const AppState::ThreadCallback &open = state().openThreadWindow()) open(row().threadID);
}

QString ThreadActions::showOriginal() {
  const ComposeContext context = compose();
  if (!context.rawCache || !content_) return {};
  const MailMessage m = latest();
  const QString cached = context.rawCache->path(m.id);
  if (m.id.isEmpty() || !QFile::exists(cached)) return {};
  const QString copy = QDir(attachmentsDirectory()).filePath(QStringLiteral("original-%1.txt").arg(m.uid));
  // QFile::copy does not overwrite, so an earlier copy must go first: for uid 42 a second call
  // would otherwise open the old original-42.txt. Opening a copy also keeps edits made in the
  // viewer out of the cache.
  QFile::remove(copy);
  QFile::copy(cached, copy);
  QDesktopServices::openUrl(QUrl::fromLocalFile(copy));
  return copy;
}

void ThreadActions::print() {
  if (!content_ || content_->messages().isEmpty()) return;
  // A printer_ set on this object takes the job in place of the shared service, so no print dialog
  // is opened from here.
  if (printer_) printer_(content_->messages(), content_->parsed());
  else PrintService::shared().printHTML(content_->messages(), content_->parsed());
}

} // namespace quirn
