/*
 * Fetches a JSON release feed over HTTPS, compares it with the running version and reports the
 * outcome through alerts. A launch check and a manual check both go through one asynchronous
 * method, which differs only in what it shows and whether a skipped version counts. The
 * in-progress flag admits one check at a time and stays set until the alert is answered, so every
 * path has to end in the same closing callback. The time of the last successful check and the
 * skipped version live in the preferences and carry over between runs.
 */
#include "integration/update_checker.h"

#include "model/app_folder.h"
#include "settings/prefs.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QSslConfiguration>
#include <QSysInfo>
#include <QTimeZone>

#include <memory>

#ifndef QUIRN_UPDATE_FEED_URL
#define QUIRN_UPDATE_FEED_URL ""
#endif
#ifndef QUIRN_VERSION
#define QUIRN_VERSION "0"
#endif
#ifndef QUIRN_BUILD_NUMBER
#define QUIRN_BUILD_NUMBER 0
#endif

namespace quirn {

namespace {

bool isHTTPS(const QUrl &url) {
  return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// The system's name without its version ("Debian GNU/Linux 12 (bookworm)"
// names "Debian GNU/Linux").
QString runningSystemName() {
  // With no digit the whole name stays; a name that starts with a digit becomes empty and falls
  // back to "Linux".
  QString name = QSysInfo::prettyProductName();
  const qsizetype digit = std::find_if(name.begin(), name.end(), [](QChar c) { return c.isDigit(); }) - name.begin();
  name = name.left(digit).trimmed();
  return name.isEmpty() ? QStringLiteral("Linux") : name;
}

}  // namespace

std::optional<UpdateRelease> UpdateRelease::fromJSON(const QByteArray &bytes) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  const QJsonValue version = o.value(QStringLiteral("version")), url = o.value(QStringLiteral("url"));
  if (!version.isString() || !url.isString()) return std::nullopt;
  UpdateRelease r;
  r.version = version.toString();
  r.url = url.toString();
  if (o.contains(QStringLiteral("build"))) {
    const QJsonValue b = o.value(QStringLiteral("build"));
    // An integer only: a text or a fraction makes the feed invalid.
    if (!b.isDouble() || b.toDouble() != double(qint64(b.toDouble()))) return std::nullopt;
    r.build = qint64(b.toDouble());
  }
  // Both keys are optional: an absent one leaves its field empty, but one that is not a string
  // rejects the whole feed.
  for (auto [key, field] : {std::pair{"notes", &r.notes}, std::pair{"minimumSystemVersion", &r.minimumSystemVersion}}) {
    if (!o.contains(QLatin1String(key))) continue;
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString()) return std::nullopt;
    *field = v.toString();
  }
  return r;
}

// Empty pieces are dropped, so "1..2" equals "1.2". A piece with a suffix is no number: "1.2-rc1"
// reads as 1.0 and sorts below "1.2".
int compareVersions(const QString &a, const QString &b) {
  const QStringList x = a.split(QLatin1Char('.'), Qt::SkipEmptyParts);
  const QStringList y = b.split(QLatin1Char('.'), Qt::SkipEmptyParts);
  for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
    const qint64 p = i < x.size() ? x[i].toLongLong() : 0;  // not a number: 0
    const qint64 q = i < y.size() ? y[i].toLongLong() : 0;
    if (p != q) return p < q ? -1 : 1;
  }
  return 0;
}

UpdateChecker::Options UpdateChecker::Options::current() {
  Options o;
  o.builtInFeed = QUrl(QStringLiteral(QUIRN_UPDATE_FEED_URL));
  o.version = QStringLiteral(QUIRN_VERSION);
  o.build = QUIRN_BUILD_NUMBER;
  o.systemVersion = QSysInfo::productVersion();
  o.systemName = runningSystemName();
  // True means only that xdg-open was started, not that a page opened. The address goes as one
  // argument, with no shell to interpret it.
  o.openURL = [](const QUrl &url) {
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
  };
  return o;
}

