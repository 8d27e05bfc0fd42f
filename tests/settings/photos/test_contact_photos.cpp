// Contact photos from a real address book: Evolution Data Server on a
// private session bus, its cards added through libebook as a contacts
// application would. Avatars ask while they are drawn: one lookup per
// address, in any letter case, and nothing asked or kept while the setting
// is off or the book's service is not there.
#include <libebook/libebook.h>

#include "peers/private_bus.h"
#include "settings/contact_photos.h"
#include "settings/prefs.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>

using namespace quirn;

// The book's client library is built without frame pointers: only full stacks
// reach the frames that tests/lsan.supp names for its objects kept at exit.
extern "C" const char *__asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace {

bool waitFor(const std::function<bool()> &done, int ms = 60000) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (done()) return true;
    QTest::qWait(20);
  }
  return done();
}

QByteArray png(QColor colour, int w = 64, int h = 48) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  return bytes;
}

// A card as a contacts application writes it; `photo` empty for none.
QByteArray vcard(const QString &name, const QString &email, const QByteArray &photo) {
  QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name.toUtf8() + "\r\nEMAIL;TYPE=INTERNET:" + email.toUtf8() + "\r\n";
  if (!photo.isNull()) card += "PHOTO;ENCODING=b;TYPE=PNG:" + photo.toBase64() + "\r\n";
  return card + "END:VCARD\r\n";
}

// A card whose photo is a file the book points at.
QByteArray vcardWithFile(const QString &name, const QString &email, const QString &path) {
  return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name.toUtf8() + "\r\nEMAIL;TYPE=INTERNET:" + email.toUtf8() +
         "\r\nPHOTO;VALUE=uri:" + QUrl::fromLocalFile(path).toEncoded() + "\r\nEND:VCARD\r\n";
}

// The same green picture as a file in `folder`.
QString pictureFile(const QString &folder) {
  QDir().mkpath(folder);
  const QString path = folder + "/photo.png";
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(png(QColor(0x20, 0xc0, 0x40))) > 0);
  return path;
}

// A valid picture that takes 67 MB decoded: over the decoding bound, though
// Qt's own default limit would decode it.
QByteArray hugePNG() {
  QImage img(8200, 8200, QImage::Format_Grayscale8);
  img.fill(0x80);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  return bytes;
}

// Adds cards to the system book, starting the book's services on the bus.
bool addCards(const QList<QByteArray> &cards) {
  GError *error = nullptr;
  ESourceRegistry *registry = e_source_registry_new_sync(nullptr, &error);
  if (!registry) {
    ADD_FAILURE() << "no source registry: " << (error ? error->message : "");
    g_clear_error(&error);
    return false;
  }
  ESource *source = e_source_registry_ref_builtin_address_book(registry);
  EClient *client = source ? e_book_client_connect_sync(source, 1, nullptr, &error) : nullptr;

  if (source) g_object_unref(source);
  bool ok = client != nullptr;
  if (!client) ADD_FAILURE() << "the system book did not open: " << (error ? error->message : "");
  g_clear_error(&error);
  if (client) {
    GSList *contacts = nullptr;
    for (const QByteArray &c : cards) contacts = g_slist_append(contacts, e_contact_new_from_vcard(c.constData()));
    ok = e_book_client_add_contacts_sync(E_BOOK_CLIENT(client), contacts, E_BOOK_OPERATION_FLAG_NONE, nullptr, nullptr,
                                         &error);
    if (!ok) ADD_FAILURE() << "cards not added: " << (error ? error->message : "");
    g_clear_error(&error);
    g_slist_free_full(contacts, g_object_unref);
    g_object_unref(client);
  }
  g_object_unref(registry);
  return ok;
}

// Items of the scene by name, through the visual tree (a Repeater's items
// are not the root's object children).
QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name) {
  QList<QQuickItem *> out;
  for (QQuickItem *child : root->childItems()) {
    if (child->objectName() == name) out << child;
    out << itemsNamed(child, name);
  }
  return out;
}

bool registryOnBus() {
  return QDBusConnection::sessionBus().interface()->isServiceRegistered(ContactBook::kRegistryService);
}

class ContactPhotosTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The book's services keep their settings in memory, not in the
    // machine's dconf.
    env.insert("GSETTINGS_BACKEND", "memory");
    qputenv("GSETTINGS_BACKEND", "memory");
    bus_ = new test::PrivateBus(env);
    ASSERT_TRUE(bus_->ok());
    // A home folder of the test's own: picture files are read only inside it
    // or the data folder (where the book keeps the pictures it stores).
    home_ = test::freshDir("home");
    qputenv("HOME", home_.toUtf8());
    // Before anything in this process opens the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().toUtf8());
  }
  static void TearDownTestSuite() {
    // The book's client library raises SIGTERM in its own thread when its
    // bus goes away, as a session's end; here the test is ending anyway.
    std::signal(SIGTERM, SIG_IGN);
    delete bus_;
    bus_ = nullptr;
  }
  static test::PrivateBus *bus_;
  static QString home_;
};
test::PrivateBus *ContactPhotosTest::bus_ = nullptr;
QString ContactPhotosTest::home_;

