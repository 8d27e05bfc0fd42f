/*
 * Runs a scan for the desktop's online accounts on a pool thread and shows the outcome as a state
 * word and a list of chips. runImport() hands the scanner to the pool and gets the result back
 * through a future; state() and chips() read that stored result. changed() is emitted when a scan
 * starts and again when its result is taken in.
 */
#include "ui/settings/system_accounts_scan.h"

#include "engine/future_util.h"
#include "ui/settings/add_account_form.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>
#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace quirn {

namespace {
const QString kSettingsProgram = QStringLiteral("gnome-control-center");
}

SystemAccountsScan::SystemAccountsScan(QObject *parent)
    : SystemAccountsScan([] { return SystemAccountsImport::scanOnlineAccounts(QDBusConnection::sessionBus()); },
                         parent) {}

SystemAccountsScan::SystemAccountsScan(Scanner scanner, QObject *parent)
    : QObject(parent), scanner_(std::move(scanner)) {}

QString SystemAccountsScan::state() const {
  // Empty until a first result has arrived. A repeated scan leaves the old result, and so this
  // word, in place while it runs.
  if (!result_) return {};
  return result_->status == SystemAccountsImport::Result::Status::needsPermission ? QStringLiteral("needsPermission")
                                                                                  : QStringLiteral("found");
}

QVariantList SystemAccountsScan::chips() const {
  QVariantList out;
  if (!result_) return out;
  for (const SystemAccountsImport::Found &f : result_->found)
    out << QVariantMap{{"email", f.email},
                       {"kind", f.kind},
                       {"providerName", AddAccountForm::providerTitle(SystemAccountsImport::kindForType(f.email, f.kind))}};
  return out;
}

bool SystemAccountsScan::canOpenSettings() const { return !QStandardPaths::findExecutable(kSettingsProgram).isEmpty(); }

void SystemAccountsScan::runImport() {
  // The bus call may wait seconds for a service that does not answer; the
  // window draws on meanwhile.
  const quint64 mine = ++generation_;
  scanning_ = true;
  emit changed();
  // QPromise can be moved but not copied, so a shared pointer carries it into the task. The task
  // has its own copy of the scanner and does not touch this object.
  auto promise = std::make_shared<QPromise<SystemAccountsImport::Result>>();
  QFuture<SystemAccountsImport::Result> scan = promise->future();
  promise->start();
  QThreadPool::globalInstance()->start([promise, scanner = scanner_] {
    promise->addResult(scanner());
    promise->finish();
  });
  deliverTo<SystemAccountsImport::Result>(this, scan, [this, mine](QFuture<SystemAccountsImport::Result> f) {
    // After two quick presses mine is 1 and 2: the first result meets generation_ 2 and is
    // dropped, and scanning_ stays true until the second comes.
    if (mine != generation_) return;  // a later press is under way
    scanning_ = false;
    try {
      result_ = f.result();
    } catch (...) {
      result_ = SystemAccountsImport::Result{};
    }
    open_ = true;
    emit changed();
  });
}

void SystemAccountsScan::openSettings() {
  if (!canOpenSettings()) return;
  QProcess::startDetached(kSettingsProgram, {QStringLiteral("online-accounts")});
}

}  // namespace quirn
