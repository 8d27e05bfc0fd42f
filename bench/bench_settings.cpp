// The settings window of the launched application over the generated
// 100,000-message, 10-account fixture, on an X server (the basic render loop,
// so each frame is drawn and swapped on the GUI thread):
//   - open: from the request (what Ctrl+, and the gear call) to the new
//     window's first swapped frame; closed again after each sample;
//   - tab: a mouse click on a tab of the open window to the next swapped
//     frame, every tab in turn, several rounds.
// Medians and 95th percentiles in milliseconds, with the load average.
#include "app/app_delegate.h"
#include "bench/support/engine_on_fixture.h"
#include "bench/support/figures.h"
#include "settings/app_state.h"
#include "ui/list/main_window.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <vector>

Q_IMPORT_QML_PLUGIN(QuirnThemePlugin)
Q_IMPORT_QML_PLUGIN(QuirnSettingsPlugin)
Q_IMPORT_QML_PLUGIN(QuirnListPlugin)
Q_IMPORT_QML_PLUGIN(QuirnAppPlugin)

using namespace quirn;

namespace {

constexpr int kOpenSamples = 15;
constexpr int kTabRounds = 6;
const char *const kTabs[] = {"General", "Accounts", "Writing", "AI",        "Rules",
                             "Sidebar", "Shortcuts", "Appearance", "Privacy"};

// Runs the event loop until done() (checked every 2 ms) or the limit.
bool waitUntil(const std::function<bool()> &done, int limitMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() >= limitMs) return false;
    QEventLoop loop;
    QTimer::singleShot(2, &loop, &QEventLoop::quit);
    loop.exec();
    // A closed window is deleted later, from inside its close event; as
    // QTest's waits do, let such deletions through.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

void settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

QQuickWindow *settingsWindow() {
  for (QWindow *w : QGuiApplication::topLevelWindows())
    if (auto *q = qobject_cast<QQuickWindow *>(w); q && q->objectName() == QLatin1String("settings")) return q;
  return nullptr;
}

QQuickItem *findIn(QQuickItem *root, const QString &name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem *child : root->childItems())
    if (QQuickItem *hit = findIn(child, name)) return hit;
  return nullptr;
}

void click(QQuickWindow *win, QPointF at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, win->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(win, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, win->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(win, &release);
}

}  // namespace

int main(int argc, char **argv) {
  qputenv("QSG_RENDER_LOOP", "basic");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  qputenv("QUIRN_KEYCHAIN_BACKEND", "memory");
  QGuiApplication application(argc, argv);

  fixture::Options o;
  o.messages = 100000;
  o.accounts = 10;
  const QString db = bench::engineOnFixture(QStringLiteral("settings"), QStringLiteral("settings-100000-10"), o);
  if (db.isEmpty()) {
    std::fprintf(stderr, "no fixture\n");
    return 1;
  }
  std::printf("load average at the start: %s\n", qPrintable(bench::loadAverage()));
  std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));

  AppDelegate delegate(QDBusConnection(QStringLiteral("bench-no-bus")));
  if (!delegate.launch()) {
    std::fprintf(stderr, "the application did not launch\n");
    return 1;
  }
  AppState::shared().setShowOnboarding(false);
  QQuickWindow *main = delegate.mainWindow()->window();
  main->resize(1100, 800);
  if (!waitUntil([&] { return main->isExposed(); }, 60000)) return 1;
  settle(2000);  // the first pages of the list and the sidebar counts

  std::vector<double> open;
  for (int i = 0; i < kOpenSamples; ++i) {
    QElapsedTimer t;
    t.start();
    AppState::shared().openSettings()();
    QQuickWindow *win = settingsWindow();
    if (!win) {
      std::fprintf(stderr, "no settings window\n");
      return 1;
    }
    bool drawn = false;
    double ms = 0;
    auto conn = QObject::connect(win, &QQuickWindow::frameSwapped, win, [&] {
      if (drawn) return;
      drawn = true;
      ms = double(t.nsecsElapsed()) / 1e6;
    });
    if (!waitUntil([&] { return drawn; }, 60000)) {
      std::fprintf(stderr, "the settings window drew no frame\n");
      return 1;
    }
    QObject::disconnect(conn);
    open.push_back(ms);
    if (i == kOpenSamples - 1) break;  // the last one stays open for the tabs
    QPointer<QQuickWindow> gone = win;
    settle(300);
    win->close();
    if (!waitUntil([&] { return gone.isNull(); }, 60000)) {
      std::fprintf(stderr, "the settings window stayed\n");
      return 1;
    }
    settle(300);
  }
  bench::report("open", open);

  QQuickWindow *win = settingsWindow();
  settle(500);
  std::vector<double> all, first;
  std::vector<std::vector<double>> perTab(std::size(kTabs));
  int frames = 0;
  QElapsedTimer t;
  QObject::connect(win, &QQuickWindow::frameSwapped, win, [&] { ++frames; });
  // In turn, so every click changes the page (the window opens on General).
  for (int round = 0; round < kTabRounds; ++round) {
    for (size_t k = 0; k < std::size(kTabs); ++k) {
      const size_t i = (k + 1) % std::size(kTabs);
      QQuickItem *tab = findIn(win->contentItem(), QStringLiteral("settingsTab:") + kTabs[i]);
      if (!tab) {
        std::fprintf(stderr, "no tab %s\n", kTabs[i]);
        return 1;
      }
      const QPointF at = tab->mapToScene(QPointF(tab->width() / 2, tab->height() / 2));
      const int before = frames;
      t.start();
      click(win, at);
      if (!waitUntil([&] { return frames > before; }, 60000)) {
        std::fprintf(stderr, "no frame after the %s tab\n", kTabs[i]);
        return 1;
      }
      const double ms = double(t.nsecsElapsed()) / 1e6;
      all.push_back(ms);
      perTab[i].push_back(ms);
      if (round == 0) first.push_back(ms);
      settle(150);
    }
  }
  bench::report("tab (all)", all);
  bench::report("tab round 1", first);
  for (size_t i = 0; i < std::size(kTabs); ++i) bench::report(kTabs[i], perTab[i]);
  std::printf("load average at the end: %s\n", qPrintable(bench::loadAverage()));
  win->close();
  settle(300);
  return 0;
}
