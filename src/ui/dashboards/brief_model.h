#pragma once
// The brief pane's state: its lists asked again from the engine on every
// revision, the counts and lines drawn from them, and the AI brief of this
// showing (idle, busy, written, or failed with its text).

#include "model/mail_records.h"
#include "ui/dashboards/brief_logic.h"
#include "ui/dashboards/daily_brief.h"

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quirn {

class MainWindowState;

class BriefModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_MOC_INCLUDE("ui/list/main_window_state.h")
  Q_PROPERTY(quirn::MainWindowState *mainState READ mainState WRITE setMainState NOTIFY changed)
  // Blue is not among the theme's QML colours.
  Q_PROPERTY(QColor blue READ blue CONSTANT)
  Q_PROPERTY(QString dateLine READ dateLine NOTIFY changed)
  Q_PROPERTY(QString greeting READ greeting NOTIFY changed)
  Q_PROPERTY(QString summary READ summary NOTIFY changed)
  Q_PROPERTY(int repliesCount READ repliesCount NOTIFY changed)
  Q_PROPERTY(int unreadCount READ unreadCount NOTIFY changed)
  Q_PROPERTY(int waitingCount READ waitingCount NOTIFY changed)
  Q_PROPERTY(int meetingsCount READ meetingsCount NOTIFY changed)
  // Rows of each panel: {title, detail, name, email}.
  Q_PROPERTY(QVariantList meetings READ meetings NOTIFY changed)
  Q_PROPERTY(QVariantList replies READ replies NOTIFY changed)
  Q_PROPERTY(QVariantList unread READ unread NOTIFY changed)
  Q_PROPERTY(QVariantList waiting READ waiting NOTIFY changed)
  Q_PROPERTY(QVariantList receipts READ receipts NOTIFY changed)
  Q_PROPERTY(QString aiText READ aiText NOTIFY aiChanged)
  Q_PROPERTY(bool hasAIText READ hasAIText NOTIFY aiChanged)
  Q_PROPERTY(bool aiBusy READ aiBusy NOTIFY aiChanged)
  Q_PROPERTY(QString aiError READ aiError NOTIFY aiChanged)

 public:
  explicit BriefModel(QObject *parent = nullptr);

  MainWindowState *mainState() const { return state_; }
  QColor blue() const;
  void setMainState(MainWindowState *state);
  QString dateLine() const;
  QString greeting() const;
  QString summary() const;
  int repliesCount() const { return int(replies_.size()); }
  int unreadCount() const { return int(unread_.size()); }
  int waitingCount() const { return int(waiting_.size()); }
  int meetingsCount() const { return int(meetings_.size()); }
  QVariantList meetings() const;
  QVariantList replies() const;
  QVariantList unread() const;
  QVariantList waiting() const;
  QVariantList receipts() const;
  QString aiText() const { return aiText_.value_or(QString()); }
  bool hasAIText() const { return aiText_.has_value(); }
  bool aiBusy() const { return aiBusy_; }
  QString aiError() const { return aiError_.value_or(QString()); }

  // The present moment, for tests.
  void setClock(std::function<QDateTime()> now) {
    now_ = std::move(now);
    reload();
  }

  Q_INVOKABLE void writeBrief();
  // A panel's row: "meetings", "replies", "unread", "waiting" or "receipts".
  Q_INVOKABLE void openRow(const QString &panel, int row);
  // A count card: "replies", "unread" or "waiting" (meetings go nowhere).
  Q_INVOKABLE void showMailbox(const QString &card);
  // Queries the lists again.
  Q_INVOKABLE void reload();

 signals:
  void changed();
  void aiChanged();

 private:
  QDateTime now() const { return now_ ? now_() : QDateTime::currentDateTime(); }
  QVariantList rows(const QList<MailMessage> &list, int limit, bool waiting) const;
  void openMessage(const MailMessage &m);

  MainWindowState *state_ = nullptr;
  QList<QMetaObject::Connection> watch_;
  std::function<QDateTime()> now_;
  QList<MailMessage> replies_;
  QList<MailMessage> unread_;
  QList<MailMessage> waiting_;
  QList<DailyBrief::Meeting> meetings_;
  QList<MailMessage> receipts_;
  QString greeted_;
  std::optional<QString> aiText_;
  bool aiBusy_ = false;
  std::optional<QString> aiError_;
};

}  // namespace quirn
