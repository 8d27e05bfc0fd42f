#include "ui/compose/compose_model.h"

#include "ai/ai_client.h"
#include "ai/ai_error.h"
#include "engine/mail_engine.h"
#include "protocols/mime_parser.h"
#include "protocols/text_utils.h"
#include "store/mail_store.h"
#include "ui/compose/attachment_files.h"
#include "ui/compose/body_helpers.h"
#include "ui/compose/draft_builders.h"
#include "ui/compose/rich_text.h"
#include "ui/compose/send_later.h"
#include "settings/prefs.h"

#include <QLocale>
#include <QSet>
#include <QUrl>
#include <QTextCursor>

#include <memory>

namespace quirn {

namespace {

// The attributes of text the model itself puts into the body.
QTextCharFormat bodyFormat() {
  QTextCharFormat format;
  format.setFontPointSize(kHouseFontPointSize);
  format.setFontWeight(QFont::Normal);
  format.setFontItalic(false);
  format.clearForeground();
  return format;
}

bool mentionsAttachment(const QString &text) {
  const QString lower = text.toLower();
  for (const char *word : {"attached", "attachment", "i've attached", "please find", "enclosed"})
    if (lower.contains(QLatin1String(word))) return true;
  return false;
}

}  // namespace

struct ComposeModel::OutgoingBody {
  QString html;
  QString plain;
  QList<Attachment> images;
};

ComposeModel::ComposeModel(const ComposeDraft &draft, ComposeContext context, QObject *parent)
    : QObject(parent), draft_(draft), context_(std::move(context)) {
  showCc_ = !draft_.cc.isEmpty() || !draft_.bcc.isEmpty();
  initialText_ = htmlToAttributedText(draft_.html);
  const QString signature = signatureHTML();
  if (!signature.trimmed().isEmpty()) {
    QTextCursor cursor(initialText_.get());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("\n\n"), bodyFormat());
    insertRichText(cursor, *htmlToAttributedText(signature));
  }
  initialText_->clearUndoRedoStacks();
}

ComposeModel::~ComposeModel() = default;

void ComposeModel::setDraft(const ComposeDraft &draft) {
  if (draft_ == draft) return;
  draft_ = draft;
  emit draftChanged();
}

void ComposeModel::setSubject(const QString &subject) {
  if (draft_.subject == subject) return;
  draft_.subject = subject;
  emit draftChanged();
}

void ComposeModel::setShowCc(bool on) {
  if (showCc_ == on) return;
  showCc_ = on;
  emit showCcChanged();
}

void ComposeModel::setPendingTo(const QString &text) {
  if (pendingTo_ == text) return;
  pendingTo_ = text;
  emit pendingChanged();
}

void ComposeModel::setPendingCc(const QString &text) {
  if (pendingCc_ == text) return;
  pendingCc_ = text;
  emit pendingChanged();
}

void ComposeModel::setPendingBcc(const QString &text) {
  if (pendingBcc_ == text) return;
  pendingBcc_ = text;
  emit pendingChanged();
}

void ComposeModel::setShowQuote(bool on) {
  if (showQuote_ == on) return;
  showQuote_ = on;
  emit showQuoteChanged();
}

void ComposeModel::setAiInstruction(const QString &text) {
  if (aiInstruction_ == text) return;
  aiInstruction_ = text;
  emit aiInstructionChanged();
}

void ComposeModel::setAiBusy(bool busy) {
  if (aiBusy_ == busy) return;
  aiBusy_ = busy;
  emit aiBusyChanged();
}

void ComposeModel::setAiError(const std::optional<QString> &text) {
  if (aiError_ == text) return;
  aiError_ = text;
  emit aiErrorChanged();
}

void ComposeModel::setRemindIfNoReply(bool on) {
  if (remindIfNoReply_ == on) return;
  remindIfNoReply_ = on;
  emit remindIfNoReplyChanged();
}

void ComposeModel::markSent() {
  if (sent_) return;
  sent_ = true;
  emit sentChanged();
}

void ComposeModel::setAsking(bool on) {
  if (asking_ == on) return;
  asking_ = on;
  emit askingChanged();
}

void ComposeModel::setTextDocument(QTextDocument *document) {
  if (textDocument_ == document) return;
  if (textDocument_) disconnect(textDocument_, nullptr, this, nullptr);
  textDocument_ = document;
  if (textDocument_) connect(textDocument_, &QTextDocument::contentsChanged, this, &ComposeModel::bodyChanged);
  emit bodyChanged();
}

