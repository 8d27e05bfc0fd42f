/*
 * Passes local file URLs to the desktop and refuses all others.
 */
#include "platform/file_opener.h"

#include <QDesktopServices>

namespace quirn {

bool FileOpener::open(const QUrl &file) {
  if (!file.isLocalFile()) return false;
  return QDesktopServices::openUrl(file);
}

}  // namespace quirn
