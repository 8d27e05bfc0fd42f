#include "app/app_delegate.h"

#include "accounts/account_store.h"
#include "app/account_list_notice.h"
#include "app/alert_request.h"
#include "app/body_cache.h"
#include "app/app_services.h"
#include "integration/cloud_backup.h"
#include "app/menu_bar_model.h"
#include "app/menu_bar_popover.h"
#include "app/new_mail_wiring.h"
#include "app/window_opener.h"
#include "engine/account_sync_adapter.h"
#include "engine/engine_mail_actions.h"
#include "ai/attachment_text_runner.h"
#include "engine/engine_wiring.h"
#include "engine/mail_engine.h"
#include "integration/update_checker.h"
#include "model/app_folder.h"
#include "platform/notification_responses.h"
#include "platform/status_bar.h"
#include "settings/app_icons.h"
#include "settings/app_state.h"
#include "store/mail_store.h"
#include "settings/compose_draft.h"
#include "settings/keyboard_shortcuts.h"
#include "settings/mailto_request.h"
#include "settings/prefs.h"
#include "settings/service_hooks.h"
#include "ui/compose/compose_windows.h"
#include "ui/list/main_window.h"
#include "ui/settings/settings_hooks.h"
#include "ui/theme/theme_bridge.h"
#include "ui/thread/print_service.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <QFont>
#include <QProcess>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <QWindow>

