#pragma once
// The intents other programs of the desktop call on the running copy (the
// `quirn --intent` verbs among them): one more interface on the object and
// name of SingleInstance. Every method answers by delayed reply, so one that
// waits (for the AI, say) holds nothing else up; calls that arrive before the
// application installed its handler wait for it.

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QStringList>
#include <QVariantList>

#include <functional>

namespace quirn {

class IntentsAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.quirn.Quirn.Intents")

 public:
  static constexpr const char *kInterface = "org.quirn.Quirn.Intents";
  static constexpr const char *kFailedError = "org.quirn.Quirn.Intents.Error.Failed";

  struct Request {
    QString intent;         // the method's name, "UnreadCount" and so on
    QStringList arguments;  // its text arguments in order
    QString caller;         // the caller's unique bus name
  };

  // The answer to one call, sent once.
  class Reply {
   public:
    Reply(QDBusConnection bus, QDBusMessage call) : bus_(std::move(bus)), call_(std::move(call)) {}
    void answer(const QVariantList &values) const;
    void fail(const QString &reason) const;

   private:
    QDBusConnection bus_;
    QDBusMessage call_;
  };
  using Handler = std::function<void(const Request &, const Reply &)>;

  IntentsAdaptor(QDBusConnection bus, QObject *parent);

  // Installs the handler and hands it the calls that waited for one.
  void setHandler(Handler handler);

 public slots:
  // Answers (x count, s dialog).
  void UnreadCount(const QDBusMessage &call);
  // Answers (s text, s dialog), or the error kFailedError with the reason.
  void SummarizeUnread(const QDBusMessage &call);
  // Answers (as lines, s dialog).
  void SearchMail(const QString &query, const QDBusMessage &call);
  // Answers ().
  void NewMessage(const QString &to, const QString &subject, const QString &body, const QDBusMessage &call);
  // Answers (s dialog).
  void SendEmail(const QString &to, const QString &subject, const QString &body, const QString &from,
                 const QDBusMessage &call);

 private:
  void take(const QString &intent, const QStringList &arguments, const QDBusMessage &call);

  QDBusConnection bus_;
  Handler handler_;
  QList<QPair<Request, QDBusMessage>> waiting_;
};

}  // namespace quirn
