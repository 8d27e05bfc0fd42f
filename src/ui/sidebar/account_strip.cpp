/*
 * Works out what an account button shows and what pressing it does. Texts, symbols and colours are
 * computed from the account passed in, while choose() and restartSync() act on the AppState or
 * MailEngine they are given. isSelected() and choose() both ask isAccountlessView(), so the views
 * in which no button is lit are the same ones that choosing an account leaves.
 */
#include "ui/sidebar/account_strip.h"

#include "engine/mail_engine.h"
#include "settings/app_state.h"

#include <QRegularExpression>

namespace quirn {

QString AccountStrip::avatarInitials(const Account &account) {
  const QString source = account.displayName.isEmpty() ? account.email : account.displayName;
  static const QRegularExpression splitter(QStringLiteral("[ .@]"));
  QString out;
  int taken = 0;
  for (const QString &piece : source.split(splitter, Qt::SkipEmptyParts)) {
    // UCS-4 keeps a letter outside the basic plane whole, where the first QChar would be half of a
    // surrogate pair. For "7 Oak.Lane" the piece "7" is skipped and the result is "OL".
    const QList<uint> ucs4 = piece.toUcs4();
    if (ucs4.isEmpty() || !QChar::isLetter(ucs4.first())) continue;
    const char32_t first = ucs4.first();
    out += QString::fromUcs4(&first, 1).toUpper();
    // Pieces are counted, not characters, since upper-casing can lengthen the text: "ß" becomes
    // "SS".
    if (++taken == 2) break;
  }
  return out;
}

QString AccountStrip::countBadgeText(qint64 n) { return n < 100 ? QString::number(n) : QStringLiteral("99+"); }

QString AccountStrip::providerSymbol(ProviderKind provider) {
  switch (provider) {
    case ProviderKind::gmail: return QStringLiteral("envelope.fill");
    case ProviderKind::outlook: return QStringLiteral("envelope.badge.fill");
    case ProviderKind::icloud: return QStringLiteral("icloud.fill");
    default: return QStringLiteral("at");
  }
}

QColor AccountStrip::providerColor(ProviderKind provider) {
  switch (provider) {
    case ProviderKind::gmail: return QColor::fromRgbF(0.92f, 0.26f, 0.21f);
    case ProviderKind::outlook: return QColor::fromRgbF(0.0f, 0.47f, 0.84f);
    case ProviderKind::icloud: return QColor::fromRgbF(0.2f, 0.6f, 1.0f);
    default: return {};
  }
}

bool AccountStrip::isAccountlessView(const Mailbox &mailbox) {
  const auto k = mailbox.kind();
  return k == Mailbox::Kind::needsReply || k == Mailbox::Kind::snoozed || k == Mailbox::Kind::brief ||
         k == Mailbox::Kind::calendar;
}

bool AccountStrip::isSelected(const std::optional<QString> &accountID, const std::optional<QString> &filter,
                              const Mailbox &mailbox) {
  // Two empty optionals compare equal, which lights All Inboxes while no filter is set.
  return accountID == filter && !isAccountlessView(mailbox);
}

void AccountStrip::choose(AppState &app, bool smartInbox, const std::optional<QString> &accountID) {
  app.setAccountFilter(accountID);
  // Any other mailbox stays open and is merely seen under the new filter.
  if (isAccountlessView(app.mailbox())) app.setMailbox(smartInbox ? Mailbox::important() : Mailbox::allInboxes());
}

void AccountStrip::restartSync(MailEngine &engine, const Account &account) {
  engine.stopSync(account.id);
  if (account.enabled) engine.syncAccount(account);
}

QString AccountStrip::tooltip(const Account &account) {
  // A nickname that is set but empty counts as none; the address then stands on both sides of the
  // dash.
  const QString name = account.nickname && !account.nickname->isEmpty() ? *account.nickname : account.email;
  return name + QStringLiteral(" \u2014 ") + account.email;
}

}  // namespace quirn
