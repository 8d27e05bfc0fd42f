// GLib's headers come before Qt's: Qt's `signals` keyword would rename their
// struct members.
#include <libebook/libebook.h>

#include "platform/contact_book.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace quirn {

namespace {

// A photo file bigger than this is not a thumbnail.
constexpr qint64 kMaxPhotoBytes = 8 * 1024 * 1024;

// How long opening waits for the book to report itself connected. The system
// book is local and reads fine without it; with no wait at all the open
// itself may never return.
constexpr guint32 kConnectWaitSeconds = 1;

QByteArray photoData(const EContactPhoto *photo) {
  if (photo->type == E_CONTACT_PHOTO_TYPE_INLINED)
    return QByteArray(reinterpret_cast<const char *>(photo->data.inlined.data), qsizetype(photo->data.inlined.length));
  // The book keeps its pictures as files in its data folder. A card's
  // address is outside text: nothing is fetched from the network, and only
  // files in the home or the user's data folder are read.
  const QUrl url(QString::fromUtf8(photo->data.uri));
  if (!url.isLocalFile()) return {};
  const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
  if (path.isEmpty()) return {};
  bool inside = false;
  for (const QString &root : {QDir::homePath(), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)}) {
    const QString folder = QFileInfo(root).canonicalFilePath();
    if (!folder.isEmpty() && path.startsWith(folder + u'/')) inside = true;
  }
  if (!inside) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPhotoBytes) return {};
  return file.readAll();
}

}  // namespace

struct ContactBook::Client {
  ESourceRegistry *registry = nullptr;
  EClient *book = nullptr;
  ~Client() {
    if (book) g_object_unref(book);
    if (registry) g_object_unref(registry);
  }
};

ContactBook::ContactBook() = default;
ContactBook::~ContactBook() = default;

bool ContactBook::open() {
  if (client_) return true;
  if (failed_) return false;
  auto client = std::make_unique<Client>();
  GError *error = nullptr;
  client->registry = e_source_registry_new_sync(nullptr, &error);
  if (!client->registry) {
    g_clear_error(&error);
    failed_ = true;
    return false;
  }
  ESource *source = e_source_registry_ref_builtin_address_book(client->registry);
  if (source) {
    client->book = e_book_client_connect_sync(source, kConnectWaitSeconds, nullptr, &error);
    g_object_unref(source);
  }
  g_clear_error(&error);
  if (!client->book) {
    failed_ = true;
    return false;
  }
  client_ = std::move(client);
  return true;
}

ContactBook::Result ContactBook::lookup(const QString &address) {
  if (!open()) return {Answer::unavailable, {}};
  const QByteArray utf8 = address.toUtf8();
  EBookQuery *query = e_book_query_field_test(E_CONTACT_EMAIL, E_BOOK_QUERY_IS, utf8.constData());
  char *sexp = e_book_query_to_string(query);
  e_book_query_unref(query);
  GSList *contacts = nullptr;
  GError *error = nullptr;
  const gboolean read = e_book_client_get_contacts_sync(E_BOOK_CLIENT(client_->book), sexp, &contacts, nullptr, &error);
  g_free(sexp);
  g_clear_error(&error);
  // A failed read is no contacts, as for a book that holds none.
  Result result;
  if (read) {
    for (GSList *c = contacts; c; c = c->next) {
      auto *photo = static_cast<EContactPhoto *>(e_contact_get(E_CONTACT(c->data), E_CONTACT_PHOTO));
      if (!photo) continue;
      result = {Answer::photo, photoData(photo)};
      e_contact_photo_free(photo);
      break;
    }
  }
  g_slist_free_full(contacts, g_object_unref);
  return result;
}

}  // namespace quirn
