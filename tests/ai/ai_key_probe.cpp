// Stores and reads AI keys through AIClient with the desktop's Secret
// Service, for the script test that checks the keyring beside it.
//   ai_key_probe DIR set PROVIDER KEY | ready PROVIDER
#include "accounts/account_store.h"
#include "ai/ai_client.h"
#include "settings/prefs.h"
#include "store/mail_store.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

int main(int argc, char **argv) {
  using namespace quirn;
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 4) return 2;
  AccountStore accounts(args[1] + "/accounts.json");
  MailStore store(args[1] + "/mail.sqlite");
  AIClient client(Prefs::shared(), accounts, store);
  const std::optional<AIProvider> provider = SettingsValues::fromRaw<AIProvider>(args[3]);
  if (!provider) return 2;
  if (args[2] == "set" && args.size() == 5) {
    client.setAPIKey(args[4], *provider);
    return 0;
  }
  if (args[2] == "ready") {
    Prefs::shared().setAiProvider(*provider);
    client.isReady();  // the first answer comes from memory; the keyring's follows
    QEventLoop loop;
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    QObject::connect(&client, &AIClient::readinessChanged, &loop, &QEventLoop::quit);
    loop.exec();
    QTextStream(stdout) << (client.isReady() ? "ready" : "not ready") << "\n";
    return 0;
  }
  return 2;
}
