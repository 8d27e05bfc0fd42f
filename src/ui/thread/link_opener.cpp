/*
 * Hands mailto links to the application itself and http or https links with a host to the desktop;
 * anything else returns false unopened.
 */
#include "ui/thread/link_opener.h"

#include "settings/app_state.h"

#include <QDesktopServices>

namespace quirn {

bool LinkOpener::open(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("mailto")) {
    AppState::shared().handleMailtoURL(url);
    return true;
  }
  if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
    return QDesktopServices::openUrl(url);
  return false;
}

}  // namespace quirn