UpdateChecker::UpdateChecker(Prefs &prefs, Options options, QObject *parent)
    : QObject(parent), prefs_(prefs), options_(std::move(options)), network_(new QNetworkAccessManager(this)) {
  // Redirects from https to plain http are refused, so a feed requested over https stays on https
  // through each hop.
  network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  // The preference holds seconds since 1970. Zero or less leaves the date invalid, which the
  // launch check takes as never checked.
  if (prefs_.updateLastChecked() > 0)
    lastChecked_ = QDateTime::fromMSecsSinceEpoch(qint64(prefs_.updateLastChecked() * 1000.0), Qt::UTC);
}

UpdateChecker::~UpdateChecker() = default;

UpdateChecker &UpdateChecker::shared() {
  static UpdateChecker *one = new UpdateChecker(Prefs::shared(), Options::current());
  return *one;
}

// The user's address wins only if it is https after trimming; otherwise the built-in one is
// returned untested, so check() tests the result again.
QUrl UpdateChecker::feedURL() const {
  const QUrl set(prefs_.updateFeedURL().trimmed());
  return isHTTPS(set) ? set : options_.builtInFeed;
}

void UpdateChecker::checkOnLaunch() {
  if (!prefs_.autoCheckUpdates()) return;
  // A last check 19 hours ago (68,400 s) skips this one. A stored time in the future, as after the
  // clock was set back, gives a negative age that would pass the first test; the second comparison
  // lets the check run then.
  if (lastChecked_.isValid() && lastChecked_.secsTo(QDateTime::currentDateTimeUtc()) < kAutomaticIntervalSeconds &&
      lastChecked_ <= QDateTime::currentDateTimeUtc())
    return;
  check(false);
}

void UpdateChecker::present(const UpdateAlert &alert, std::function<void(int)> answered) {
  if (presenter_) {
    presenter_(alert, std::move(answered));
    return;
  }
  // No window to show it in (a headless run): the alert is only logged.
  log(QStringLiteral("update check: ") + alert.message);
  // Answers at once, since the caller finishes its check in this callback. Index 1 is "Later" for
  // an update, so nothing is opened or skipped.
  answered(alert.kind == UpdateAlert::Kind::update ? 1 : 0);
}

void UpdateChecker::setAvailable(std::optional<UpdateRelease> release) {
  if (available_ == release) return;
  available_ = std::move(release);
  emit availableChanged();
}

UpdateAlert UpdateChecker::updateAlert(const UpdateRelease &release) const {
  UpdateAlert a;
  a.kind = UpdateAlert::Kind::update;
  a.message = QStringLiteral("Quirn ") + release.version + QStringLiteral(" is available");
  a.informativeText = QStringLiteral("You have version ") + options_.version + QLatin1Char('.');
  if (!release.notes.isEmpty()) a.informativeText += QStringLiteral("\n\nWhat’s new:\n") + release.notes;
  // Only adds a warning; the update is still offered on an older system.
  if (!release.minimumSystemVersion.isEmpty() &&
      compareVersions(options_.systemVersion, release.minimumSystemVersion) < 0)
    a.informativeText += QStringLiteral("\n\nThis update needs ") + options_.systemName + QLatin1Char(' ') +
                         release.minimumSystemVersion + QStringLiteral(" or later.");
  a.informativeText += QStringLiteral(
      "\n\nDownload the new version, then install it in place of this one. Your settings and mail stay as they are.");
  // The order is fixed by check(), which acts on index 0 and 2, and by present(), which answers 1
  // without a window.
  a.buttons = {QStringLiteral("Download Update"), QStringLiteral("Later"), QStringLiteral("Skip This Version")};
  return a;
}

