/*
 * Walks a new user through the first-run pages as a small state machine on step_: 0 is the
 * welcome, 1 the account form, 2 the list of accounts and 3 the notifications page. Every move
 * goes through setStep. Titles, rows and counts are worked out on each read from the account store
 * and the settings, and the single changed signal tells the view to read them again.
 */
#include "ui/settings/onboarding_flow.h"

#include "accounts/account_store.h"
#include "engine/engine_services.h"
#include "engine/mail_engine.h"
#include "settings/prefs.h"
#include "ui/settings/add_account_form.h"

#include <QVariantMap>

namespace quirn {

OnboardingFlow::OnboardingFlow(QObject *parent)
    : OnboardingFlow(AccountStore::shared(), Prefs::shared(),
                     [](const QString &title, const QString &body) {
                       MailEngine::shared().services().postNotification(title, body, std::nullopt);
                     },
                     parent) {}

// Both stores are kept as references, so they must outlive this object. Their signals are passed
// on as changed because the derived properties hold no copy that could be compared.
OnboardingFlow::OnboardingFlow(AccountStore &accounts, Prefs &prefs, Notifier notifier, QObject *parent)
    : QObject(parent), accounts_(accounts), prefs_(prefs), notifier_(std::move(notifier)) {
  connect(&accounts_, &AccountStore::accountsChanged, this, &OnboardingFlow::changed);
  connect(&prefs_, &Prefs::shortcutPresetChanged, this, &OnboardingFlow::changed);
}

int OnboardingFlow::accountCount() const { return static_cast<int>(accounts_.accounts().size()); }

QVariantList OnboardingFlow::accountRows() const {
  QVariantList out;
  for (const Account &a : accounts_.accounts())
    out << QVariantMap{{"email", a.email},
                       {"displayName", a.displayName},
                       {"providerName", AddAccountForm::providerTitle(a.provider)}};
  return out;
}

QString OnboardingFlow::accountsHeading() const {
  const int n = accountCount();
  // Zero takes the plural: "0 accounts added".
  return n == 1 ? QStringLiteral("1 account added") : QStringLiteral("%1 accounts added").arg(n);
}

QString OnboardingFlow::primaryTitle() const {
  if (step_ == 0) return QStringLiteral("Add Your First Account");
  if (step_ == 3) return QStringLiteral("Start Using Quirn");
  return QStringLiteral("Continue");
}

QString OnboardingFlow::previewName() const {
  return accounts_.accounts().isEmpty() ? QStringLiteral("Quirn") : accounts_.accounts().first().displayName;
}

int OnboardingFlow::shortcutScheme() const { return static_cast<int>(prefs_.shortcutPreset()); }

void OnboardingFlow::setShortcutScheme(int scheme) {
  // appleMail serves as the highest preset, so one declared after it would be refused here until
  // this test is changed too.
  if (scheme < 0 || scheme > static_cast<int>(ShortcutPreset::appleMail)) return;
  prefs_.setShortcutPreset(static_cast<ShortcutPreset>(scheme));
}

void OnboardingFlow::setStep(int step) {
  if (step_ == step) return;
  step_ = step;
  emit changed();
}

void OnboardingFlow::advance() {
  switch (step_) {
    case 0:
      // Leaving the welcome counts as onboarded, whether or not an account
      // follows. There is no contacts permission to ask for on this desktop.
      prefs_.setOnboarded(true);
      // Someone who already has an account skips the form and lands on the list.
      setStep(accountCount() > 0 ? 2 : 1);
      return;
    case 2:
      // Desktop notifications need no permission.
      if (canAdvance()) setStep(3);
      return;
    case 3:
      emit finished();
      return;
    // Step 1 has no primary action here; the form leaves it through formDone or formCancelled.
    default:
      return;
  }
}

// From 3 this goes to 2; from the form or the list it returns to the welcome.
void OnboardingFlow::goBack() { setStep(step_ == 3 ? 2 : 0); }
void OnboardingFlow::formDone() { setStep(2); }
void OnboardingFlow::formCancelled() { setStep(accountCount() > 0 ? 2 : 0); }
void OnboardingFlow::addAnother() { setStep(1); }

void OnboardingFlow::sendTestNotification() {
  if (notifier_) notifier_(QStringLiteral("Quirn"), QStringLiteral("This is how new important mail will look."));
  // Each press posts again, but only the first one changes the button title and needs the signal.
  if (!testSent_) {
    testSent_ = true;
    emit changed();
  }
}

}  // namespace quirn
