/*
 * Turns typed text into recipients of one row of the draft. textChanged stores the text in the
 * model, then either commits it or looks up suggestions. commit takes the highlighted suggestion
 * through pick or else parses the text; on success both ways append to the row's addresses and
 * empty the text and the suggestions. The suggestions and the highlight are held here, while
 * tokens and text are read from the model each time, whose draftChanged comes back as
 * tokensChanged.
 */
#include "ui/compose/recipient_field_logic.h"

#include "platform/contacts_source.h"
#include "protocols/mime_parser.h"
#include "store/mail_store.h"
#include "ui/compose/compose_model.h"

#include <QRegularExpression>
#include <QSet>

namespace quirn {

namespace {

QList<Address> storeSuggestions(const QString &query, int limit) {
  QList<Address> out;
  for (const auto &[name, email] : MailStore::shared().contactSuggestions(query, limit))
    out << Address{name, email};
  return out;
}

QString shownName(const Address &a) { return a.name && !a.name->isEmpty() ? *a.name : a.email; }

// A token that cannot be a mailbox (no local part or domain, white space)
// is shown as such before the send refuses it.
bool plausible(const QString &email) {
  // Exactly one @ with something on both sides: a domain without a dot passes, a second @ does
  // not.
  static const QRegularExpression shape(QStringLiteral("^[^\\s@]+@[^\\s@]+$"));
  return shape.match(email).hasMatch();
}

}  // namespace

RecipientFieldLogic::RecipientFieldLogic(QObject *parent)
    : QObject(parent), known_(storeSuggestions), contacts_([](const QString &q, int limit) {
        return ContactsSource::search(q, limit);
      }) {}

void RecipientFieldLogic::setModel(ComposeModel *model) {
  if (model_ == model) return;
  // The old model must stop reporting here, or its edits would still refresh the tokens shown for
  // the new one.
  if (draftConnection_) disconnect(draftConnection_);
  model_ = model;
  if (model_) draftConnection_ = connect(model_, &ComposeModel::draftChanged, this, &RecipientFieldLogic::tokensChanged);
  emit modelChanged();
  emit tokensChanged();
}

void RecipientFieldLogic::setRow(int row) {
  if (row_ == row) return;
  row_ = row;
  // row shares modelChanged as its notify signal, so bindings to row update through it.
  emit modelChanged();
  emit tokensChanged();
}

void RecipientFieldLogic::setSources(Source known, Source contacts) {
  known_ = std::move(known);
  contacts_ = std::move(contacts);
}

QVariantList RecipientFieldLogic::suggestionList() const {
  QVariantList out;
  for (const Address &a : suggestions_)
    out << QVariantMap{{QStringLiteral("name"), a.name.value_or(QString())},
                       {QStringLiteral("email"), a.email},
                       {QStringLiteral("label"), shownName(a)}};
  return out;
}

QVariantList RecipientFieldLogic::tokens() const {
  QVariantList out;
  for (const Address &a : addresses())
    out << QVariantMap{{QStringLiteral("label"), shownName(a)},
                       {QStringLiteral("email"), a.email},
                       {QStringLiteral("valid"), plausible(a.email)}};
  return out;
}

QString RecipientFieldLogic::text() const { return model_ ? model_->pending(row_) : QString(); }
void RecipientFieldLogic::setText(const QString &text) {
  if (model_) model_->setPending(row_, text);
}
QList<Address> RecipientFieldLogic::addresses() const { return model_ ? model_->recipients(row_) : QList<Address>(); }
void RecipientFieldLogic::setAddresses(const QList<Address> &addresses) {
  if (model_) model_->setRecipients(row_, addresses);
}

// Leaves highlighted_ as it was; once the list is emptied, the bounds checks in commit and pick
// keep the old index from being used.
void RecipientFieldLogic::setSuggestions(const QList<Address> &list) {
  suggestions_ = list;
  emit suggestionsChanged();
}

void RecipientFieldLogic::textChanged(const QString &text) {
  if (!model_) return;
  if (model_->pending(row_) != text) setText(text);
  const bool separator = text.endsWith(u',') || text.endsWith(u';');
  // A space ends an address but not a name: "Sales " stays open so that "Sales Team" can be typed.
  const bool spaceAfterAddress = text.endsWith(u' ') && text.contains(u'@');
  if (separator || spaceAfterAddress) {
    // commit reads the text back from the model, so the separator has to be gone there first.
    setText(text.chopped(1));
    commit();
    return;
  }
  updateSuggestions(text);
}

void RecipientFieldLogic::focusChanged(bool focused) {
  if (focused || !text().contains(u'@')) return;
  // Emptied first: what was typed is committed as typed, never replaced by
  // the highlighted suggestion.
  setSuggestions({});
  commit();
}

bool RecipientFieldLogic::key(int key) {
  switch (key) {
  case Qt::Key_Down:
    // Stops at the last entry without wrapping; with an empty list the inner max keeps the index
    // at 0 instead of -1.
    highlighted_ = std::min(highlighted_ + 1, std::max(0, int(suggestions_.size()) - 1));
    emit suggestionsChanged();
    return true;
  case Qt::Key_Up:
    highlighted_ = std::max(highlighted_ - 1, 0);
    emit suggestionsChanged();
    return true;
  case Qt::Key_Tab:
    if (text().isEmpty()) return false;
    commit();
    return true;
  case Qt::Key_Backspace: {
    if (!text().isEmpty()) return false;
    QList<Address> list = addresses();
    if (list.isEmpty()) return false;
    list.removeLast();
    setAddresses(list);
    return true;
  }
  case Qt::Key_Return:
  case Qt::Key_Enter:
    commit();
    return true;
  default:
    return false;
  }
}

void RecipientFieldLogic::commit() {
  const QString typed = text();
  if (highlighted_ >= 0 && highlighted_ < suggestions_.size()) {
    const Address &s = suggestions_[highlighted_];
    // Text with an @ gives way only to a suggestion that continues it: for a typed x@y, a
    // highlighted x@yz is picked, but with z@y highlighted x@y is parsed as typed.
    if (!typed.contains(u'@') || s.email.toLower().startsWith(typed.toLower())) {
      pick(highlighted_);
      return;
    }
  }
  const QList<Address> parsed = MIMEParser::parseAddressList(typed);
  // Text that yields no address stays in the field, still pending in the model.
  if (parsed.isEmpty()) return;
  setAddresses(addresses() + parsed);
  setText(QString());
  setSuggestions({});
}

void RecipientFieldLogic::pick(int index) {
  if (index < 0 || index >= suggestions_.size()) return;
  const Address chosen = suggestions_[index];
  setAddresses(addresses() + QList<Address>{chosen});
  setText(QString());
  setSuggestions({});
}

void RecipientFieldLogic::remove(int index) {
  QList<Address> list = addresses();
  if (index < 0 || index >= list.size()) return;
  const QString identity = list[index].identity();
  list.removeIf([&identity](const Address &a) { return a.identity() == identity; });
  setAddresses(list);
}

void RecipientFieldLogic::updateSuggestions(const QString &text) {
  highlighted_ = 0;
  const QString q = text.trimmed();
  if (q.isEmpty()) {
    setSuggestions({});
    return;
  }
  QList<Address> merged = known_ ? known_(q, kStoreLimit) : QList<Address>();
  QSet<QString> knownIDs;
  for (const Address &a : merged) knownIDs.insert(a.identity());
  if (contacts_)
    for (const Address &a : contacts_(q, kContactsLimit))
      if (!knownIDs.contains(a.identity())) merged << a;
  QSet<QString> chosen;
  for (const Address &a : addresses()) chosen.insert(a.identity());
  merged.removeIf([&chosen](const Address &a) { return chosen.contains(a.identity()); });
  // Cut last, after the addresses already in the row are gone: 6 from the store and 5 contacts,
  // less 2 already chosen, leave 9, of which 8 are shown.
  if (merged.size() > kShown) merged.resize(kShown);
  setSuggestions(merged);
}

}  // namespace quirn
