// The mail application. Until the window exists it only opens the store in its
// data folder, records that in the log and exits; it does not pretend to be more.
#include "model/app_folder.h"
#include "store/mail_store.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Quirn");
  QCoreApplication::setApplicationName("Quirn");
  quirn::MailStore &store = quirn::MailStore::shared();
  const bool ok = store.isOpen();
  quirn::log(ok ? QStringLiteral("quirn: store ready at ") + store.path()
                : QStringLiteral("quirn: store unavailable at ") + store.path());
  quirn::flushLog();
  QTextStream(stdout) << (ok ? "quirn: store ready, no window yet\n" : "quirn: store unavailable, see quirn.log\n");
  return ok ? 0 : 1;
}
