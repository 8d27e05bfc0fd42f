// quirn-ai --data-dir DIR (--ask TEXT | --complete INSTRUCTION TEXT) [--ca-file PEM]
//
// Makes one AI request with the user's settings (Quirn.conf), the accounts
// of DIR/accounts.json and the mail of DIR/mail.sqlite, as the application
// does: --ask asks about the stored mail and prints the answer, then one
// line "[n] <message id>" per source; --complete sends an instruction and a
// text. Keys come from the keychain. A failure prints its text on standard
// error and exits 1. --timing prints "elapsed-ms N" on standard error.

#include "accounts/account_store.h"
#include "ai/ai_client.h"
#include "settings/prefs.h"
#include "store/mail_store.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSslCertificate>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

namespace {

using namespace quirn;

void print(FILE *f, const QString &text) {
  std::fputs(text.toUtf8().constData(), f);
  std::fputc('\n', f);
  std::fflush(f);
}

template <typename T> std::exception_ptr failureOf(QFuture<T> &future) {
  try {
    future.waitForFinished();
    if (future.isCanceled()) return std::make_exception_ptr(AIError(QStringLiteral("The AI request was stopped.")));
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Quirn"));
  QCoreApplication::setApplicationName(QStringLiteral("Quirn"));
  QCommandLineParser p;
  p.addOption({"data-dir", "Folder with accounts.json and mail.sqlite.", "DIR"});
  p.addOption({"ask", "A question about the stored mail.", "TEXT"});
  p.addOption({"complete", "An instruction; the text follows as the next argument.", "INSTRUCTION"});
  p.addOption({"ca-file", "Certificate authority to trust in place of the system's (PEM).", "PEM"});
  p.addOption({"timing", "Print the request's duration."});
  p.process(app);
  const QString dir = p.value("data-dir");
  const bool ask = p.isSet("ask");
  const bool complete = p.isSet("complete") && p.positionalArguments().size() == 1;
  if (dir.isEmpty() || ask == complete) {
    print(stderr, "usage: quirn-ai --data-dir DIR (--ask TEXT | --complete INSTRUCTION TEXT) [--ca-file PEM]");
    return 2;
  }

  AccountStore accounts(dir + QStringLiteral("/accounts.json"));
  MailStore store(dir + QStringLiteral("/mail.sqlite"));
  AIClient client(Prefs::shared(), accounts, store);
  if (p.isSet("ca-file")) client.setCACertificates(QSslCertificate::fromPath(p.value("ca-file")));

  int code = 0;
  QElapsedTimer clock;
  QTimer::singleShot(0, &app, [&] {
    clock.start();
    if (ask) {
      QFuture<AskAnswer> f = client.askMail(p.value("ask"));
      f.then(&app, [&](QFuture<AskAnswer> done) {
        if (std::exception_ptr e = failureOf(done)) {
          print(stderr, describeAIFailure(e));
          code = 1;
        } else {
          const AskAnswer a = done.result();
          print(stdout, a.answer);
          for (qsizetype i = 0; i < a.sources.size(); ++i)
            print(stdout, QStringLiteral("[%1] %2").arg(i + 1).arg(a.sources[i].id));
        }
        app.quit();
      });
    } else {
      QFuture<QString> f = client.complete(p.value("complete"), p.positionalArguments().constFirst(), 900);
      f.then(&app, [&](QFuture<QString> done) {
        if (std::exception_ptr e = failureOf(done)) {
          print(stderr, describeAIFailure(e));
          code = 1;
        } else {
          print(stdout, done.result());
        }
        app.quit();
      });
    }
  });
  app.exec();
  if (p.isSet("timing")) print(stderr, QStringLiteral("elapsed-ms %1").arg(clock.elapsed()));
  return code;
}
