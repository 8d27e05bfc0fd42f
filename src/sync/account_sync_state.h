#pragma once

#include <QDateTime>
#include <QString>

namespace quirn {

// What an account's synchronisation reports to the engine after each step.
struct AccountSyncState {
  enum class Kind { idle, error, syncing };
  Kind kind = Kind::idle;
  QDateTime lastSuccess;  // idle: when the last pass ended
  QString error;          // error: the text shown to the user

  static AccountSyncState idle(const QDateTime &at) { return {Kind::idle, at, {}}; }
  static AccountSyncState failed(const QString &text) { return {Kind::error, {}, text}; }
  static AccountSyncState syncing() { return {Kind::syncing, {}, {}}; }
  bool operator==(const AccountSyncState &) const = default;
};

} // namespace quirn
