#pragma once
// The plan providers' command-line tools (Claude Code, Codex): where they
// are, and one run of a tool as a child process.

#include "settings/settings_values.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace quirn {

// GUI thread. A run starts the tool through the user's login shell (so that
// its profile and search path apply) in a fresh owner-only folder, in a
// process group of its own, and never blocks: input, output and the
// deadline are all driven by the event loop. The tool's location is looked
// up off the GUI thread and remembered for 30 seconds (also "not found").
class PlanTools : public QObject {
  Q_OBJECT
public:
  using Clock = std::function<QDateTime()>;

  // How long a run may take, and how long a remembered location is fresh.
  static constexpr int kRunTimeoutSeconds = 180;
  static constexpr int kLookupTimeoutSeconds = 8;
  static constexpr qint64 kCacheSeconds = 30;

  explicit PlanTools(QObject *parent = nullptr);
  ~PlanTools() override;

  // "claude" for claudePlan, "codex" for any other provider.
  static QString toolName(AIProvider provider);
  // The shell a tool is started through: the account's login shell from the
  // user database when it is zsh, bash, dash or sh, else bash.
  static QString defaultLoginShell();

  // The uncached search: the home-relative install places, then the login
  // shell's `command -v`. Blocks up to the lookup time-out; any thread.
  std::optional<QString> findTool(AIProvider provider) const;
  // The remembered location, at once. When it is older than 30 seconds (or
  // was never looked up) a lookup starts in the background and
  // `toolPathChanged` tells when it has an answer.
  std::optional<QString> cachedToolPath(AIProvider provider);
  // A fresh location: the remembered one when fresh, else the result of the
  // lookup in flight (one lookup per provider at a time).
  QFuture<std::optional<QString>> toolPath(AIProvider provider);

  // One request to the provider's tool. Fails with AIError (tool missing,
  // not signed in, a failure text, too slow) and leaves no folder behind.
  // `model` empty means the tool's own default.
  QFuture<QString> runCLI(AIProvider provider, const QString &system, const QString &user, const QString &model);

  // The install and sign-in hint of a provider's tool.
  static QString installHint(AIProvider provider);

  // Tests: the shell, the clock of the location cache, the run's deadline.
  void setLoginShell(const QString &shell) { shell_ = shell; }
  const QString &loginShell() const { return shell_; }
  void setClock(Clock clock) { clock_ = std::move(clock); }
  void setRunTimeoutSeconds(int seconds) { runTimeoutSeconds_ = seconds; }
  // How many uncached searches have run (tests).
  int lookupCount() const { return *lookups_; }

signals:
  void toolPathChanged(quirn::AIProvider provider);

private:
  struct Entry {
    std::optional<QString> path;
    QDateTime at;
  };
  QDateTime now() const { return clock_ ? clock_() : QDateTime::currentDateTimeUtc(); }
  bool fresh(const Entry &e) const;

  QString shell_;
  Clock clock_;
  int runTimeoutSeconds_ = kRunTimeoutSeconds;
  std::shared_ptr<std::atomic<int>> lookups_ = std::make_shared<std::atomic<int>>(0);
  QHash<int, Entry> cache_;
  QHash<int, QFuture<std::optional<QString>>> inFlight_;
};

} // namespace quirn
