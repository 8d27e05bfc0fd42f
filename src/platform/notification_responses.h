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
#include <QVariantMap>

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

  // Shows a notification and waits for the server's id (0 when it failed);
  // blocks up to 2 s, so the application posts with post() instead.
  // `identifier` is what a response is routed with (none: a response is
  // acknowledged and nothing else happens). Actions are pairs of key and label.
  uint notify(const QString &summary, const QString &body, const std::optional<QString> &identifier,
              const QStringList &actions = {});

  struct Post {
    QString summary;
    // Plain text: escaped when the server reads markup.
    QString body;
    // What a response is routed with; a second post with the same one
    // replaces the first on screen.
    std::optional<QString> identifier;
    // Pairs of key and label, offered only when the server lists "actions".
    QStringList actions;
    // A typed answer (KDE's inline reply), offered only when listed.
    bool inlineReply = false;
    QString replyPlaceholder, replyButton;
    QVariantMap hints;
  };
  // Without waiting: asks for the server's capabilities first (once), then
  // posts; the id is recorded when the reply comes.
  void post(const Post &notification);

  // Withdraws every notification this process showed: only the posting
  // process can take their responses.
  void closeAll();

  // The server's capabilities, once known.
  const QStringList &capabilities() const { return capabilities_; }
  // The body as sent to a server with these capabilities.
  static QString bodyFor(const QString &plain, const QStringList &capabilities);

  void setHandler(Handler handler) { handler_ = std::move(handler); }
  // A response to a notification shown without an identifier.
  void setPlainHandler(std::function<void()> handler) { plainHandler_ = std::move(handler); }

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
  void askCapabilities();
  void send(const Post &notification);

  QHash<uint, std::optional<QString>> issued_;
  // identifier -> the server's id of its latest notification.
  QHash<QString, uint> shownFor_;
  QStringList capabilities_;
  bool capabilitiesKnown_ = false, asking_ = false;
  QList<Post> waiting_;
  Handler handler_;
  std::function<void()> plainHandler_;
};

}  // namespace quirn
