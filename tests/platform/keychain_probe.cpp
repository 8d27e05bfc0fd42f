// Saves, reads and deletes one item through Keychain with the Secret Service
// backend, for the script test that checks the desktop keyring beside it.
//   keychain_probe save NAME SECRET | read NAME | delete NAME | typed NAME TEXT
#include "platform/keychain.h"

#include <QCoreApplication>
#include <QEventLoop>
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
  if (args.size() == 4 && args[1] == "typed") {
    // Each prefix stored without waiting, as a field does key by key; then a
    // read without waiting and one that waits, both asked for at once.
    const QString text = args[3];
    for (int n = 1; n <= text.size(); ++n) quirn::Keychain::saveLater(text.left(n), args[2]);
    std::optional<QString> later;
    bool answered = false;
    quirn::Keychain::readLater(args[2], [&](std::optional<QString> secret) {
      later = std::move(secret);
      answered = true;
    });
    const std::optional<QString> now = quirn::Keychain::read(args[2]);
    while (!answered) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    out << now.value_or("(none)") << "\n" << later.value_or("(none)") << "\n";
    return 0;
  }
  if (args.size() == 3 && args[1] == "delete") {
    quirn::Keychain::remove(args[2]);
    return 0;
  }
  QTextStream(stderr) << "usage: keychain_probe save NAME SECRET | read NAME | delete NAME | typed NAME TEXT\n";
  return 2;
}
