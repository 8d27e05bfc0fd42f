#pragma once
// The sidebar's view state for QML: its header, its rows, the status line,
// and what clicks, drops and the row menu do; it also holds the account
// strip's and the top bar's state, so the window hands over one object. It reads the engine, the store,
// the settings and the account list again on each change it observes; only
// accounts shown under a new name or colour reuse the last rebuild's counts.

#include "model/account.h"
#include "ui/sidebar/account_strip_state.h"
#include "ui/sidebar/sidebar_list.h"
#include "ui/sidebar/command_palette_model.h"
#include "ui/sidebar/sidebar_model.h"
#include "ui/sidebar/top_bar_state.h"
#include "ui/sidebar/sync_status.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quirn {

class AccountStore;
class AppState;
class MailEngine;
class Prefs;

class SidebarState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The main window makes the sidebar's state.")
  Q_PROPERTY(quirn::SidebarModel *rows READ rows CONSTANT)
  Q_PROPERTY(quirn::AccountStripState *strip READ strip CONSTANT)
  Q_PROPERTY(quirn::TopBarState *topBar READ topBar CONSTANT)
  Q_PROPERTY(quirn::CommandPaletteModel *palette READ palette CONSTANT)
  Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY headerChanged)
  Q_PROPERTY(QString headerSubtitle READ headerSubtitle NOTIFY headerChanged)
  Q_PROPERTY(bool headerFocused READ headerFocused NOTIFY headerChanged)
  Q_PROPERTY(QString headerName READ headerName NOTIFY headerChanged)
  Q_PROPERTY(QString headerEmail READ headerEmail NOTIFY headerChanged)
  Q_PROPERTY(QStringList errorLines READ errorLines NOTIFY statusChanged)
  Q_PROPERTY(QString statusKind READ statusKind NOTIFY statusChanged)
  Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)

 public:
  // The type of our message drags: message ids, one a line. Drops of any
  // other type (plain text from another program) are refused.
  static constexpr const char *kMessageIDsType = "application/x-quirn-message-ids";

  using Clock = std::function<QDateTime()>;
  SidebarState(AppState &app, MailEngine &engine, Prefs &prefs, AccountStore &accounts, QObject *parent = nullptr);

  SidebarModel *rows() { return &model_; }
  AccountStripState *strip() { return &strip_; }
  TopBarState *topBar() { return &topBar_; }
  CommandPaletteModel *palette() { return &palette_; }
  QString headerTitle() const { return header_.title; }
  QString headerSubtitle() const { return header_.subtitle; }
  bool headerFocused() const { return header_.focused.has_value(); }
  QString headerName() const;
  QString headerEmail() const { return header_.focused ? header_.focused->email : QString(); }
  QStringList errorLines() const;
  QString statusKind() const;
  QString statusText() const { return status_.text; }
  void setClock(Clock clock) { clock_ = std::move(clock); }

  // A row's click: its mailbox (a folder also syncs at once).
  Q_INVOKABLE void activate(int row);
  Q_INVOKABLE void unpin(int row);
  // Message ids, one a line, dropped on a row; true when taken.
  Q_INVOKABLE bool dropOnRow(int row, const QString &ids);
  Q_INVOKABLE void compose();
  Q_INVOKABLE void ask();
  // The error lines open the settings, when the shell offers them.
  Q_INVOKABLE void openSettings();
  // The status line again (its relative time moves on without a change).
  Q_INVOKABLE void refreshStatus();
  Q_INVOKABLE void rebuild();

  bool dropMessage(const QStringList &ids, const Mailbox &target);
  void unpinAddress(const QString &address);
  // Time spent in the last rebuild, for the benchmark.
  double lastRebuildMs() const { return lastRebuildMs_; }

 signals:
  void headerChanged();
  void statusChanged();

 private:
  AppState &app_;
  MailEngine &engine_;
  Prefs &prefs_;
  AccountStore &accounts_;
  SidebarModel model_;
  AccountStripState strip_;
  TopBarState topBar_;
  CommandPaletteModel palette_;
  SidebarHeader header_;
  QList<SyncStatusLine::ErrorLine> errors_;
  SyncStatusLine::Line status_;
  Clock clock_;
  double lastRebuildMs_ = 0;
  // The accounts as the last rebuild showed them.
  QList<Account> shownAccounts_;
  // The store's answers of the last rebuild: read again (fresh) for any
  // change of the mail, the view or the account set, kept when accounts
  // only show under another name or colour.
  enum class Reads { fresh, kept };
  void rebuildAs(Reads reads);
  struct Counted {
    Mailbox mailbox;
    bool unread;
    std::optional<QString> account;
    qint64 n;
  };
  struct StoreReads {
    QList<Counted> counted;
    QList<std::pair<Mailbox, bool>> any;
    std::optional<QList<QPair<std::optional<QString>, QString>>> pins;
    std::optional<QList<MailLabel>> labels;
    std::optional<std::pair<QStringList, QList<qint64>>> labelUnread;
    QHash<QString, QList<MailFolder>> folders;
  };
  StoreReads read_;
};

}  // namespace quirn
