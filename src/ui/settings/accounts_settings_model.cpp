/*
 * Shows the stored accounts as list rows and passes edits back to the store. The model keeps the
 * row order in ids_, while data() looks up the account in the store and its state in the engine at
 * each read. Most edits go through edit(), which changes a copy and hands it over. When the store
 * signals a change, reload() compares it with ids_ and shown_ to choose between a full reset and
 * updates of single rows.
 */
#include "ui/settings/accounts_settings_model.h"

#include "accounts/account_store.h"
#include "engine/mail_engine.h"
#include "protocols/text_utils.h"
#include "ui/theme/color.h"
#include "ui/theme/theme.h"

#include <QLocale>
#include <QUuid>
#include <QVariantMap>

namespace quirn {

AccountsSettingsModel::AccountsSettingsModel(QObject *parent)
    : AccountsSettingsModel(AccountStore::shared(), MailEngine::shared(), parent) {}

AccountsSettingsModel::AccountsSettingsModel(AccountStore &accounts, MailEngine &engine, QObject *parent)
    : QAbstractListModel(parent), accounts_(accounts), engine_(engine) {
  // ids_ and shown_ are filled in the same order before the signals are connected, because
  // reload() compares against both by row.
  for (const Account &a : accounts_.accounts()) ids_ << a.id;
  shown_ = accounts_.accounts();
  connect(&accounts_, &AccountStore::accountsChanged, this, &AccountsSettingsModel::reload);
  connect(&engine_, &MailEngine::statusChanged, this, &AccountsSettingsModel::statusesChanged);
  connect(&accounts_, &AccountStore::saveFailed, this, [this](const QString &reason) {
    // The reason stays visible until the next edit() clears it.
    saveError_ = reason;
    emit saveErrorChanged();
  });
}

int AccountsSettingsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ids_.size(); }

QHash<int, QByteArray> AccountsSettingsModel::roleNames() const {
  // Delegates find the roles by these names, so a renamed one breaks them without a compile error.
  return {{IDRole, "accountID"},          {EmailRole, "email"},
          {DotColorRole, "dotColor"},     {EnabledRole, "accountEnabled"},
          {StatusRole, "status"},         {StatusIsErrorRole, "statusIsError"},
          {NicknameRole, "nickname"},     {ColorHexRole, "colorHex"},
          {SignatureTextRole, "signatureText"}, {SignatureHTMLRole, "signatureHTML"},
          {ReplyTextRole, "replyText"},   {AliasesRole, "aliases"},
          {AliasHintRole, "aliasHint"}};
}

QString AccountsSettingsModel::statusText(const Account &account) const {
  // The account's own switch is checked first, so a state the engine still holds for a disabled
  // account is not shown.
  if (!account.enabled) return QStringLiteral("Turned off");
  const auto it = engine_.status().constFind(account.id);
  // The engine has no entry for this account yet, which shows as a dash.
  if (it == engine_.status().constEnd()) return QStringLiteral("\u2014");
  switch (it->kind) {
    case MailEngine::SyncState::Kind::syncing:
      return QStringLiteral("Syncing\u2026");
    case MailEngine::SyncState::Kind::idle:
      return QStringLiteral("Up to date \u00B7 ") +
             QLocale().toString(it->lastSuccess.toLocalTime().time(), QLocale::ShortFormat);
    case MailEngine::SyncState::Kind::error:
      return it->error;
  }
  return {};
}

QVariant AccountsSettingsModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= ids_.size()) return {};
  // The row holds only an id. If the store has already dropped the account and reload() has not
  // run, the lookup finds nothing and the role reads as empty.
  const std::optional<Account> found = accounts_.account(ids_.at(index.row()));
  if (!found) return {};
  const Account &a = *found;
  switch (role) {
    case IDRole: return a.id;
    case EmailRole: return a.email;
    // A stored colour that cannot be parsed gives a dot in the theme's accent, while ColorHexRole
    // still returns the stored string.
    case DotColorRole: return Color::fromHex(a.colorHex).value_or(Theme::accent());
    case EnabledRole: return a.enabled;
    case StatusRole: return statusText(a);
    case StatusIsErrorRole: {
      const auto it = engine_.status().constFind(a.id);
      return it != engine_.status().constEnd() && it->kind == MailEngine::SyncState::Kind::error;
    }
    case NicknameRole: return a.nickname.value_or(QString());
    case ColorHexRole: return a.colorHex;
    case SignatureTextRole: return htmlToPlainText(a.signatureHTML);
    case SignatureHTMLRole: return a.signatureHTML;
    case ReplyTextRole: return htmlToPlainText(a.replySignatureHTML.value_or(QString()));
    case AliasesRole: {
      // The id is written as text because QML hands it back to removeAlias(), which parses it into
      // a QUuid again.
      QVariantList out;
      for (const Alias &alias : a.aliases)
        out << QVariantMap{{QStringLiteral("id"), alias.id.toString(QUuid::WithoutBraces)},
                           {QStringLiteral("text"), alias.name + QStringLiteral(" <") + alias.email + u'>'}};
      return out;
    }
    case AliasHintRole: {
      // The hint takes the account's own domain, the part after the last @, and falls back to a
      // sample domain when there is no @.
      const qsizetype at = a.email.lastIndexOf(u'@');
      return QStringLiteral("you@") + (at >= 0 ? a.email.mid(at + 1) : QStringLiteral("example.com"));
    }
  }
  return {};
}

