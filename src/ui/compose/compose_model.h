#pragma once
// The state of one compose window and the work that ends it: recipients
// typed as text become addresses, the message is checked, the editor's rich
// text becomes the outgoing body, and the engine sends it (now or later) or
// stores it as a draft. Every view of the window binds to one model.
// GUI thread only.

#include "settings/compose_draft.h"
#include "settings/settings_values.h"
#include "ui/compose/compose_context.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QStringList>
#include <QTextDocument>
#include <QUuid>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>

namespace quirn {

// A question put to the user before sending: an application-modal alert
// whose first button is the default.
struct ComposeQuestion {
  QString message;
  QString informativeText;  // may be empty
  QStringList buttons;
};

// Asks a question and calls `answer` later with the chosen button's text
// (empty when dismissed). The window's is a dialog; tests script it.
using ComposeAsker =
    std::function<void(const ComposeQuestion &question, std::function<void(const QString &answer)> answer)>;

class ComposeModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the compose window")
  Q_PROPERTY(bool showCc READ showCc WRITE setShowCc NOTIFY showCcChanged)
  Q_PROPERTY(QString pendingTo READ pendingTo WRITE setPendingTo NOTIFY pendingChanged)
  Q_PROPERTY(QString pendingCc READ pendingCc WRITE setPendingCc NOTIFY pendingChanged)
  Q_PROPERTY(QString pendingBcc READ pendingBcc WRITE setPendingBcc NOTIFY pendingChanged)
  Q_PROPERTY(bool showQuote READ showQuote WRITE setShowQuote NOTIFY showQuoteChanged)
  Q_PROPERTY(QString aiInstruction READ aiInstruction WRITE setAiInstruction NOTIFY aiInstructionChanged)
  Q_PROPERTY(bool aiBusy READ aiBusy WRITE setAiBusy NOTIFY aiBusyChanged)
  Q_PROPERTY(QString aiError READ aiErrorText NOTIFY aiErrorChanged)
  Q_PROPERTY(bool remindIfNoReply READ remindIfNoReply WRITE setRemindIfNoReply NOTIFY remindIfNoReplyChanged)
  Q_PROPERTY(bool sent READ sent NOTIFY sentChanged)
  Q_PROPERTY(QString subject READ subject WRITE setSubject NOTIFY draftChanged)
  Q_PROPERTY(bool asking READ asking NOTIFY askingChanged)
  // What the window's fields show: each recipient row's addresses in header
  // form, the sender and the accounts and aliases to send from.
  Q_PROPERTY(QStringList toLabels READ toLabels NOTIFY draftChanged)
  Q_PROPERTY(QStringList ccLabels READ ccLabels NOTIFY draftChanged)
  Q_PROPERTY(QStringList bccLabels READ bccLabels NOTIFY draftChanged)
  Q_PROPERTY(QString fromLabel READ fromLabel NOTIFY draftChanged)
  Q_PROPERTY(QVariantList fromChoices READ fromChoices NOTIFY draftChanged)
  Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY draftChanged)
  // The attachments as chips: maps of filename and size (a byte count).
  Q_PROPERTY(QVariantList attachmentChips READ attachmentChips NOTIFY draftChanged)
  // The quoted message of a reply or forward: shown only when the draft has
  // it as HTML.
  Q_PROPERTY(bool hasQuote READ hasQuote NOTIFY draftChanged)
  Q_PROPERTY(QString quoteHTML READ quoteHTML NOTIFY draftChanged)
  Q_PROPERTY(QString quoteLabel READ quoteLabel NOTIFY draftChanged)
  Q_PROPERTY(QString quoteText READ quoteText NOTIFY draftChanged)
  // The editor's text as plain text.
  Q_PROPERTY(QString bodyText READ bodyText NOTIFY bodyChanged)