QFuture<void> UpdateChecker::check(bool userInitiated) {
  // QPromise can only be moved, while the callbacks holding it are copied into std::function,
  // hence the shared pointer.
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> out = promise->future();
  // The caller gets an already finished future, not that of the check still running.
  if (checking_) {
    promise->finish();
    return out;
  }
  checking_ = true;
  emit checkingChanged();
  // The flag is cleared before the signal and the future report it, so a listener may start
  // another check right away.
  auto done = [this, promise] {
    checking_ = false;
    emit checkingChanged();
    promise->finish();
  };
  auto failed = [this, userInitiated, done] {
    if (!userInitiated) return done();
    UpdateAlert a;
    a.kind = UpdateAlert::Kind::failure;
    a.message = QStringLiteral("Couldn’t check for updates");
    a.informativeText = QStringLiteral("Check your internet connection and try again.");
    a.buttons = {QStringLiteral("OK")};
    a.warning = true;
    present(a, [done](int) { done(); });
  };

  const QUrl feed = feedURL();
  if (!isHTTPS(feed)) {
    log(QStringLiteral("update check: no https feed is set"));
    failed();
    return out;
  }
  QNetworkRequest request(feed);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setTransferTimeout(15000);
  if (!options_.extraCaCertificates.isEmpty()) {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(options_.extraCaCertificates);
    request.setSslConfiguration(ssl);
  }
  QNetworkReply *reply = network_->get(request);
  auto body = std::make_shared<QByteArray>();
  auto tooLarge = std::make_shared<bool>(false);
  connect(reply, &QNetworkReply::readyRead, reply, [reply, body, tooLarge] {
    // Reads at most one byte beyond the limit, enough to tell a feed of exactly 1 MB from a larger
    // one.
    body->append(reply->read(kMaxFeedBytes + 1 - body->size()));
    if (body->size() > kMaxFeedBytes) {
      *tooLarge = true;
      // abort() can emit finished before it returns, so the flag has to be set first.
      reply->abort();
    }
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, body, tooLarge, userInitiated, done, failed] {
    reply->deleteLater();
    if (!*tooLarge) body->append(reply->read(kMaxFeedBytes + 1 - body->size()));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const auto release = (reply->error() == QNetworkReply::NoError && status == 200 && !*tooLarge &&
                          body->size() <= kMaxFeedBytes)
                             ? UpdateRelease::fromJSON(*body)
                             : std::nullopt;
    if (!release) {
      log(QStringLiteral("update check failed: ") +
          (*tooLarge ? QStringLiteral("the feed is larger than 1 MB")
                     : reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                                : QStringLiteral("HTTP %1 or no release").arg(status)));
      return failed();
    }
    // Reached only with a valid release, so a failed check does not postpone the next automatic
    // one.
    lastChecked_ = QDateTime::currentDateTimeUtc();
    prefs_.setUpdateLastChecked(double(lastChecked_.toMSecsSinceEpoch()) / 1000.0);
    emit lastCheckedChanged();

    const int order = compareVersions(release->version, options_.version);
    // With equal versions the build decides: 21 beats a running 20, while a missing build counts
    // as 0.
    bool newer = order > 0 || (order == 0 && release->build.value_or(0) > options_.build);
    if (newer && !userInitiated && prefs_.updateSkippedVersion() == release->version) newer = false;
    if (!newer) {
      // Also withdraws a release found earlier, including one now skipped.
      setAvailable(std::nullopt);
      if (!userInitiated) return done();
      UpdateAlert a;
      a.kind = UpdateAlert::Kind::upToDate;
      a.message = QStringLiteral("You’re up to date");
      a.informativeText = QStringLiteral("Quirn ") + options_.version + QStringLiteral(" is the newest version.");
      a.buttons = {QStringLiteral("OK")};
      return present(a, [done](int) { done(); });
    }
    setAvailable(*release);
    // The release is copied because the answer may come after this handler has returned.
    present(updateAlert(*release), [this, r = *release, done](int button) {
      if (button == 0) openDownload(r);
      if (button == 2) {
        prefs_.setUpdateSkippedVersion(r.version);
        setAvailable(std::nullopt);
      }
      done();
    });
  });
  return out;
}

void UpdateChecker::openDownload(const UpdateRelease &release) {
  // The feed parser accepts any string as the address, so it is tested here, before it reaches the
  // desktop.
  const QUrl url(release.url, QUrl::StrictMode);
  if (!isHTTPS(url)) return;
  if (options_.openURL && !options_.openURL(url)) log(QStringLiteral("update check: could not open the download page"));
}

}  // namespace quirn
