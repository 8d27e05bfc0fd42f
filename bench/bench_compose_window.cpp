// The compose window's own costs, each printed as a median and p95 with the
// machine's load: suggestions per keystroke over 50,000 stored contacts
// (target 10 ms), a keystroke in a 2,000-line body until the frame is
// painted (16 ms), a reply with 1 MB of quoted HTML until its window is
// painted (500 ms), and the gaps between frames while 100 MB of files are
// attached (every one under 50 ms).
#include "bench/support/figures.h"
#include "store/mail_store.h"
#include "ui/compose/compose_model.h"
#include "ui/compose/compose_windows.h"
#include "ui/compose/recipient_field_logic.h"
#include "ui/thread/message_web_profile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTimer>
#include <QtWebEngineQuick>

#include <cstdio>
#include <vector>

// Opens compose windows, feeds them input and prints how long they take to react. main points the
// process at a temporary home, then runs up to four parts in a fixed order: suggestions works on
// the store and model alone, and the other three share one QML engine and one ComposeWindows. In
// those three, times are taken at frameSwapped signals, so they include the drawing and not just
// the call that caused it. Each marks its draft as sent before it closes the window. The imports
// here pull in the statically linked QML plugins.
Q_IMPORT_QML_PLUGIN(QuirnThemePlugin)
Q_IMPORT_QML_PLUGIN(QuirnComposePlugin)
Q_IMPORT_QML_PLUGIN(QuirnThreadPlugin)

using namespace quirn;
using quirn::bench::report;

