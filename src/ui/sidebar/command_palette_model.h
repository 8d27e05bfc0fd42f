#pragma once
// The command palette's view state: the query, the highlighted row and the
// last server search. Its rows (commands, then local mail, then mail found
// only on the servers) are worked out again on every change of the query
// and, while shown, of the selection, the mailbox, the accounts and the
// engine's revision.

#include "model/mail_records.h"
#include "ui/sidebar/command_palette.h"

#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quirn {

class AccountStore;
class AppState;
class MailEngine;
class Prefs;

class CommandPaletteModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The sidebar makes the palette's state.")
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
  Q_PROPERTY(int highlighted READ highlighted NOTIFY highlightedChanged)
  Q_PROPERTY(bool searchingServer READ searchingServer NOTIFY rowsChanged)
  // {kind: "header"|"command"|"message"|"note", position, ...}: headers and
  // the note have position -1; the others count over all runnable rows.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
  // The index in `rows` of the highlighted row, for scrolling; -1 for none.
  Q_PROPERTY(int highlightedRow READ highlightedRow NOTIFY highlightedChanged)

 public:
  CommandPaletteModel(AppState &app, MailEngine &engine, Prefs &prefs, AccountStore &accounts,
                      QObject *parent = nullptr);

  QString query() const { return query_; }
  void setQuery(const QString &query);
  int highlighted() const { return highlighted_; }
  bool searchingServer() const { return searchingServer_; }
  QVariantList rows() const { return rows_; }
  int highlightedRow() const;
  int commandCount() const { return int(commands_.size()); }
  const QList<PaletteCommand> &commands() const { return commands_; }
  const QList<MailMessage> &localMail() const { return local_; }
  const QList<MailMessage> &serverMail() const { return serverOnly_; }
  // Tests shorten the pause before a server search.
  void setServerPauseMs(int ms) { serverTimer_.setInterval(ms); }

  // A fresh start each time the sheet shows: no query, no server results.
  Q_INVOKABLE void reset();
  Q_INVOKABLE void moveHighlight(int step);
  // Return: runs or opens the highlighted row; false when there is none.
  Q_INVOKABLE bool submit();
  // Runs a command or opens a message by its position over all rows.
  Q_INVOKABLE bool activate(int position);

 signals:
  void queryChanged();
  void highlightedChanged();
  void rowsChanged();

 private:
  void recompute(bool searchAgain);
  void searchServer();
  bool shown() const;

  AppState &app_;
  MailEngine &engine_;
  Prefs &prefs_;
  AccountStore &accounts_;
  QString query_;
  int highlighted_ = 0;
  QList<MailMessage> serverResults_;
  bool searchingServer_ = false;
  quint64 generation_ = 0;  // a server answer for an older query is dropped
  QTimer serverTimer_;
  QList<PaletteCommand> commands_;
  QList<MailMessage> local_;
  QList<MailMessage> serverOnly_;
  QVariantList rows_;
};

}  // namespace quirn
