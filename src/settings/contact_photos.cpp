#include "settings/contact_photos.h"

#include "settings/prefs.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QImageReader>
#include <QMutexLocker>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QStandardPaths>

namespace quirn {

namespace {

constexpr const char *kProvider = "contactphotos";
// Avatars are small: a contact's full picture is kept at this size.
constexpr int kMaxSide = 256;
// The most a card's picture may take decoded (a 4096 × 4096 picture).
constexpr int kDecodeLimitMB = 64;

// Whether a session bus is there to ask, without starting one: with neither
// an address nor the runtime folder's socket, D-Bus would try to launch a
// bus of its own.
bool sessionBusConfigured() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

class ContactPhotoProvider : public QQuickImageProvider {
 public:
  explicit ContactPhotoProvider(ContactPhotos &photos) : QQuickImageProvider(QQuickImageProvider::Image), photos_(photos) {}
  QImage requestImage(const QString &id, QSize *size, const QSize &) override {
    const QImage image = photos_.cached(QUrl::fromPercentEncoding(id.toUtf8()));
    if (size) *size = image.size();
    return image;
  }

 private:
  ContactPhotos &photos_;
};

}  // namespace

ContactPhotos &ContactPhotos::shared() {
  // Lives for the run: avatars ask until the last window goes. At the quit
  // a running lookup is given a moment; none starts after it.
  static ContactPhotos *instance = [] {
    auto *photos = new ContactPhotos(Prefs::shared());
    if (QCoreApplication *app = QCoreApplication::instance()) {
      QObject::connect(app, &QCoreApplication::aboutToQuit, photos, [photos] {
        photos->quitting_ = true;
        photos->worker_.clear();
        photos->worker_.waitForDone(3000);
        photos->watcher_.reset();
      });
    }
    return photos;
  }();
  return *instance;
}

ContactPhotos::ContactPhotos(Prefs &prefs, Lookup lookup, QObject *parent)
    : QObject(parent), prefs_(prefs), lookup_(std::move(lookup)) {
  worker_.setMaxThreadCount(1);
  if (!lookup_) {
    book_ = std::make_shared<ContactBook>();
    lookup_ = [book = book_](const QString &key) { return book->lookup(key); };
  }
  // Off hides the cached photos, on shows them again at once.
  connect(&prefs_, &Prefs::contactPhotosChanged, this, &ContactPhotos::bump);
}

ContactPhotos::~ContactPhotos() {
  // A lookup still running answers into nothing.
  worker_.clear();
  worker_.waitForDone();
}

QUrl ContactPhotos::urlFor(const QString &key) {
  return QUrl(QStringLiteral("image://%1/").arg(QLatin1String(kProvider)) +
              QString::fromLatin1(QUrl::toPercentEncoding(key)));
}

void ContactPhotos::watchBook() {
  if (watching_) return;
  watching_ = true;
  if (!sessionBusConfigured()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  const QString name = QString::fromLatin1(ContactBook::kRegistryService);
  watcher_ = std::make_unique<QDBusServiceWatcher>(
      name, bus, QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration);
  connect(watcher_.get(), &QDBusServiceWatcher::serviceRegistered, this, [this] { setAvailable(true); });
  connect(watcher_.get(), &QDBusServiceWatcher::serviceUnregistered, this, [this] { setAvailable(false); });
  // Asked without blocking: avatars are being drawn.
  auto *call = new QDBusPendingCallWatcher(bus.interface()->asyncCall(QStringLiteral("NameHasOwner"), name), this);
  connect(call, &QDBusPendingCallWatcher::finished, this, [this, call] {
    const QDBusPendingReply<bool> reply = *call;
    if (reply.isValid() && reply.value()) setAvailable(true);
    call->deleteLater();
  });
}

void ContactPhotos::setAvailable(bool available) {
  if (available_ == available) return;
  available_ = available;
  // Addresses asked for meanwhile are looked up at their next drawing.
  bump();
}

void ContactPhotos::bump() {
  ++revision_;
  emit changed();
}

QImage ContactPhotos::photo(const QString &address) {
  if (quitting_ || !prefs_.contactPhotos()) return {};
  watchBook();
  if (!available_) return {};
  const QString k = key(address);
  {
    QMutexLocker lock(&cacheLock_);
    const auto found = cache_.constFind(k);
    if (found != cache_.constEnd()) return *found;
  }
  if (missing_.contains(k) || pending_.contains(k)) return {};
  pending_.insert(k);
  // The destructor waits for the worker, so `this` outlives every lookup;
  // a result posted to it meanwhile is dropped with it.
  worker_.start([this, k, lookup = lookup_] {
    const ContactBook::Result result = lookup(k);
    QMetaObject::invokeMethod(this, [this, k, result] { store(k, result); }, Qt::QueuedConnection);
  });
  return {};
}

QUrl ContactPhotos::photoURL(const QString &address, int) {
  return photo(address).isNull() ? QUrl() : urlFor(key(address));
}

void ContactPhotos::store(const QString &key, const ContactBook::Result &result) {
  pending_.remove(key);
  if (result.answer == ContactBook::Answer::unavailable) {
    // The book would not open: as without access, nothing is recorded.
    setAvailable(false);
    return;
  }
  QImage image;
  if (result.answer == ContactBook::Answer::photo && !result.data.isEmpty()) {
    // A card's picture is outside data: its decoded size is bounded.
    QBuffer buffer;
    buffer.setData(result.data);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kDecodeLimitMB);
    image = reader.read();
  }
  if (image.isNull()) {
    missing_.insert(key);
    return;
  }
  if (image.width() > kMaxSide || image.height() > kMaxSide)
    image = image.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  {
    QMutexLocker lock(&cacheLock_);
    cache_.insert(key, image);
  }
  bump();
}

QImage ContactPhotos::cached(const QString &key) const {
  QMutexLocker lock(&cacheLock_);
  return cache_.value(key);
}

void ContactPhotos::registerWith(QQmlEngine *engine) {
  if (engine && !engine->imageProvider(QLatin1String(kProvider)))
    engine->addImageProvider(QLatin1String(kProvider), new ContactPhotoProvider(shared()));
}

}  // namespace quirn