public:
  explicit ComposeModel(const ComposeDraft &draft, ComposeContext context = ComposeContext::shared(),
                        QObject *parent = nullptr);
  ~ComposeModel() override;

  const QUuid &id() const { return id_; }
  const ComposeDraft &draft() const { return draft_; }
  void setDraft(const ComposeDraft &draft);
  QString subject() const { return draft_.subject; }
  void setSubject(const QString &subject);

  bool showCc() const { return showCc_; }
  void setShowCc(bool on);
  QString pendingTo() const { return pendingTo_; }
  QString pendingCc() const { return pendingCc_; }
  QString pendingBcc() const { return pendingBcc_; }
  void setPendingTo(const QString &text);
  void setPendingCc(const QString &text);
  void setPendingBcc(const QString &text);
  bool showQuote() const { return showQuote_; }
  void setShowQuote(bool on);
  QString aiInstruction() const { return aiInstruction_; }
  void setAiInstruction(const QString &text);
  bool aiBusy() const { return aiBusy_; }
  void setAiBusy(bool busy);
  const std::optional<QString> &aiError() const { return aiError_; }
  QString aiErrorText() const { return aiError_.value_or(QString()); }
  void setAiError(const std::optional<QString> &text);
  bool remindIfNoReply() const { return remindIfNoReply_; }
  void setRemindIfNoReply(bool on);
  bool sent() const { return sent_; }
  // Discarding the window: it may close without asking. Never goes back.
  Q_INVOKABLE void markSent();
  // A question of send() is waiting for its answer.
  bool asking() const { return asking_; }

  // The compose window, closed once the message is handed over.
  void setWindow(QWindow *window) { window_ = window; }
  QWindow *window() const { return window_; }
  // The editor's document: what is sent and saved. The model never owns it.
  void setTextDocument(QTextDocument *document);
  QString bodyText() const { return textDocument_ ? textDocument_->toPlainText() : QString(); }
  QTextDocument *textDocument() const { return textDocument_; }
  // The body the editor starts with: the draft's HTML and, after two empty
  // lines, the signature. The quote is not part of it.
  const QTextDocument &initialText() const { return *initialText_; }
  // Replaces the text document's content with the initial text.
  void loadInitialText();
  // The body a window had (a copy), as the initial text and in the editor.
  void restoreBody(const QTextDocument &body);
  void setAsker(ComposeAsker asker) { asker_ = std::move(asker); }

  // Closing would lose typed text (other than the signature) or an attachment.
  Q_INVOKABLE bool hasContent() const;

  // The rows of the recipient fields: 0 To, 1 Cc, 2 Bcc.
  QStringList toLabels() const;
  QStringList ccLabels() const;
  QStringList bccLabels() const;
  Q_INVOKABLE void removeRecipient(int row, int index);
  QList<Address> recipients(int row) const;
  void setRecipients(int row, const QList<Address> &addresses);
  QString pending(int row) const;
  void setPending(int row, const QString &text);
  // The sender's address, the account's, or "Choose account".
  QString fromLabel() const;
  // Each account (its own address first, then its aliases as "Name <addr>"):
  // maps of label, accountID and email.
  QVariantList fromChoices() const;
  // Sets exactly the sending account and address; the body stays as it is.
  Q_INVOKABLE void chooseFrom(const QString &accountID, const QString &email);
  // The subject, or "New Message" when it is empty.
  QString windowTitle() const;
  // saveDraft for the window: "" once the upload started, else the reason.
  Q_INVOKABLE QString saveDraftForWindow();

  // Questions go out as `question` and come back through answerQuestion:
  // how the window's dialog serves as the asker.
  void askThroughSignals();
  Q_INVOKABLE void answerQuestion(const QString &answer);

  // The send-later menu's times: 0 in one hour, 1 this evening (6 PM),
  // 2 tomorrow morning (8 AM), 3 Monday morning (8 AM).
  Q_INVOKABLE QDateTime laterTime(int entry) const;
  // The reminder checkbox's text, with the days from the settings.
  Q_INVOKABLE QString reminderText() const;
  // The saved templates' names, in order, and the one to insert over the
  // editor's selection.
  Q_INVOKABLE QStringList templateNames() const;
  Q_INVOKABLE void insertTemplateAt(int index, int selectionStart, int selectionEnd);
  // The typed recipient texts become addresses of the draft (addresses
  // already there, in any case, are not added twice); rows that gave an
  // address are emptied.
  Q_INVOKABLE void commitPendingRecipients();
  // Checks (recipients, subject, a mentioned attachment), asks through the
  // asker, and hands the message to the engine to go at `sendAt` (absent:
  // now, with undo send); then the stored draft it replaces is deleted and
  // the window closes. A check that fails or a question not confirmed leaves
  // the window open; a recipient missing or a message the builder refuses
  // puts the reason into aiError. A call while a question waits is ignored.
  void send(const std::optional<QDateTime> &sendAt = std::nullopt);
  Q_INVOKABLE void sendNow() { send(std::nullopt); }
  Q_INVOKABLE void sendAt(const QDateTime &when) { send(when); }
  // Stores the message in the account's Drafts folder. Nothing (the upload
  // has started; draftSaved follows when it is on the server, and only then
  // is the stored draft it replaces deleted), or the reason nothing started:
  // the account is gone or not running, or the builder refuses the message.
  // An upload that fails later shows its reason in aiError while the window
  // is open, else reopens the message through the context's reopen.
  std::optional<QString> saveDraft();

  // The AI bar: the body written from the typed instruction (with the
  // conversation answered as context), and the body's spelling and grammar
  // corrected. The answer replaces the text before the signature as plain
  // text; a failure goes to aiError. A window closed meanwhile drops it.
  Q_INVOKABLE void runAIDraft();
  Q_INVOKABLE void fixGrammar();

  // The plain form of the window's signature, trimmed.
  QString signatureText() const;
  // The editor's text before the signature's last start, trimmed.
  QString bodyWithoutSignature() const;
  // Replaces the text before the signature with plain text in the body
  // style (two line feeds before a signature that follows): one undo step.
  void replaceBody(const QString &text);

  // A template's body (placeholders filled for the first To recipient) goes
  // over the selection, or at the end of the text without one; its subject
  // fills an empty subject.
  void insertTemplate(const MailTemplate &templ, int selectionStart = -1, int selectionEnd = -1);
  // Reads the files off the GUI thread and appends them, in order, to the
  // draft's attachments; an unreadable file is skipped with a toast that
  // names it. The future finishes once they are appended.
  QFuture<void> attachFiles(const QStringList &paths);
  // Dropped or chosen files: local files only, read as attachFiles does.
  Q_INVOKABLE void attachURLs(const QList<QUrl> &urls);
  QVariantList attachmentChips() const;
  bool hasQuote() const { return draft_.quotedHTML.has_value(); }
  QString quoteLabel() const {
    return draft_.isForward ? QStringLiteral("Forwarded message") : QStringLiteral("Quoted text");
  }
  QString quoteText() const;
  QString quoteHTML() const { return draft_.quotedHTML.value_or(QString()); }
  // Drops every attachment of the same index and file name as the chip at
  // that position; the others keep their indexes.
  Q_INVOKABLE void removeAttachment(int position);

