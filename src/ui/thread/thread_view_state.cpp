#include "ui/thread/thread_view_state.h"

#include "engine/future_util.h"
#include "engine/mail_engine.h"
#include "model/app_folder.h"
#include "settings/app_state.h"
#include "settings/prefs.h"

namespace quirn {

ThreadViewState::ThreadViewState(QObject *parent)
    : ThreadViewState(MailEngine::shared(), AppState::shared(), Prefs::shared(), parent) {}

ThreadViewState::ThreadViewState(MailEngine &engine, AppState &app, Prefs &prefs, QObject *parent)
    : QObject(parent), prefs_(prefs) {
  readTimer_.setSingleShot(true);
  readTimer_.setTimerType(Qt::PreciseTimer);
  readTimer_.setInterval(kReadDelayMs);
  wire();
  use(engine, app);
}

void ThreadViewState::use(MailEngine &engine, AppState &app) {
  if (app_) disconnect(app_, nullptr, this, nullptr);
  engine_ = &engine;
  app_ = &app;
  content_.setEngine(&engine);
  actions_.setAppState(&app);
  // The actions and the quick reply act on the host's engine and its store.
  ComposeContext context = ComposeContext::shared();
  context.engine = &engine;
  context.store = &engine.store();
  actions_.setComposeContext(context);
  reply_.setComposeContext(context);
  connect(&app, &AppState::replyRequestChanged, this, &ThreadViewState::handleReplyRequest);
}

void ThreadViewState::setServices(ThreadServices *services) {
  if (started_ || services == services_) return;
  services_ = services;
  if (services) use(services->engine(), services->app());
  emit servicesChanged();
}

ThreadViewState::~ThreadViewState() { leave(); }

void ThreadViewState::wire() {
  connect(&content_, &ThreadContent::changed, this, &ThreadViewState::newestChanged);
  // The conversation went on under another key (joined to its parent's).
  connect(&content_, &ThreadContent::threadIDChanged, this, [this] {
    if (!started_ || content_.threadID() == threadID_) return;
    threadID_ = content_.threadID();
    emit threadIDChanged();
  });
  chat_.setContent(&content_);
  actions_.setContent(&content_);
  // The chat toggle starts from the setting and never writes it.
  actions_.setChat(prefs_.chatView());
  header_.setContent(&content_);
  summary_.setContent(&content_);
  translation_.setContent(&content_);
  reply_.setContent(&content_);
  connect(&translation_, &MessageTranslation::translatedChanged, this,
          [this] { cards_.setTranslated(translation_.translatedTexts()); });
  connect(&summary_, &ConversationSummary::changed, this, [this] { cards_.setSummarizing(summary_.summarizing()); });
  connect(&readTimer_, &QTimer::timeout, this, [this] {
    markRead();
    fetchBodies(generation_);
  });
}

void ThreadViewState::setThreadID(const QString &threadID) {
  // A view shows one conversation: another one is a new view.
  if (started_ || threadID == threadID_) return;
  threadID_ = threadID;
  emit threadIDChanged();
}

void ThreadViewState::setStandalone(bool standalone) {
  if (standalone == standalone_) return;
  standalone_ = standalone;
  actions_.setStandalone(standalone);
  emit standaloneChanged();
}

void ThreadViewState::load() {
  if (started_ || !engine_ || !app_) return;
  started_ = true;
  const quint64 generation = ++generation_;
  content_.setThreadID(threadID_);
  loading_ = content_.messages();
  if (!row_ && !standalone_) {
    const std::optional<MailMessage> current = app_->currentMessage();
    if (current && current->threadID == threadID_) row_ = current;
  }
  if (!row_ && !loading_.isEmpty()) row_ = loading_.last();
  if (row_) content_.setFallback(*row_);

  // Unread messages open; the user's own toggling later survives the load.
  QSet<QString> unread;
  for (const MailMessage &m : loading_)
    if (!m.seen) unread.insert(m.id);
  cards_.setExpanded(unread);

  // The row may be stale (a list row read before a message arrived): an
  // unread message in the conversation counts as well.
  const bool needsRead = row_ && (row_->threadUnread > 0 || !row_->seen || !unread.isEmpty());
  if (needsRead) {
    readTimer_.start();
    return;
  }
  fetchBodies(generation);
}

void ThreadViewState::leave() {
  left_ = true;
  ++generation_;
  if (readTimer_.isActive()) {
    readTimer_.stop();
    markRead();
  }
}

void ThreadViewState::markRead() {
  if (!row_ || !engine_) return;
  engine_->setSeen({*row_}, true, false);
  emit markedRead();
}

void ThreadViewState::fetchBodies(quint64 generation) {
  arrived_.clear();
  nextShown_ = int(loading_.size()) - 1;
  if (nextShown_ < 0) {
    showArrived(generation);
    return;
  }
  fetchNext(generation, nextShown_);
}

void ThreadViewState::fetchNext(quint64 generation, int index) {
  if (generation != generation_ || !engine_ || index < 0) return;
  const MailMessage m = loading_.at(index);
  deliverTo<QByteArray>(this, engine_->rawMessage(m), [this, generation, index](QFuture<QByteArray> raw) {
    if (generation != generation_) return;
    QByteArray bytes;
    try {
      raw.waitForFinished();
      if (raw.resultCount() == 0) throw MailNetError::closed();
      bytes = raw.result();
    } catch (...) {
      const QString reason = describe(std::current_exception(), QStringLiteral("The message could not be loaded."));
      // The reason only: never the message or its sender.
      log(QStringLiteral("thread view: a message could not be loaded: ") + reason);
      arrived_.insert(index, Arrived{std::nullopt, reason});
      fetchNext(generation, index - 1);
      showArrived(generation);
      return;
    }
    // Still one fetch at a time, but the next one is on its way while this
    // body is parsed and shown.
    fetchNext(generation, index - 1);
    // Parsing a large message takes a while: a pool thread does it.
    deliverTo<ParsedMessage>(this, CardBody::parseLater(std::move(bytes)),
                             [this, generation, index](QFuture<ParsedMessage> parsed) {
      if (generation != generation_) return;
      arrived_.insert(index, Arrived{parsed.result(), QString()});
      showArrived(generation);
    });
  });
}

void ThreadViewState::showArrived(quint64 generation) {
  // Bodies show newest first whatever order their parses end in.
  while (generation == generation_ && nextShown_ >= 0 && arrived_.contains(nextShown_)) {
    const Arrived a = arrived_.take(nextShown_);
    const QString id = loading_.at(nextShown_).id;
    --nextShown_;
    if (a.parsed)
      content_.setParsed(id, *a.parsed);
    else
      content_.setLoadError(id, a.error);
    emit bodyLoaded(id);
  }
  if (generation != generation_ || nextShown_ != -1) return;
  nextShown_ = -2;
  emit loadFinished();
  reply_.requestSuggestions();
}

void ThreadViewState::handleReplyRequest() {
  if (standalone_ || left_ || !app_) return;
  const std::optional<AppState::ReplyRequest> &request = app_->replyRequest();
  const std::optional<MailMessage> current = app_->currentMessage();
  if (!request || !current || current->threadID != threadID_) return;
  if (request->kind == AppState::ReplyKind::quick)
    reply_.setQuickFocused(true);
  else
    actions_.openReply(request->kind);
}

}  // namespace quirn