void ComposeModel::loadInitialText() {
  if (!textDocument_) return;
  textDocument_->clear();
  QTextCursor cursor(textDocument_);
  insertRichText(cursor, *initialText_);
  textDocument_->clearUndoRedoStacks();
}

void ComposeModel::restoreBody(const QTextDocument &body) {
  initialText_ = std::make_unique<QTextDocument>();
  QTextCursor cursor(initialText_.get());
  insertRichText(cursor, body);
  initialText_->clearUndoRedoStacks();
  loadInitialText();
}

QString ComposeModel::signatureHTML() const {
  const std::optional<Account> account = context_.account ? context_.account(draft_.accountID) : std::nullopt;
  if (!account) return {};
  return signatureFor(*account, draft_.fromEmail, draft_.inReplyTo.has_value());
}

QString ComposeModel::signatureText() const { return htmlToPlainText(signatureHTML()).trimmed(); }

qsizetype ComposeModel::signatureStart(const QString &text) const {
  const QString signature = signatureText();
  if (signature.isEmpty()) return -1;
  return text.lastIndexOf(signature.left(20));
}

bool ComposeModel::hasContent() const {
  const QString text = textDocument_ ? textDocument_->toPlainText().trimmed() : QString();
  if (!text.isEmpty() && text != signatureText()) return true;
  return !draft_.attachments.isEmpty();
}

void ComposeModel::commitPendingRecipients() {
  ComposeDraft draft = draft_;
  const std::pair<QString *, QList<Address> *> rows[] = {
      {&pendingTo_, &draft.to}, {&pendingCc_, &draft.cc}, {&pendingBcc_, &draft.bcc}};
  bool pendingMoved = false;
  for (const auto &[pending, list] : rows) {
    const QList<Address> typed = MIMEParser::parseAddressList(*pending);
    QSet<QString> before;
    for (const Address &a : *list) before.insert(a.email.toLower());
    for (const Address &a : typed)
      if (!before.contains(a.email.toLower())) list->append(a);
    if (!typed.isEmpty()) {
      pending->clear();
      pendingMoved = true;
    }
  }
  setDraft(draft);
  if (pendingMoved) emit pendingChanged();
}

ComposeModel::OutgoingBody ComposeModel::outgoingBody() const {
  OutgoingBody body;
  if (!textDocument_) return body;
  body.html = attributedTextToHTML(*textDocument_, body.images);
  body.plain = textDocument_->toPlainText().remove(QChar::ObjectReplacementCharacter);
  return body;
}

void ComposeModel::ask(const ComposeQuestion &question, const QString &accept, std::function<void()> then) {
  // Without anyone to ask, the question counts as not confirmed.
  if (!asker_) return;
  setAsking(true);
  QPointer<ComposeModel> self(this);
  auto answered = std::make_shared<bool>(false);
  asker_(question, [self, accept, then = std::move(then), answered](const QString &answer) {
    if (!self || *answered) return;
    *answered = true;
    self->setAsking(false);
    if (answer == accept) then();
  });
}

void ComposeModel::send(const std::optional<QDateTime> &sendAt) {
  if (asking_ || sent_) return;
  commitPendingRecipients();
  if (draft_.to.isEmpty() && draft_.cc.isEmpty() && draft_.bcc.isEmpty()) {
    setAiError(QStringLiteral("Add at least one recipient."));
    return;
  }
  auto attachmentCheck = [this, sendAt] {
    const QString text = textDocument_ ? textDocument_->toPlainText() : QString();
    if (draft_.attachments.isEmpty() && mentionsAttachment(text))
      ask({QStringLiteral("Did you forget an attachment?"),
           QStringLiteral("Your message mentions an attachment, but nothing is attached."),
           {QStringLiteral("Send Anyway"), QStringLiteral("Cancel")}},
          QStringLiteral("Send Anyway"), [this, sendAt] { finishSend(sendAt); });
    else
      finishSend(sendAt);
  };
  if (draft_.subject.trimmed().isEmpty())
    ask({QStringLiteral("Send without a subject?"), QString(), {QStringLiteral("Send"), QStringLiteral("Cancel")}},
        QStringLiteral("Send"), attachmentCheck);
  else
    attachmentCheck();
}

