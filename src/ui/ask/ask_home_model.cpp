#include "ui/ask/ask_home_model.h"

#include "ai/ai_client.h"
#include "ai/ai_error.h"
#include "platform/dictation.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "ui/ask/ask_texts.h"

#include <QFuture>
#include <QPointer>

#include <algorithm>

namespace quirn {

namespace {

// What a turn keeps of a source: its row and where it opens. A long
// conversation would otherwise hold 25 whole messages, bodies and all, per
// answer; opening a source reads the message afresh.
MailMessage listedSource(const MailMessage &m) {
  MailMessage kept;
  kept.id = m.id;
  kept.account = m.account;
  kept.folder = m.folder;
  kept.uid = m.uid;
  kept.messageID = m.messageID;
  kept.threadID = m.threadID;
  kept.subject = m.subject;
  kept.from = m.from;
  kept.date = m.date;
  kept.seen = m.seen;
  kept.flagged = m.flagged;
  kept.category = m.category;
  kept.tab = m.tab;
  kept.folderRole = m.folderRole;
  return kept;
}

} // namespace

AskHomeModel::AskHomeModel(QObject *parent) : QAbstractListModel(parent) {
  talkTimer_.setSingleShot(true);
  // Ends only the talk: busy ended when the answer came, and a question
  // asked since is still with the AI.
  connect(&talkTimer_, &QTimer::timeout, this, [this] { setTalking(false); });
  connect(&Prefs::shared(), &Prefs::aiProviderChanged, this, &AskHomeModel::captionChanged);
  connect(&AppState::shared(), &AppState::askRequestChanged, this, &AskHomeModel::focusRequested);
}

AskHomeModel::~AskHomeModel() = default;

int AskHomeModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(turns_.size()); }

QVariant AskHomeModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= turns_.size()) return {};
  const Turn &t = turns_.at(index.row());
  switch (role) {
  case IDRole: return t.id.toString(QUuid::WithoutBraces);
  case QuestionRole: return t.question;
  case AnswerRole: return t.answer.value_or(QString());
  case ErrorRole: return t.error.value_or(QString());
  case StateRole:
    return t.answer ? QStringLiteral("answer") : t.error ? QStringLiteral("error") : QStringLiteral("waiting");
  case SourcesRole: {
    QVariantList rows;
    for (int i = 0; i < t.sources.size() && i < kShownSources; ++i) rows << sourceRow(t.sources.at(i), i + 1);
    return rows;
  }
  case LastRole: return index.row() == turns_.size() - 1;
  default: return {};
  }
}

QHash<int, QByteArray> AskHomeModel::roleNames() const {
  return {{IDRole, "turnID"},     {QuestionRole, "question"}, {AnswerRole, "answer"}, {ErrorRole, "error"},
          {StateRole, "outcome"}, {SourcesRole, "sources"},   {LastRole, "last"}};
}

void AskHomeModel::setInput(const QString &text) {
  if (text == input_) return;
  input_ = text;
  emit inputChanged();
}

QString AskHomeModel::caption() const { return providerCaption(Prefs::shared().aiProvider()); }

bool AskHomeModel::dictationAvailable() const { return Dictation::available(); }

bool AskHomeModel::submit() {
  const QString question = input_.trimmed();
  if (question.isEmpty() || busy_) return false;
  setInput(QString());
  const QUuid id = QUuid::createUuid();
  const int row = int(turns_.size());
  beginInsertRows({}, row, row);
  turns_.append({id, question, std::nullopt, {}, std::nullopt});
  endInsertRows();
  if (row > 0) emit dataChanged(index(row - 1), index(row - 1), {LastRole});
  emit turnCountChanged();
  AIClient &ai = AIClient::shared();
  if (!ai.isReady()) {
    finish(id, std::nullopt, {}, ai.setupHint());
    return true;
  }
  setBusy(true);
  // A reply after the page is gone is dropped. The continuation runs in the
  // client's context and checks the guard: Qt 6.4 asserts when the context
  // of a continuation is deleted before the future ends.
  ai.askMail(question).then(&ai, [this, guard = QPointer<AskHomeModel>(this), id](QFuture<AskAnswer> done) {
    if (!guard) return;
    try {
      done.waitForFinished();
      if (done.resultCount() == 0) {
        finish(id, std::nullopt, {}, describeAIFailure(nullptr));
        return;
      }
      const AskAnswer got = done.result();
      finish(id, got.answer, got.sources, {});
    } catch (...) {
      finish(id, std::nullopt, {}, describeAIFailure(std::current_exception()));
    }
  });
  return true;
}

void AskHomeModel::finish(const QUuid &id, const std::optional<QString> &answer, const QList<MailMessage> &sources,
                          const QString &error) {
  const int row = rowOf(id);
  if (!answer) {
    if (row >= 0) {
      turns_[row].error = error.isEmpty() ? QStringLiteral("The AI request failed.") : error;
      emit dataChanged(index(row), index(row));
      if (row == turns_.size() - 1) emit lastTurnChanged();
    }
    setBusy(false);
    return;
  }
  if (row < 0) {
    // The chat was emptied meanwhile: the answer has no turn to go to.
    setBusy(false);
    return;
  }
  turns_[row].answer = *answer;
  // Only the listed rows' messages are kept: the others are never shown or
  // opened, and a long chat would hold every one of them.
  QList<MailMessage> listed;
  listed.reserve(std::min<qsizetype>(sources.size(), kShownSources));
  for (qsizetype i = 0; i < sources.size() && i < kShownSources; ++i) listed.append(listedSource(sources.at(i)));
  turns_[row].sources = std::move(listed);
  emit dataChanged(index(row), index(row));
  if (row == turns_.size() - 1) emit lastTurnChanged();
  setBusy(false);
  setTalking(true);
  talkTimer_.start(talkingMs(*answer));
}

int AskHomeModel::rowOf(const QUuid &id) const {
  for (int i = 0; i < turns_.size(); ++i)
    if (turns_.at(i).id == id) return i;
  return -1;
}

void AskHomeModel::askSample(const QString &text) {
  setInput(text);
  submit();
}

void AskHomeModel::newChat() {
  if (!turns_.isEmpty()) {
    beginResetModel();
    turns_.clear();
    endResetModel();
    emit turnCountChanged();
  }
  setInput(QString());
  emit focusRequested();
}

void AskHomeModel::openSource(int row, int number) {
  if (row < 0 || row >= turns_.size()) return;
  const Turn &t = turns_.at(row);
  if (number < 1 || number > t.sources.size() || number > kShownSources) return;
  const MailMessage &listed = t.sources.at(number - 1);
  AppState::shared().openMessage(MailStore::shared().message(listed.id).value_or(listed));
}

void AskHomeModel::dictate() {
  emit focusRequested();
  if (Dictation::available()) QTimer::singleShot(100, this, [] { Dictation::start(); });
}

void AskHomeModel::setBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  emit busyChanged();
}

void AskHomeModel::setTalking(bool talking) {
  if (talking == talking_) return;
  talking_ = talking;
  emit talkingChanged();
}

} // namespace quirn
