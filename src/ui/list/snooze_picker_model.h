#pragma once
// The snooze picker's state: shown while the app state has snooze targets,
// its presets worked out when it opens, the custom moment (never before the
// present), and the choice, which moves the list's selection past the
// targets, snoozes them and closes the picker. However the picker closes, the
// targets are cleared.

#include "ui/list/snooze_presets.h"

#include <QDateTime>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quirn {

class MainWindowState;

class SnoozePickerModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(quirn::MainWindowState *mainState READ mainState WRITE setMainState NOTIFY shownChanged)
  Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
  // {title, glyph, when, digit} of each preset, in order.
  Q_PROPERTY(QVariantList presets READ presets NOTIFY presetsChanged)
  Q_PROPERTY(QDateTime custom READ custom NOTIFY customChanged)
  Q_PROPERTY(int customYear READ customYear NOTIFY customChanged)
  Q_PROPERTY(int customMonth READ customMonth NOTIFY customChanged)  // 0 January, as the month grid counts
  Q_PROPERTY(int customDay READ customDay NOTIFY customChanged)
  Q_PROPERTY(int customHour READ customHour NOTIFY customChanged)
  Q_PROPERTY(int customMinute READ customMinute NOTIFY customChanged)

 public:
  explicit SnoozePickerModel(QObject *parent = nullptr);

  MainWindowState *mainState() const { return state_; }
  void setMainState(MainWindowState *state);
  bool shown() const;
  QVariantList presets() const;
  QDateTime custom() const { return custom_; }
  int customYear() const { return custom_.date().year(); }
  int customMonth() const { return custom_.date().month() - 1; }
  int customDay() const { return custom_.date().day(); }
  int customHour() const { return custom_.time().hour(); }
  int customMinute() const { return custom_.time().minute(); }

  // The present moment, for tests.
  void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }

  // Works the presets and the custom moment out afresh.
  Q_INVOKABLE void prepare();
  // The preset of that digit (1 is the first); false when there is none.
  Q_INVOKABLE bool chooseDigit(int digit);
  // Sets the custom moment from its parts, no earlier than now.
  void setCustom(const QDate &date, int hour, int minute);
  Q_INVOKABLE void setCustomTime(int hour, int minute);
  // A day clicked in the month grid (a date at the start of its day, local
  // or UTC by the Qt version), keeping the time.
  Q_INVOKABLE void setCustomDay(const QDateTime &day);
  Q_INVOKABLE void chooseCustom();
  // The picker closed, whichever way: the targets go.
  Q_INVOKABLE void closed();

 signals:
  void shownChanged();
  void presetsChanged();
  void customChanged();

 private:
  void choose(const QDateTime &moment);

  MainWindowState *state_ = nullptr;
  QMetaObject::Connection watch_;
  QList<SnoozePreset> presets_;
  QDateTime custom_;
  std::function<QDateTime()> now_;
};

}  // namespace quirn
