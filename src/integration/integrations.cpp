/*
 * Ties the application to the desktop through `xdg-mime` and through desktop entries written to
 * the user's XDG folders. The mailto: side runs the tool as a child process: the query waits for
 * it, while the change answers later through a QFuture. The login side uses files alone, and what
 * setLoginItem leaves on disk is what isLoginItem reads back. Both kinds of entry get their Exec
 * value from desktopExec, which holds the quoting rules.
 */
#include "integration/integrations.h"

#include "model/app_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QSaveFile>
#include <QStandardPaths>

#include <memory>

namespace quirn::Integrations {

namespace {

constexpr int kQueryLimitMs = 5000;

QString xdgMime() { return QStandardPaths::findExecutable(QStringLiteral("xdg-mime")); }

// A whole file written at once; false and the reason when it could not be.
bool writeFile(const QString &path, const QByteArray &bytes, QString *why) {
  // QSaveFile does not create folders. The result is not checked here because a folder that could
  // not be made shows up as a failed open below, with its reason.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile f(path);
  // The bytes go to a temporary file that replaces `path` only at commit, so a failure in any of
  // the three steps leaves an earlier file as it was.
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
    if (why) *why = f.errorString();
    return false;
  }
  return true;
}

// Only `[Desktop Entry]` lines matter here; a later group ends the scan.
bool isHidden(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  // Keys count only once the main group has been seen. A file that cannot be opened, or has no
  // Hidden key, counts as visible.
  bool inEntry = false;
  while (!f.atEnd()) {
    const QByteArray line = f.readLine().trimmed();
    if (line.startsWith('[')) {
      if (inEntry) break;
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry) continue;
    const qsizetype eq = line.indexOf('=');
    if (eq < 0 || line.left(eq).trimmed() != "Hidden") continue;
    // The first Hidden key decides, and only the exact word "true" hides: "Hidden = true" does,
    // "Hidden=1" does not.
    return line.mid(eq + 1).trimmed() == "true";
  }
  return false;
}

// The launcher puts the clicked link in place of %u; the `--` before it marks the end of options,
// so the link stands as a plain argument.
QString applicationEntry() {
  return QStringLiteral(
             "[Desktop Entry]\nType=Application\nVersion=1.4\nName=Quirn\nGenericName=Mail Client\n"
             "Comment=Read and write mail from all your accounts\nExec=%1\nIcon=quirn\nTerminal=false\n"
             "Categories=Network;Email;\nMimeType=x-scheme-handler/mailto;\n")
      .arg(desktopExec(QCoreApplication::applicationFilePath(), QStringLiteral("-- %u")));
}

QString autostartEntry() {
  return QStringLiteral(
             "[Desktop Entry]\nType=Application\nVersion=1.4\nName=Quirn\nComment=Opens Quirn at login\n"
             "Exec=%1\nIcon=quirn\nTerminal=false\nX-GNOME-Autostart-enabled=true\n")
      .arg(desktopExec(QCoreApplication::applicationFilePath()));
}

QString userAutostartPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/") +
         QLatin1String(kDesktopFileID);
}

// Entries of the system's configuration folders, which the user's own entry
// of the same name overrides.
QString systemAutostartPath() {
  const QString own = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
    // standardLocations also lists the user's own folder, which must not pass for a system one:
    // setLoginItem would then take its own entry for one it has to hide.
    if (dir == own) continue;
    const QString p = dir + QStringLiteral("/autostart/") + QLatin1String(kDesktopFileID);
    if (QFile::exists(p)) return p;
  }
  return {};
}

}  // namespace

// Applies two layers in order: quoting of the argument, then escaping of the entry's string value.
// `/usr/bin/quirn` passes unchanged, while `/opt/a$b/quirn` is first quoted to `"/opt/a\$b/quirn"`
// and then written as `"/opt/a\\$b/quirn"`.
QString desktopExec(const QString &program, const QString &tail) {
  static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  bool quote = false;
  for (QChar c : program) quote = quote || reserved.contains(c);
  QString arg;
  if (quote) {
    arg = QStringLiteral("\"");
    for (QChar c : program) {
      if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
        arg += QLatin1Char('\\');
      arg += c;
    }
    arg += QLatin1Char('"');
  } else {
    arg = program;
  }
  // A literal percent is doubled, and the value as a whole is a string of
  // the entry, whose own escape is the backslash.
  arg.replace(QLatin1Char('%'), QStringLiteral("%%"));
  // Must come before the newline and tab step, whose own backslashes would otherwise be doubled
  // too.
  arg.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  arg.replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\t'), QStringLiteral("\\t"));
  // The tail is joined after the percent signs were doubled, so a field code such as %u keeps its
  // single percent.
  return tail.isEmpty() ? arg : arg + QLatin1Char(' ') + tail;
}

