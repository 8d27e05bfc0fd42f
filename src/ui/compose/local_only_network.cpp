#include "ui/compose/local_only_network.h"

#include <QNetworkRequest>

namespace quirn {

bool LocalOnlyNetworkAccess::allowed(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("qrc") || scheme == QLatin1String("data");
}

QNetworkReply *LocalOnlyNetworkAccess::createRequest(Operation op, const QNetworkRequest &request,
                                                     QIODevice *outgoingData) {
  if (allowed(request.url())) return QNetworkAccessManager::createRequest(op, request, outgoingData);
  // A request for no URL fails as an unknown protocol, and opens nothing.
  return QNetworkAccessManager::createRequest(op, QNetworkRequest(QUrl()), outgoingData);
}

}  // namespace quirn
