#pragma once
// Shared pieces of the AI tests: a client over its own settings, account
// list and store, and waiting for its futures.

#include "accounts/account_store.h"
#include "ai/ai_client.h"
#include "settings/prefs.h"
#include "store/mail_store.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFuture>
#include <QTimer>

#include <memory>
#include <optional>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace quirn::test {

// Runs the event loop until the future is finished, within a bound that a
// passing run never reaches.
template <typename T> bool awaitFuture(const QFuture<T> &future, int boundMs = 120000) {
  QDeadlineTimer bound(boundMs);
  while (!future.isFinished() && !bound.hasExpired()) {
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return future.isFinished();
}

// Runs the event loop for about `ms` milliseconds.
inline void spin(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// What a finished future holds: its value, or the failure's text and kind.
template <typename T> struct Outcome {
  std::optional<T> value;
  QString error;
  bool aiError = false;          // AIError
  bool connectionError = false;  // AIConnectionError
  AIConnectionError::Kind connectionKind = AIConnectionError::Kind::other;
};

template <typename T> Outcome<T> outcomeOf(QFuture<T> future) {
  Outcome<T> o;
  if (!awaitFuture(future)) {
    o.error = QStringLiteral("<not finished>");
    return o;
  }
  try {
    future.waitForFinished();  // throws the failure, if any
    if (future.isCanceled() && future.resultCount() == 0) {
      o.error = QStringLiteral("<canceled>");
      return o;
    }
    o.value = future.result();
  } catch (const AIError &e) {
    o.error = e.text();
    o.aiError = true;
  } catch (const AIConnectionError &e) {
    o.error = e.text();
    o.connectionError = true;
    o.connectionKind = e.kind();
  } catch (...) {
    o.error = QStringLiteral("<other exception>");
  }
  return o;
}

// A client over a fresh account list and store, with the settings reset to
// the provider's defaults.
class AIFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  void choose(AIProvider provider, const QString &model = {}, const QString &base = {});
  void addAccount(const QString &displayName);

  QString dir_;
  Prefs prefs_;
  std::unique_ptr<AccountStore> accounts_;
  std::unique_ptr<MailStore> store_;
  std::unique_ptr<AIClient> client_;
};

MailMessage mailMessage(const QString &id, const QString &subject, const QString &body, const QDateTime &date,
                        FolderRole role = FolderRole::inbox);

} // namespace quirn::test
