#pragma once
// The first run's pages: the welcome with the shortcut scheme, the account
// form, the accounts added so far and the notifications page. The QML view
// shows the page of `step` and calls the actions here.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quirn {

class AccountStore;
class Prefs;

class OnboardingFlow : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int step READ step NOTIFY changed)
  Q_PROPERTY(bool testSent READ testSent NOTIFY changed)
  Q_PROPERTY(int accountCount READ accountCount NOTIFY changed)
  // email, provider name and display name of each account, in list order.
  Q_PROPERTY(QVariantList accountRows READ accountRows NOTIFY changed)
  Q_PROPERTY(QString accountsHeading READ accountsHeading NOTIFY changed)
  Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY changed)
  Q_PROPERTY(bool canAdvance READ canAdvance NOTIFY changed)
  Q_PROPERTY(QString previewName READ previewName NOTIFY changed)
  Q_PROPERTY(int shortcutScheme READ shortcutScheme WRITE setShortcutScheme NOTIFY changed)
  Q_PROPERTY(QString testButtonTitle READ testButtonTitle NOTIFY changed)

 public:
  using Notifier = std::function<void(const QString &title, const QString &body)>;

  // Over the application's account list and settings; the test
  // notification goes through the engine's desktop services.
  explicit OnboardingFlow(QObject *parent = nullptr);
  OnboardingFlow(AccountStore &accounts, Prefs &prefs, Notifier notifier, QObject *parent = nullptr);

  int step() const { return step_; }
  bool testSent() const { return testSent_; }
  int accountCount() const;
  QVariantList accountRows() const;
  QString accountsHeading() const;
  QString primaryTitle() const;
  bool canAdvance() const { return step_ != 2 || accountCount() > 0; }
  QString previewName() const;
  int shortcutScheme() const;
  void setShortcutScheme(int scheme);
  QString testButtonTitle() const { return testSent_ ? QStringLiteral("Test Sent") : QStringLiteral("Send Test Notification"); }

  // The primary button: on from the welcome (which marks the first run as
  // done), from the accounts page, and closing from the last page.
  Q_INVOKABLE void advance();
  Q_INVOKABLE void goBack();
  Q_INVOKABLE void formDone();
  Q_INVOKABLE void formCancelled();
  Q_INVOKABLE void addAnother();
  Q_INVOKABLE void sendTestNotification();

 signals:
  void changed();
  // The last page was left: the presenter closes the sheet.
  void finished();

 private:
  void setStep(int step);

  AccountStore &accounts_;
  Prefs &prefs_;
  Notifier notifier_;
  int step_ = 0;
  bool testSent_ = false;
};

}  // namespace quirn
