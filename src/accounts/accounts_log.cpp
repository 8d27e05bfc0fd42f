#include "accounts/accounts_log.h"

#if __has_include("model/app_folder.h")
#include "model/app_folder.h"
#define QUIRN_HAVE_APP_LOG 1
#else
#include <QDebug>
#endif

namespace quirn {

void accountsLog(const QString &line) {
#ifdef QUIRN_HAVE_APP_LOG
  log(line);
#else
  qInfo().noquote() << line;
#endif
}

} // namespace quirn
