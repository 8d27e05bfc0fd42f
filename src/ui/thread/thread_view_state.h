#pragma once
// The state of one thread view, for one conversation for its whole life: the
// conversation's content and every part of the view built on it (cards,
// chat, header, actions, summary, translation, quick reply), and the load.
// The load marks the conversation read after a short pause, then fetches
// every body one at a time, newest first, parsing and showing each while
// the next is fetched, and finally asks for
// reply suggestions. A view that is left before the pause ends marks the
// conversation read at once and fetches nothing; results of a load that
// was left land nowhere. GUI thread only.

#include "model/mail_records.h"
#include "ui/thread/chat_transcript_model.h"
#include "ui/thread/conversation_cards.h"
#include "ui/thread/conversation_summary.h"
#include "ui/thread/message_translation.h"
#include "ui/thread/quick_reply_model.h"
#include "ui/thread/thread_actions.h"
#include "ui/thread/thread_content.h"
#include "ui/thread/thread_header_model.h"
#include "ui/thread/thread_services.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quirn {

class AppState;
class MailEngine;
class Prefs;

class ThreadViewState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  // Set once, before the view is complete; a view shows one conversation.
  Q_PROPERTY(QString threadID READ threadID WRITE setThreadID NOTIFY threadIDChanged)
  // In a conversation window of its own.
  Q_PROPERTY(bool standalone READ standalone WRITE setStandalone NOTIFY standaloneChanged)
  // The host's engine and application state; the application's without.
  Q_PROPERTY(quirn::ThreadServices *services READ services WRITE setServices NOTIFY servicesChanged)
  Q_PROPERTY(quirn::ThreadContent *content READ content CONSTANT)
  Q_PROPERTY(quirn::ConversationCards *cards READ cards CONSTANT)
  Q_PROPERTY(quirn::ChatTranscriptModel *chat READ chat CONSTANT)
  Q_PROPERTY(quirn::ThreadActions *actions READ actions CONSTANT)
  Q_PROPERTY(quirn::ThreadHeaderModel *header READ header CONSTANT)
  Q_PROPERTY(quirn::ConversationSummary *summary READ summary CONSTANT)
  Q_PROPERTY(quirn::MessageTranslation *translation READ translation CONSTANT)
  Q_PROPERTY(quirn::QuickReplyModel *reply READ reply CONSTANT)
  // The id of the newest message, the card the view scrolls to.
  Q_PROPERTY(QString newestID READ newestID NOTIFY newestChanged)

 public:
  // The pause before an opened conversation counts as read.
  static constexpr int kReadDelayMs = 450;

  explicit ThreadViewState(QObject *parent = nullptr);
  ThreadViewState(MailEngine &engine, AppState &app, Prefs &prefs, QObject *parent = nullptr);
  // Leaving: see leave().
  ~ThreadViewState() override;

  QString threadID() const { return threadID_; }
  void setThreadID(const QString &threadID);
  bool standalone() const { return standalone_; }
  void setStandalone(bool standalone);
  ThreadServices *services() const { return services_; }
  // Before the load only.
  void setServices(ThreadServices *services);
  // The message the view is opened for; without one, the main window's
  // current message when it is of this conversation, else the newest.
  void setRow(const MailMessage &row) { row_ = row; }

  ThreadContent *content() { return &content_; }
  ConversationCards *cards() { return &cards_; }
  ChatTranscriptModel *chat() { return &chat_; }
  ThreadActions *actions() { return &actions_; }
  ThreadHeaderModel *header() { return &header_; }
  ConversationSummary *summary() { return &summary_; }
  MessageTranslation *translation() { return &translation_; }
  QuickReplyModel *reply() { return &reply_; }
  QString newestID() const { return content_.messages().isEmpty() ? QString() : content_.messages().last().id; }

  // Starts the load of the conversation (once; QML starts it on completion).
  Q_INVOKABLE void load();
  // Ends the load: a pending read marking happens now, nothing more is
  // fetched, and answers still on their way are dropped. A view left takes
  // no more reply requests: its host deletes it a little later.
  Q_INVOKABLE void leave();
  bool markReadPending() const { return readTimer_.isActive(); }

  void classBegin() override {}
  void componentComplete() override { load(); }

 signals:
  void threadIDChanged();
  void standaloneChanged();
  void servicesChanged();
  void newestChanged();
  // The load stored a body or a load error for the message.
  void bodyLoaded(const QString &messageID);
  // Every body of the load was tried.
  void loadFinished();
  void markedRead();

 private:
  void wire();
  void use(MailEngine &engine, AppState &app);
  void markRead();
  void fetchBodies(quint64 generation);
  void fetchNext(quint64 generation, int index);
  void showArrived(quint64 generation);
  void handleReplyRequest();

  QPointer<MailEngine> engine_;
  QPointer<AppState> app_;
  Prefs &prefs_;
  QPointer<ThreadServices> services_;
  QString threadID_;
  bool standalone_ = false;
  std::optional<MailMessage> row_;
  bool started_ = false;
  bool left_ = false;
  // Raised when the view is left: a late answer of an older load sees it.
  quint64 generation_ = 0;
  // The conversation as it was when the load began, oldest first.
  QList<MailMessage> loading_;
  // Bodies fetched and parsed, by index in loading_, until their turn; the
  // index of the next to show (-2 once the load finished).
  struct Arrived {
    std::optional<ParsedMessage> parsed;
    QString error;
  };
  QHash<int, Arrived> arrived_;
  int nextShown_ = -1;
  QTimer readTimer_;

  ThreadContent content_;
  ConversationCards cards_{content_};
  ChatTranscriptModel chat_;
  ThreadActions actions_;
  ThreadHeaderModel header_;
  ConversationSummary summary_;
  MessageTranslation translation_;
  QuickReplyModel reply_;
};

}  // namespace quirn
