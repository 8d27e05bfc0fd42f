#pragma once
// Finds out whether a newer release exists by reading a small JSON feed over
// HTTPS, and tells the user with modal alerts. It never downloads or runs
// anything: "Download Update" hands the release's https address to the
// desktop's browser.

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QSslCertificate>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace quirn {

class Prefs;

struct UpdateRelease {
  QString version;
  std::optional<qint64> build;
  QString url;
  QString notes;
  QString minimumSystemVersion;
  bool operator==(const UpdateRelease &) const = default;

  // Nothing when a required key is missing or a key has the wrong type.
  static std::optional<UpdateRelease> fromJSON(const QByteArray &bytes);
};

// Dotted numbers compared piece by piece (a piece that is no number counts as
// 0, a missing piece as 0): 1.10 > 1.9, 2 == 2.0.0. Negative, zero, positive.
int compareVersions(const QString &a, const QString &b);

// One modal alert: the buttons from left to right, the first the default.
struct UpdateAlert {
  enum class Kind { update, upToDate, failure };
  Kind kind = Kind::failure;
  QString message;
  QString informativeText;
  QStringList buttons;
  bool warning = false;
};

class UpdateChecker : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
  Q_PROPERTY(QDateTime lastChecked READ lastChecked NOTIFY lastCheckedChanged)
  Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY availableChanged)
 public:
  struct Options {
    QUrl builtInFeed;     // used when the setting holds no https address
    QString version;      // the running version and build
    qint64 build = 0;
    QString systemVersion;  // the running system, for minimumSystemVersion
    QString systemName;
    QList<QSslCertificate> extraCaCertificates;  // tests' own authority
    // Hands an https address to the desktop; true when it was handed over.
    std::function<bool(const QUrl &)> openURL;
    static Options current();
  };
  // Shows an alert and calls `answered` with the index of the button pressed.
  using Presenter = std::function<void(const UpdateAlert &, std::function<void(int)> answered)>;

  UpdateChecker(Prefs &prefs, Options options, QObject *parent = nullptr);
  ~UpdateChecker() override;
  static UpdateChecker &shared();

  bool checking() const { return checking_; }
  QDateTime lastChecked() const { return lastChecked_; }
  bool updateAvailable() const { return available_.has_value(); }
  std::optional<UpdateRelease> available() const { return available_; }

  void setPresenter(Presenter presenter) { presenter_ = std::move(presenter); }

  // The automatic check: only with autoCheckUpdates on, at most once in 20
  // hours after a successful one; silent unless an update is found.
  void checkOnLaunch();
  // One check; a request while one runs is dropped. Finishes when the check
  // and any alert it showed are done.
  Q_INVOKABLE void checkNow() { check(true); }
  QFuture<void> check(bool userInitiated);
  // Opens the release's address when it is an https URL; nothing otherwise.
  void openDownload(const UpdateRelease &release);

  QUrl feedURL() const;
  static constexpr int kAutomaticIntervalSeconds = 72'000;
  static constexpr qint64 kMaxFeedBytes = 1 << 20;

 signals:
  void checkingChanged();
  void lastCheckedChanged();
  void availableChanged();

 private:
  void present(const UpdateAlert &alert, std::function<void(int)> answered);
  void setAvailable(std::optional<UpdateRelease> release);
  UpdateAlert updateAlert(const UpdateRelease &release) const;

  Prefs &prefs_;
  Options options_;
  QNetworkAccessManager *network_;
  Presenter presenter_;
  bool checking_ = false;
  QDateTime lastChecked_;
  std::optional<UpdateRelease> available_;
};

}  // namespace quirn
