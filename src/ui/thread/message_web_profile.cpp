#include "ui/thread/message_web_profile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QMutexLocker>
#include <QQuickWebEngineProfile>
#include <QUuid>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace quirn {

const QByteArray &MessageDocumentStore::scheme() {
  static const QByteArray name = QByteArrayLiteral("quirn-message");
  return name;
}

void MessageDocumentStore::registerScheme() {
  QWebEngineUrlScheme s(scheme());
  s.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  // No local access, not secure (http images may load where allowed), and
  // the document's own policy applies.
  s.setFlags({});
  QWebEngineUrlScheme::registerScheme(s);
  // Every body of the profile is one site of our scheme: one renderer draws
  // them all, where a renderer per card cost its start and some 30 MB. The
  // barrier still judges each request by its own page's token.
  static const QByteArray perSite = QByteArrayLiteral("--process-per-site");
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags.split(' ').contains(perSite)) {
    if (!flags.isEmpty()) flags += ' ';
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + perSite);
  }
}

QString MessageDocumentStore::tokenOf(const QUrl &url) {
  if (url.scheme().toLatin1() != scheme()) return {};
  return url.path();
}

QUrl MessageDocumentStore::add(const QString &document, bool allowRemote) {
  const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
  QMutexLocker lock(&mutex_);
  documents_.insert(token, {document.toUtf8(), allowRemote});
  QUrl url;
  url.setScheme(QString::fromLatin1(scheme()));
  url.setPath(token);
  return url;
}

void MessageDocumentStore::remove(const QUrl &url) {
  QMutexLocker lock(&mutex_);
  documents_.remove(tokenOf(url));
}

bool MessageDocumentStore::contains(const QUrl &url) const {
  const QString token = tokenOf(url);
  QMutexLocker lock(&mutex_);
  return !token.isEmpty() && documents_.contains(token);
}

bool MessageDocumentStore::allowsRemote(const QUrl &url) const {
  const QString token = tokenOf(url);
  QMutexLocker lock(&mutex_);
  const auto it = documents_.constFind(token);
  return it != documents_.cend() && it->allowRemote;
}

void MessageDocumentStore::requestStarted(QWebEngineUrlRequestJob *job) {
  QByteArray bytes;
  {
    const QString token = tokenOf(job->requestUrl());
    QMutexLocker lock(&mutex_);
    const auto it = documents_.constFind(token);
    if (token.isEmpty() || it == documents_.cend() ||
        job->requestMethod() != QByteArrayLiteral("GET")) {
      lock.unlock();
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    bytes = it->bytes;
  }
  auto *buffer = new QBuffer(job);
  buffer->setData(bytes);
  buffer->open(QIODevice::ReadOnly);
  job->reply(QByteArrayLiteral("text/html;charset=utf-8"), buffer);
}

void MessageRequestBarrier::interceptRequest(QWebEngineUrlRequestInfo &info) {
  const QUrl url = info.requestUrl();
  const QString scheme = url.scheme().toLower();
  const auto type = info.resourceType();
  bool allow = false;
  if (scheme.toLatin1() == MessageDocumentStore::scheme()) {
    // Our documents load only as the page itself, never in a frame.
    allow = type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame && documents_.contains(url);
  } else if (scheme == QLatin1String("data")) {
    allow = type != QWebEngineUrlRequestInfo::ResourceTypeMainFrame &&
            type != QWebEngineUrlRequestInfo::ResourceTypeSubFrame;
  } else if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
    const bool subresource = type == QWebEngineUrlRequestInfo::ResourceTypeImage ||
                             type == QWebEngineUrlRequestInfo::ResourceTypeStylesheet ||
                             type == QWebEngineUrlRequestInfo::ResourceTypeFontResource;
    allow = subresource && documents_.allowsRemote(info.firstPartyUrl());
  }
  if (!allow) info.block(true);
}

MessageWebProfile &MessageWebProfile::shared() {
  static MessageWebProfile *instance = new MessageWebProfile;  // lives as long as the program
  return *instance;
}

MessageWebProfile::MessageWebProfile()
    : profile_(new QQuickWebEngineProfile(QCoreApplication::instance())),
      documents_(new MessageDocumentStore(profile_)),
      barrier_(new MessageRequestBarrier(*documents_, profile_)) {
  // Off the record: no cookies, cache or storage on disk.
  profile_->setOffTheRecord(true);
  profile_->setHttpCacheType(QQuickWebEngineProfile::NoCache);
  profile_->setPersistentCookiesPolicy(QQuickWebEngineProfile::NoPersistentCookies);
  profile_->installUrlSchemeHandler(MessageDocumentStore::scheme(), documents_);
  profile_->setUrlRequestInterceptor(barrier_);
}

}  // namespace quirn
