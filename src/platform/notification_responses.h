#pragma once
// Desktop notifications over org.freedesktop.Notifications and the user's
// responses to them. A response counts only when it comes from the current
// owner of the notifications name and names a notification this process
// showed; anyone else on the bus can emit the same signal.

#include <QDBusConnection>
#include <QDBusContext>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quirn {

class NotificationResponses : public QObject, protected QDBusContext {
  Q_OBJECT

 public:
  static constexpr const char *kService = "org.freedesktop.Notifications";
  static constexpr const char *kPath = "/org/freedesktop/Notifications";
  static constexpr const char *kInterface = "org.freedesktop.Notifications";
  static constexpr const char *kDefaultAction = "default";

  // (action, identifier, typed text): the identifier is the message id, or
  // "brief" for the daily brief.
  using Handler = std::function<void(const QString &, const QString &, const std::optional<QString> &)>;

  explicit NotificationResponses(QDBusConnection bus, QObject *parent = nullptr);

  // Shows a notification; `identifier` is what a response is routed with
  // (none: a response is acknowledged and nothing else happens). Actions are
  // pairs of key and label. Returns the server's id, 0 when it failed.
  uint notify(const QString &summary, const QString &body, const std::optional<QString> &identifier,
              const QStringList &actions = {});

  void setHandler(Handler handler) { handler_ = std::move(handler); }

  // The identifier of a notification this process showed (none when the id
  // is not ours, or was shown without one).
  std::optional<QString> identifierFor(uint id) const;
  bool issued(uint id) const { return issued_.contains(id); }

 private slots:
  void onActionInvoked(uint id, const QString &action);
  void onReplied(uint id, const QString &text);
  void onClosed(uint id, uint reason);

 private:
  // The signal in hand was sent by the current owner of the notifications name.
  bool fromOwner() const;
  void respond(uint id, const QString &action, const std::optional<QString> &text);

  QDBusConnection bus_;
  QHash<uint, std::optional<QString>> issued_;
  Handler handler_;
};

}  // namespace quirn
