/*
 * Holds the state of a single question and its answer for the sheet. submit() hands the trimmed
 * question to the AI client, and the continuation stores either the answer with its sources or an
 * error text. Busy, talking and answer together determine the mood, while a timer ends the
 * talking. The setters signal only on a real change.
 */
#include "ui/ask/ask_sheet_model.h"

#include "ai/ai_client.h"
#include "ai/ai_error.h"
#include "platform/dictation.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "ui/ask/ask_texts.h"

#include <QFuture>
#include <QPointer>

namespace quirn {

AskSheetModel::AskSheetModel(QObject *parent) : QObject(parent) {
  talkTimer_.setSingleShot(true);
  connect(&talkTimer_, &QTimer::timeout, this, [this] { setTalking(false); });
  connect(&Prefs::shared(), &Prefs::aiProviderChanged, this, &AskSheetModel::providerChanged);
  connect(&Prefs::shared(), &Prefs::aiBaseURLChanged, this, &AskSheetModel::providerChanged);
  // The mood is computed from these three states and not stored, so a change in one of them has to
  // announce it.
  for (auto signal : {&AskSheetModel::busyChanged, &AskSheetModel::talkingChanged, &AskSheetModel::answerChanged})
    connect(this, signal, this, &AskSheetModel::moodChanged);
}

void AskSheetModel::setQuestion(const QString &text) {
  if (text == question_) return;
  question_ = text;
  emit questionChanged();
}

QVariantList AskSheetModel::sourceRows() const {
  QVariantList rows;
  for (int i = 0; i < sources_.size(); ++i) rows << sourceRow(sources_.at(i), i + 1);
  return rows;
}

// The order is the priority: a new question shows "thinking" even while the previous answer is
// still being talked or shown.
QString AskSheetModel::mood() const {
  if (busy_) return QStringLiteral("thinking");
  if (talking_) return QStringLiteral("talking");
  if (answer_) return QStringLiteral("happy");
  return QStringLiteral("idle");
}

QString AskSheetModel::providerTitle() const { return providerCaption(Prefs::shared().aiProvider()); }

QString AskSheetModel::footer() const {
  return askFooterText(Prefs::shared().aiProvider(), Prefs::shared().effectiveBaseURL());
}

bool AskSheetModel::dictationAvailable() const { return Dictation::available(); }

bool AskSheetModel::submit() {
  const QString question = question_.trimmed();
  // A second Return while the first question is out would race it.
  if (question.isEmpty() || busy_) return false;
  AIClient &ai = AIClient::shared();
  if (!ai.isReady()) {
    // Busy was never set on this path, so the sheet can submit again at once.
    setError(ai.setupHint());
    return true;
  }
  setBusy(true);
  // Only the error is cleared; an earlier answer and its sources stay until a new answer replaces
  // them.
  setError(QString());
  // A reply after the sheet closed is dropped (see AskHomeModel::submit).
  ai.askMail(question).then(&ai, [this, guard = QPointer<AskSheetModel>(this)](QFuture<AskAnswer> done) {
    if (!guard) return;
    try {
      done.waitForFinished();
      // An empty future has no result to read; throwing sends it through the same error path as a
      // failed request.
      if (done.resultCount() == 0) throw AIError(describeAIFailure(nullptr));
      const AskAnswer got = done.result();
      // Answer and sources are both stored before the signal, because the sources property is
      // announced by answerChanged as well.
      answer_ = got.answer;
      sources_ = got.sources;
      emit answerChanged();
      setBusy(false);
      setTalking(true);
      // Starting a running timer restarts it, so an earlier answer's timeout cannot cut this talk
      // short.
      talkTimer_.start(talkingMs(got.answer));
    } catch (...) {
      setError(describeAIFailure(std::current_exception()));
      setBusy(false);
    }
  });
  return true;
}

void AskSheetModel::openSource(int number) {
  if (number < 1 || number > sources_.size()) return;
  // Copied before the dismissal, so the message does not depend on what the signal's receivers do
  // to this model.
  const MailMessage message = sources_.at(number - 1);
  emit dismissRequested();
  AppState::shared().openMessage(message);
}

void AskSheetModel::dictate() {
  emit focusRequested();
  if (Dictation::available()) QTimer::singleShot(100, this, [] { Dictation::start(); });
}

void AskSheetModel::setError(const QString &text) {
  if (text == error_) return;
  error_ = text;
  emit errorChanged();
}

void AskSheetModel::setBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  emit busyChanged();
}

void AskSheetModel::setTalking(bool talking) {
  if (talking == talking_) return;
  talking_ = talking;
  emit talkingChanged();
}

} // namespace quirn
