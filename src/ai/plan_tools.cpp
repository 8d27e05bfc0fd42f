/*
 * Locates a provider's command-line tool and runs it as a child process, handing the answer or an
 * AIError back through a future. runCLI asks toolPath for the location, which comes from the
 * cache, from a lookup already under way, or from a new search on a pool thread. A private folder
 * is then made, startRun drives the child by its signals, and finishRun turns the collected output
 * into the answer. cache_ and inFlight_ belong to the GUI thread: the pool task works on copies,
 * and its result is posted back to the application object before either is changed.
 */
#include "ai/plan_tools.h"

#include "ai/ai_error.h"
#include "ai/ai_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QStringDecoder>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <memory>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quirn {

namespace {

// The shell replaces itself by the tool; the tool and its arguments follow
// as the shell's own positional parameters, so no text of ours or the
// user's is ever part of the script.
constexpr const char *kExecScript = "exec \"$0\" \"$@\"";

// A group of its own, so that a time-out ends the tool and whatever it
// started, and nothing of the application.
void ownProcessGroup(QProcess &process) {
  // Runs in the child before the shell is executed. The new session makes the child's pid its
  // group id as well, which is what lets signalGroup work from the pid alone.
  process.setChildProcessModifier([] { ::setsid(); });
}

// A negative pid addresses the whole group. QProcess reports pid 0 when nothing is running, and
// kill with 0 would signal the application's own group, hence the check.
void signalGroup(qint64 pid, int sig) {
  if (pid > 0) ::kill(-pid_t(pid), sig);
}

std::optional<QString> shellLookup(const QString &shell, const QString &command, int timeoutSeconds) {
  QProcess process;
  ownProcessGroup(process);
  // A login profile that tries to read input meets end of file here instead of waiting for the
  // time-out.
  process.setStandardInputFile(QProcess::nullDevice());
  process.start(shell, {QStringLiteral("-lc"), command});
  if (!process.waitForStarted(timeoutSeconds * 1000)) return std::nullopt;
  if (!process.waitForFinished(timeoutSeconds * 1000)) {
    // The group is killed while the pid is still known; the short wait afterwards reaps the child
    // before the QProcess is destroyed.
    signalGroup(process.processId(), SIGKILL);
    process.waitForFinished(5000);
    return std::nullopt;
  }
  // The exit code is not looked at, so a command that finds nothing gives an empty text, not
  // nullopt.
  if (process.exitStatus() != QProcess::NormalExit) return std::nullopt;
  return QString::fromUtf8(process.readAllStandardOutput());
}

bool isExecutableFile(const QString &path) {
  const QFileInfo info(path);
  return info.isFile() && info.isExecutable();
}

// The fixed places come first because they need only file checks; the first hit wins and no shell
// is started. Uses no PlanTools members, so a pool thread can run it.
std::optional<QString> searchTool(AIProvider provider, const QString &shell) {
  const QString name = PlanTools::toolName(provider);
  const QString home = QDir::homePath();
  for (const char *place : {"/.local/bin/", "/.claude/local/", "/.npm-global/bin/", "/.bun/bin/", "/.volta/bin/"}) {
    const QString path = home + QLatin1String(place) + name;
    if (isExecutableFile(path)) return path;
  }
  const std::optional<QString> out =
      shellLookup(shell, QStringLiteral("command -v ") + name, PlanTools::kLookupTimeoutSeconds);
  if (!out) return std::nullopt;
  // A login profile may print text of its own first, so only the last line counts:
  // "Welcome\n/usr/bin/codex\n" gives "/usr/bin/codex". Empty output still splits into one empty
  // string, so constLast is valid and the check for a leading slash rejects it.
  const QString last = out->trimmed().split(QLatin1Char('\n')).constLast().trimmed();
  // An alias or a function prints its definition, not a path.
  if (last.startsWith(QLatin1Char('/')) && isExecutableFile(last)) return last;
  return std::nullopt;
}

// The per-user runtime folder when there is one: the system's temporary
// folder is shared by every user of the machine.
QString privateBase() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return runtime;
  return QDir::tempPath();
}

// A new folder only this user may enter; fails rather than reuse a name
// someone else made first.
std::optional<QString> makeRunFolder() {
  const QString path = privateBase() + QStringLiteral("/quirn-ai-") +
                       QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  // mkdir fails on a name that already exists, a symbolic link included, and sets the mode as it
  // creates, so there is no moment when others could enter.
  if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0) return std::nullopt;
  return path;
}

