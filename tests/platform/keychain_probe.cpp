// Saves, reads and deletes one item through Keychain with the Secret Service
// backend, for the script test that checks the desktop keyring beside it.
//   keychain_probe save NAME SECRET | read NAME | delete NAME
#include "platform/keychain.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  QTextStream out(stdout);
  if (args.size() == 4 && args[1] == "save") {
    quirn::Keychain::save(args[3], args[2]);
    return 0;
  }
  if (args.size() == 3 && args[1] == "read") {
    const auto secret = quirn::Keychain::read(args[2]);
    if (!secret) return 1;
    out << *secret << "\n";
    return 0;
  }
  if (args.size() == 3 && args[1] == "delete") {
    quirn::Keychain::remove(args[2]);
    return 0;
  }
  QTextStream(stderr) << "usage: keychain_probe save NAME SECRET | read NAME | delete NAME\n";
  return 2;
}
