/*
 * Turns the app state, the engine and the preferences into the properties QML reads, and turns
 * input into calls on them. A new engine revision, mailbox, account filter or smart inbox setting
 * leads to reload(), which queries the engine, fills the list model and hands the same rows to
 * AppState. Clicks, keys, hover buttons and swipes go the other way: they change AppState or call
 * the engine, and the view follows when their signals arrive. The pane choice is not stored but
 * worked out again on each read from mailbox, layout, width and current message.
 */
#include "ui/list/main_window_state.h"

#include "accounts/account_store.h"
#include "engine/mail_engine.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "store/mail_store.h"
#include "ui/theme/view_helpers.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>

namespace quirn {

// Only wires things up and loads no rows; they appear with the first reload(), which
// MainWindow::open() calls before it loads the QML.
MainWindowState::MainWindowState(AppState &app, MailEngine &engine, Prefs &prefs, QObject *parent)
    : QObject(parent), app_(app), engine_(engine), prefs_(prefs), swipe_(prefs),
      commands_(app, engine, prefs) {
  swipe_.setPerform([this](const QString &id, bool left) { performSwipe(id, left); });
  connect(&engine_, &MailEngine::revisionChanged, this, &MainWindowState::reload);
  connect(&engine_, &MailEngine::toastChanged, this, &MainWindowState::toastChanged);
  connect(&engine_, &MailEngine::refreshingChanged, this, &MainWindowState::refreshingChanged);
  // Pane, reader kind and dashboard title depend on the mailbox, but reload() announces only the
  // header, so layoutChanged has to follow. Sent after the reload, it finds the new rows already
  // in place.
  connect(&app_, &AppState::mailboxChanged, this, [this] {
    reload();
    emit layoutChanged();
  });
  connect(&app_, &AppState::accountFilterChanged, this, &MainWindowState::reload);
  connect(&app_, &AppState::selectionChanged, this, &MainWindowState::onSelection);
  connect(&app_, &AppState::focusListChanged, this, &MainWindowState::focusListRequested);
  connect(&prefs_, &Prefs::layoutChanged, this, &MainWindowState::layoutChanged);
  connect(&prefs_, &Prefs::densityChanged, this, &MainWindowState::densityChanged);
  connect(&prefs_, &Prefs::smartInboxChanged, this, &MainWindowState::reload);
}

QString MainWindowState::layout() const { return SettingsValues::toRaw(prefs_.layout()); }

void MainWindowState::setPaneWidth(double w) {
  if (w == paneWidth_) return;
  // choice() reads paneWidth_, so the old choice must be taken before the assignment.
  // layoutChanged makes QML read all layout properties again, which is why a resize step that
  // moves no pane or width stays silent.
  const ListLogic::PaneChoice before = choice();
  paneWidth_ = w;
  const ListLogic::PaneChoice after = choice();
  if (before.pane != after.pane || before.readerWidth != after.readerWidth || before.listWidth != after.listWidth)
    emit layoutChanged();
}

bool MainWindowState::hasCurrent() const { return app_.currentMessage().has_value(); }

ListLogic::PaneChoice MainWindowState::choice() const {
  return ListLogic::choosePane(app_.mailbox(), layout(), paneWidth_, hasCurrent());
}

QString MainWindowState::pane() const {
  switch (choice().pane) {
    case ListLogic::Pane::list: return QStringLiteral("list");
    case ListLogic::Pane::listAndReader: return QStringLiteral("listAndReader");
    case ListLogic::Pane::conversation: return QStringLiteral("conversation");
    case ListLogic::Pane::dashboard: return QStringLiteral("dashboard");
  }
  return QStringLiteral("list");
}

QString MainWindowState::readerKind() const {
  return ListLogic::readerKind(app_.mailbox(), hasCurrent(), int(app_.selection().size()));
}

QString MainWindowState::dashboardTitle() const { return ListLogic::dashboardTitle(app_.mailbox()); }

QString MainWindowState::greetingText() const {
  QString first;
  // Only the first enabled account counts: if its display name yields no first name, the next
  // account is not tried and the USER variable serves instead.
  for (const Account &a : AccountStore::shared().accounts())
    if (a.enabled) {
      first = ListLogic::firstNameOf(a.displayName);
      break;
    }
  if (first.isEmpty()) first = ListLogic::firstNameOf(qEnvironmentVariable("USER"));
  return ListLogic::greetingText(QTime::currentTime().hour(), first);
}

int MainWindowState::selectionCount() const { return int(app_.selection().size()); }

int MainWindowState::currentIndex() const {
  // Only a single selected message is current. The result is also -1 when that message is not
  // among the listed rows.
  if (app_.selection().size() != 1) return -1;
  return model_.indexOf(*app_.selection().cbegin());
}

QString MainWindowState::currentSubject() const {
  const auto m = app_.currentMessage();
  return m ? ListLogic::subjectText(*m) : QString();
}

QString MainWindowState::currentThreadID() const {
  const auto m = app_.currentMessage();
  return m ? m->threadID : QString();
}

int MainWindowState::density() const { return int(prefs_.density()); }

QString MainWindowState::toastText() const { return engine_.toastText(); }
QString MainWindowState::toastGlyph() const { return symbolGlyph(engine_.toastSymbol()); }
bool MainWindowState::toastUndoable() const { return engine_.toastUndoable(); }
bool MainWindowState::hasToast() const { return engine_.hasToast(); }
QString MainWindowState::toastID() const {
  return engine_.toast() ? engine_.toast()->id.toString(QUuid::WithoutBraces) : QString();
}
bool MainWindowState::refreshing() const { return engine_.refreshing(); }

// Runs start to finish on the calling thread: query, colours, rows, selection, header. The model's
// colour setters announce nothing, so they come before setRows(), whose new rows then read the
// current colours.
void MainWindowState::reload() {
  QElapsedTimer timer;
  timer.start();
  const Mailbox mailbox = app_.mailbox();
  // With the smart inbox on, an account's inbox is queried without the account filter.
  const bool ignoreFilter = mailbox.kind() == Mailbox::Kind::accountInbox && prefs_.smartInbox();
  const std::optional<QString> filter = ignoreFilter ? std::nullopt : app_.accountFilter();
  // The share of the store's queries in the refresh, for the benchmarks.
  double queryMs = 0;
  // Adds the time of each wrapped query to queryMs and passes its result through.
  const auto timed = [&queryMs](auto &&query) {
    QElapsedTimer t;
    t.start();
    auto result = query();
    queryMs += double(t.nsecsElapsed()) / 1e6;
    return result;
  };
  const QList<MailMessage> rows = timed([&] { return engine_.messages(mailbox, filter, 400); });

  QHash<QString, QString> labels;
  const QList<MailLabel> storedLabels =
      timed([&] { return engine_.store().labels(); });
  // The model looks colours up by label name, so when stored labels share a name, the first one's
  // colour is kept.
  for (const MailLabel &l : storedLabels)
    if (!labels.contains(l.name)) labels.insert(l.name, l.colorHex);
  model_.setLabelColors(labels);
  QHash<QString, QString> accountColors;
  const QList<Account> &accounts = AccountStore::shared().accounts();
  if (accounts.size() > 1 && !app_.accountFilter())
    for (const Account &a : accounts) accountColors.insert(a.id, a.colorHex);
  model_.setAccountColors(accountColors);

  model_.setRows(rows, QDateTime::currentDateTime());
  // Comes after setRows() because the model walks its rows to find those whose selected state
  // changed.
  model_.setSelection(app_.selection());
  // The key actions read their targets from these rows: a changed flag must
  // reach them as much as a changed id (the setter notifies only on change).
  app_.setVisibleRows(rows);

  QString pinName;
  if (mailbox.kind() == Mailbox::Kind::person)
    for (const auto &pin : engine_.store().pins())
      if (pin.second.compare(mailbox.text(), Qt::CaseInsensitive) == 0) {
        // A pin without a name lends its second value, the one matched against the mailbox, as the
        // name. With no matching pin, pinName stays empty.
        pinName = pin.first && !pin.first->isEmpty() ? *pin.first : pin.second;
        break;
      }
  title_ = ListLogic::title(mailbox, pinName);
  // An empty list skips the count query and reports no unread messages.
  const qint64 unread =
      rows.isEmpty() ? 0 : timed([&] { return engine_.count(mailbox, true, app_.accountFilter()); });
  counts_ = ListLogic::headerCounts(mailbox, rows.size(), unread);
  lastRefreshMs_ = double(timer.nsecsElapsed()) / 1e6;
  lastQueryMs_ = queryMs;
  // Sent on every reload, even when title and counts are the same, since the greeting and the
  // refresh time hang on this signal too.
  emit headerChanged();
}

// The pane and the reader kind depend on the selection as well, so both signals go out, after the
// model has the new selection.
void MainWindowState::onSelection() {
  model_.setSelection(app_.selection());
  emit selectionChanged();
  emit layoutChanged();
}

void MainWindowState::clickRow(int row, int modifiers) {
  if (row < 0 || row >= model_.count()) return;
  ListLogic::Modifier mod = ListLogic::Modifier::none;
  // Ctrl wins when both Ctrl and Shift are held.
  if (modifiers & Qt::ControlModifier)
    mod = ListLogic::Modifier::command;
  else if (modifiers & Qt::ShiftModifier)
    mod = ListLogic::Modifier::shift;
  // The ids are passed in display order, and anchor_ carries over from click to click so that a
  // Shift click can extend from an earlier row. The model is not touched here: the new selection
  // reaches it through AppState's signal and onSelection().
  const ListLogic::Click c =
      ListLogic::click(app_.selection(), anchor_, model_.rows()[row].id, model_.ids(), mod);
  anchor_ = c.anchor;
  app_.setSelection(c.selection);
}

// Up and Down count as used even when the selection cannot move further. Escape is used only while
// something is selected; otherwise false leaves it to the caller.
bool MainWindowState::listKey(int key) {
  switch (key) {
    case Qt::Key_Down: app_.moveSelection(+1); return true;
    case Qt::Key_Up: app_.moveSelection(-1); return true;
    case Qt::Key_Escape:
      if (app_.selection().isEmpty()) return false;
      app_.setSelection({});
      return true;
    default: return false;
  }
}

void MainWindowState::hoverAction(int row, const QString &action) {
  if (row < 0 || row >= model_.rows().size()) return;
  // A copy, because a revision raised during the engine call runs reload(), which may replace the
  // model's row while it is still needed.
  const MailMessage m = model_.rows()[row];
  // Drops just this message from the selection and leaves other selected rows alone; nothing is
  // set when it was not selected.
  const auto unselect = [&] {
    QSet<QString> s = app_.selection();
    if (s.remove(m.id)) app_.setSelection(s);
  };
  if (action == QLatin1String("archive")) {
    unselect();
    engine_.archive({m});
  } else if (action == QLatin1String("trash")) {
    unselect();
    engine_.trash({m});
  } else if (action == QLatin1String("snooze")) {
    app_.setSnoozeTarget(QList<MailMessage>{m});
  } else if (action == QLatin1String("read")) {
    engine_.toggleRead({m});
  } else if (action == QLatin1String("star")) {
    // The new flag is the opposite of the one in the listed row, so the button toggles.
    engine_.setFlagged({m}, !m.flagged);
  }
}

// Takes an id rather than a row number, since the list may have been reloaded during the gesture
// and the row may have moved.
void MainWindowState::performSwipe(const QString &id, bool left) {
  const auto &rows = app_.visibleRows();
  const auto it = std::find_if(rows.begin(), rows.end(), [&](const MailMessage &m) { return m.id == id; });
  if (it == rows.end()) return;
  // Copied because reload() replaces AppState's visible rows, which would leave the iterator
  // dangling.
  const MailMessage m = *it;
  const auto unselect = [&] {
    QSet<QString> s = app_.selection();
    if (s.remove(m.id)) app_.setSelection(s);
  };
  switch (left ? prefs_.swipeLeft() : prefs_.swipeRight()) {
    case SwipeAction::archive:
      unselect();
      engine_.archive({m});
      break;
    case SwipeAction::trash:
      unselect();
      engine_.trash({m});
      break;
    case SwipeAction::read: engine_.toggleRead({m}); break;
    case SwipeAction::star: engine_.setFlagged({m}, !m.flagged); break;
    case SwipeAction::snooze: app_.setSnoozeTarget(QList<MailMessage>{m}); break;
    case SwipeAction::none: break;
  }
}

// The selection is cleared first, so the panes are chosen anew before the list is asked to take
// focus. A new id each time makes every focus request differ from the last.
void MainWindowState::back() {
  app_.setSelection({});
  app_.setFocusList(QUuid::createUuid());
}

void MainWindowState::closeToast() { engine_.setToast(std::nullopt); }
void MainWindowState::undo() { engine_.undo(); }
void MainWindowState::refreshMail() {
  // A request made while a refresh is running is dropped, not queued.
  if (!engine_.refreshing()) engine_.refresh(true);
}

}  // namespace quirn
