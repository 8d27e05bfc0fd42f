/*
 * Turns the inputs of a message web view into a document in the shared store and tells the view
 * its URL. Setters that change something schedule one reload(), which adds the new document, drops
 * the old one and then emits urlChanged(). The page's measured height comes back through
 * reportHeight().
 */
#include "ui/thread/message_web_view_model.h"

#include "ui/thread/link_opener.h"
#include "ui/thread/message_web_profile.h"

#include <QTimer>

#include <cmath>

namespace quirn {

MessageWebViewModel::MessageWebViewModel(QObject *parent) : QObject(parent) { scheduleReload(); }

MessageWebViewModel::~MessageWebViewModel() {
  // The shared store outlives this object and would otherwise keep the document's bytes.
  if (!url_.isEmpty()) MessageWebProfile::shared().documents().remove(url_);
}

QQuickWebEngineProfile *MessageWebViewModel::profile() const { return MessageWebProfile::shared().profile(); }

void MessageWebViewModel::setHTML(const QString &html) {
  if (html == html_) return;
  html_ = html;
  emit inputsChanged();
  scheduleReload();
}

void MessageWebViewModel::setLoadRemote(bool on) {
  if (on == loadRemote_) return;
  loadRemote_ = on;
  emit inputsChanged();
  scheduleReload();
}

void MessageWebViewModel::setDark(bool on) {
  if (on == dark_) return;
  dark_ = on;
  emit inputsChanged();
  scheduleReload();
}

void MessageWebViewModel::setScale(double scale) {
  // Written as !(scale > 0) so that NaN is refused along with zero and negatives.
  if (scale == scale_ || !(scale > 0)) return;
  scale_ = scale;
  emit inputsChanged();
  scheduleReload();
}

// Several inputs set in one binding pass give one load, after the pass.
void MessageWebViewModel::scheduleReload() {
  if (reloadPending_) return;
  reloadPending_ = true;
  QTimer::singleShot(0, this, [this] {
    reloadPending_ = false;
    reload();
  });
}

void MessageWebViewModel::reload() {
  const QString key = message_document::reloadKey(html_, loadRemote_, dark_, scale_);
  // Inputs that changed and changed back, such as dark on and off in one pass, give the same key
  // and no new load. The empty URL lets the first load through.
  if (key == loadedKey_ && !url_.isEmpty()) return;
  loadedKey_ = key;
  const MessageDocument doc = message_document::document(html_, loadRemote_, dark_, scale_);
  MessageDocumentStore &documents = MessageWebProfile::shared().documents();
  const QUrl old = url_;
  url_ = documents.add(doc.text, loadRemote_);
  if (!old.isEmpty()) documents.remove(old);
  ++loads_;
  const bool blocked = doc.refersToRemote && !loadRemote_;
  if (blocked != blockedRemote_) {
    blockedRemote_ = blocked;
    emit blockedRemoteChanged();
  }
  emit urlChanged();
}

bool MessageWebViewModel::allowsNavigation(const QUrl &url, bool mainFrame, bool linkClicked) const {
  return mainFrame && !linkClicked && !url_.isEmpty() && url == url_;
}

bool MessageWebViewModel::openLink(const QUrl &url) { return LinkOpener::open(url); }

void MessageWebViewModel::reportHeight(double measured) {
  if (!(measured > 0) || !std::isfinite(measured)) return;
  // From the starting height of 60, a measured 57 gives 61 and is dropped, while 58 gives 62 and
  // is taken.
  const double height = measured + 4;
  if (std::abs(height - contentHeight_) <= 1) return;
  contentHeight_ = height;
  emit contentHeightChanged();
}

}  // namespace quirn
