#pragma once
// The conversation's actions of the thread view's top bar and its "…"
// menu: replying in a full editor, archiving, spam, deleting, the pickers,
// starring, read state, the chat toggle, the sender items, a window of its
// own, and the raw source. The labels and symbols follow the conversation.
// In a conversation window (standalone) the closing actions ask the window
// to close after their engine call. GUI thread only.

#include "settings/app_state.h"
#include "ui/compose/compose_context.h"
#include "ui/thread/thread_content.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace quirn {

class ThreadActions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(quirn::ThreadContent *content READ content WRITE setContent NOTIFY contentChanged)
  Q_PROPERTY(bool standalone READ standalone WRITE setStandalone NOTIFY changed)
  // The chat transcript instead of the cards; the view's own, not the setting.
  Q_PROPERTY(bool chat READ chat WRITE setChat NOTIFY changed)
  Q_PROPERTY(QString archiveHelp READ archiveHelp NOTIFY changed)
  Q_PROPERTY(bool starred READ starred NOTIFY changed)
  Q_PROPERTY(QString readSymbol READ readSymbol NOTIFY changed)
  // Empty when the newest message offers no unsubscribing.
  Q_PROPERTY(QString unsubscribeLabel READ unsubscribeLabel NOTIFY changed)
  Q_PROPERTY(QString pinLabel READ pinLabel NOTIFY changed)
  Q_PROPERTY(QString categoryLabel READ categoryLabel NOTIFY changed)
  Q_PROPERTY(QString alwaysLoadLabel READ alwaysLoadLabel NOTIFY changed)
  Q_PROPERTY(QString blockLabel READ blockLabel NOTIFY changed)

public:
  explicit ThreadActions(QObject *parent = nullptr);

  ThreadContent *content() const { return content_; }
  void setContent(ThreadContent *content);
  bool standalone() const { return standalone_; }
  void setStandalone(bool standalone);
  bool chat() const { return chat_; }
  void setChat(bool chat);
  // Tests hand in their own accounts, engine, store and cache, and state.
  void setComposeContext(const ComposeContext &context) { compose_ = context; }
  void setAppState(AppState *state) { state_ = state; }

  QString archiveHelp() const;
  bool starred() const;
  QString readSymbol() const;
  QString unsubscribeLabel() const;
  QString pinLabel() const;
  QString categoryLabel() const;
  QString alwaysLoadLabel() const;
  QString blockLabel() const;

  // Reply, reply all or forward of the newest message in a full editor,
  // its body the escaped text when there is one.
  void openReply(AppState::ReplyKind kind, const QString &text = QString());
  Q_INVOKABLE void reply() { openReply(AppState::ReplyKind::reply); }
  Q_INVOKABLE void replyAll() { openReply(AppState::ReplyKind::replyAll); }
  Q_INVOKABLE void forward() { openReply(AppState::ReplyKind::forward); }
  Q_INVOKABLE void archive();
  Q_INVOKABLE void trash();
  Q_INVOKABLE void markSpam();
  Q_INVOKABLE void snooze();
  Q_INVOKABLE void moveTo();
  Q_INVOKABLE void label();
  Q_INVOKABLE void toggleStar();
  Q_INVOKABLE void toggleRead();
  Q_INVOKABLE void toggleChat() { setChat(!chat_); }
  Q_INVOKABLE void unsubscribe();
  Q_INVOKABLE void pinSender();
  Q_INVOKABLE void toggleSenderCategory();
  Q_INVOKABLE void alwaysLoadImages();
  Q_INVOKABLE void blockSender();
  Q_INVOKABLE void createRule();
  Q_INVOKABLE void openInNewWindow();
  // Copies the cached raw source of the newest message to
  // Attachments/original-<uid>.txt and opens it; nothing when not cached.
  // The copy's path, or none.
  Q_INVOKABLE QString showOriginal();
  // Prints the conversation, oldest first, with the bodies parsed so far.
  Q_INVOKABLE void print();
  // Tests print elsewhere; the application prints by the shared PrintService.
  using Printer = std::function<void(const QList<MailMessage> &, const QHash<QString, ParsedMessage> &)>;
  void setPrinter(Printer printer) { printer_ = std::move(printer); }

signals:
  void contentChanged();
  void changed();
  // A conversation window should close: its conversation was acted on.
  void closeRequested();

private:
  ComposeContext compose() const;
  AppState &state() const { return state_ ? *state_ : AppState::shared(); }
  // Archive, Delete and Mark as Spam: the list's selection in the main
  // window, the row in a conversation window.
  void applyToConversation(const std::function<void(MailEngine &, const QList<MailMessage> &)> &action);
  MailMessage latest() const;
  MailMessage row() const;

  QPointer<ThreadContent> content_;
  std::optional<ComposeContext> compose_;
  AppState *state_ = nullptr;
  bool standalone_ = false;
  bool chat_ = false;
  Printer printer_;
};

} // namespace quirn
