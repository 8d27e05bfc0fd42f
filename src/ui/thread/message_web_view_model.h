#pragma once
// The state behind one message web view: the document for the current
// body, remote permission, appearance and zoom, under a fresh URL per load;
// the measured height; where links go.

#include "ui/thread/message_document.h"

#include <QObject>
#include <QQmlEngine>
#include <QQuickWebEngineProfile>
#include <QUrl>

namespace quirn {

class MessageWebViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString html READ html WRITE setHTML NOTIFY inputsChanged)
  Q_PROPERTY(bool loadRemote READ loadRemote WRITE setLoadRemote NOTIFY inputsChanged)
  Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY inputsChanged)
  Q_PROPERTY(double scale READ scale WRITE setScale NOTIFY inputsChanged)
  Q_PROPERTY(QUrl url READ url NOTIFY urlChanged)
  Q_PROPERTY(bool blockedRemote READ blockedRemote NOTIFY blockedRemoteChanged)
  Q_PROPERTY(double contentHeight READ contentHeight NOTIFY contentHeightChanged)
  Q_PROPERTY(QQuickWebEngineProfile *profile READ profile CONSTANT)
  Q_PROPERTY(int loads READ loads NOTIFY urlChanged)

 public:
  explicit MessageWebViewModel(QObject *parent = nullptr);
  ~MessageWebViewModel() override;

  QString html() const { return html_; }
  void setHTML(const QString &html);
  bool loadRemote() const { return loadRemote_; }
  void setLoadRemote(bool on);
  bool dark() const { return dark_; }
  void setDark(bool on);
  double scale() const { return scale_; }
  void setScale(double scale);

  QUrl url() const { return url_; }
  bool blockedRemote() const { return blockedRemote_; }
  double contentHeight() const { return contentHeight_; }
  QQuickWebEngineProfile *profile() const;
  int loads() const { return loads_; }

  // Builds the document now when the inputs changed since the last load.
  Q_INVOKABLE void reload();
  // Only the load we issued navigates, as the page itself.
  Q_INVOKABLE bool allowsNavigation(const QUrl &url, bool mainFrame, bool linkClicked) const;
  // A link the user activated: handed on or dropped, never followed here.
  Q_INVOKABLE bool openLink(const QUrl &url);
  // One measured height of the page's content, in CSS pixels.
  Q_INVOKABLE void reportHeight(double measured);

 signals:
  void inputsChanged();
  void urlChanged();
  void blockedRemoteChanged();
  void contentHeightChanged();

 private:
  void scheduleReload();

  QString html_;
  bool loadRemote_ = false;
  bool dark_ = false;
  double scale_ = 1.0;
  QString loadedKey_;
  QUrl url_;
  bool blockedRemote_ = false;
  double contentHeight_ = 60;
  bool reloadPending_ = false;
  int loads_ = 0;
};

}  // namespace quirn
