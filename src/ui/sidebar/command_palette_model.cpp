/*
 * Turns the palette's query into one flat list of rows and runs or opens the row that is picked. A
 * new query drops the old server results, searches the local store at once and starts a pause
 * timer; when that fires, a server search runs and its answer joins the rows later. Changes of
 * selection, mailbox or accounts go through the same rebuild but reuse the local results. The
 * rows, the highlight and activation share one numbering, so commands, local mail and server mail
 * must keep that order in all three.
 */
#include "ui/sidebar/command_palette_model.h"

#include "accounts/account_store.h"
#include "engine/mail_engine.h"
#include "settings/app_state.h"
#include "settings/prefs.h"
#include "ui/theme/view_helpers.h"

#include <QPointer>

namespace quirn {

CommandPaletteModel::CommandPaletteModel(AppState &app, MailEngine &engine, Prefs &prefs, AccountStore &accounts,
                                         QObject *parent)
    : QObject(parent), app_(app), engine_(engine), prefs_(prefs), accounts_(accounts) {
  // One shot per start: setQuery() stops and restarts the timer, so the pause counts from the last
  // edit and a query being typed does not send a search for each letter.
  serverTimer_.setSingleShot(true);
  serverTimer_.setInterval(CommandPalette::kServerPauseMs);
  connect(&serverTimer_, &QTimer::timeout, this, &CommandPaletteModel::searchServer);
  // The commands follow the selection and the accounts; the mail found
  // follows the query alone, so a sync raising the revision runs no search.
  const auto again = [this] {
    // While hidden, the palette rebuilds nothing here; the reset() on showing brings the rows up
    // to date.
    if (shown()) recompute(false);
  };
  connect(&app_, &AppState::selectionChanged, this, again);
  connect(&app_, &AppState::visibleRowsChanged, this, again);
  connect(&app_, &AppState::openedOutsideChanged, this, again);
  connect(&app_, &AppState::mailboxChanged, this, again);
  connect(&engine_, &MailEngine::revisionChanged, this, again);
  connect(&accounts_, &AccountStore::accountsChanged, this, again);
  connect(&app_, &AppState::showPaletteChanged, this, [this] {
    // Dismissal drops the query, the highlight and a pending server search.
    reset();
  });
}

bool CommandPaletteModel::shown() const { return app_.showPalette(); }

void CommandPaletteModel::setQuery(const QString &query) {
  if (query == query_) return;
  query_ = query;
  emit queryChanged();
  // A server answer still on its way belongs to the older number and is ignored when it arrives.
  ++generation_;
  serverTimer_.stop();
  serverResults_.clear();
  searchingServer_ = false;
  if (highlighted_ != 0) {
    highlighted_ = 0;
    emit highlightedChanged();
  }
  // Trimmed size counts, so "ab" followed by a space is 2 and starts no search.
  if (query_.trimmed().size() >= CommandPalette::kServerMinimum) serverTimer_.start();
  recompute(true);
}

void CommandPaletteModel::reset() {
  ++generation_;
  serverTimer_.stop();
  serverResults_.clear();
  searchingServer_ = false;
  const bool queryWas = !query_.isEmpty();
  query_.clear();
  highlighted_ = 0;
  if (queryWas) emit queryChanged();
  emit highlightedChanged();
  recompute(true);
}

void CommandPaletteModel::searchServer() {
  const QString trimmed = query_.trimmed();
  if (trimmed.size() < CommandPalette::kServerMinimum) return;
  const quint64 generation = generation_;
  searchingServer_ = true;
  // Rebuilds before the request so that the server header shows as busy while the answer is
  // awaited.
  recompute(false);
  // With this as context, the continuation runs on the model's thread and is dropped if the model
  // is destroyed first. It takes the future rather than its value so that a failed search still
  // gets here and is thrown again inside the try block.
  engine_.serverSearch(trimmed).then(this, [this, generation](QFuture<QList<MailMessage>> done) {
    if (generation != generation_) return;  // the query moved on
    QList<MailMessage> found;
    try {
      done.waitForFinished();
      if (done.resultCount() > 0) found = done.result();
    } catch (...) {
      // The palette shows no error of its own: nothing found is shown.
    }
    serverResults_ = found;
    searchingServer_ = false;
    recompute(false);
  });
}

void CommandPaletteModel::recompute(bool searchAgain) {
  commands_ = CommandPalette::filtered(
      CommandPalette::commands({app_, engine_, prefs_, accounts_.accounts()}), query_);
  if (searchAgain) local_ = CommandPalette::localResults(engine_, query_);
  // Must come after local_ is settled, because server mail is compared with the local list.
  serverOnly_ = CommandPalette::serverOnlyResults(serverResults_, local_);

  QVariantList rows;
  // Counts only rows that can be run or opened. With 6 commands, 3 local and 2 server messages,
  // the positions are 0 to 5, 6 to 8 and 9 to 10, whatever headers stand between.
  int position = 0;
  const auto header = [&rows](const QString &title, bool busy) {
    rows.push_back(QVariantMap{{"kind", "header"}, {"position", -1}, {"title", title}, {"busy", busy}});
  };
  const auto message = [&rows, &position](const MailMessage &m) {
    const QString name = m.from.name && !m.from.name->isEmpty() ? *m.from.name : m.from.email;
    rows.push_back(QVariantMap{{"kind", "message"},
                               {"position", position++},
                               {"name", name},
                               {"email", m.from.email},
                               {"line1", m.subject.isEmpty() ? QStringLiteral("(no subject)") : m.subject},
                               {"line2", name + QStringLiteral(" \u00b7 ") + relativeDayLabel(m.date)}});
  };
  if (!commands_.isEmpty()) {
    header(QStringLiteral("Commands"), false);
    for (const PaletteCommand &c : commands_)
      rows.push_back(QVariantMap{{"kind", "command"},
                                 {"position", position++},
                                 {"title", c.title},
                                 {"glyph", symbolGlyph(c.symbol)},
                                 {"shortcut", c.shortcut.value_or(QString())}});
  }
  if (!local_.isEmpty()) {
    header(QStringLiteral("Mail"), false);
    for (const MailMessage &m : local_) message(m);
  }
  if (query_.trimmed().size() >= CommandPalette::kServerMinimum) {
    header(QStringLiteral("On your mail servers"), searchingServer_);
    if (searchingServer_ || !serverOnly_.isEmpty()) {
      for (const MailMessage &m : serverOnly_) message(m);
    } else {
      const QString note = local_.isEmpty()
                               ? QStringLiteral("No mail matches \u201c") + query_ + QStringLiteral("\u201d.")
                               : QStringLiteral("Nothing older on the server.");
      rows.push_back(QVariantMap{{"kind", "note"}, {"position", -1}, {"title", note}});
    }
  }
  rows_ = rows;
  emit rowsChanged();
  // The highlighted row's index depends on the rows: a header that comes or goes shifts it even
  // when the highlighted position stays the same.
  emit highlightedChanged();
}

// Headers and the note cannot match, as their position is -1 and the highlight never goes below 0.
int CommandPaletteModel::highlightedRow() const {
  for (int i = 0; i < rows_.size(); ++i)
    if (rows_[i].toMap().value("position").toInt() == highlighted_) return i;
  return -1;
}

void CommandPaletteModel::moveHighlight(int step) {
  const int last = int(commands_.size() + local_.size() + serverOnly_.size()) - 1;
  // With nothing to highlight, last is -1 and the outer max keeps the highlight at 0.
  const int next = std::max(0, std::min(highlighted_ + step, last));
  if (next == highlighted_) return;
  highlighted_ = next;
  emit highlightedChanged();
}

bool CommandPaletteModel::submit() { return activate(highlighted_); }

bool CommandPaletteModel::activate(int position) {
  if (position < 0) return false;
  if (position < commands_.size()) {
    // Copied before the palette closes, since dismissal leads to reset(), which replaces
    // commands_.
    const auto run = commands_[position].run;
    app_.setShowPalette(false);
    // After the sheet has gone, so that a command opening another sheet or
    // window finds this one closed.
    QTimer::singleShot(50, &app_, run);
    return true;
  }
  position -= int(commands_.size());
  // The position now counts from the first message. With 6 commands and 3 local messages, position
  // 9 becomes 3, which is past the local list and picks serverOnly_[0].
  const MailMessage *m = position < local_.size() ? &local_[position]
                         : position - local_.size() < serverOnly_.size() ? &serverOnly_[position - local_.size()]
                                                                          : nullptr;
  if (!m) return false;
  // A copy, because m points into a list that reset() replaces on dismissal.
  const MailMessage message = *m;
  app_.setShowPalette(false);
  app_.openMessage(message);
  return true;
}

}  // namespace quirn
