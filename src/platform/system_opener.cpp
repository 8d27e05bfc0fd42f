/*
 * Checks a URL's scheme, then either notes it in the current Recording or passes it to
 * QDesktopServices, as the file-wide pointer decides.
 */
#include "platform/system_opener.h"

#include <QDesktopServices>

namespace quirn {

namespace {
SystemOpener::Recording *recording = nullptr;

bool handOver(const QUrl &url) { return recording ? true : QDesktopServices::openUrl(url); }
}  // namespace

SystemOpener::Recording::Recording() { recording = this; }
SystemOpener::Recording::~Recording() {
  // A Recording made later may have taken the pointer over; only the current one clears it.
  if (recording == this) recording = nullptr;
}

bool SystemOpener::openFile(const QUrl &file) {
  if (!file.isLocalFile()) return false;
  // Noted after the check, so a refused URL never shows up in opened().
  if (recording) recording->opened_ << file;
  return handOver(file);
}

bool SystemOpener::openLink(const QUrl &link) {
  const QString scheme = link.scheme().toLower();
  if (!link.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
                          scheme != QLatin1String("mailto")))
    return false;
  if (recording) recording->opened_ << link;
  return handOver(link);
}

}  // namespace quirn