bool isDefaultMailApp() {
  const QString tool = xdgMime();
  if (tool.isEmpty()) {
    log(QStringLiteral("default mail app: xdg-mime is not installed"));
    return false;
  }
  QProcess p;
  p.start(tool, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")});
  // Covers a tool that did not start, ran too long, crashed or reported failure; each counts as
  // not being the default.
  if (!p.waitForFinished(kQueryLimitMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    p.kill();
    // Gives the killed child time to end before `p` goes out of scope.
    p.waitForFinished(1000);
    return false;
  }
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed() == QLatin1String(kDesktopFileID);
}

QFuture<bool> makeDefaultMailApp() {
  // QPromise can only be moved, but `answer` is copied into two signal handlers, so the copies
  // share one promise.
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  QFuture<bool> out = promise->future();
  auto answer = [promise](bool ok, const QString &why = {}) {
    if (!ok) log(QStringLiteral("default mail app: ") + why);
    promise->addResult(ok);
    promise->finish();
  };
  const QString tool = xdgMime();
  if (tool.isEmpty()) {
    answer(false, QStringLiteral("xdg-mime is not installed"));
    return out;
  }
  // One entry in any data folder is enough, whatever its contents; the user's entry is written
  // only when none exists, since `xdg-mime` is given just the file name.
  bool listed = false;
  for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
    listed = listed || QFile::exists(dir + QStringLiteral("/applications/") + QLatin1String(kDesktopFileID));
  if (!listed) {
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/applications/") + QLatin1String(kDesktopFileID);
    QString why;
    if (!writeFile(path, applicationEntry().toUtf8(), &why)) {
      answer(false, why);
      return out;
    }
  }
  // Has no parent: whichever handler answers also deletes it. Both are connected before start so
  // that an early failure is not missed.
  auto *p = new QProcess();
  QObject::connect(p, &QProcess::finished, p, [p, answer](int code, QProcess::ExitStatus status) {
    p->deleteLater();
    if (status == QProcess::NormalExit && code == 0)
      answer(true);
    else
      answer(false, QStringLiteral("xdg-mime failed: ") +
                        QString::fromUtf8(p->readAllStandardError()).trimmed().left(300));
  });
  QObject::connect(p, &QProcess::errorOccurred, p, [p, answer](QProcess::ProcessError e) {
    // A process that never started emits no finished signal, so this handler answers for it. Other
    // errors are left to the finished handler, which keeps the promise from being answered twice.
    if (e != QProcess::FailedToStart) return;
    p->deleteLater();
    answer(false, p->errorString());
  });
  p->start(tool, {QStringLiteral("default"), QLatin1String(kDesktopFileID), QStringLiteral("x-scheme-handler/mailto")});
  return out;
}

void setLoginItem(bool on) {
  const QString path = userAutostartPath();
  QString why;
  // Writing the full entry also replaces a Hidden=true one left by an earlier switch-off.
  if (on) {
    if (!writeFile(path, autostartEntry().toUtf8(), &why)) log(QStringLiteral("login item: ") + why);
    return;
  }
  if (QFile::exists(path) && !QFile::remove(path)) {
    log(QStringLiteral("login item: could not remove ") + path);
    return;
  }
  // A system-wide entry would still start it: the user's entry hides it.
  if (!systemAutostartPath().isEmpty() &&
      !writeFile(path, QByteArrayLiteral("[Desktop Entry]\nType=Application\nName=Quirn\nHidden=true\n"), &why))
    log(QStringLiteral("login item: ") + why);
}

bool isLoginItem() {
  const QString own = userAutostartPath();
  // The user's entry decides alone when it exists. After switching off over a system entry, the
  // Hidden=true file found here gives false without the system folders being searched.
  if (QFile::exists(own)) return !isHidden(own);
  const QString system = systemAutostartPath();
  return !system.isEmpty() && !isHidden(system);
}

}  // namespace quirn::Integrations
