#pragma once
// The one web profile of message bodies: off the record, documents served
// by our own scheme under a fresh token per load, and a request barrier that
// lets through nothing but the document, data: and, for a token allowed
// remote content, http(s) images, style sheets and fonts.

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>

class QQuickWebEngineProfile;

namespace quirn {

class MessageDocumentStore : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

  static const QByteArray &scheme();
  // Registers the scheme, and one renderer for all bodies of a profile;
  // before the application object exists.
  static void registerScheme();

  // A new URL under which the document is served.
  QUrl add(const QString &document, bool allowRemote);
  void remove(const QUrl &url);
  bool contains(const QUrl &url) const;
  bool allowsRemote(const QUrl &url) const;

  void requestStarted(QWebEngineUrlRequestJob *job) override;

 private:
  struct Entry {
    QByteArray bytes;
    bool allowRemote = false;
  };
  static QString tokenOf(const QUrl &url);
  mutable QMutex mutex_;
  QHash<QString, Entry> documents_;
};

class MessageRequestBarrier : public QWebEngineUrlRequestInterceptor {
  Q_OBJECT
 public:
  MessageRequestBarrier(const MessageDocumentStore &documents, QObject *parent = nullptr)
      : QWebEngineUrlRequestInterceptor(parent), documents_(documents) {}
  void interceptRequest(QWebEngineUrlRequestInfo &info) override;

 private:
  const MessageDocumentStore &documents_;
};

// The shared profile with its store and barrier, made on first use (after
// the application object).
class MessageWebProfile {
 public:
  static MessageWebProfile &shared();
  QQuickWebEngineProfile *profile() const { return profile_; }
  MessageDocumentStore &documents() const { return *documents_; }

 private:
  MessageWebProfile();
  QQuickWebEngineProfile *profile_;
  MessageDocumentStore *documents_;
  MessageRequestBarrier *barrier_;
};

}  // namespace quirn
