#pragma once
// The calendar pane's state: the month shown and the selected day, the grid
// and the day list over the engine's invitations, asked again on every
// revision and account-filter change. Join hands a meeting's web link to the
// desktop; a title or "Open Email" opens the invitation's message.

#include "ui/dashboards/calendar_logic.h"

#include <QDate>
#include <QHash>
#include <QColor>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quirn {

class MainWindowState;

class CalendarModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_MOC_INCLUDE("ui/list/main_window_state.h")
  Q_PROPERTY(quirn::MainWindowState *mainState READ mainState WRITE setMainState NOTIFY changed)
  // Blue is not among the theme's QML colours.
  Q_PROPERTY(QColor blue READ blue CONSTANT)
  Q_PROPERTY(QDate month READ month NOTIFY changed)
  Q_PROPERTY(QDate day READ day NOTIFY changed)
  Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY changed)
  Q_PROPERTY(QStringList weekdays READ weekdays NOTIFY changed)
  // {blank} or {blank: false, day, selected, today, busy}, in grid order.
  Q_PROPERTY(QVariantList cells READ cells NOTIFY changed)
  // {title, today, rows: [{index, summary, startText, endText, allDay, live,
  // ended, endedText, answer, subline, organizer, joinable}]}.
  Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)

 public:
  explicit CalendarModel(QObject *parent = nullptr);

  MainWindowState *mainState() const { return state_; }
  QColor blue() const;
  void setMainState(MainWindowState *state);
  QDate month() const { return month_; }
  QDate day() const { return day_; }
  QString monthTitle() const;
  QStringList weekdays() const;
  QVariantList cells() const;
  QVariantList groups() const { return groups_; }

  // The present moment, for tests; also resets month and day as a new pane.
  void setClock(std::function<QDateTime()> now);

  Q_INVOKABLE void shift(int months);
  Q_INVOKABLE void goToToday();
  // A grid cell by its position (blanks do nothing).
  Q_INVOKABLE void selectCell(int cell);
  // The listed meeting at `index` (a row's index).
  Q_INVOKABLE void openMessage(int index);
  Q_INVOKABLE void join(int index);
  // Answers the listed meeting at `index` with a PARTSTAT through the one
  // reply path; the pills change only when the reply was queued.
  Q_INVOKABLE bool answer(int index, const QString &partstat);

  // The items the list keeps, in list order (for tests).
  const QList<CalendarLogic::Item> &listed() const { return listed_; }

 signals:
  void changed();

 private:
  QDateTime now() const { return now_ ? now_() : QDateTime::currentDateTime(); }
  void reload();

  MainWindowState *state_ = nullptr;
  QList<QMetaObject::Connection> watch_;
  std::function<QDateTime()> now_;
  QDate month_;
  QDate day_;
  QSet<QDate> busy_;
  QList<CalendarLogic::Item> listed_;
  QVariantList groups_;
};

}  // namespace quirn
