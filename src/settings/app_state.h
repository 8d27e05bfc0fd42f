#pragma once

#include "model/account.h"
#include "model/mail_records.h"
#include "model/mailbox.h"
#include "settings/compose_draft.h"
#include "settings/mailto_request.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace quirn {

class Prefs;

// The state of the user interface that more than one window sees: the
// mailbox shown, the selection, the search text, open sheets and pickers,
// one-shot requests to views, and the shell's window callbacks. Nothing is
// kept on disk. GUI thread only.
//
// Assigning a value equal to the held one notifies no one; the three window
// callbacks and replyRequest notify on every assignment.
class AppState : public QObject {
  Q_OBJECT
  Q_PROPERTY(quirn::Mailbox mailbox READ mailbox WRITE setMailbox NOTIFY mailboxChanged)
  Q_PROPERTY(QStringList selection READ selectionList WRITE setSelectionList NOTIFY selectionChanged)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
  Q_PROPERTY(bool showPalette READ showPalette WRITE setShowPalette NOTIFY showPaletteChanged)
  Q_PROPERTY(bool showAsk READ showAsk WRITE setShowAsk NOTIFY showAskChanged)
  Q_PROPERTY(bool showOnboarding READ showOnboarding WRITE setShowOnboarding NOTIFY showOnboardingChanged)
  Q_PROPERTY(bool showAddAccount READ showAddAccount WRITE setShowAddAccount NOTIFY showAddAccountChanged)
  Q_PROPERTY(bool showSummary READ showSummary WRITE setShowSummary NOTIFY showSummaryChanged)
  // Null for all accounts.
  Q_PROPERTY(QVariant accountFilter READ accountFilterVariant WRITE setAccountFilterVariant NOTIFY accountFilterChanged)
  Q_PROPERTY(QUuid askRequest READ askRequest WRITE setAskRequest NOTIFY askRequestChanged)
  Q_PROPERTY(QUuid focusList READ focusList WRITE setFocusList NOTIFY focusListChanged)
  // Whether a rule draft waits for the rule sheet; false clears it.
  Q_PROPERTY(bool hasRuleDraft READ hasRuleDraft WRITE setHasRuleDraft NOTIFY ruleDraftChanged)

public:
  enum class ReplyKind { reply, replyAll, forward, quick };
  Q_ENUM(ReplyKind)
  struct ReplyRequest {
    ReplyKind kind;
    QUuid id; // makes every request distinct
  };

  using Callback = std::function<void()>;
  using ThreadCallback = std::function<void(const QString &threadID)>;
  // The accounts in the user's order; the application sets it to read the
  // account store.
  using AccountsSource = std::function<QList<Account>()>;

  // The mailbox starts as Important with the smart inbox on, else All Inboxes.
  explicit AppState(Prefs &prefs, QObject *parent = nullptr);

  // The one instance of the application, over Prefs::shared().
  static AppState &shared();

  // ---- fields ----
  const Mailbox &mailbox() const { return mailbox_; }
  // A different mailbox empties the selection and then the search text.
  void setMailbox(const Mailbox &m);
  const QSet<QString> &selection() const { return selection_; }
  void setSelection(const QSet<QString> &s);
  QStringList selectionList() const;
  void setSelectionList(const QStringList &ids);
  const QString &searchText() const { return searchText_; }
  void setSearchText(const QString &s);
  bool showPalette() const { return showPalette_; }
  void setShowPalette(bool v);
  bool showAsk() const { return showAsk_; }
  void setShowAsk(bool v);
  bool showOnboarding() const { return showOnboarding_; }
  void setShowOnboarding(bool v);
  bool showAddAccount() const { return showAddAccount_; }
  void setShowAddAccount(bool v);
  bool showSummary() const { return showSummary_; }
  void setShowSummary(bool v);
  const std::optional<QString> &accountFilter() const { return accountFilter_; }
  // A different filter empties the selection and then clears openedOutside.
  void setAccountFilter(const std::optional<QString> &id);
  QVariant accountFilterVariant() const;
  void setAccountFilterVariant(const QVariant &v);
  const QUuid &askRequest() const { return askRequest_; }
  void setAskRequest(const QUuid &v);
  const QList<MailMessage> &visibleRows() const { return visibleRows_; }
  void setVisibleRows(const QList<MailMessage> &rows);
  const Callback &openMainWindow() const { return openMainWindow_; }
  void setOpenMainWindow(Callback cb);
  const Callback &openSettings() const { return openSettings_; }
  void setOpenSettings(Callback cb);
  const ThreadCallback &openThreadWindow() const { return openThreadWindow_; }
  void setOpenThreadWindow(ThreadCallback cb);
  const QUuid &focusList() const { return focusList_; }
  void setFocusList(const QUuid &v);
  const std::optional<QList<MailMessage>> &snoozeTarget() const { return snoozeTarget_; }
  void setSnoozeTarget(const std::optional<QList<MailMessage>> &v);
  const std::optional<QList<MailMessage>> &moveTarget() const { return moveTarget_; }
  void setMoveTarget(const std::optional<QList<MailMessage>> &v);
  const std::optional<QList<MailMessage>> &labelTarget() const { return labelTarget_; }
  void setLabelTarget(const std::optional<QList<MailMessage>> &v);
  const std::optional<ReplyRequest> &replyRequest() const { return replyRequest_; }
  void setReplyRequest(const std::optional<ReplyRequest> &v);
  const std::optional<MailRule> &ruleDraft() const { return ruleDraft_; }
  void setRuleDraft(const std::optional<MailRule> &v);
  bool hasRuleDraft() const { return ruleDraft_.has_value(); }
  // Only clearing has a meaning: a draft is a rule, not a flag.
  void setHasRuleDraft(bool v) {
    if (!v) setRuleDraft(std::nullopt);
  }
  const std::optional<MailMessage> &openedOutside() const { return openedOutside_; }
  void setOpenedOutside(const std::optional<MailMessage> &v);