void AccountsSettingsModel::reload() {
  QStringList ids;
  for (const Account &a : accounts_.accounts()) ids << a.id;
  // shown_ takes the new state before any signal goes out, and the old one is kept for the
  // comparison by row below.
  const QList<Account> before = std::exchange(shown_, accounts_.accounts());
  if (ids != ids_) {
    // Another order or another set: the rows are made again.
    beginResetModel();
    ids_ = ids;
    endResetModel();
    // Sent for a mere reordering as well, where the number of rows is the same.
    emit countChanged();
    return;
  }
  // The same accounts: only the rows that differ change, in place, so a key
  // typed in one account's field does not read every row's roles again.
  for (qsizetype i = 0; i < ids_.size(); ++i)
    if (before.value(i) != shown_.at(i)) emit dataChanged(index(int(i)), index(int(i)));
}

void AccountsSettingsModel::statusesChanged() {
  // Without rows the last index would be -1, which is no valid range. Only the two status roles
  // are named, so views need not read the others again.
  if (!ids_.isEmpty()) emit dataChanged(index(0), index(ids_.size() - 1), {StatusRole, StatusIsErrorRole});
}

// An id the store does not know changes nothing. The old error is cleared before the store is
// called, so that a failure reported during that call is not wiped out.
template <typename F> void AccountsSettingsModel::edit(const QString &id, F change, Typed typed) {
  std::optional<Account> a = accounts_.account(id);
  if (!a) return;
  change(*a);
  if (!saveError_.isEmpty()) {
    saveError_.clear();
    emit saveErrorChanged();
  }
  if (typed == Typed::yes)
    accounts_.updateWhileTyping(*a);
  else
    accounts_.update(*a);
}

void AccountsSettingsModel::finishTyping() { accounts_.flush(); }

void AccountsSettingsModel::setEnabled(const QString &id, bool on) {
  std::optional<Account> a = accounts_.account(id);
  if (!a) return;
  a->enabled = on;
  accounts_.update(*a);
  // Runs for both positions of the switch, so turning an account on does not add a second
  // synchronisation to a running one.
  engine_.stopSync(id);
  if (on) engine_.syncAccount(*a);
}

void AccountsSettingsModel::move(int from, int to) {
  // `to` is a gap between rows, counted before the move. With three rows, moving 0 to 2 puts the
  // first account between the other two, while 0 to 0 or 0 to 1 would leave the order as it is and
  // is dropped.
  if (from < 0 || from >= ids_.size() || to < 0 || to > ids_.size() || to == from || to == from + 1) return;
  accounts_.move({from}, to);
}

void AccountsSettingsModel::remove(const QString &id) {
  if (!accounts_.account(id)) return;
  // Synchronisation stops while the account is still in the store.
  engine_.stopSync(id);
  accounts_.remove(id);
}

void AccountsSettingsModel::setNickname(const QString &id, const QString &text) {
  // An emptied field is stored as no nickname, not as an empty one.
  edit(
      id, [&](Account &a) { a.nickname = text.isEmpty() ? std::nullopt : std::optional<QString>(text); }, Typed::yes);
}

void AccountsSettingsModel::setColor(const QString &id, const QColor &color) {
  if (!color.isValid()) return;
  edit(id, [&](Account &a) { a.colorHex = Color::hexString(color); });
}

QString AccountsSettingsModel::escapeSignature(const QString &text) {
  QString out = text;
  // The ampersand has to go first: "a<b" becomes "a&lt;b", and replacing & afterwards would damage
  // that into "a&amp;lt;b".
  out.replace(u'&', QStringLiteral("&amp;"));
  out.replace(u'<', QStringLiteral("&lt;"));
  out.replace(u'>', QStringLiteral("&gt;"));
  out.replace(u'"', QStringLiteral("&quot;"));
  out.replace(u'\n', QStringLiteral("<br>"));
  return out;
}

void AccountsSettingsModel::saveSignatureText(const QString &id, const QString &text) {
  // The text replaces the whole stored HTML, so formatting saved through saveSignatureHTML() does
  // not survive an edit made here.
  edit(id, [&](Account &a) { a.signatureHTML = escapeSignature(text); }, Typed::yes);
}

void AccountsSettingsModel::saveSignatureHTML(const QString &id, const QString &html) {
  edit(id, [&](Account &a) { a.signatureHTML = html; }, Typed::yes);
}

void AccountsSettingsModel::saveReplySignatureText(const QString &id, const QString &text) {
  edit(
      id,
      [&](Account &a) {
        // An empty reply signature is stored as no value, whereas an empty main signature is
        // stored as an empty string.
        a.replySignatureHTML = text.isEmpty() ? std::nullopt : std::optional<QString>(escapeSignature(text));
      },
      Typed::yes);
}

void AccountsSettingsModel::addAlias(const QString &id, const QString &name, const QString &email) {
  if (!email.contains(u'@')) return;
  edit(id, [&](Account &a) {
    Alias alias;
    // Each alias gets its own id, so two with the same address can be removed separately.
    alias.id = QUuid::createUuid();
    alias.name = name.isEmpty() ? a.displayName : name;
    alias.email = email.trimmed();
    a.aliases << alias;
  });
}

void AccountsSettingsModel::removeAlias(const QString &id, const QString &aliasID) {
  // Text that is no UUID parses to the null id, which matches none of the aliases made by
  // addAlias().
  const QUuid target = QUuid::fromString(aliasID);
  edit(id, [&](Account &a) { a.aliases.removeIf([&](const Alias &alias) { return alias.id == target; }); });
}

}  // namespace quirn