namespace quirn {

namespace {

bool anyWindowShown() {
  const auto windows = QGuiApplication::topLevelWindows();
  return std::any_of(windows.cbegin(), windows.cend(), [](const QWindow *w) { return w->isVisible(); });
}

}  // namespace

AppDelegate::AppDelegate(QDBusConnection bus, QObject *parent)
    : QObject(parent),
      bus_(std::move(bus)),
      notifications_(std::make_unique<NotificationResponses>(bus_)),
      services_(std::make_unique<AppServices>(*notifications_)) {}

AppDelegate::~AppDelegate() {
  // The engine is the process's own and outlives this object.
  if (&MailEngine::shared().services() == services_.get()) MailEngine::shared().setServices(nullptr);
  ComposeHooks::setOpenComposeWindow({});
  SettingsHooks::setCloudBackup({});
  SettingsHooks::setRestore({});
  composeWindows_.reset();
  removeAlertPanel();
  opener_.reset();
}

QStringList AppDelegate::mailtoArguments(const QStringList &arguments) {
  QStringList out;
  for (const QString &a : arguments) {
    // Desktops pass links as the user's text (raw spaces, "|", a lone "%"):
    // read them tolerantly; the request's own checks then apply.
    const QUrl url = Mailto::urlFromText(a);
    if (url.isValid() && url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0) out << a;
  }
  return out;
}

bool AppDelegate::launch() {
  Prefs &prefs = Prefs::shared();
  AppState &app = AppState::shared();
  MailEngine &engine = MailEngine::shared();
  AccountStore &accounts = AccountStore::shared();

  // Responses to notifications are carried out by the new-mail presenter.
  wireNewMailPresenter(*notifications_);

  app.setAccountsSource([&accounts] { return accounts.accounts(); });
  engine.setServices(services_.get());
  // The engine follows every later change of the list: added and edited
  // accounts start, removed ones stop before their mail is erased.
  static bool wired = false;
  if (!wired) {
    wired = true;
    // Attachments are read by quirn-extract, never inside the application.
    AttachmentTextRunner attachmentText;
    attachmentText.setLog([](const QString &line) { quirn::log(line); });
    connectEngineToAccounts(engine, accounts, attachmentText);
  }
  engine.start();

  ServiceHooks::setStatusBarApplyPreference(
      [] { StatusBar::shared().applyPreference(Prefs::shared().menuBarEnabled()); });
  ServiceHooks::statusBarApplyPreference();
  AppIcons::apply(prefs);

  // The single-key actions act through the engine, as the menus do.
  static EngineMailActions *actions = nullptr;
  static KeyboardShortcuts *keys = nullptr;
  if (!keys) {
    actions = new EngineMailActions(engine);
    keys = new KeyboardShortcuts(prefs, app, actions, this);
    // "Print…": the current message's conversation, bodies from the cache.
    keys->setPrintCommand([] {
      const std::optional<MailMessage> current = AppState::shared().currentMessage();
      if (!current) return;
      QList<MailMessage> messages = MailEngine::shared().threadMessages(current->threadID);
      if (messages.isEmpty()) messages = {*current};
      PrintService::shared().printHTML(messages, {});
    });
    keys->install();
  }

  // A list that could not be read is not a first start: the banner says
  // what to do, and onboarding would only add accounts that cannot be kept.
  if (accounts.accounts().isEmpty() && !accounts.loadError()) app.setShowOnboarding(true);

  housekeeping_.setInterval(kHousekeepingMs);
  connect(&housekeeping_, &QTimer::timeout, this, &AppDelegate::housekeeping);
  housekeeping_.start();

  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState s) {
    if (s == Qt::ApplicationActive) MailEngine::shared().refresh(false);
  });

  window_ = std::make_unique<MainWindow>(app, engine, prefs);
  if (!window_->open()) return false;
  applyTypeSize();
  connect(&ThemeBridge::shared(), &ThemeBridge::changed, this, &AppDelegate::applyTypeSize);
  showAccountListBanner(accounts);
  UpdateChecker::shared().setPresenter([this](const UpdateAlert &a, std::function<void(int)> answered) {
    showAlert(a.message, a.informativeText, a.buttons, a.warning, std::move(answered));
  });
  QTimer::singleShot(kUpdateCheckDelayMs, this, [] { UpdateChecker::shared().checkOnLaunch(); });
  opener_ = std::make_unique<WindowOpener>(window_->qml(), window_->qml().rootContext(), window_->window(), app,
                                           engine);
  installAlertPanel(*opener_);
  SettingsHooks::setCloudBackup([this] { return &services_->cloudBackup(); });
  SettingsHooks::setRestore([this] { restoreFromBackup(); });

  composeWindows_ = std::make_unique<ComposeWindows>(window_->qml());
  ComposeHooks::setOpenComposeWindow([this](const ComposeDraft &draft) {
    // Addresses and subjects are the user's mail: the log keeps counts only.
    log(QStringLiteral("compose window opened (%1 to, %2 cc, %3 bcc)")
            .arg(draft.to.size())
            .arg(draft.cc.size())
            .arg(draft.bcc.size()));
    composeWindows_->open(draft);
  });

  qGuiApp->setQuitOnLastWindowClosed(false);
  // The program runs on with no window only while its tray item truly
  // shows; a host that leaves meanwhile brings the window back.
  StatusBar &tray = StatusBar::shared();
  connect(qGuiApp, &QGuiApplication::lastWindowClosed, this, [this] {
    if (!StatusBar::shared().isShown()) {
      quit();
      return;
    }
    log(QStringLiteral("quirn: last window closed; running on in the tray"));
  });
  connect(&tray, &StatusBar::availabilityChanged, this, [](bool shown) {
    if (shown || anyWindowShown()) return;
    log(QStringLiteral("quirn: the tray host left; the window comes back"));
    AppState::shared().showMainWindow();
  });
  connect(&tray, &StatusBar::openRequested, this, [] { AppState::shared().showMainWindow(); });
  connect(&tray, &StatusBar::quitRequested, this, &AppDelegate::quit);
  menuBar_ = std::make_unique<MenuBarModel>(MailEngine::shared(), MailStore::shared(), Prefs::shared(),
                                            AppState::shared());
  popover_ = std::make_unique<MenuBarPopover>(window_->qml(), *menuBar_);
  connect(&tray, &StatusBar::toggleRequested, this,
          [this](QPoint pointer) {
            if (popover_) popover_->toggle(StatusBar::shared().geometry(), pointer);
          });
  return true;
}

void AppDelegate::showAccountListBanner(AccountStore &accounts) {
  accountNotice_ = std::make_unique<AccountListNotice>(accounts);
  QQuickWindow *w = window_->window();
  QQmlComponent component(&window_->qml(), QUrl(QStringLiteral("qrc:/Quirn/App/AccountListBanner.qml")));
  QObject *banner = component.createWithInitialProperties(
      {{QStringLiteral("notice"), QVariant::fromValue<QObject *>(accountNotice_.get())}}, window_->qml().rootContext());
  if (auto *item = qobject_cast<QQuickItem *>(banner)) {
    item->setParent(w->contentItem());
    item->setParentItem(w->contentItem());
  } else {
    log(QStringLiteral("quirn: the account list banner could not be made: ") + component.errorString());
    delete banner;
  }
}

void AppDelegate::applyTypeSize() {
  // The controls' own text (buttons, fields, menus) takes the window's font;
  // the views' scaled fonts follow the text scale themselves.
  QQuickWindow *w = window_ ? window_->window() : nullptr;
  if (!w) return;
  QFont font = w->property("font").value<QFont>();
  if (font.pixelSize() == ThemeBridge::shared().typeSizePixels()) return;
  font.setPixelSize(ThemeBridge::shared().typeSizePixels());
  w->setProperty("font", font);
}

