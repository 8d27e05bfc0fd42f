#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quirn {

// Where the secrets physically live. The application uses the desktop's
// Secret Service; tests choose an in-memory store with the environment
// variable QUIRN_KEYCHAIN_BACKEND=memory. Writes never fall back to a
// plain-text file.
class KeychainBackend {
public:
  virtual ~KeychainBackend() = default;
  // The item's bytes; nullopt when there is no such item or it cannot be read.
  virtual std::optional<QByteArray> read(const QString &name) = 0;
  // The same answer without waiting for it: `done` runs on the GUI thread's
  // event loop, never before this returns. GUI thread; the backend outlives
  // the call. The default reads at the loop's next turn.
  virtual void readLater(const QString &name, std::function<void(std::optional<QByteArray>)> done);
  // Empty on success, else a short reason for the log (never the secret).
  virtual QString write(const QString &name, const QByteArray &data) = 0;
  // The same write without waiting for it; `done` hears write()'s answer on
  // the GUI thread's event loop. A read asked for later sees it. GUI thread.
  // The default writes at once and answers at the loop's next turn.
  virtual void writeLater(const QString &name, const QByteArray &data, std::function<void(QString)> done);
  // Deleting a missing item is no error.
  virtual void remove(const QString &name) = 0;
  // False when the store cannot be asked at all: the keyring is locked or not
  // running. A locked keyring answers reads as if the item were missing, so
  // callers ask this to tell the two apart. Never prompts the user.
  virtual bool available() { return true; }
  // The keyring daemon went away or came back: forget what was learnt of
  // the old one (a client library may keep its session open to it).
  virtual void reconnect() {}
};

std::unique_ptr<KeychainBackend> makeMemoryKeychainBackend();
std::unique_ptr<KeychainBackend> makeSecretServiceKeychainBackend();

// The application's secrets (account passwords, OAuth tokens as JSON, AI
// API keys) as items of one service, each named by its item name: an
// account's id, the id followed by ".oauth", "ai." followed by a provider.
// Called from the GUI thread; a call from another thread is carried out on
// the GUI thread while the caller waits.
class Keychain {
public:
  // The service every item belongs to.
  static constexpr const char *kService = "org.quirn.Quirn";

  // The item's text; nullopt when it is missing or its data is not UTF-8.
  static std::optional<QString> read(const QString &name);
  // The item's text as read() gives it, delivered to `done` later on the GUI
  // thread, so that a view never waits on the keyring. GUI thread only.
  static void readLater(const QString &name, std::function<void(std::optional<QString>)> done);

  // A read that tells a missing item from a keyring that cannot be asked.
  struct Lookup {
    std::optional<QString> text;
    bool unavailable = false;  // locked or not running: `text` says nothing
  };
  // Asks nothing of a keyring known to be locked, so no unlock prompt
  // appears each time a connection retries.
  static Lookup lookup(const QString &name);
  // Replaces the item in place: when the write fails the old value stays. A
  // failed write is logged (never the secret) and gives false.
  static bool save(const QString &secret, const QString &name);
  // The same without waiting, for a view that stores as the user types:
  // writes land in the order they were asked for, and a read asked for
  // after one sees it. A failure is logged (never the secret). GUI thread.
  static void saveLater(const QString &secret, const QString &name);
  // Deletes the item; a missing item is silently ignored.
  static void remove(const QString &name);

  // The backend in use (chosen on first use from QUIRN_KEYCHAIN_BACKEND).
  static KeychainBackend &backend();
  // Replaces the backend for the rest of the run (tests).
  static void setBackend(std::unique_ptr<KeychainBackend> backend);
};

} // namespace quirn
