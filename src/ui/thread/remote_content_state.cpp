/*
 * Decides whether a message's remote content may load and counts the tracking images in its HTML.
 * The free functions work on plain values; RemoteContentState feeds them the preferences and the
 * card's own flags. loadRemote is worked out on each read, so a changed preference needs no
 * copying, only a stateChanged.
 */
#include "ui/thread/remote_content_state.h"

#include "settings/prefs.h"
#include "ui/thread/message_document.h"

namespace quirn {

namespace remote_content {

int trackerCount(const std::optional<QString> &html) {
  if (!html) return 0;
  int count = 0;
  for (auto it = message_document::imageTagPattern().globalMatch(*html); it.hasNext();)
    if (message_document::isTrackingImage(it.next().captured(0))) ++count;
  return count;
}

QString trackerStatusText(int count) {
  if (count <= 0) return QStringLiteral("No trackers found");
  if (count == 1) return QStringLiteral("1 tracker blocked");
  return QString::number(count) + QStringLiteral(" trackers blocked");
}

bool loadRemote(bool blockTrackers, bool allowOnce, const QStringList &trustedSenders, const QString &senderEmail) {
  if (!blockTrackers || allowOnce) return true;
  // Only the sender is lower-cased here, so the list must hold lower-case addresses, as
  // trustSender writes them.
  return trustedSenders.contains(senderEmail.toLower());
}

}  // namespace remote_content

RemoteContentState::RemoteContentState(QObject *parent) : RemoteContentState(Prefs::shared(), parent) {}

RemoteContentState::RemoteContentState(Prefs &prefs, QObject *parent) : QObject(parent), prefs_(prefs) {
  connect(&prefs_, &Prefs::blockTrackersChanged, this, &RemoteContentState::stateChanged);
  connect(&prefs_, &Prefs::trustedImageSendersChanged, this, &RemoteContentState::stateChanged);
}

void RemoteContentState::setHTML(const QString &html) {
  if (html == html_) return;
  html_ = html;
  // Counted once per new HTML and before htmlChanged, so views that read trackerText on the signal
  // get the new number.
  trackerCount_ = remote_content::trackerCount(html_.isEmpty() ? std::nullopt : std::optional<QString>(html_));
  emit htmlChanged();
}

void RemoteContentState::setSenderEmail(const QString &email) {
  if (email == senderEmail_) return;
  senderEmail_ = email;
  emit stateChanged();
}

void RemoteContentState::setBlocked(bool blocked) {
  if (blocked == blocked_) return;
  blocked_ = blocked;
  emit stateChanged();
}

bool RemoteContentState::loadRemote() const {
  return remote_content::loadRemote(prefs_.blockTrackers(), allowOnce_, prefs_.trustedImageSenders(), senderEmail_);
}

void RemoteContentState::loadOnce() {
  if (allowOnce_) return;
  allowOnce_ = true;
  emit stateChanged();
}

void RemoteContentState::trustSender() {
  const QString address = senderEmail_.toLower();
  // An empty entry in the list would match each card whose sender is not set, and loadRemote would
  // return true for it.
  if (address.isEmpty()) return;
  QStringList trusted = prefs_.trustedImageSenders();
  trusted.append(address);
  prefs_.setTrustedImageSenders(trusted);
}

}  // namespace quirn
