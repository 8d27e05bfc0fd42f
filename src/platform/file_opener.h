#pragma once
// Hands a file we wrote to the user's default application for its type
// (xdg-open on this desktop). One door, so every opened attachment passes
// the same place.

#include <QUrl>

namespace quirn {

struct FileOpener {
  // False when the desktop refused or the URL is not a local file.
  static bool open(const QUrl &file);
};

}  // namespace quirn
