#pragma once
// The desktop's address book: Evolution Data Server's system book, read
// through libebook. Every call blocks on D-Bus, so one worker thread owns an
// instance; nothing here touches the GUI.

#include <QByteArray>
#include <QString>

#include <memory>

namespace quirn {

class ContactBook {
 public:
  // The well-known name of the book's source registry. Its owner on the
  // session bus is this desktop's form of "access to Contacts".
  static constexpr const char *kRegistryService = "org.gnome.evolution.dataserver.Sources5";

  enum class Answer {
    photo,        // a matching contact has image data (`data`, possibly empty)
    none,         // no matching contact with image data
    unavailable,  // the system book could not be opened or read
  };
  struct Result {
    Answer answer = Answer::none;
    QByteArray data;
  };

  ContactBook();
  ~ContactBook();
  ContactBook(const ContactBook &) = delete;
  ContactBook &operator=(const ContactBook &) = delete;

  // The photo of the first contact, in the book's order, that has image data
  // and whose address equals `address` (any letter case).
  Result lookup(const QString &address);

 private:
  struct Client;
  bool open();
  std::unique_ptr<Client> client_;
  bool failed_ = false;
};

}  // namespace quirn
