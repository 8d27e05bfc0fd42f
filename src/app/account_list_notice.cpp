/*
 * Holds the latest account-list failure text for the banner: a load error seeds it at
 * construction, each failed save replaces it and shows it again, dismissing keeps the text.
 */
#include "app/account_list_notice.h"

#include "accounts/account_store.h"

namespace quirn {

AccountListNotice::AccountListNotice(AccountStore &accounts, QObject *parent) : QObject(parent) {
  if (const auto advice = accounts.loadErrorAdvice()) show(*advice);
  connect(&accounts, &AccountStore::saveFailed, this, &AccountListNotice::show);
}

void AccountListNotice::show(const QString &text) {
  text_ = text;
  shown_ = true;
  emit changed();
}

void AccountListNotice::dismiss() {
  if (!shown_) return;
  shown_ = false;
  emit changed();
}

}  // namespace quirn