void ComposeModel::finishSend(const std::optional<QDateTime> &sendAt) {
  const OutgoingBody body = outgoingBody();
  const std::optional<OutgoingMessage> out = buildMessage(draft_, body.html, body.plain, body.images, context_);
  if (!out) return;
  // The engine would only toast a refusal after the window had closed.
  if (const std::optional<QString> refused = out->builder.check()) {
    setAiError(refused);
    return;
  }
  if (!context_.engine) {
    setAiError(QStringLiteral("Mail can't be sent right now."));
    return;
  }
  std::optional<MailMessage> answered;
  if (draft_.replyToMessageID && context_.store) answered = context_.store->message(*draft_.replyToMessageID);
  context_.engine->send(out->account, out->builder, sendAt, remindIfNoReply_, answered);
  if (draft_.draftToReplace) context_.engine->deleteForever({*draft_.draftToReplace});
  markSent();
  if (window_) window_->close();
}

std::optional<QString> ComposeModel::saveDraft() {
  commitPendingRecipients();
  const OutgoingBody body = outgoingBody();
  const std::optional<OutgoingMessage> out = buildMessage(draft_, body.html, body.plain, body.images, context_);
  if (!out) return QStringLiteral("The account of this draft is no longer set up.");
  if (std::optional<QString> refused = out->builder.check()) return refused;
  if (!context_.engine) return QStringLiteral("Drafts can't be saved right now.");
  // The window may be gone when the upload ends: the old copy goes by what
  // is captured here, never through the model.
  QPointer<MailEngine> engine(context_.engine);
  const std::optional<MailMessage> replaced = draft_.draftToReplace;
  QPointer<ComposeModel> self(this);
  // What the window holds now, for a failure after it has gone; the copy
  // that failed replaces nothing, so the old one stays the one to replace.
  auto kept = std::make_shared<QTextDocument>();
  if (textDocument_) {
    QTextCursor cursor(kept.get());
    insertRichText(cursor, *textDocument_);
  }
  const ComposeDraft keptDraft = draft_;
  const auto reopen = context_.reopen;
  const auto failed = [self, kept, keptDraft, reopen](const QString &error) {
    const QString reason = QStringLiteral("The draft wasn't saved: ") + error;
    if (self && self->window_ && self->window_->isVisible()) {
      self->setAiError(reason);
      return;
    }
    if (reopen) reopen(keptDraft, *kept, reason);
  };
  const bool started = context_.engine->saveDraft(out->account, out->builder, failed, [engine, replaced, self] {
    if (engine && replaced) engine->deleteForever({*replaced});
    if (self) emit self->draftSaved();
  });
  if (!started) return QStringLiteral("The account isn't connected, so the draft wasn't saved.");
  // The old copy is on its way out; a second save must not delete again.
  if (replaced) draft_.draftToReplace.reset();
  return std::nullopt;
}

QString ComposeModel::bodyWithoutSignature() const {
  const QString text = textDocument_ ? textDocument_->toPlainText() : QString();
  const qsizetype start = signatureStart(text);
  return (start >= 0 ? text.left(start) : text).trimmed();
}

void ComposeModel::replaceBody(const QString &text) {
  if (!textDocument_) return;
  const QString current = textDocument_->toPlainText();
  qsizetype end = current.size();
  const qsizetype start = signatureStart(current);
  if (start >= 0) end = start;
  const QString replacement = end < current.size() ? text + QStringLiteral("\n\n") : text;
  QTextCursor cursor(textDocument_);
  cursor.beginEditBlock();
  cursor.setPosition(0);
  cursor.setPosition(int(end), QTextCursor::KeepAnchor);
  cursor.insertText(replacement, bodyFormat());
  cursor.endEditBlock();
}

void ComposeModel::insertTemplate(const MailTemplate &templ, int selectionStart, int selectionEnd) {
  const std::optional<Address> recipient =
      draft_.to.isEmpty() ? std::nullopt : std::optional<Address>(draft_.to.first());
  const std::optional<Account> account = context_.account ? context_.account(draft_.accountID) : std::nullopt;
  const QString body = expandTemplatePlaceholders(templ.body, recipient, account);
  if (draft_.subject.isEmpty() && !templ.subject.isEmpty())
    setSubject(expandTemplatePlaceholders(templ.subject, recipient, account));
  if (!textDocument_) return;
  QTextCursor cursor(textDocument_);
  const int last = textDocument_->characterCount() - 1;
  if (selectionStart < 0) {
    cursor.movePosition(QTextCursor::End);
  } else {
    cursor.setPosition(std::clamp(selectionStart, 0, last));
    cursor.setPosition(std::clamp(selectionEnd < 0 ? selectionStart : selectionEnd, 0, last), QTextCursor::KeepAnchor);
  }
  cursor.beginEditBlock();
  cursor.insertText(body);
  cursor.endEditBlock();
}

