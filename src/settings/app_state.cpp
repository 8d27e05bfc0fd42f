/*
 * Holds the interface state shared between windows and turns user actions into changes of it. Most
 * setters go through store, so a view hears of a value only when it differs, and a change of
 * mailbox or account filter also clears fields that depended on the old one. The derived readers
 * join the selected ids with the visible rows and fall back on a message opened from elsewhere.
 * Order counts in the operations: the mailbox is set before the selection, because changing it
 * empties the selection. Composing picks an account, fills a draft and hands it to ComposeHooks.
 */
#include "settings/app_state.h"

#include "settings/mailto_request.h"
#include "settings/prefs.h"
#include "settings/window_kinds.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>

namespace quirn {

namespace {

// Store, then notify only when the value changed.
template <typename T> bool store(T &field, const T &value) {
  if (field == value) return false;
  field = value;
  return true;
}

} // namespace

// Assigned directly, so no signal goes out. The preference is read once here; switching it later
// does not by itself move the shown mailbox.
AppState::AppState(Prefs &prefs, QObject *parent) : QObject(parent), prefs_(prefs) {
  mailbox_ = inboxMailbox();
}

AppState &AppState::shared() {
  static AppState *instance = new AppState(Prefs::shared()); // lives for the whole run
  return *instance;
}

Mailbox AppState::inboxMailbox() const {
  return prefs_.smartInbox() ? Mailbox::important() : Mailbox::allInboxes();
}

// ---- fields ---------------------------------------------------------------

void AppState::setMailbox(const Mailbox &m) {
  // Choosing the mailbox already shown keeps the selection and the search text. On a real change
  // mailboxChanged goes out first, so its direct slots still see the old selection.
  if (!store(mailbox_, m)) return;
  emit mailboxChanged();
  setSelection({});
  setSearchText(QString());
}

void AppState::setSelection(const QSet<QString> &s) {
  if (store(selection_, s)) emit selectionChanged();
}

QStringList AppState::selectionList() const {
  QStringList ids(selection_.begin(), selection_.end());
  // A QSet has no dependable order; sorting gives equal selections the same list. The order is by
  // id, not by display.
  ids.sort();
  return ids;
}

void AppState::setSelectionList(const QStringList &ids) { setSelection(QSet<QString>(ids.begin(), ids.end())); }

void AppState::setSearchText(const QString &s) {
  if (store(searchText_, s)) emit searchTextChanged();
}
void AppState::setShowPalette(bool v) {
  if (store(showPalette_, v)) emit showPaletteChanged();
}
void AppState::setShowAsk(bool v) {
  if (store(showAsk_, v)) emit showAskChanged();
}
void AppState::setShowOnboarding(bool v) {
  if (store(showOnboarding_, v)) emit showOnboardingChanged();
}
void AppState::setShowAddAccount(bool v) {
  if (store(showAddAccount_, v)) emit showAddAccountChanged();
}
void AppState::setShowSummary(bool v) {
  if (store(showSummary_, v)) emit showSummaryChanged();
}

void AppState::setAccountFilter(const std::optional<QString> &id) {
  // Unlike a mailbox change, a new filter leaves the search text alone.
  if (!store(accountFilter_, id)) return;
  emit accountFilterChanged();
  setSelection({});
  setOpenedOutside(std::nullopt);
}

QVariant AppState::accountFilterVariant() const { return accountFilter_ ? QVariant(*accountFilter_) : QVariant(); }

void AppState::setAccountFilterVariant(const QVariant &v) {
  // Null and undefined from QML both mean all accounts.
  setAccountFilter(v.isValid() && !v.isNull() ? std::optional<QString>(v.toString()) : std::nullopt);
}

void AppState::setAskRequest(const QUuid &v) {
  if (store(askRequest_, v)) emit askRequestChanged();
}
void AppState::setVisibleRows(const QList<MailMessage> &rows) {
  if (store(visibleRows_, rows)) emit visibleRowsChanged();
}

// Callbacks cannot be compared: every assignment notifies.
void AppState::setOpenMainWindow(Callback cb) {
  openMainWindow_ = std::move(cb);
  emit openMainWindowChanged();
}
void AppState::setOpenSettings(Callback cb) {
  openSettings_ = std::move(cb);
  emit openSettingsChanged();
}
void AppState::setOpenThreadWindow(ThreadCallback cb) {
  openThreadWindow_ = std::move(cb);
  emit openThreadWindowChanged();
}

void AppState::setFocusList(const QUuid &v) {
  if (store(focusList_, v)) emit focusListChanged();
}
void AppState::setSnoozeTarget(const std::optional<QList<MailMessage>> &v) {
  if (store(snoozeTarget_, v)) emit snoozeTargetChanged();
}
void AppState::setMoveTarget(const std::optional<QList<MailMessage>> &v) {
  if (store(moveTarget_, v)) emit moveTargetChanged();
}
void AppState::setLabelTarget(const std::optional<QList<MailMessage>> &v) {
  if (store(labelTarget_, v)) emit labelTargetChanged();
}
void AppState::setReplyRequest(const std::optional<ReplyRequest> &v) {
  // Assigned without a comparison: ReplyRequest has no equality operator, and even clearing an
  // empty request notifies.
  replyRequest_ = v;
  emit replyRequestChanged();
}
void AppState::setRuleDraft(const std::optional<MailRule> &v) {
  if (store(ruleDraft_, v)) emit ruleDraftChanged();
}
void AppState::setOpenedOutside(const std::optional<MailMessage> &v) {
  if (store(openedOutside_, v)) emit openedOutsideChanged();
}

// ---- derived --------------------------------------------------------------

QList<MailMessage> AppState::selectedMessages() const {
  // Walking the rows rather than the set gives display order. Selected ids that have no visible
  // row are left out.
  QList<MailMessage> out;
  for (const MailMessage &m : visibleRows_)
    if (selection_.contains(m.id)) out << m;
  return out;
}

std::optional<MailMessage> AppState::currentMessage() const {
  if (selection_.size() != 1) return std::nullopt;
  const QString &id = *selection_.begin();
  for (const MailMessage &m : visibleRows_)
    if (m.id == id) return m;
  // The selected id is not in the list, as when openMessage picked a message the list does not
  // show; the copy kept there stands in.
  return openedOutside_;
}

QList<MailMessage> AppState::targetMessages() const {
  QList<MailMessage> selected = selectedMessages();
  if (!selected.isEmpty()) return selected;
  // Reached only when no selected id is visible, so the result here can only be openedOutside.
  if (auto current = currentMessage()) return {*current};
  return {};
}

// ---- operations -----------------------------------------------------------

void AppState::showMainWindow() {
  const auto windows = QGuiApplication::topLevelWindows();
  const auto it = std::find_if(windows.begin(), windows.end(), [](QWindow *w) { return isMainWindow(w); });
  if (it != windows.end() && (*it)->isVisible()) {
    (*it)->raise();
    (*it)->requestActivate();
    return;
  }
  // Only the first main window counts: a hidden one is reopened by the
  // shell rather than a later one brought forward.
  if (auto open = openMainWindow_) open();
}

void AppState::openMessage(const MailMessage &message) {
  showMainWindow();
  Mailbox target;
  switch (message.folderRole) {
  // This role alone does not identify a mailbox, so the account and the folder are needed as well.
  case FolderRole::other: target = Mailbox::folder(message.account, message.folder); break;
  case FolderRole::inbox:
    // With the smart inbox on, the inbox is split in two, and the category decides which half
    // lists the message.
    if (prefs_.smartInbox())
      target = message.category == MailCategory::important ? Mailbox::important() : Mailbox::other();
    else
      target = Mailbox::allInboxes();
    break;
  default: target = Mailbox::role(message.folderRole); break;
  }
  // This must come before setSelection, since a changed mailbox empties the selection.
  // openedOutside is set in between so that slots of selectionChanged already find the message
  // through currentMessage.
  setMailbox(target);
  setOpenedOutside(message);
  setSelection({message.id});
}

void AppState::openAsk() {
  showMainWindow();
  if (prefs_.layout() == MailLayout::today) {
    setShowAsk(true);
    return;
  }
  // The kinds listed here give way to the inbox; any other mailbox stays as it is.
  switch (mailbox_.kind()) {
  case Mailbox::Kind::scheduled:
  case Mailbox::Kind::attachments:
  case Mailbox::Kind::cleanup:
  case Mailbox::Kind::brief:
  case Mailbox::Kind::calendar: setMailbox(inboxMailbox()); break;
  default: break;
  }
  // Needed even after the switch above: a mailbox that stayed the same has cleared nothing.
  setSelection({});
  setOpenedOutside(std::nullopt);
  // A fresh id differs from the held one, so asking twice in a row notifies twice.
  setAskRequest(QUuid::createUuid());
}

void AppState::moveSelection(int step) {
  if (visibleRows_.isEmpty()) return;
  // Without a visible selected row the start is -1: step 1 gives row 0, and step -1 gives -2,
  // clamped to 0. With several selected the topmost counts: rows 1 and 3 selected and step 1
  // select row 2 alone.
  qsizetype start = -1;
  for (qsizetype i = 0; i < visibleRows_.size(); ++i)
    if (selection_.contains(visibleRows_[i].id)) {
      start = i;
      break;
    }
  qsizetype target = start + step;
  if (target > visibleRows_.size() - 1) target = visibleRows_.size() - 1;
  if (target < 0) target = 0;
  setSelection({visibleRows_[target].id});
}

// With rows A B C D, acting on B and C selects D; acting on C and D finds nothing below and
// selects B. The search starts at the topmost acted row, so acting on B and D selects C. The acted
// rows must still be in visibleRows_, or their place is unknown and the selection is emptied.
void AppState::selectNext(const QList<MailMessage> &acted) {
  QSet<QString> ids;
  for (const MailMessage &m : acted) ids.insert(m.id);
  qsizetype first = -1;
  for (qsizetype i = 0; i < visibleRows_.size(); ++i)
    if (ids.contains(visibleRows_[i].id)) {
      first = i;
      break;
    }
  if (first < 0) {
    setSelection({});
    return;
  }
  for (qsizetype i = first + 1; i < visibleRows_.size(); ++i)
    if (!ids.contains(visibleRows_[i].id)) {
      setSelection({visibleRows_[i].id});
      return;
    }
  // No row above `first` was acted on, so this takes the one directly above it, if there is one.
  for (qsizetype i = first - 1; i >= 0; --i)
    if (!ids.contains(visibleRows_[i].id)) {
      setSelection({visibleRows_[i].id});
      return;
    }
  setSelection({});
}

void AppState::requestReply(ReplyKind kind) {
  // With none or several selected there is no single message to answer, and the request is
  // dropped.
  if (!currentMessage()) return;
  setReplyRequest(ReplyRequest{kind, QUuid::createUuid()});
}

// ---- compose --------------------------------------------------------------

void AppState::setAccountsSource(AccountsSource source) { accountsSource_ = std::move(source); }

// Empty until a source is installed, which callers treat like having no accounts.
QList<Account> AppState::accounts() const { return accountsSource_ ? accountsSource_() : QList<Account>{}; }

void AppState::askForAccount() {
  // Set before the window is asked for, so that one opened by the callback already finds the flag
  // on.
  setShowAddAccount(true);
  showMainWindow();
}

void AppState::compose(const QList<Address> &to, const QString &subject, const QString &body) {
  const QList<Account> list = accounts();
  std::optional<Account> chosen;
  if (accountFilter_) {
    for (const Account &a : list)
      if (a.id == *accountFilter_) {
        chosen = a; // narrowed to it: used even when disabled
        break;
      }
  }
  // Also reached when the filter names an account that is no longer in the list.
  if (!chosen)
    for (const Account &a : list)
      if (a.enabled) {
        chosen = a;
        break;
      }
  if (!chosen) {
    askForAccount();
    return;
  }
  openDraft(*chosen, to, {}, {}, subject, body);
}

void AppState::openDraft(const Account &account, const QList<Address> &to, const QList<Address> &cc,
                         const QList<Address> &bcc, const QString &subject, const QString &body) {
  ComposeDraft draft;
  draft.id = QUuid::createUuid();
  draft.accountID = account.id;
  draft.to = to;
  draft.cc = cc;
  draft.bcc = bcc;
  draft.subject = subject;
  // An empty body stays an empty string instead of becoming an empty styled div. Only the HTML
  // form is filled; `plain` keeps its default.
  draft.html = body.isEmpty() ? QString() : composeHTMLFromPlainText(body);
  ComposeHooks::openComposeWindow(draft);
}

void AppState::handleMailtoURL(const QUrl &url) {
  const auto request = Mailto::parse(url);
  // A link that does not parse ends here, without even the add-account sheet.
  if (!request) return;
  // A link never picks the account through the list filter.
  for (const Account &a : accounts())
    if (a.enabled) {
      openDraft(a, request->to, request->cc, request->bcc, request->subject, request->body);
      return;
    }
  askForAccount();
}

// Links arrive as people and desktops write them (raw spaces, "|", a lone
// "%"); the request's address and line-break checks decide what is kept.
void AppState::handleMailtoURL(const QString &text) { handleMailtoURL(Mailto::urlFromText(text)); }

QString AppState::mailtoQueryValue(const QString &name, const QList<MailtoQueryItem> &items) {
  return Mailto::queryValue(name, items);
}

QString composeHTMLFromPlainText(const QString &text) {
  QString s = text;
  // The ampersand goes first: after the others it would turn the "&lt;" made from "<" into
  // "&amp;lt;". Line feeds go last, so that the brackets of "<br>" are not escaped.
  s.replace(u'&', QLatin1String("&amp;"));
  s.replace(u'<', QLatin1String("&lt;"));
  s.replace(u'>', QLatin1String("&gt;"));
  s.replace(u'"', QLatin1String("&quot;"));
  s.replace(u'\n', QLatin1String("<br>"));
  return QStringLiteral("<div style=\"font-family:-apple-system,Helvetica,Arial,sans-serif;font-size:14px\">") + s +
         QStringLiteral("</div>");
}

} // namespace quirn
