#include "app/intent_command.h"

#include "platform/intents_adaptor.h"
#include "platform/single_instance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QTextStream>

#include <cstring>

namespace quirn {

namespace {

// Starting the application by the bus and opening a large store take time.
constexpr int kCallTimeoutMs = 180000;

int fail(const QString &reason) {
  QTextStream(stderr) << "quirn: " << reason << '\n';
  return 1;
}

}  // namespace

bool isIntentCommand(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) return false;
    if (std::strcmp(argv[i], "--intent") == 0) return true;
  }
  return false;
}

QString terminalSafe(const QString &text, bool keepLines) {
  QString out = text;
  for (QChar &c : out) {
    if (keepLines && c == QLatin1Char('\n')) continue;
    if (c.category() == QChar::Other_Control) c = QChar(QChar::ReplacementCharacter);
  }
  return out;
}

int runIntentCommand(const QStringList &arguments) {
  QString verb;
  QStringList positional;
  QHash<QString, QString> fields;
  static const QStringList kFields{QStringLiteral("--to"), QStringLiteral("--subject"), QStringLiteral("--body"),
                                   QStringLiteral("--from")};
  for (int i = 1; i < arguments.size(); ++i) {
    const QString &a = arguments[i];
    if (a == QLatin1String("--intent") && i + 1 < arguments.size()) {
      verb = arguments[++i];
    } else if (kFields.contains(a)) {
      if (i + 1 >= arguments.size()) return fail(a + QStringLiteral(" needs a value"));
      fields.insert(a.mid(2), arguments[++i]);
    } else if (a.startsWith(QLatin1String("--"))) {
      return fail(QStringLiteral("unknown option ") + a);
    } else {
      positional << a;
    }
  }

  QString method;
  QVariantList callArguments;
  if (verb == QLatin1String("unread-count")) {
    method = QStringLiteral("UnreadCount");
  } else if (verb == QLatin1String("summarize")) {
    method = QStringLiteral("SummarizeUnread");
  } else if (verb == QLatin1String("search")) {
    if (positional.isEmpty()) return fail(QStringLiteral("search needs the text to search for"));
    method = QStringLiteral("SearchMail");
    callArguments << positional.join(QLatin1Char(' '));
  } else if (verb == QLatin1String("new-message")) {
    method = QStringLiteral("NewMessage");
    callArguments << fields.value("to") << fields.value("subject") << fields.value("body");
  } else if (verb == QLatin1String("send-email")) {
    for (const char *required : {"to", "subject", "body"})
      if (!fields.contains(QLatin1String(required)))
        return fail(QStringLiteral("send-email needs --") + QLatin1String(required));
    method = QStringLiteral("SendEmail");
    callArguments << fields.value("to") << fields.value("subject") << fields.value("body") << fields.value("from");
  } else {
    return fail(QStringLiteral("--intent takes unread-count, summarize, search TEXT, new-message or send-email"));
  }
  if (!positional.isEmpty() && method != QLatin1String("SearchMail"))
    return fail(QStringLiteral("unexpected argument ") + positional.front());

  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return fail(QStringLiteral("no session bus: ") + bus.lastError().message());
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(SingleInstance::kService),
                                                     QString::fromLatin1(SingleInstance::kPath),
                                                     QString::fromLatin1(IntentsAdaptor::kInterface), method);
  call.setArguments(callArguments);
  call.setAutoStartService(true);
  const QDBusMessage answer = bus.call(call, QDBus::Block, kCallTimeoutMs);
  if (answer.type() != QDBusMessage::ReplyMessage)
    return fail(answer.errorMessage().isEmpty() ? answer.errorName() : answer.errorMessage());

  QTextStream out(stdout);
  const QVariantList values = answer.arguments();
  if (method == QLatin1String("SearchMail") && values.size() == 2) {
    for (const QString &line : values[0].toStringList()) out << terminalSafe(line, false) << '\n';
    out << terminalSafe(values[1].toString(), false) << '\n';
  } else if (!values.isEmpty()) {
    // The dialog is the last value; the summary may run over several lines.
    out << terminalSafe(values.back().toString(), method == QLatin1String("SummarizeUnread")) << '\n';
  }
  return 0;
}

}  // namespace quirn