void AppDelegate::openArguments(const QStringList &arguments) {
  const QStringList links = mailtoArguments(arguments);
  if (links.isEmpty()) {
    AppState::shared().showMainWindow();
    return;
  }
  for (const QString &link : links) AppState::shared().handleMailtoURL(link);
}

void AppDelegate::housekeeping() {
  BodyCache::pruneBodyCache(BodyCache::kHousekeepingLimit);
  UpdateChecker::shared().checkOnLaunch();
}

void AppDelegate::showAlert(const QString &message, const QString &text, const QStringList &buttons, bool warning,
                            std::function<void(int)> answered) {
  auto *request = new AlertRequest(message, text, buttons, warning, std::move(answered), this);
  QQuickWindow *alert =
      opener_ ? opener_->create(QStringLiteral("qrc:/Quirn/App/AlertWindow.qml"),
                                {{QStringLiteral("request"), QVariant::fromValue(request)}})
              : nullptr;
  if (!alert) {
    request->answer(int(buttons.size()) - 1);
    request->deleteLater();
    return;
  }
  alert->setTransientParent(window_->window());
  connect(alert, &QWindow::visibleChanged, request, [request](bool shown) {
    if (!shown) request->deleteLater();
  });
  alert->show();
  alert->requestActivate();
}

void AppDelegate::quit() {
  if (quitting_) return;
  quitting_ = true;
  log(QStringLiteral("quirn: quitting"));
  // The tray popover goes while the event loop still runs, which frees what
  // its scene drew.
  popover_.reset();
  // Responses reach only the process that posted; ours go with it.
  notifications_->closeAll();
  closeSheetsThen([this] { finishQuit(); });
}

// The sheets close first and the window draws once more: the scene frees the
// pictures and canvases of removed items only when it draws.
void AppDelegate::closeSheetsThen(std::function<void()> next) {
  AppState &app = AppState::shared();
  app.setShowOnboarding(false);
  app.setShowAddAccount(false);
  app.setRuleDraft(std::nullopt);
  QTimer::singleShot(kQuitRedrawMs, this, std::move(next));
}

void AppDelegate::finishQuit() {
  MailEngine &engine = MailEngine::shared();
  engine.flushPendingMoves(kQuitFlushLimitMs).then(this, [this] {
    MailEngine &e = MailEngine::shared();
    // An account's actor ends only after the attachment it is reading.
    AttachmentTextRunner::stopAll();
    for (const QString &id : e.runningAccounts()) e.stopSync(id);
    log(QStringLiteral("quirn: pending moves flushed"));
    exitWhenAccountsStopped(QDeadlineTimer(kQuitStopLimitMs));
  });
}

// Account actors end on threads of their own; the store closes after main
// returns, so none may still be storing mail by then. A server that never
// answers cannot hold the quit past the limit.
void AppDelegate::exitWhenAccountsStopped(QDeadlineTimer limit) {
  const int left = liveAccountSyncs();
  if (left > 0 && !limit.hasExpired()) {
    QTimer::singleShot(25, this, [this, limit] { exitWhenAccountsStopped(limit); });
    return;
  }
  if (left > 0)
    log(QStringLiteral("quirn: %1 account(s) still stopping; quitting anyway").arg(left));
  else
    log(QStringLiteral("quirn: every account stopped"));
  flushLog();
  QCoreApplication::exit(0);
}

void AppDelegate::restoreFromBackup() {
  if (quitting_ || !services_->cloudBackup().restore()) return;
  log(QStringLiteral("quirn: settings restored from the backup; starting again"));
  relaunch();
}

void AppDelegate::relaunch() {
  if (quitting_) return;
  quitting_ = true;
  closeSheetsThen([this] { finishRelaunch(); });
}

void AppDelegate::finishRelaunch() {
  MailEngine::shared().flushPendingMoves(kQuitFlushLimitMs).then(this, [this] {
    MailEngine &e = MailEngine::shared();
    AttachmentTextRunner::stopAll();
    for (const QString &id : e.runningAccounts()) e.stopSync(id);
    // Still holding the name, the new copy would hand over to this one and
    // end; still holding the lock, it would refuse the data folder.
    if (release_) release_();
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), {}))
      log(QStringLiteral("quirn: could not start again"));
    // The new copy shares the store meanwhile; this one still lets its
    // account actors end before its own store closes.
    QTimer::singleShot(300, this, [this] { exitWhenAccountsStopped(QDeadlineTimer(kQuitStopLimitMs)); });
  });
}

}  // namespace quirn
