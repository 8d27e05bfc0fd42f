#pragma once
// The network of a QML engine that shows mail: rich text in a text area
// (a reply's body, a signature, pasted HTML) asks the engine for the
// pictures it names, and none may come from outside. Only qrc: and data:
// load; every other request fails at once without a connection. Image
// providers (image:) never reach the network and keep working.

#include <QNetworkAccessManager>
#include <QQmlNetworkAccessManagerFactory>

namespace quirn {

class LocalOnlyNetworkAccess : public QNetworkAccessManager {
  Q_OBJECT
public:
  using QNetworkAccessManager::QNetworkAccessManager;
  static bool allowed(const QUrl &url);

protected:
  QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;
};

class LocalOnlyNetworkFactory : public QQmlNetworkAccessManagerFactory {
public:
  QNetworkAccessManager *create(QObject *parent) override { return new LocalOnlyNetworkAccess(parent); }
};

}  // namespace quirn
