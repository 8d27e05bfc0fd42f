#pragma once
// Whether one card's body may load remote content and what its banner says
// about trackers: the count of tracking images in the parsed HTML, the
// card's own "load once", the trusted senders and the tracker setting.

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>

#include <optional>

namespace quirn {

class Prefs;

namespace remote_content {

// Tracking image tags of the HTML as parsed; 0 without HTML.
int trackerCount(const std::optional<QString> &html);
// "1 tracker blocked", "2 trackers blocked", "No trackers found".
QString trackerStatusText(int count);
bool loadRemote(bool blockTrackers, bool allowOnce, const QStringList &trustedSenders, const QString &senderEmail);

}  // namespace remote_content

class RemoteContentState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The parsed HTML body; empty while loading or for plain text.
  Q_PROPERTY(QString html READ html WRITE setHTML NOTIFY htmlChanged)
  Q_PROPERTY(QString senderEmail READ senderEmail WRITE setSenderEmail NOTIFY stateChanged)
  Q_PROPERTY(bool allowOnce READ allowOnce NOTIFY stateChanged)
  // The web view's latest report of held-back content.
  Q_PROPERTY(bool blocked READ blocked WRITE setBlocked NOTIFY stateChanged)
  Q_PROPERTY(bool loadRemote READ loadRemote NOTIFY stateChanged)
  Q_PROPERTY(bool imagesHidden READ imagesHidden NOTIFY stateChanged)
  Q_PROPERTY(int trackerCount READ trackerCount NOTIFY htmlChanged)
  Q_PROPERTY(QString trackerText READ trackerText NOTIFY htmlChanged)

 public:
  explicit RemoteContentState(QObject *parent = nullptr);
  RemoteContentState(Prefs &prefs, QObject *parent = nullptr);

  QString html() const { return html_; }
  void setHTML(const QString &html);
  QString senderEmail() const { return senderEmail_; }
  void setSenderEmail(const QString &email);
  bool allowOnce() const { return allowOnce_; }
  bool blocked() const { return blocked_; }
  void setBlocked(bool blocked);
  bool loadRemote() const;
  bool imagesHidden() const { return blocked_ && !loadRemote(); }
  int trackerCount() const { return trackerCount_; }
  QString trackerText() const { return remote_content::trackerStatusText(trackerCount_); }

  // "Load Images Once": this card only, for its life.
  Q_INVOKABLE void loadOnce();
  // "Always for This Sender": the lower-cased address joins the trusted list.
  Q_INVOKABLE void trustSender();

 signals:
  void htmlChanged();
  void stateChanged();

 private:
  Prefs &prefs_;
  QString html_;
  QString senderEmail_;
  bool allowOnce_ = false;
  bool blocked_ = false;
  int trackerCount_ = 0;
};

}  // namespace quirn
