// The mascot alone in a window, 10 s a run: frames swapped (frameSwapped)
// and the process's CPU time as a share of one core, for a mood
// (0 idle, 1 sleepy, 2 thinking) in four states: shown in the active window,
// shown while another window is active, the mascot hidden, the window
// hidden; as the renderer's own share, a plain rectangle turned on the same
// 42 ms timer; and three idle mascots in one active window (mode 5), which
// share the window's tick; and the idle mascot taking a pose at every tick
// (mode 6), as it did before a pose waited for half a pixel of movement.
// Run with --benchmark_filter=Mascot (no mail fixture needed).

#include "ui/theme/mascot_image_provider.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <sys/resource.h>

#include <memory>

namespace {

void spin(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

enum Mode { shownActive, shownInactive, mascotHidden, windowHidden, plainRectangle, threeShownActive, everyTick };

void MascotFrames(benchmark::State &state) {
  const auto mode = Mode(state.range(0));
  static const char *moods[] = {"idle", "sleepy", "thinking"};
  const char *mood = moods[state.range(1)];

  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  quirn::MascotImageProvider::registerWith(&engine);
  QQmlComponent component(&engine);
  if (mode == plainRectangle)
    component.setData("import QtQuick\n"
                      "Rectangle { width: 120; height: 120; color: \"orange\"\n"
                      "  Timer { interval: 42; repeat: true; running: true; onTriggered: parent.rotation += 1 } }\n",
                      QUrl());
  else if (mode == threeShownActive)
    component.setData("import QtQuick\nimport Quirn.Theme\n"
                      "Row { id: row; property string mood: \"idle\"; spacing: 8\n"
                      "  QuirnMascot { size: 120; mood: row.mood }\n"
                      "  QuirnMascot { size: 120; mood: row.mood }\n"
                      "  QuirnMascot { size: 120; mood: row.mood } }\n",
                      QUrl());
  else
    component.setData("import QtQuick\nimport Quirn.Theme\n"
                      "QuirnMascot { size: 120 }\n",
                      QUrl());
  const QVariantMap properties{{"mood", QString::fromLatin1(mood)}};
  std::unique_ptr<QQuickItem> mascot(
      qobject_cast<QQuickItem *>(component.createWithInitialProperties(mode == plainRectangle ? QVariantMap{} : properties)));
  if (!mascot) {
    state.SkipWithError(component.errorString().toStdString().c_str());
    return;
  }
  if (mode == everyTick)
    if (QObject *script = mascot->findChild<QObject *>(QStringLiteral("mascotScript")))
      script->setProperty("pixelSize", 0.0);
  QQuickWindow window;
  window.resize(mode == threeShownActive ? 400 : 200, 200);
  mascot->setParentItem(window.contentItem());
  int frames = 0;
  QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++frames; });
  window.show();
  window.requestActivate();
  QQuickWindow other;
  other.resize(80, 80);
  spin(1000);
  if (mode == shownInactive) {
    other.show();
    other.requestActivate();
  }
  if (mode == mascotHidden) mascot->setVisible(false);
  if (mode == windowHidden) window.hide();
  spin(1000);
  state.counters["window_active"] = window.isActive() ? 1 : 0;
  for (auto _ : state) {
    const int before = frames;
    const double cpu = cpuSeconds();
    QElapsedTimer t;
    t.start();
    spin(10000);
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    state.SetIterationTime(seconds);
    state.counters["frames_per_s"] = (frames - before) / seconds;
    state.counters["cpu_pct_of_core"] = 100 * (cpuSeconds() - cpu) / seconds;
  }
  // The frames' textures go with a last drawing of the window without them.
  mascot.reset();
  window.update();
  spin(100);
}

BENCHMARK(MascotFrames)
    ->ArgNames({"mode", "mood"})
    ->Args({shownActive, 0})
    ->Args({shownInactive, 0})
    ->Args({mascotHidden, 0})
    ->Args({windowHidden, 0})
    ->Args({shownActive, 1})
    ->Args({shownInactive, 1})
    ->Args({shownActive, 2})
    ->Args({plainRectangle, 0})
    ->Args({threeShownActive, 0})
    ->Args({everyTick, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
