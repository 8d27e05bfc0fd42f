/*
 * Holds the text of a conversation's quick reply, sends it, and lets an AI client draft, rewrite
 * or correct it. The text lives in one QTextDocument at a time, the model's own until attachEditor
 * switches to the editor's, and reads and edits alike go through document(). An AI edit runs
 * startAI, then a client call, then finishAI, which puts the answer in with replaceText and clears
 * the busy flag on the ThreadContent. Suggestions take a separate path that touches neither that
 * flag nor the AI error.
 */
#include "ui/thread/quick_reply_model.h"

#include "ai/ai_client.h"
#include "ai/ai_error.h"
#include "model/classification.h"
#include "platform/dictation.h"
#include "settings/prefs.h"
#include "ui/compose/body_helpers.h"
#include "ui/compose/draft_builders.h"
#include "ui/thread/thread_content.h"

#include <QQuickTextDocument>
#include <QTextCursor>
#include <QTimer>

namespace quirn {

namespace {

struct Chip {
  const char *label;
  const char *instruction;
};

// An empty instruction marks the spelling chip: rewriteChips passes it on as the value, and
// applyChip sends an empty value to fixGrammar instead of rewrite. A further chip with an empty
// instruction would end up there too.
constexpr Chip kChips[] = {
    {"Shorter", "Make it shorter."},
    {"Friendlier", "Make it friendlier and warmer."},
    {"More Formal", "Make it more formal."},
    {"Fix Spelling & Grammar", ""},
};

constexpr int kFocusDelayMs = 50;
constexpr int kAnswerTokens = 900;

} // namespace

QuickReplyModel::QuickReplyModel(QObject *parent) : QObject(parent) {
  connect(&own_, &QTextDocument::contentsChanged, this, [this] {
    emit quickChanged();
    emit stateChanged();
  });
}

QuickReplyModel::~QuickReplyModel() = default;

void QuickReplyModel::setContent(ThreadContent *content) {
  if (content == content_) return;
  if (content_) disconnect(content_, nullptr, this, nullptr);
  content_ = content;
  if (content_) connect(content_, &ThreadContent::changed, this, &QuickReplyModel::targetChanged);
  emit contentChanged();
  emit targetChanged();
}

// The getters are const but edits need a mutable document, hence the const_cast on own_. editor_
// is a QPointer, so once the editor's document is destroyed this falls back to own_ instead of
// returning a dangling pointer.
QTextDocument *QuickReplyModel::document() const {
  return editor_ ? editor_.data() : const_cast<QTextDocument *>(&own_);
}

void QuickReplyModel::attachEditor(QQuickTextDocument *document) {
  QTextDocument *doc = document ? document->textDocument() : nullptr;
  if (!doc || doc == editor_) return;
  // Read before editor_ changes, since quick() reads whichever document is current; after the
  // switch it would return the new editor's text, and what was typed before would be lost.
  const QString text = quick();
  if (editor_) disconnect(editor_, nullptr, this, nullptr);
  editor_ = doc;
  if (doc->toPlainText() != text) {
    QTextCursor c(doc);
    c.select(QTextCursor::Document);
    c.insertText(text);
    // Without this, undo in a freshly attached editor would take back the copied text and bring up
    // what the editor held before.
    doc->clearUndoRedoStacks();
  }
  connect(doc, &QTextDocument::contentsChanged, this, [this] {
    emit quickChanged();
    emit stateChanged();
  });
  emit quickChanged();
  emit stateChanged();
}

void QuickReplyModel::replaceText(const QString &text) {
  QTextDocument *doc = document();
  if (doc->toPlainText() == text) return;
  QTextCursor c(doc);
  c.beginEditBlock();
  c.select(QTextCursor::Document);
  c.removeSelectedText();
  c.insertText(text);
  c.endEditBlock();
}

void QuickReplyModel::setQuick(const QString &text) { replaceText(text); }

void QuickReplyModel::setReplyOpen(bool open) {
  if (open == replyOpen_) return;
  replyOpen_ = open;
  emit stateChanged();
}

void QuickReplyModel::setQuickFocused(bool focused) {
  if (focused == quickFocused_) return;
  quickFocused_ = focused;
  // Focus in the editor, by click or by a reply request, opens the composer.
  if (focused) replyOpen_ = true;
  emit stateChanged();
}

void QuickReplyModel::setAIInstruction(const QString &text) {
  if (text == aiInstruction_) return;
  aiInstruction_ = text;
  emit stateChanged();
}

void QuickReplyModel::setSuggestions(const QStringList &suggestions) {
  if (suggestions == suggestions_) return;
  suggestions_ = suggestions;
  emit stateChanged();
}

QString QuickReplyModel::replyTargetName() const {
  if (!content_) return {};
  const MailMessage m = content_->latestMessage();
  if (!content_->isOwn(m.from.email)) return shortName(m.from.name, m.from.email);
  if (m.to.isEmpty()) return {};
  return shortName(m.to.first().name, m.to.first().email);
}

// Builds a plain reply draft and reads its recipients, so the address shown follows the rules of
// replyDraft. A single recipient equal to From, ignoring case, gives an empty string; two
// recipients give both, joined by a comma and a space.
QString QuickReplyModel::replyAddress() const {
  if (!content_ || content_->latestMessage().id.isEmpty()) return {};
  const MailMessage m = content_->latestMessage();
  const std::optional<ComposeDraft> draft = replyDraft(m, false, std::nullopt, compose());
  if (!draft) return {};
  QStringList to;
  for (const Address &a : draft->to) to << a.email;
  if (to.size() == 1 && to.first().compare(m.from.email, Qt::CaseInsensitive) == 0) return {};
  return to.join(QStringLiteral(", "));
}

QString QuickReplyModel::senderEmail() const { return content_ ? content_->latestMessage().from.email : QString(); }

QString QuickReplyModel::senderName() const {
  return content_ ? content_->latestMessage().from.name.value_or(QString()) : QString();
}

QVariantList QuickReplyModel::rewriteChips() const {
  QVariantList out;
  for (const Chip &c : kChips)
    out << QVariantMap{{QStringLiteral("label"), QString::fromUtf8(c.label)},
                       {QStringLiteral("value"), QString::fromUtf8(c.instruction)}};
  return out;
}

QVariantList QuickReplyModel::suggestionChips() const {
  QVariantList out;
  for (const QString &s : suggestions_) out << QVariantMap{{QStringLiteral("label"), s}, {QStringLiteral("value"), s}};
  return out;
}

bool QuickReplyModel::dictationAvailable() const { return Dictation::available(); }

const QString &QuickReplyModel::fixGrammarPrompt() {
  static const QString prompt = QStringLiteral(
      "Correct spelling, grammar and punctuation only. Keep the wording, tone, language, line breaks and meaning "
      "exactly as they are. Return only the corrected text.");
  return prompt;
}

AIClient &QuickReplyModel::ai() const { return ai_ ? *ai_ : AIClient::shared(); }

ComposeContext QuickReplyModel::compose() const { return compose_ ? *compose_ : ComposeContext::shared(); }

void QuickReplyModel::openQuickReply() {
  setReplyOpen(true);
  QTimer::singleShot(kFocusDelayMs, this, [this] { setQuickFocused(true); });
}

void QuickReplyModel::useSuggestion(const QString &text) {
  replaceText(text);
  // Set directly because setQuickFocused returns early when the editor already has focus and would
  // then not open the composer.
  replyOpen_ = true;
  setQuickFocused(true);
  emit stateChanged();
}

void QuickReplyModel::discardQuickReply() {
  // Cleared before the text: replaceText can emit stateChanged through the document, and readers
  // should find composerShown false by then. If the text was already empty it emits nothing, so
  // the emit below is still needed.
  replyOpen_ = false;
  replaceText(QString());
  emit stateChanged();
}

void QuickReplyModel::sendQuick() {
  const QString t = quick().trimmed();
  if (t.isEmpty() || !content_) return;
  // A reply that was not queued keeps its text, so nothing typed is lost.
  if (const std::optional<QString> refused = sendQuickReply(content_->latestMessage(), t, false, compose())) {
    sendError_ = *refused;
    emit stateChanged();
    return;
  }
  sendError_.clear();
  replyOpen_ = false;
  suggestions_.clear();
  replaceText(QString());
  emit stateChanged();
}

std::optional<ComposeDraft> QuickReplyModel::replyWithText(const MailMessage &message,
                                                           const std::optional<ParsedMessage> &parsed,
                                                           const QString &text, const ComposeContext &context) {
  std::optional<ComposeDraft> draft = replyDraft(message, false, parsed, context);
  if (!draft) return std::nullopt;
  if (!text.isEmpty()) draft->html = escapeHTMLText(text);
  return draft;
}

void QuickReplyModel::openInFullEditor() {
  if (!content_) return;
  const MailMessage latest = content_->latestMessage();
  if (const std::optional<ComposeDraft> draft = replyWithText(latest, content_->parsedFor(latest.id), quick(), compose()))
    ComposeHooks::openComposeWindow(*draft);
  replyOpen_ = false;
  replaceText(QString());
  emit stateChanged();
}

// Callers must follow a true result with finishAI, which clears the busy flag set here. True also
// means content_ is set, so they use it without a check of their own.
bool QuickReplyModel::startAI() {
  if (!content_) return false;
  AIClient &client = ai();
  if (!client.isReady()) {
    content_->setAIError(client.setupHint());
    return false;
  }
  content_->setAIBusy(true);
  content_->setAIError(std::nullopt);
  return true;
}

void QuickReplyModel::finishAI(QFuture<QString> done, bool focusAfter, bool clearInstruction) {
  // The view may be gone when the answer comes: it then lands nowhere. The
  // client is the continuation's context, as Qt 6.4 asserts when a context
  // dies before its future ends.
  done.then(&ai(), [this, guard = QPointer<QuickReplyModel>(this), focusAfter, clearInstruction](QFuture<QString> f) {
    // guard is tested first because reading content_ goes through this, which may already be
    // destroyed.
    if (!guard || !content_) return;
    try {
      // Rethrows a failure stored in the future, so it ends in the catch below. A cancelled future
      // can finish with no result, and result() must not be called then; the AIError sends that
      // case down the same path.
      f.waitForFinished();
      if (f.resultCount() == 0) throw AIError(describeAIFailure(nullptr));
      replaceText(f.result());
      if (clearInstruction) aiInstruction_.clear();
      if (focusAfter) quickFocused_ = true;
      content_->setAIBusy(false);
    } catch (...) {
      content_->setAIError(describeAIFailure(std::current_exception()));
      content_->setAIBusy(false);
    }
    emit stateChanged();
  });
}

void QuickReplyModel::draftFromInstruction() {
  const QString i = aiInstruction_.trimmed();
  // The blank check comes first: startAI sets the busy flag, and returning after it would leave
  // the flag set.
  if (i.isEmpty() || !startAI()) return;
  finishAI(ai().draftReply(i, content_->aiMessages(), quick()), true, true);
}

void QuickReplyModel::applyChip(const QString &value) {
  if (value.isEmpty())
    fixGrammar();
  else
    rewrite(value);
}

void QuickReplyModel::rewrite(const QString &instruction) {
  if (!startAI()) return;
  finishAI(ai().draftReply(instruction, content_->aiMessages(), quick()), false, false);
}

void QuickReplyModel::fixGrammar() {
  if (!startAI()) return;
  finishAI(ai().complete(fixGrammarPrompt(), quick(), kAnswerTokens), false, false);
}

bool QuickReplyModel::wantsSuggestions(const MailMessage &latest, const QSet<QString> &ownAddresses) {
  // Only the sender is lower-cased, so ownAddresses must hold lower-case addresses; a mixed-case
  // entry would never match.
  const QString sender = latest.from.email.toLower();
  return !ownAddresses.contains(sender) && !latest.isBulk && !isNoReplyAddress(sender);
}

void QuickReplyModel::requestSuggestions() {
  if (!content_ || content_->messages().isEmpty() || !Prefs::shared().suggestReplies()) return;
  AIClient &client = ai();
  if (!client.isReady() || !wantsSuggestions(content_->latestMessage(), content_->ownAddresses())) return;
  client.suggestReplies(content_->messagesWithParsedText())
      .then(&client, [this, guard = QPointer<QuickReplyModel>(this)](QFuture<QStringList> f) {
        if (!guard) return;
        QStringList replies;
        try {
          f.waitForFinished();
          if (f.resultCount() > 0) replies = f.result();
        } catch (...) {
          // A failed suggestion shows nothing.
        }
        // Runs after a failure too: the empty list then clears the suggestions of an earlier
        // request.
        setSuggestions(replies);
      });
}

} // namespace quirn