TEST_F(ContactPhotosTest, OneLookupPerAddressOnlyWithTheBookAndTheSetting) {
  Prefs prefs;
  prefs.setContactPhotos(true);
  std::atomic<int> lookups{0};
  auto book = std::make_shared<ContactBook>();
  ContactPhotos photos(prefs, [&lookups, book](const QString &key) {
    ++lookups;
    return book->lookup(key);
  });

  // No book on the bus yet: initials, nothing asked and nothing kept.
  ASSERT_FALSE(registryOnBus());
  EXPECT_TRUE(photos.photo("ann@example.com").isNull());
  // Nothing is waited for here: a slow answer only makes this check weaker.
  QTest::qWait(500);
  EXPECT_TRUE(photos.photo("ann@example.com").isNull());
  EXPECT_EQ(lookups, 0);

  const QByteArray annPhoto = png(QColor(0x20, 0xc0, 0x40));
  ASSERT_TRUE(addCards({
      vcard("Ann", "Ann.Photo@Example.COM", annPhoto),
      vcard("Broken", "broken@example.org", "not a picture"),
      vcard("Plain", "plain@example.org", QByteArray()),
      vcard("Empty", "empty@example.org", QByteArray("")),
      vcardWithFile("Near", "near@example.org", pictureFile(home_ + "/Pictures")),
      vcardWithFile("Far", "far@example.org", pictureFile(test::freshDir("outside-home"))),
      vcard("Huge", "huge@example.org", hugePNG()),
  }));
  ASSERT_TRUE(waitFor([&] { return photos.bookAvailable(); })) << "the registry never showed on the bus";

  struct Row {
    const char *name;
    QString asked;     // as avatars ask
    QString again;     // another form of the same address
    bool photo;
  };
  const QList<Row> rows = {
      {"the card's address in another letter case", "ann.photo@example.com", "ANN.PHOTO@example.com", true},
      {"image data that is not a picture", "broken@example.org", "Broken@Example.org", false},
      {"a card without a photo", "plain@example.org", "plain@example.org", false},
      {"an empty photo", "empty@example.org", "empty@example.org", false},
      {"a picture file in the home folder", "near@example.org", "near@example.org", true},
      {"a picture file outside the home and data folders", "far@example.org", "far@example.org", false},
      {"a picture larger than the decoding bound", "huge@example.org", "huge@example.org", false},
      {"no card", "nobody@example.net", "nobody@example.net", false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    const int before = lookups;
    // Many avatars of one new address drawn at once: one lookup.
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(photos.photo(i % 2 ? r.asked : r.again).isNull());
    const QString key = ContactPhotos::key(r.asked);
    ASSERT_TRUE(waitFor([&] { return lookups == before + 1 && !photos.photo(r.again).isNull() == r.photo; }))
        << lookups << " lookups, " << (photos.photo(r.again).isNull() ? "no photo" : "a photo");
    // The lookup's answer is stored on the GUI thread after it returns.
    QTest::qWait(200);
    EXPECT_EQ(lookups, before + 1);
    const QImage image = photos.photo(r.again);
    EXPECT_EQ(!image.isNull(), r.photo);
    if (r.photo) {
      EXPECT_EQ(image.size(), QSize(64, 48));
      EXPECT_EQ(QColor(image.pixel(10, 10)), QColor(0x20, 0xc0, 0x40));
      EXPECT_EQ(photos.cached(key).size(), QSize(64, 48)) << "the image provider's view";
      EXPECT_EQ(photos.photoURL(r.asked), ContactPhotos::urlFor(key));
    } else {
      EXPECT_TRUE(photos.photoURL(r.asked).isEmpty());
    }
    EXPECT_EQ(lookups, before + 1) << "asked again after the answer";
  }

  // Off hides the photo and asks nothing; on shows it again at once.
  const int revision = photos.revision();
  const int before = lookups;
  prefs.setContactPhotos(false);
  EXPECT_GT(photos.revision(), revision) << "avatars are not told to redraw";
  EXPECT_TRUE(photos.photo("ann.photo@example.com").isNull());
  EXPECT_TRUE(photos.photo("new@example.net").isNull());
  prefs.setContactPhotos(true);
  EXPECT_FALSE(photos.photo("ann.photo@example.com").isNull());
  QTest::qWait(200);
  EXPECT_EQ(lookups, before) << "a lookup ran while the setting was off";
}

// The real avatars: fifty of one address in a window all show the photo
// once it arrives, through the shared instance and its image provider.
TEST_F(ContactPhotosTest, AvatarsShowTheBooksPhoto) {
  Prefs::shared().setContactPhotos(true);
  ASSERT_TRUE(addCards({vcard("Bea", "Bea@Example.org", png(QColor(0x30, 0x40, 0xe0), 80, 80))}));
  auto view = std::make_unique<QQuickView>();
  view->engine()->addImportPath(QStringLiteral("qrc:/"));
  view->setSource(QUrl::fromLocalFile(test::sourceDir() + "/tests/settings/photos/Avatars.qml"));
  for (const QQmlError &e : view->errors()) ADD_FAILURE() << e.toString().toStdString();
  ASSERT_TRUE(view->rootObject());
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  const QList<QQuickItem *> avatars = itemsNamed(view->rootObject(), "bea");
  ASSERT_EQ(avatars.size(), 50);
  ASSERT_TRUE(waitFor([&] {
    for (QQuickItem *a : avatars)
      if (!a->property("showsPhoto").toBool()) return false;
    return true;
  })) << "not every avatar shows the photo";
  const QList<QQuickItem *> others = itemsNamed(view->rootObject(), "stranger");
  ASSERT_EQ(others.size(), 1);
  QTest::qWait(300);
  EXPECT_FALSE(others.front()->property("showsPhoto").toBool()) << "an address without a card shows a photo";
  // The scene graph drops the canvases' textures only while the window
  // exists: the items go first, and a frame is drawn without them.
  view->setSource(QUrl());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  bool drawn = false;
  QObject::connect(view.get(), &QQuickWindow::frameSwapped, [&] { drawn = true; });
  view->releaseResources();
  view->update();
  waitFor([&] { return drawn; });
  view.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