// The outcome of one run. status and the outputs count only when startFailure is empty and
// timedOut is false; in those two cases they keep their defaults.
struct RunResult {
  QByteArray out;
  QByteArray err;
  int status = 0;
  bool timedOut = false;
  std::optional<QString> startFailure;
};

// One event-driven child: all input written, both outputs read as they
// come, the deadline a timer. `done` runs once.
void startRun(QObject *owner, const QString &shell, const QStringList &argv, const QByteArray &input,
              const QString &folder, int timeoutSeconds, std::function<void(RunResult)> done) {
  // Being a child of the owner is what lets ~PlanTools find a run still going. The timer belongs
  // to the process in turn and goes with it.
  auto *process = new QProcess(owner);
  auto *deadline = new QTimer(process);
  auto result = std::make_shared<RunResult>();
  auto reported = std::make_shared<bool>(false);
  // The first report wins. After a time-out the killed child still emits finished, and that second
  // report must not reach `done`. The flag is shared because each connected handler holds its own
  // copy of this lambda.
  auto report = [done, reported](const RunResult &r) {
    if (*reported) return;
    *reported = true;
    done(r);
  };
  process->setProgram(shell);
  // The first element of argv becomes $0 and the rest "$@", so {"/x/claude", "-p"} runs as exec
  // "/x/claude" "-p". Since exec keeps the pid, processId() then names the tool itself.
  process->setArguments(QStringList{QStringLiteral("-lc"), QString::fromLatin1(kExecScript)} + argv);
  process->setWorkingDirectory(folder);
  ownProcessGroup(*process);
  deadline->setSingleShot(true);
  QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                   [process, result] { result->out += process->readAllStandardOutput(); });
  QObject::connect(process, &QProcess::readyReadStandardError, process,
                   [process, result] { result->err += process->readAllStandardError(); });
  QObject::connect(process, &QProcess::started, process, [process, input] {
    if (!input.isEmpty()) process->write(input);
    process->closeWriteChannel();  // after the buffered input has gone
  });
  QObject::connect(process, &QProcess::finished, process,
                   [process, deadline, result, report](int code, QProcess::ExitStatus how) {
                     deadline->stop();
                     result->out += process->readAllStandardOutput();
                     result->err += process->readAllStandardError();
                     // A child ended by a signal has no usable exit code; 128 makes finishRun
                     // treat it as a failure.
                     result->status = how == QProcess::NormalExit ? code : 128;
                     report(*result);
                     process->deleteLater();
                   });
  QObject::connect(process, &QProcess::errorOccurred, process, [process, report](QProcess::ProcessError e) {
    // finished is not emitted after a failed start, so that case is reported here. Other errors
    // are left to the finished handler or the deadline.
    if (e != QProcess::FailedToStart) return;
    RunResult r;
    r.startFailure = process->errorString();
    report(r);
    // Deferred deletion keeps the process and its timer valid for the rest of startRun, even if
    // the failure is reported from within start().
    process->deleteLater();
  });
  QObject::connect(deadline, &QTimer::timeout, process, [owner, process, report] {
    // Copied now, because processId() falls back to 0 once the tool has ended while its children
    // may live on. The later kill is tied to the owner for the same reason: the process object may
    // be gone by then.
    const qint64 pid = process->processId();
    signalGroup(pid, SIGTERM);
    // Whatever ignores the request goes two seconds later, also when the
    // tool itself is gone by then and only its children are left.
    QTimer::singleShot(2000, owner, [pid] { signalGroup(pid, SIGKILL); });
    RunResult r;
    r.timedOut = true;
    report(r);
  });
  process->start();
  deadline->start(timeoutSeconds * 1000);
}

QString decodeLossy(const QByteArray &bytes) { return QString::fromUtf8(bytes); }

// Strict where decodeLossy is lenient: invalid UTF-8 gives nullopt, and the stateless flag makes a
// sequence cut off at the end count as an error too.
std::optional<QString> readUTF8(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(file.readAll());
  if (utf8.hasError()) return std::nullopt;
  return text;
}

