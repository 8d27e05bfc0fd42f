#pragma once
// Hands files we wrote and links to the desktop's default application
// (xdg-open on this desktop). One door, so every opened attachment and link
// passes the same checks; a test holds a Recording to see what would have
// gone out without starting anything.

#include <QList>
#include <QUrl>

namespace quirn {

struct SystemOpener {
  // A local file only; false when the desktop refused.
  static bool openFile(const QUrl &file);
  // http, https and mailto only: anything else could start a program.
  static bool openLink(const QUrl &link);

  // While one exists, URLs are kept here instead of opened (and count as
  // opened). One at a time, on the GUI thread.
  class Recording {
   public:
    Recording();
    ~Recording();
    Recording(const Recording &) = delete;
    Recording &operator=(const Recording &) = delete;
    const QList<QUrl> &opened() const { return opened_; }

   private:
    friend struct SystemOpener;
    QList<QUrl> opened_;
  };
};

}  // namespace quirn
