#pragma once
// Photos of correspondents from the desktop's address book, for avatars.
// Avatars ask every time they are drawn, so the answer comes at once: a
// found photo from the cache, an address not seen before starts one lookup
// on the worker and is answered with nothing until it ends, and an address
// without a photo is asked for once a run. `changed` redraws the avatars.

#include "platform/contact_book.h"

#include <QDBusServiceWatcher>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <QUrl>

#include <functional>
#include <memory>

class QQmlEngine;

namespace quirn {

class Prefs;

class ContactPhotos : public QObject {
  Q_OBJECT
  // Bumped whenever what `photoURL` answers may have changed.
  Q_PROPERTY(int revision READ revision NOTIFY changed)

 public:
  // Runs on the worker, one call at a time.
  using Lookup = std::function<ContactBook::Result(const QString &key)>;

  static ContactPhotos &shared();
  // `lookup` stands in for the address book (tests count calls through it).
  explicit ContactPhotos(Prefs &prefs, Lookup lookup = {}, QObject *parent = nullptr);
  ~ContactPhotos() override;

  // GUI thread. Nothing while the setting is off or the book is not there.
  QImage photo(const QString &address);
  // The avatar's picture address for `photo`, empty for none; `revision` is
  // only there so that a binding follows `changed`.
  Q_INVOKABLE QUrl photoURL(const QString &address, int revision = 0);
  // Records a lookup's result (GUI thread).
  void store(const QString &key, const ContactBook::Result &result);

  int revision() const { return revision_; }
  // Whether the address book's service is on the session bus: this desktop's
  // access to Contacts.
  bool bookAvailable() const { return available_; }
  // For the image provider, on any thread.
  QImage cached(const QString &key) const;

  static QString key(const QString &address) { return address.toLower(); }
  static QUrl urlFor(const QString &key);
  // Gives `engine` the "contactphotos" image provider that the addresses of
  // `photoURL` point at.
  static void registerWith(QQmlEngine *engine);

 signals:
  void changed();

 private:
  void watchBook();
  void setAvailable(bool available);
  void bump();

  Prefs &prefs_;
  Lookup lookup_;
  QHash<QString, QImage> cache_;
  QSet<QString> missing_;
  QSet<QString> pending_;
  mutable QMutex cacheLock_;  // the provider reads `cache_` from loader threads
  int revision_ = 0;
  bool watching_ = false;
  bool quitting_ = false;
  bool available_ = false;
  std::unique_ptr<QDBusServiceWatcher> watcher_;
  // One worker, so the book is opened once and lookups never overlap.
  QThreadPool worker_;
  std::shared_ptr<ContactBook> book_;
};

}  // namespace quirn