QString notSignedIn(AIProvider provider) {
  if (provider == AIProvider::claudePlan)
    return QStringLiteral("Claude Code isn't signed in. Run `claude` once in a terminal and sign in with your "
                          "Claude plan.");
  return QStringLiteral("Codex isn't signed in. Run `codex login` in a terminal and choose “Sign in with ChatGPT”.");
}

// For tools other than Claude the answer file outranks both standard output and the exit status. A
// missing, invalid or blank file falls through to the common path. Failures are thrown and stored
// in the promise by runCLI's callback.
QString finishRun(AIProvider provider, const RunResult &r, const QString &answerFile) {
  if (provider != AIProvider::claudePlan) {
    if (const std::optional<QString> answer = readUTF8(answerFile); answer && !answer->trimmed().isEmpty())
      return answer->trimmed();
  }
  const QString out = decodeLossy(r.out);
  if (r.status != 0) {
    const QString err = decodeLossy(r.err);
    const QString message = (err.isEmpty() ? out : err).trimmed();
    const QString lower = message.toLower();
    // Compared in lower case, so "Invalid API key" matches "api key" and becomes the sign-in hint.
    if (lower.contains(QLatin1String("login")) || lower.contains(QLatin1String("auth")) ||
        lower.contains(QLatin1String("api key")))
      throw AIError(notSignedIn(provider));
    if (message.isEmpty())
      throw AIError(QStringLiteral("The AI tool stopped with exit status %1.").arg(r.status));
    throw AIError(trailingCharacters(message, 300));
  }
  return out.trimmed();
}

} // namespace

PlanTools::PlanTools(QObject *parent) : QObject(parent), shell_(defaultLoginShell()) {}

PlanTools::~PlanTools() {
  // A run still going ends with everything it started; QProcess itself
  // would only end the tool.
  for (QProcess *process : findChildren<QProcess *>()) signalGroup(process->processId(), SIGKILL);
}

QString PlanTools::toolName(AIProvider provider) {
  return provider == AIProvider::claudePlan ? QStringLiteral("claude") : QStringLiteral("codex");
}

QString PlanTools::defaultLoginShell() {
  if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_shell) {
    const QString shell = QFile::decodeName(pw->pw_shell);
    // Only the last path component decides: /usr/local/bin/zsh is accepted, while /usr/bin/fish
    // leads to /bin/bash.
    const QString name = QFileInfo(shell).fileName();
    // These take "-lc" with the script and its positional parameters alike;
    // others (fish, for one) do not, and bash reads the same profile files.
    if ((name == QLatin1String("zsh") || name == QLatin1String("bash") || name == QLatin1String("dash") ||
         name == QLatin1String("sh")) &&
        isExecutableFile(shell))
      return shell;
  }
  return QStringLiteral("/bin/bash");
}

QString PlanTools::installHint(AIProvider provider) {
  if (provider == AIProvider::claudePlan)
    return QStringLiteral("Install Claude Code and sign in with your Claude plan: run "
                          "`curl -fsSL https://claude.ai/install.sh | bash`, then `claude` once in a terminal.");
  return QStringLiteral("Install Codex and sign in with your ChatGPT plan: run `npm i -g @openai/codex`, then "
                        "`codex login` in a terminal.");
}

std::optional<QString> PlanTools::findTool(AIProvider provider) const {
  ++*lookups_;
  return searchTool(provider, shell_);
}

// The limit is exclusive: an entry 29 seconds old is fresh, one of 30 is not.
bool PlanTools::fresh(const Entry &e) const { return e.at.isValid() && e.at.secsTo(now()) < kCacheSeconds; }

std::optional<QString> PlanTools::cachedToolPath(AIProvider provider) {
  const auto it = cache_.constFind(int(provider));
  if (it != cache_.constEnd() && fresh(*it)) return it->path;
  // The lookup writes cache_ only from a later event, so `it` stays valid across this call and a
  // stale path can still be returned.
  toolPath(provider);  // refresh in the background
  return it != cache_.constEnd() ? it->path : std::nullopt;
}