QFuture<void> ComposeModel::attachFiles(const QStringList &paths) {
  QPointer<MailEngine> engine(context_.engine);
  return readAttachmentFiles(paths).then(this, [this, engine](const AttachmentFiles &files) {
    if (!files.read.isEmpty()) {
      ComposeDraft draft = draft_;
      for (Attachment a : files.read) {
        a.index = nextAttachmentIndex(draft.attachments);
        draft.attachments.append(std::move(a));
      }
      setDraft(draft);
    }
    if (!files.unreadable.isEmpty() && engine) {
      QStringList names;
      for (const QString &name : files.unreadable) names << QStringLiteral("“") + name + QStringLiteral("”");
      engine->showToast(QStringLiteral("Couldn't read ") + names.join(QStringLiteral(", ")),
                        QStringLiteral("exclamationmark.triangle"), false, 4);
    }
  });
}

namespace {

QStringList labels(const QList<Address> &addresses) {
  QStringList out;
  for (const Address &a : addresses) out << a.formatted();
  return out;
}

}  // namespace

QStringList ComposeModel::toLabels() const { return labels(draft_.to); }
QStringList ComposeModel::ccLabels() const { return labels(draft_.cc); }
QStringList ComposeModel::bccLabels() const { return labels(draft_.bcc); }

void ComposeModel::removeRecipient(int row, int index) {
  ComposeDraft draft = draft_;
  QList<Address> *list = row == 0 ? &draft.to : row == 1 ? &draft.cc : row == 2 ? &draft.bcc : nullptr;
  if (!list || index < 0 || index >= list->size()) return;
  list->removeAt(index);
  setDraft(draft);
}

QList<Address> ComposeModel::recipients(int row) const {
  return row == 0 ? draft_.to : row == 1 ? draft_.cc : row == 2 ? draft_.bcc : QList<Address>();
}

void ComposeModel::setRecipients(int row, const QList<Address> &addresses) {
  ComposeDraft draft = draft_;
  QList<Address> *list = row == 0 ? &draft.to : row == 1 ? &draft.cc : row == 2 ? &draft.bcc : nullptr;
  if (!list) return;
  *list = addresses;
  setDraft(draft);
}

QString ComposeModel::pending(int row) const {
  return row == 0 ? pendingTo_ : row == 1 ? pendingCc_ : row == 2 ? pendingBcc_ : QString();
}

void ComposeModel::setPending(int row, const QString &text) {
  if (row == 0) setPendingTo(text);
  else if (row == 1) setPendingCc(text);
  else if (row == 2) setPendingBcc(text);
}

QString ComposeModel::fromLabel() const {
  if (draft_.fromEmail && !draft_.fromEmail->isEmpty()) return *draft_.fromEmail;
  const std::optional<Account> account = context_.account ? context_.account(draft_.accountID) : std::nullopt;
  return account ? account->email : QStringLiteral("Choose account");
}

QVariantList ComposeModel::fromChoices() const {
  QVariantList out;
  if (!context_.accounts) return out;
  for (const Account &a : context_.accounts()) {
    out << QVariantMap{{QStringLiteral("label"), a.email},
                       {QStringLiteral("accountID"), a.id},
                       {QStringLiteral("email"), a.email}};
    for (const Alias &alias : a.aliases)
      out << QVariantMap{{QStringLiteral("label"), alias.name + QStringLiteral(" <") + alias.email + u'>'},
                         {QStringLiteral("accountID"), a.id},
                         {QStringLiteral("email"), alias.email}};
  }
  return out;
}

void ComposeModel::chooseFrom(const QString &accountID, const QString &email) {
  ComposeDraft draft = draft_;
  draft.accountID = accountID;
  draft.fromEmail = email;
  setDraft(draft);
}

QString ComposeModel::windowTitle() const {
  return draft_.subject.isEmpty() ? QStringLiteral("New Message") : draft_.subject;
}

QString ComposeModel::saveDraftForWindow() { return saveDraft().value_or(QString()); }

void ComposeModel::askThroughSignals() {
  asker_ = [this](const ComposeQuestion &q, std::function<void(const QString &)> answer) {
    pendingAnswer_ = std::move(answer);
    emit question(q.message, q.informativeText, q.buttons);
  };
}

void ComposeModel::answerQuestion(const QString &answer) {
  // Taken out first: the answer may send, close and ask again.
  std::function<void(const QString &)> pending = std::move(pendingAnswer_);
  pendingAnswer_ = {};
  if (pending) pending(answer);
}

QDateTime ComposeModel::laterTime(int entry) const {
  const QDateTime now = QDateTime::currentDateTime();
  switch (entry) {
  case 1: return sendLaterDate(18, 0, now);
  case 2: return sendLaterDate(8, 1, now);
  case 3: return nextMondayMorning(now);
  default: return now.addSecs(3600);
  }
}