  // ---- derived ----
  // The visible rows whose id is selected, in display order.
  QList<MailMessage> selectedMessages() const;
  // With exactly one id selected: its visible row, else openedOutside.
  std::optional<MailMessage> currentMessage() const;
  // selectedMessages, else the current message alone, else empty.
  QList<MailMessage> targetMessages() const;

  // ---- operations ----
  // Brings the first main window forward when it is visible; otherwise asks
  // the shell to open one (nothing happens before the shell is installed).
  Q_INVOKABLE void showMainWindow();
  // Shows the message in the main window, in the mailbox it belongs to.
  void openMessage(const MailMessage &message);
  Q_INVOKABLE void openAsk();
  // Moves a one-row selection by `step` rows, clamped to the list.
  Q_INVOKABLE void moveSelection(int step);
  // Before an action removes `acted` from the list: selects the row after
  // them, else the nearest one before, else nothing.
  void selectNext(const QList<MailMessage> &acted);
  Q_INVOKABLE void requestReply(quirn::AppState::ReplyKind kind);

  // Opens a compose window with the draft, from the account the lists are
  // narrowed to (enabled or not) or else the first enabled account; without
  // one, the add-account sheet in the main window.
  void compose(const QList<Address> &to = {}, const QString &subject = {}, const QString &body = {});
  // Opens a compose window prefilled from a mailto: URL, from the first
  // enabled account. Other URLs and URLs that do not parse are ignored.
  Q_INVOKABLE void handleMailtoURL(const QUrl &url);
  // The same for the text of a link as the desktop hands it over.
  Q_INVOKABLE void handleMailtoURL(const QString &text);
  // The value of the first query item named `name` (lower case), or "".
  static QString mailtoQueryValue(const QString &name, const QList<MailtoQueryItem> &items);

  void setAccountsSource(AccountsSource source);

signals:
  void mailboxChanged();
  void selectionChanged();
  void searchTextChanged();
  void showPaletteChanged();
  void showAskChanged();
  void showOnboardingChanged();
  void showAddAccountChanged();
  void showSummaryChanged();
  void accountFilterChanged();
  void askRequestChanged();
  void visibleRowsChanged();
  void openMainWindowChanged();
  void openSettingsChanged();
  void openThreadWindowChanged();
  void focusListChanged();
  void snoozeTargetChanged();
  void moveTargetChanged();
  void labelTargetChanged();
  void replyRequestChanged();
  void ruleDraftChanged();
  void openedOutsideChanged();

private:
  Mailbox inboxMailbox() const;
  QList<Account> accounts() const;
  void openDraft(const Account &account, const QList<Address> &to, const QList<Address> &cc,
                 const QList<Address> &bcc, const QString &subject, const QString &body);
  void askForAccount();

  Prefs &prefs_;
  AccountsSource accountsSource_;

  Mailbox mailbox_;
  QSet<QString> selection_;
  QString searchText_;
  bool showPalette_ = false;
  bool showAsk_ = false;
  bool showOnboarding_ = false;
  bool showAddAccount_ = false;
  bool showSummary_ = false;
  std::optional<QString> accountFilter_;
  QUuid askRequest_ = QUuid::createUuid();
  QList<MailMessage> visibleRows_;
  Callback openMainWindow_;
  Callback openSettings_;
  ThreadCallback openThreadWindow_;
  QUuid focusList_ = QUuid::createUuid();
  std::optional<QList<MailMessage>> snoozeTarget_;
  std::optional<QList<MailMessage>> moveTarget_;
  std::optional<QList<MailMessage>> labelTarget_;
  std::optional<ReplyRequest> replyRequest_;
  std::optional<MailRule> ruleDraft_;
  std::optional<MailMessage> openedOutside_;
};

// The HTML body of a draft from plain text: markup characters escaped, line
// feeds as <br>, inside the compose font's div.
QString composeHTMLFromPlainText(const QString &text);

} // namespace quirn

Q_DECLARE_METATYPE(quirn::Mailbox)