QFuture<std::optional<QString>> PlanTools::toolPath(AIProvider provider) {
  if (const auto it = cache_.constFind(int(provider)); it != cache_.constEnd() && fresh(*it))
    return QtFuture::makeReadyFuture(it->path);
  if (const auto it = inFlight_.constFind(int(provider)); it != inFlight_.constEnd()) return *it;

  // QPromise can only be moved, while the callbacks that carry it are copied, hence the shared
  // pointer.
  auto promise = std::make_shared<QPromise<std::optional<QString>>>();
  promise->start();
  QFuture<std::optional<QString>> future = promise->future();
  // Registered before the task starts, so a second call joins this lookup.
  inFlight_.insert(int(provider), future);
  QPointer<PlanTools> self(this);
  const QString shell = shell_;
  const std::shared_ptr<std::atomic<int>> lookups = lookups_;
  QThreadPool::globalInstance()->start([self, provider, shell, lookups, promise] {
    ++*lookups;
    const std::optional<QString> found = searchTool(provider, shell);
    // The cache, the signal and the promise are all handled on the application's thread. The
    // promise is finished even when the PlanTools object is gone, so waiting callers still get an
    // answer.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, provider, found, promise] {
          if (self) {
            const auto old = self->cache_.constFind(int(provider));
            // A first result counts as a change even when it is "not found"; finding the same path
            // again only renews the time.
            const bool changed = old == self->cache_.constEnd() || old->path != found;
            self->cache_.insert(int(provider), Entry{found, self->now()});
            self->inFlight_.remove(int(provider));
            // Emitted after both tables are up to date, so a slot that calls cachedToolPath gets
            // the new entry and starts no further lookup.
            if (changed) emit self->toolPathChanged(provider);
          }
          promise->addResult(found);
          promise->finish();
        },
        Qt::QueuedConnection);
  });
  return future;
}

QFuture<QString> PlanTools::runCLI(AIProvider provider, const QString &system, const QString &user,
                                   const QString &model) {
  auto promise = std::make_shared<QPromise<QString>>();
  promise->start();
  QFuture<QString> answer = promise->future();
  QPointer<PlanTools> self(this);
  // May run after runCLI has returned, so everything is captured by value and `self` is checked
  // first.
  auto begin = [self, promise, provider, system, user, model](std::optional<QString> path) {
    auto fail = [promise](const QString &text) {
      promise->setException(AIError(text));
      promise->finish();
    };
    if (!self) return fail(QStringLiteral("The AI request was stopped."));
    if (!path) return fail(installHint(provider));
    const std::optional<QString> folder = makeRunFolder();
    if (!folder) return fail(QStringLiteral("Couldn't make a private folder for the AI tool."));
    const QString answerFile = *folder + QStringLiteral("/answer.txt");
    QStringList argv{*path};
    QByteArray input;
    if (provider == AIProvider::claudePlan) {
      argv << "-p" << "--output-format" << "text" << "--max-turns" << "1" << "--system-prompt" << system;
      if (!model.isEmpty()) argv << "--model" << model;
      // Claude gets the system text as an argument and the user's text on standard input. Codex
      // gets both as one input, which its "-" argument tells it to read.
      input = user.toUtf8();
    } else {
      argv << "exec" << "--skip-git-repo-check" << "--sandbox" << "read-only" << "--color" << "never" << "-o"
           << answerFile;
      if (!model.isEmpty()) argv << "-m" << model;
      argv << "-";
      input = (system + QStringLiteral("\n\n---\n\n") + user).toUtf8();
    }
    startRun(self, self->shell_, argv, input, *folder, self->runTimeoutSeconds_,
             [promise, provider, folder = *folder, answerFile](const RunResult &r) {
               try {
                 // These two cases come before finishRun because their status is still 0, which it
                 // would take for success.
                 if (r.startFailure) throw AIError(QStringLiteral("The AI tool couldn't be started."));
                 if (r.timedOut) throw AIError(QStringLiteral("The AI took too long to answer. Try again."));
                 promise->addResult(finishRun(provider, r, answerFile));
               } catch (const AIError &e) {
                 promise->setException(e);
               }
               // Removed only after finishRun has read the answer file, and before the future
               // finishes, so whoever waits for the end finds the folder already cleared.
               QDir(folder).removeRecursively();
               promise->finish();
             });
  };
  QFuture<std::optional<QString>> located = toolPath(provider);
  if (located.isFinished()) {
    begin(located.result());
  } else {
    located.then([begin](std::optional<QString> path) {
      // Posted, not called, so that the run begins on the application's thread after the lookup's
      // own handler has returned.
      QMetaObject::invokeMethod(QCoreApplication::instance(), [begin, path] { begin(path); }, Qt::QueuedConnection);
    });
  }
  return answer;
}

} // namespace quirn