signals:
  void draftChanged();
  void showCcChanged();
  void pendingChanged();
  void showQuoteChanged();
  void aiInstructionChanged();
  void aiBusyChanged();
  void aiErrorChanged();
  void remindIfNoReplyChanged();
  void sentChanged();
  void askingChanged();
  void bodyChanged();
  // The draft is on the server (after saveDraft).
  void draftSaved();
  // A question for the window's dialog (after askThroughSignals).
  void question(const QString &message, const QString &informativeText, const QStringList &buttons);

private:
  struct OutgoingBody;
  OutgoingBody outgoingBody() const;
  QString signatureHTML() const;
  void ask(const ComposeQuestion &question, const QString &accept, std::function<void()> then);
  void finishSend(const std::optional<QDateTime> &sendAt);
  void setAsking(bool on);
  qsizetype signatureStart(const QString &text) const;

  QUuid id_ = QUuid::createUuid();
  ComposeDraft draft_;
  ComposeContext context_;
  bool showCc_ = false;
  QString pendingTo_, pendingCc_, pendingBcc_;
  bool showQuote_ = false;
  QString aiInstruction_;
  bool aiBusy_ = false;
  std::optional<QString> aiError_;
  bool remindIfNoReply_ = false;
  bool sent_ = false;
  bool asking_ = false;
  QPointer<QWindow> window_;
  QPointer<QTextDocument> textDocument_;
  std::unique_ptr<QTextDocument> initialText_;
  ComposeAsker asker_;
  std::function<void(const QString &)> pendingAnswer_;
};

}  // namespace quirn
