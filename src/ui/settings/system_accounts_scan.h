#pragma once
// The import row of the account form: one press asks the desktop's online
// accounts for their mail accounts, off the GUI thread, and lists each as a
// chip; a chip hands its address and type to the form. Stores nothing.

#include "accounts/system_accounts_import.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace quirn {

class SystemAccountsScan : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Whether the row has been opened by a press (it stays open).
  Q_PROPERTY(bool open READ open NOTIFY changed)
  Q_PROPERTY(bool scanning READ scanning NOTIFY changed)
  // "", "needsPermission" or "found".
  Q_PROPERTY(QString state READ state NOTIFY changed)
  // email, kind and providerName of each account found, in order.
  Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
  // Whether the desktop's settings for online accounts can be opened here.
  Q_PROPERTY(bool canOpenSettings READ canOpenSettings CONSTANT)

 public:
  using Scanner = std::function<SystemAccountsImport::Result()>;

  // Over the session bus's online-accounts service.
  explicit SystemAccountsScan(QObject *parent = nullptr);
  // Over any scan (tests); it runs on a pool thread.
  SystemAccountsScan(Scanner scanner, QObject *parent = nullptr);

  bool open() const { return open_; }
  bool scanning() const { return scanning_; }
  QString state() const;
  QVariantList chips() const;
  bool canOpenSettings() const;

  // Scans again; the new result replaces the shown one when it arrives.
  Q_INVOKABLE void runImport();
  // The desktop's online-accounts settings, in their own program.
  Q_INVOKABLE void openSettings();

 signals:
  void changed();

 private:
  Scanner scanner_;
  bool open_ = false;
  bool scanning_ = false;
  quint64 generation_ = 0;
  std::optional<SystemAccountsImport::Result> result_;
};

}  // namespace quirn
