#pragma once

#include "accounts/oauth_flow.h"

#include <QFuture>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>

#include <optional>

namespace quirn::test {

// The loopback authorisation server of fake_oauth_server.py, started and
// stopped by each test that uses it. While it runs, both providers point at it.
class FakeOAuthServer {
public:
  static constexpr const char *kClientID = "test-client.apps.example";

  FakeOAuthServer();
  ~FakeOAuthServer();

  bool running() const { return port_ != 0; }
  QUrl url(const QString &path) const;
  // {"authorize": "ok" | "wrong-state" | "error", "expires_in": n, "refresh_delay": s}
  void setMode(const QJsonObject &mode);
  QJsonObject stats();

private:
  QProcess process_;
  quint16 port_ = 0;
};

// Plays the browser: requests the authorisation URL and follows the redirect
// to the flow's loopback listener.
bool followInBrowser(const QUrl &url);

// Runs the event loop until the future is finished (or a generous safety
// bound passes, so that a fault fails the test instead of hanging it).
template <typename T> bool await(const QFuture<T> &future);
bool awaitCondition(const std::function<bool()> &done);

template <typename T> bool await(const QFuture<T> &future) {
  return awaitCondition([&] { return future.isFinished(); });
}

// The MailNetError text a future failed with, or nullopt when it did not fail so.
template <typename T> std::optional<QString> failureText(QFuture<T> future);

} // namespace quirn::test

#include "protocols/mail_net_error.h"

template <typename T> std::optional<QString> quirn::test::failureText(QFuture<T> future) {
  try {
    future.result();
  } catch (const MailNetError &e) {
    return e.errorDescription();
  } catch (...) {
    return QStringLiteral("<other exception>");
  }
  return std::nullopt;
}
