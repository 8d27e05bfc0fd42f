#pragma once
// The quick reply at the foot of a conversation: the typed text, whether the
// composer is open, the AI's suggestions, rewrites and drafts, and sending
// through sendQuickReply without a window. A reply that could not be queued
// keeps its text and says why. GUI thread only.

#include "model/mail_records.h"
#include "settings/compose_draft.h"
#include "ui/compose/compose_context.h"
#include "ui/thread/thread_content.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QStringList>
#include <QTextDocument>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quirn {

class AIClient;


class QuickReplyModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(quirn::ThreadContent *content READ content WRITE setContent NOTIFY contentChanged)
  Q_PROPERTY(QString quick READ quick WRITE setQuick NOTIFY quickChanged)
  // Non-blank text: Send is enabled and the rewrite chips show.
  Q_PROPERTY(bool hasText READ hasText NOTIFY quickChanged)
  Q_PROPERTY(bool replyOpen READ replyOpen WRITE setReplyOpen NOTIFY stateChanged)
  // The composer shows while it was opened or holds any text at all.
  Q_PROPERTY(bool composerShown READ composerShown NOTIFY stateChanged)
  Q_PROPERTY(bool quickFocused READ quickFocused WRITE setQuickFocused NOTIFY stateChanged)
  Q_PROPERTY(QString aiInstruction READ aiInstruction WRITE setAIInstruction NOTIFY stateChanged)
  Q_PROPERTY(QStringList suggestions READ suggestions NOTIFY stateChanged)
  // The suggestions as chips: each its own label and value.
  Q_PROPERTY(QVariantList suggestionChips READ suggestionChips NOTIFY stateChanged)
  Q_PROPERTY(QString replyTargetName READ replyTargetName NOTIFY targetChanged)
  // Where the reply goes when that is not the sender shown in the bar
  // (a Reply-To, the user's own message); empty otherwise.
  Q_PROPERTY(QString replyAddress READ replyAddress NOTIFY targetChanged)
  Q_PROPERTY(QString senderEmail READ senderEmail NOTIFY targetChanged)
  Q_PROPERTY(QString senderName READ senderName NOTIFY targetChanged)
  // Why the last Send queued nothing; empty after a good one.
  Q_PROPERTY(QString sendError READ sendError NOTIFY stateChanged)
  // The rewrite chips: {label, value}; the empty value fixes the grammar.
  Q_PROPERTY(QVariantList rewriteChips READ rewriteChips CONSTANT)
  // Linux has no system dictation; the button shows only where there is one.
  Q_PROPERTY(bool dictationAvailable READ dictationAvailable CONSTANT)

public:
  explicit QuickReplyModel(QObject *parent = nullptr);
  ~QuickReplyModel() override;

  ThreadContent *content() const { return content_; }
  void setContent(ThreadContent *content);
  // Tests hand in their own accounts, engine and cache, and AI client.
  void setComposeContext(const ComposeContext &context) { compose_ = context; }
  void setAIClient(AIClient *ai) { ai_ = ai; }

  QString quick() const { return document()->toPlainText(); }
  void setQuick(const QString &text);
  bool hasText() const { return !quick().trimmed().isEmpty(); }
  bool replyOpen() const { return replyOpen_; }
  void setReplyOpen(bool open);
  bool composerShown() const { return replyOpen_ || !quick().isEmpty(); }
  bool quickFocused() const { return quickFocused_; }
  void setQuickFocused(bool focused);
  QString aiInstruction() const { return aiInstruction_; }
  void setAIInstruction(const QString &text);
  QStringList suggestions() const { return suggestions_; }
  void setSuggestions(const QStringList &suggestions);
  QString replyTargetName() const;
  QString replyAddress() const;
  QString senderEmail() const;
  QString senderName() const;
  QString sendError() const { return sendError_; }
  QVariantList rewriteChips() const;
  QVariantList suggestionChips() const;
  bool dictationAvailable() const;

  // The editor's own document becomes the text's home, so an AI answer
  // replaces the text as one step its undo can take back.
  Q_INVOKABLE void attachEditor(QQuickTextDocument *document);

  Q_INVOKABLE void openQuickReply();
  Q_INVOKABLE void useSuggestion(const QString &text);
  Q_INVOKABLE void discardQuickReply();
  Q_INVOKABLE void sendQuick();
  Q_INVOKABLE void openInFullEditor();
  Q_INVOKABLE void draftFromInstruction();
  Q_INVOKABLE void applyChip(const QString &value);
  Q_INVOKABLE void rewrite(const QString &instruction);
  Q_INVOKABLE void fixGrammar();
  // Asks for reply suggestions when the conversation warrants them.
  Q_INVOKABLE void requestSuggestions();

  // Whether replies to this newest message are worth suggesting: not the
  // user's own, not bulk, not from an automated sender.
  static bool wantsSuggestions(const MailMessage &latest, const QSet<QString> &ownAddresses);
  // The full editor's reply to `message`, its body the escaped text.
  static std::optional<ComposeDraft> replyWithText(const MailMessage &message,
                                                   const std::optional<ParsedMessage> &parsed, const QString &text,
                                                   const ComposeContext &context);
  static const QString &fixGrammarPrompt();

signals:
  void contentChanged();
  void quickChanged();
  void stateChanged();
  void targetChanged();

private:
  QTextDocument *document() const;
  // Replaces the whole text in one undoable edit.
  void replaceText(const QString &text);
  AIClient &ai() const;
  ComposeContext compose() const;
  // Not ready: the set-up hint, and false. Ready: busy, the error cleared.
  bool startAI();
  void finishAI(QFuture<QString> done, bool focusAfter, bool clearInstruction);

  QPointer<ThreadContent> content_;
  std::optional<ComposeContext> compose_;
  AIClient *ai_ = nullptr;
  QTextDocument own_;
  QPointer<QTextDocument> editor_;
  bool replyOpen_ = false;
  bool quickFocused_ = false;
  QString aiInstruction_;
  QStringList suggestions_;
  QString sendError_;
};

} // namespace quirn