QString ComposeModel::reminderText() const { return reminderLabel(Prefs::shared().reminderDays()); }

QStringList ComposeModel::templateNames() const {
  QStringList out;
  for (const MailTemplate &t : Prefs::shared().templates()) out << t.name;
  return out;
}

void ComposeModel::insertTemplateAt(int index, int selectionStart, int selectionEnd) {
  const QList<MailTemplate> templates = Prefs::shared().templates();
  if (index < 0 || index >= templates.size()) return;
  insertTemplate(templates[index], selectionStart, selectionEnd);
}

void ComposeModel::attachURLs(const QList<QUrl> &urls) {
  QStringList paths;
  for (const QUrl &url : urls)
    if (url.isLocalFile()) paths << url.toLocalFile();
  if (!paths.isEmpty()) attachFiles(paths);
}

QString ComposeModel::quoteText() const {
  return draft_.quotedHTML ? htmlToPlainText(*draft_.quotedHTML).trimmed() : QString();
}

QVariantList ComposeModel::attachmentChips() const {
  QVariantList out;
  const QLocale locale;
  for (const Attachment &a : draft_.attachments)
    out << QVariantMap{{QStringLiteral("filename"), a.filename},
                       {QStringLiteral("size"), locale.formattedDataSize(a.size, 1, QLocale::DataSizeSIFormat)}};
  return out;
}

void ComposeModel::removeAttachment(int position) {
  if (position < 0 || position >= draft_.attachments.size()) return;
  ComposeDraft draft = draft_;
  const QString identity = draft.attachments[position].identity();
  draft.attachments.removeIf([&identity](const Attachment &a) { return a.identity() == identity; });
  setDraft(draft);
}

namespace {

// What the model does with an AI answer, or with its failure.
template <typename Done>
void whenAnswered(QFuture<QString> future, AIClient *ai, QPointer<ComposeModel> model, Done done) {
  future.then(ai, [model, done](QFuture<QString> f) {
    if (!model) return;
    try {
      f.waitForFinished();
      if (f.resultCount() == 0) throw AIError(describeAIFailure(nullptr));
      done(f.result(), std::optional<QString>());
    } catch (...) {
      done(QString(), std::optional<QString>(describeAIFailure(std::current_exception())));
    }
  });
}

}  // namespace

void ComposeModel::runAIDraft() {
  const QString instruction = aiInstruction_.trimmed();
  if (instruction.isEmpty()) return;
  if (!context_.ai || !context_.ai->isReady()) {
    setAiError(context_.ai ? context_.ai->setupHint() : QStringLiteral("AI isn't set up."));
    return;
  }
  setAiBusy(true);
  setAiError(std::nullopt);
  QList<MailMessage> conversation;
  if (draft_.replyToMessageID && context_.store)
    if (const std::optional<MailMessage> m = context_.store->message(*draft_.replyToMessageID))
      conversation = context_.store->thread(m->threadID);
  std::sort(conversation.begin(), conversation.end(),
            [](const MailMessage &a, const MailMessage &b) { return a.date < b.date; });
  whenAnswered(context_.ai->draftReply(instruction, conversation, bodyWithoutSignature()), context_.ai,
               QPointer<ComposeModel>(this), [this](QString answer, const std::optional<QString> &error) {
                 setAiBusy(false);
                 if (error) {
                   setAiError(error);
                   return;
                 }
                 if (!draft_.to.isEmpty())
                   answer.replace(QStringLiteral("[Name]"), shortName(draft_.to.first().name, draft_.to.first().email));
                 replaceBody(answer);
                 setAiInstruction(QString());
               });
}

void ComposeModel::fixGrammar() {
  if (!context_.ai || !context_.ai->isReady()) {
    setAiError(context_.ai ? context_.ai->setupHint() : QStringLiteral("AI isn't set up."));
    return;
  }
  const QString body = bodyWithoutSignature();
  if (body.isEmpty()) return;
  setAiBusy(true);
  setAiError(std::nullopt);
  whenAnswered(context_.ai->complete(QStringLiteral("Correct spelling, grammar and punctuation only. Keep the wording, "
                                                    "tone, language, line breaks and meaning exactly as they are. "
                                                    "Return only the corrected text."),
                                     body, 900),
               context_.ai, QPointer<ComposeModel>(this), [this](const QString &answer, const std::optional<QString> &error) {
                 setAiBusy(false);
                 if (error) setAiError(error);
                 else replaceBody(answer);
               });
}

}  // namespace quirn
