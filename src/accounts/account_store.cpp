/*
 * Keeps the account list in memory and in its file, and answers requests for a password or access
 * token. An edit changes the list and signals before the file is written. Token requests go from
 * the cache to the keyring and, when the token has expired, to a refresh whose waiters are settled
 * together. The list, the token cache and the waiter table have no lock, so they belong to the
 * store's thread; credentialBlocking carries requests over from other threads.
 */
#include "accounts/account_store.h"

#include "accounts/accounts_log.h"
#include "accounts/oauth_flow.h"
#include "platform/keychain.h"
#include "protocols/mail_net_error.h"
#include "store/mail_store.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

#include <algorithm>

namespace quirn {

namespace {

QString oauthItem(const QString &id) { return id + QStringLiteral(".oauth"); }

// Returns a future that already holds the failure, so a caller handles it the same way as one that
// arrives after a refresh.
template <typename T> QFuture<T> failed(const MailNetError &e) {
  QPromise<T> p;
  p.start();
  p.setException(std::make_exception_ptr(e));
  p.finish();
  return p.future();
}

QFuture<QString> ready(const QString &value) {
  QPromise<QString> p;
  p.start();
  p.addResult(value);
  p.finish();
  return p.future();
}

} // namespace

AccountStore &AccountStore::shared() {
  // The static initialiser runs once even if several threads ask at the same time. moveToThread
  // can only push an object away from its current thread, so the creating thread does it here,
  // before others can reach the store.
  static AccountStore *store = [] {
    auto *s = new AccountStore(AccountFile::path());
    // Credentials are answered on the GUI thread whoever asked first.
    if (QCoreApplication *app = QCoreApplication::instance(); app && s->thread() != app->thread())
      s->moveToThread(app->thread());
    // Only the shared instance gets an eraser here; an instance made directly leaves stored mail
    // alone in remove unless one is set.
    s->setAccountDataEraser([](const QString &id) { MailStore::shared().deleteAccountData(id); });
    return s;
  }();
  return *store;
}

AccountStore::AccountStore(const QString &file, QObject *parent) : QObject(parent), file_(file) {
  writeLater_.setParent(this);  // moves with the store to the GUI thread
  writeLater_.setSingleShot(true);
  writeLater_.setInterval(kTypingPauseMs);
  connect(&writeLater_, &QTimer::timeout, this, &AccountStore::save);
  // The application's instance is never destroyed: the last typed text is
  // written as the application quits.
  if (QCoreApplication *app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, &AccountStore::flush);
  QFile in(file_);
  if (!in.exists()) return; // no list yet: empty, and nothing is written until a change
  if (!in.open(QIODevice::ReadOnly)) {
    loadError_ = QStringLiteral("The account list %1 could not be opened (%2). It was left unchanged.")
                     .arg(QFileInfo(file_).fileName(), in.errorString());
  } else if (auto list = AccountFile::decode(in.readAll())) {
    accounts_ = *list;
  } else {
    loadError_ = QStringLiteral("The account list %1 is damaged and could not be read. It was left unchanged.")
                     .arg(QFileInfo(file_).fileName());
  }
  // Nothing can be connected to the store's signals during construction, so the reason is logged
  // and kept for loadError instead of being emitted.
  if (loadError_) accountsLog(QStringLiteral("accounts: ") + *loadError_);
}

AccountStore::~AccountStore() { flush(); }

void AccountStore::setAccounts(const QList<Account> &accounts) {
  if (accounts == accounts_) return;
  accounts_ = accounts;
  emit accountsChanged();
}

std::optional<Account> AccountStore::account(const QString &id) const {
  for (const Account &a : accounts_)
    if (a.id == id) return a;
  return std::nullopt;
}

void AccountStore::save() {
  // Whatever is written is the whole list, a held-back change included.
  writeLater_.stop();
  if (loadError_) {
    emit saveFailed(*loadError_ + QStringLiteral(" Your changes are kept until Quirn quits but not saved; "
                                                 "repair or remove %1 and restart Quirn.")
                                      .arg(QDir::toNativeSeparators(QFileInfo(file_).absoluteFilePath())));
    return;
  }
  if (!AccountFile::saveTo(file_, accounts_)) {
    const QString reason = QStringLiteral("The account list could not be saved.");
    accountsLog(QStringLiteral("accounts: ") + reason);
    emit saveFailed(reason);
  }
}

void AccountStore::update(const Account &account) {
  auto it = std::find_if(accounts_.begin(), accounts_.end(), [&](const Account &a) { return a.id == account.id; });
  if (it == accounts_.end()) return;
  // Compared before the assignment overwrites the old value. The save below runs even when nothing
  // differs, which also writes out a change still held back from typing.
  const bool changed = *it != account;
  *it = account;
  if (changed) emit accountsChanged();
  save();
}

void AccountStore::updateWhileTyping(const Account &account) {
  auto it = std::find_if(accounts_.begin(), accounts_.end(), [&](const Account &a) { return a.id == account.id; });
  if (it == accounts_.end() || *it == account) return;
  *it = account;
  emit accountsChanged();
  // Starting a running timer restarts it: with keys at 0, 100 and 200 ms, the single write comes
  // at about 600 ms.
  writeLater_.start();
}

void AccountStore::flush() {
  if (writeLater_.isActive()) save();
}

void AccountStore::append(const QList<Account> &added) {
  if (added.isEmpty()) return;
  accounts_ += added;
  emit accountsChanged();
  save();
}

// The destination counts positions in the old list, so it is converted to an index among the
// accounts that stay. With A B C D, positions {0, 2} and destination 3, B and D stay, only B stood
// before 3, so insertAt is 1 and the result is B A C D.
void AccountStore::move(const QSet<int> &positions, int destination) {
  QList<Account> moved, kept;
  int insertAt = 0;
  for (int i = 0; i < accounts_.size(); ++i) {
    if (positions.contains(i)) {
      moved.append(accounts_.at(i));
    } else {
      if (i < destination) ++insertAt;
      kept.append(accounts_.at(i));
    }
  }
  for (int k = 0; k < moved.size(); ++k) kept.insert(insertAt + k, moved.at(k));
  setAccounts(kept);
  save();
}

void AccountStore::remove(const QString &idOfAccount) {
  // A copy: the caller's text may live in the list replaced below.
  const QString id = idOfAccount;
  QList<Account> rest;
  for (const Account &a : accounts_)
    if (a.id != id) rest.append(a);
  setAccounts(rest);
  save();
  // Both item names are removed because only the id is known here, not whether the account used a
  // password or tokens.
  Keychain::remove(id);
  Keychain::remove(oauthItem(id));
  if (eraser_) eraser_(id);
}

std::optional<QString> AccountStore::loadErrorAdvice() const {
  if (!loadError_) return std::nullopt;
  return *loadError_ + QStringLiteral(" Quirn shows no accounts and can't add or change any until the file "
                                      "is repaired or removed: %1. Then restart Quirn.")
                           .arg(QDir::toNativeSeparators(QFileInfo(file_).absoluteFilePath()));
}

bool AccountStore::saveTokens(const Account &account, const QString &password,
                              const std::optional<OAuthTokens> &tokens, QString *problem) {
  if (loadError_) {
    const QString reason =
        QStringLiteral("The account %1 was not saved, and neither was its password. ").arg(account.email) +
        *loadErrorAdvice();
    if (problem) *problem = reason;
    emit saveFailed(reason);
    return false;
  }
  // The secret is stored before anything else changes, so a refusal leaves the list, the cache and
  // the file as they were. Tokens and passwords use different item names and do not overwrite each
  // other.
  const bool stored = tokens ? Keychain::save(QString::fromUtf8(tokens->toJSONText()), oauthItem(account.id))
                             : Keychain::save(password, account.id);
  if (!stored) {
    if (problem)
      *problem = QStringLiteral("The keyring did not take the password, so the account was not added. "
                                "Check that the keyring is running and unlocked, then try again.");
    return false;
  }
  if (tokens) {
    tokenCache_.insert(account.id, *tokens);
    emit tokenCacheChanged();
  }
  // Stepped before accountsChanged and accountSaved, so their listeners already read the new
  // revision. A missing entry starts at 0, so the first stored secret gives 1.
  ++secretRevisions_[account.id];
  // Edited as a copy so that setAccounts can compare it with the old list: an unchanged record
  // does not emit accountsChanged, yet accountSaved still follows.
  QList<Account> list = accounts_;
  auto it = std::find_if(list.begin(), list.end(), [&](const Account &a) { return a.id == account.id; });
  if (it != list.end())
    *it = account;
  else
    list.append(account);
  setAccounts(list);
  save();
  emit accountSaved(account.id);
  return true;
}

QFuture<QString> AccountStore::credential(const Account &a) {
  if (a.auth == AuthKind::password) {
    // Passwords are looked up in the keyring on each request; only tokens are cached in the store.
    const Keychain::Lookup password = Keychain::lookup(a.id);
    if (password.text) return ready(*password.text);
    // Not a refused sign-in: nothing was tried, and nothing is wrong with
    // the account; it is tried again once the keyring is back.
    if (password.unavailable) return failed<QString>(MailNetError::keychainUnavailable());
    return failed<QString>(MailNetError::auth(
        QStringLiteral("No password saved for %1. Add it in Settings › Accounts.").arg(a.email)));
  }

  std::optional<OAuthTokens> tokens;
  if (auto it = tokenCache_.constFind(a.id); it != tokenCache_.constEnd()) {
    tokens = *it;
  } else if (const Keychain::Lookup item = Keychain::lookup(oauthItem(a.id)); item.text) {
    tokens = OAuthTokens::fromJSONText(item.text->toUtf8());
  } else if (item.unavailable) {
    return failed<QString>(MailNetError::keychainUnavailable());
  }
  if (!tokens)
    return failed<QString>(MailNetError::auth(
        QStringLiteral("Sign in to %1 again in Settings › Accounts.").arg(a.email)));

  if (!(tokens->expires < now())) {
    // Only tokens just read from the keyring are inserted, so a cache hit does not signal a
    // change.
    if (!tokenCache_.contains(a.id)) {
      tokenCache_.insert(a.id, *tokens);
      emit tokenCacheChanged();
    }
    return ready(tokens->accessToken);
  }

  // Expired: one refresh per account at a time; later callers wait for it.
  auto waiter = std::make_shared<QPromise<QString>>();
  waiter->start();
  QFuture<QString> future = waiter->future();
  // Checked before the append below creates the entry. If three connections ask together, the
  // first starts the request, the other two only add waiters, and one finishRefresh answers all
  // three.
  const bool inFlight = refreshing_.contains(a.id);
  refreshing_[a.id].append(waiter);
  if (!inFlight) {
    const QString id = a.id;
    // The id is copied because the caller's account may be gone when the reply arrives. Passing
    // this as context runs the continuation on the store's thread, and taking the future rather
    // than its value lets it run after a failure too.
    OAuthFlow::refresh(tokens->refreshToken, a.auth == AuthKind::oauthGoogle)
        .then(this, [this, id](QFuture<OAuthTokens> done) { finishRefresh(id, done); });
  }
  return future;
}

void AccountStore::finishRefresh(const QString &id, QFuture<OAuthTokens> done) {
  // Taken out before anyone is answered, so a credential call made in response starts a new
  // refresh instead of joining a list already being settled.
  const auto waiters = refreshing_.take(id);
  try {
    // Abandoned only when the application shuts down mid-request.
    // A failed future counts as cancelled too: waiting rethrows its failure.
    if (done.resultCount() == 0) {
      done.waitForFinished();
      throw MailNetError::auth(QStringLiteral("Couldn't sign in. Please try again."));
    }
    const OAuthTokens fresh = done.result();
    Keychain::save(QString::fromUtf8(fresh.toJSONText()), oauthItem(id));
    // Cached before the waiters are answered, so a request made as soon as one resumes finds the
    // new token.
    tokenCache_.insert(id, fresh);
    emit tokenCacheChanged();
    for (const auto &w : waiters) {
      w->addResult(fresh.accessToken);
      w->finish();
    }
  } catch (...) {
    // The stored tokens stay as they were, so the next call tries again.
    const std::exception_ptr error = std::current_exception();
    for (const auto &w : waiters) {
      w->setException(error);
      w->finish();
    }
  }
}

QString AccountStore::credentialBlocking(const Account &account) {
  QFuture<QString> future;
  if (QThread::currentThread() == thread()) {
    future = credential(account);
    // Only reached from GUI-thread code that cannot wait asynchronously: let
    // the refresh's network reply arrive.
    if (!future.isFinished()) {
      // finishRefresh runs on this same thread, so a plain wait would block the very event that
      // ends it; a nested event loop keeps events flowing.
      QFutureWatcher<QString> watcher;
      QEventLoop loop;
      // Connected before setFuture so that a finish arriving in between is not missed.
      connect(&watcher, &QFutureWatcher<QString>::finished, &loop, &QEventLoop::quit);
      watcher.setFuture(future);
      if (!future.isFinished()) loop.exec();
    }
  } else {
    // The blocking call keeps the captured locals alive while the lambda runs. It waits only for
    // credential to return; a refresh still under way is waited for below, on the worker thread.
    QMetaObject::invokeMethod(this, [&] { future = credential(account); }, Qt::BlockingQueuedConnection);
  }
  // The call can come back without having run (the GUI thread dropped it
  // while quitting), or a refresh can end without a value: then nothing was
  // read, as when the keyring does not answer. A stored failure is thrown
  // by the wait.
  future.waitForFinished();
  if (future.resultCount() == 0) throw MailNetError::keychainUnavailable();
  return future.result();
}

bool providerSavesSentMail(const Account &account) {
  switch (account.provider) {
  case ProviderKind::gmail:
  case ProviderKind::outlook:
  case ProviderKind::yahoo:
  case ProviderKind::aol:
    return true;
  default:
    break;
  }
  // Accounts of other provider kinds are judged by their IMAP host: one set up by hand with
  // imap.gmail.com still counts.
  return account.imap.host.contains(QLatin1String("gmail")) ||
         account.imap.host.contains(QLatin1String("office365"));
}

} // namespace quirn