namespace {

// Runs the event loop until the window has swapped a frame (or 10 s).
bool waitForFrame(QQuickWindow *w) {
  // The signal and the timeout are both bound to this local loop, so they are dropped when the
  // function returns. quit() ends exec with 0 and the timeout with 1, which is how the result
  // tells them apart.
  QEventLoop loop;
  QObject::connect(w, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
  QTimer::singleShot(10000, &loop, [&loop] { loop.exit(1); });
  return loop.exec() == 0;
}

void suggestions() {
  MailStore &store = MailStore::shared();
  QList<MailStore::ContactCount> counts;
  const char *first[] = {"anna", "ben", "carla", "dev", "elif", "femi", "gus", "hana", "ivo", "jun"};
  for (int i = 0; i < 50000; ++i) {
    MailStore::ContactCount c;
    c.addr = QStringLiteral("%1.%2@host%3.example").arg(QLatin1String(first[i % 10])).arg(i).arg(i % 97);
    c.name = QStringLiteral("%1 Person%2").arg(QLatin1String(first[i % 10])).arg(i);
    c.received = i % 13;
    c.sent = i % 5;
    c.last = 1.7e9 + i;
    counts << c;
  }
  QElapsedTimer stored;
  stored.start();
  if (!store.addContactCounts(counts)) {
    std::printf("suggestions: the contacts could not be stored\n");
    return;
  }
  // What keeping the suggestion keys costs a writer of contacts.
  std::printf("storing 50,000 contacts: %.1f ms\n", double(stored.nsecsElapsed()) / 1e6);
  // As synchronisation counts each further message: the same contacts, names kept.
  QList<MailStore::ContactCount> again = counts;
  for (MailStore::ContactCount &c : again) c.name.clear();
  // Restarted after the names are cleared, so that loop stays out of the figure.
  stored.start();
  store.addContactCounts(again);
  std::printf("counting 50,000 known contacts again: %.1f ms\n", double(stored.nsecsElapsed()) / 1e6);
  ComposeDraft draft;
  ComposeModel model(draft, ComposeContext{});
  RecipientFieldLogic logic;
  logic.setModel(&model);
  std::vector<double> ms;
  int offered = 0;
  // The three words have 7, 5 and 7 letters, so 20 rounds give 380 samples.
  for (int round = 0; round < 20; ++round)
    for (const QString word : {QStringLiteral("anna.12"), QStringLiteral("carla"), QStringLiteral("juN Per")}) {
      // Types the word letter by letter, from a prefix that matches thousands down to a narrow
      // one: anna.12 fits 111 addresses (120, 1200 to 1290 and 12000 to 12990, in steps of ten).
      for (int n = 1; n <= word.size(); ++n) {
        QElapsedTimer t;
        t.start();
        logic.textChanged(word.left(n));
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        // Summed outside the clock and printed at the end: a total of 0 would mean the fast times
        // came from finding nothing.
        offered += int(logic.suggestions().size());
      }
      // Empties the field, untimed, so the next word starts from nothing.
      logic.textChanged(QString());
    }
  report("suggest", ms);
  // The store's query alone: the share of a keystroke spent in it.
  std::vector<double> query;
  for (int round = 0; round < 20; ++round)
    for (const QString prefix : {QStringLiteral("a"), QStringLiteral("car"), QStringLiteral("jun per")}) {
      QElapsedTimer t;
      t.start();
      // Uses the limit constant of RecipientFieldLogic itself, so a change there carries over to
      // this measurement.
      const auto rows = store.contactSuggestions(prefix, RecipientFieldLogic::kStoreLimit);
      query.push_back(double(t.nsecsElapsed()) / 1e6);
      if (rows.isEmpty()) std::printf("store query: nothing for %s\n", qPrintable(prefix));
    }
  report("store query", query);
  std::printf("             (%d suggestions offered in all)\n", offered);
}

// The clock covers both the opening and the wait for a frame. The result is null if no window came
// or if it drew nothing for 10 seconds; shownMs is then left as it was, so callers must test the
// pointer first.
QQuickWindow *openWindow(ComposeWindows &windows, const ComposeDraft &draft, double *shownMs = nullptr) {
  QElapsedTimer t;
  t.start();
  QQuickWindow *w = windows.open(draft);
  if (!w || !waitForFrame(w)) return nullptr;
  if (shownMs) *shownMs = double(t.nsecsElapsed()) / 1e6;
  return w;
}

void keystroke(ComposeWindows &windows, int lines, const char *name) {
  ComposeDraft draft;
  QString html;
  for (int i = 0; i < lines; ++i) html += QStringLiteral("<p>Line %1 of a long body, with a few ordinary words.</p>").arg(i);
  draft.html = html;
  QQuickWindow *w = openWindow(windows, draft);
  if (!w) {
    std::printf("keystroke: no window\n");
    return;
  }
  auto *editor = w->findChild<QQuickItem *>(QStringLiteral("composeBody"));
  // The keys below are sent to the window, which hands them to the item with focus; without this
  // they would not reach the body.
  editor->forceActiveFocus();
  // Puts the cursor inside the first line, so in the long case the rest of the body lies below
  // each insertion.
  editor->setProperty("cursorPosition", 20);
  std::vector<double> ms;
  for (int i = 0; i < 60; ++i) {
    QElapsedTimer t;
    t.start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    // sendEvent returns once the key has been handled, so what waitForFrame adds is the wait for
    // the repaint.
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
    // A timeout ends the series without adding its 10 seconds as a sample.
    if (!waitForFrame(w)) break;
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  report(name, ms);
  w->property("model").value<ComposeModel *>()->markSent();
  w->close();
}

void quotedReply(ComposeWindows &windows) {
  QString quote = QStringLiteral("<div>On a day, Someone wrote:<blockquote>");
  // Grows until it passes 1,048,576 characters; the single arg(n) fills both places marked %1.
  for (int n = 0; quote.size() < (1 << 20); ++n)
    quote += QStringLiteral("<p style=\"font-size:13px\">Line %1 of the quoted message, with <b>bold</b> and "
                            "<a href=\"https://example.com/%1\">a link</a>.</p>\n")
                 .arg(n);
  quote += QStringLiteral("</blockquote></div>");
  std::vector<double> ms;
  // Seven new windows, each with its own draft, so no reply profits from a body already laid out.
  // Filling the draft happens before openWindow starts its clock.
  for (int i = 0; i < 7; ++i) {
    ComposeDraft draft;
    draft.subject = QStringLiteral("Re: A long thread");
    draft.inReplyTo = QStringLiteral("<long@example.org>");
    draft.quotedHTML = quote;
    double shown = 0;
    QQuickWindow *w = openWindow(windows, draft, &shown);
    if (!w) break;
    ms.push_back(shown);
    w->property("model").value<ComposeModel *>()->markSent();
    w->close();
    // Handles the events the close has posted now, so they don't count towards the next window.
    QCoreApplication::processEvents();
  }
  report("1MB reply", ms);
}

void attachments(ComposeWindows &windows) {
  QTemporaryDir dir;
  QList<QUrl> files;
  const QByteArray chunk(1 << 20, 'x');
  for (int i = 0; i < 100; ++i) {
    const QString path = dir.path() + QStringLiteral("/part%1.bin").arg(i);
    // Closed at the end of each round, so every part is complete on disk before it is attached.
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(chunk);
    files << QUrl::fromLocalFile(path);
  }
  QQuickWindow *w = openWindow(windows, ComposeDraft{});
  if (!w) return;
  auto *model = w->property("model").value<ComposeModel *>();
  std::vector<double> gaps;
  QElapsedTimer since;
  // A frame asked for after each one: the gaps are what the window can show.
  QObject::connect(w, &QQuickWindow::frameSwapped, w, [&] {
    gaps.push_back(double(since.nsecsElapsed()) / 1e6);
    since.start();
    w->update();
  });
  // The handler reads this clock at the first frame, so it must be running before update() asks
  // for one.
  since.start();
  w->update();
  model->attachURLs(files);
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    // Polled every 5 ms until all 100 are in the draft. If that never happens, the two-minute
    // timer below ends the wait and the printed count shows how many arrived.
    if (model->draft().attachments.size() == 100) loop.quit();
  });
  poll.start();
  QTimer::singleShot(120000, &loop, &QEventLoop::quit);
  loop.exec();
  // The chips laid out: a few frames more.
  for (int i = 0; i < 5; ++i) waitForFrame(w);
  // The handler refers to gaps and since, which are locals here, and asks for a new frame each
  // time. It has to be cut off before the list is read and before this function returns.
  QObject::disconnect(w, &QQuickWindow::frameSwapped, w, nullptr);
  // An empty list has no largest element to dereference, so it reports 0.
  const double worst = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
  report("attach gaps", gaps);
  std::printf("             worst frame gap %.3f ms, %lld attached\n", worst,
              static_cast<long long>(model->draft().attachments.size()));
  model->markSent();
  w->close();
}

}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  // Set before the application and the store exist, so data and settings go to the temporary
  // folder, and the 50,000 made-up contacts stay out of the user's own mail data. The folder is
  // deleted when main ends.
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/data"));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config"));
  qputenv("QUIRN_KEYCHAIN_BACKEND", "memory");
  // Qt WebEngine wants custom schemes registered and its own initialize() called before the
  // application object is created.
  MessageDocumentStore::registerScheme();
  QtWebEngineQuick::initialize();
  // Has to come before the first window. The processor then does the drawing, so the frame times
  // include it.
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QGuiApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Quirn");
  QCoreApplication::setApplicationName("Quirn");
  std::printf("bench_compose_window (load average %s)\n", qPrintable(bench::loadAverage()));
  // One part alone (suggest, keys, reply, attach) for a profiler; all by default.
  const QString only = qEnvironmentVariable("QUIRN_BENCH_ONLY");
  // Names must match exactly; an unknown one runs no part and leaves just the load averages. In a
  // full run the contacts from suggestions are still in the shared store when the windows open,
  // unlike when one window part runs alone.
  const auto runs = [&only](const char *part) { return only.isEmpty() || only == QLatin1String(part); };
  if (runs("suggest")) suggestions();
  QQmlEngine qml;
  qml.addImportPath(QStringLiteral("qrc:/"));
  // Declared after the engine it is given, so it is destroyed before it.
  ComposeWindows windows(qml, ComposeContext{});
  // One line first: what a frame costs without a long body.
  if (runs("keys")) {
    keystroke(windows, 1, "key 1 line");
    keystroke(windows, 2000, "key 2000");
  }
  if (runs("reply")) quotedReply(windows);
  if (runs("attach")) attachments(windows);
  std::printf("load average after: %s\n", qPrintable(bench::loadAverage()));
  return 0;
}
