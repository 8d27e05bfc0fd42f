// 400 avatars of addresses the contact photos have not seen before, one a
// row in a list scrolled down and back at 30 px a frame; frame-to-frame
// intervals from frameSwapped (p50, p95, max). Three cases:
//   0: no address book on the session bus (a private bus without Evolution
//      Data Server, as on KDE): no lookup starts, initials;
//   1: a private Evolution Data Server on that bus whose book has a card with
//      a photo for every fourth address: 400 lookups on the worker while the
//      list moves, 100 photos arriving;
//   2: the same rows with a plain circle in place of the avatar: what the
//      renderer costs on its own.
// Run with --benchmark_filter=Avatars (no mail fixture needed). The cases
// set up a private bus and folders of their own in this process, so run
// them apart from the other cases.
#include <libebook/libebook.h>

#include "peers/private_bus.h"
#include "settings/contact_photos.h"
#include "settings/prefs.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kRows = 400;

void spin(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool waitFor(const std::function<bool()> &done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    spin(20);
  }
  return true;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

QString address(int row, int run) { return QStringLiteral("person%1.run%2@example.org").arg(row).arg(run); }

// A bus of the bench's own, with folders of its own for the book's
// services: the user's address book and settings are never touched.
struct Desktop {
  QTemporaryDir dir{QDir::tempPath() + "/quirn-bench-avatars-XXXXXX"};
  std::unique_ptr<quirn::test::PrivateBus> bus;
  bool cardsAdded = false;

  Desktop() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *sub : {"home", "data", "config", "cache"}) QDir(dir.path()).mkpath(QLatin1String(sub));
    const auto set = [&env](const char *name, const QString &value) {
      env.insert(QLatin1String(name), value);
      qputenv(name, value.toUtf8());
    };
    set("HOME", dir.filePath("home"));
    set("XDG_DATA_HOME", dir.filePath("data"));
    set("XDG_CONFIG_HOME", dir.filePath("config"));
    set("XDG_CACHE_HOME", dir.filePath("cache"));
    set("GSETTINGS_BACKEND", QStringLiteral("memory"));
    bus = std::make_unique<quirn::test::PrivateBus>(env);
    // Before anything in this process opens the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
    quirn::Prefs::shared().setContactPhotos(true);
  }
};

Desktop *theDesktop = nullptr;

Desktop &desktop() {
  if (!theDesktop) {
    theDesktop = new Desktop;
    // The bus ends with the application, after the last case.
    qAddPostRoutine([] {
      // The book's client library raises SIGTERM in its own thread when its
      // bus goes away; the bench is ending anyway.
      std::signal(SIGTERM, SIG_IGN);
      delete theDesktop;
      theDesktop = nullptr;
    });
  }
  return *theDesktop;
}

QByteArray png(QColor colour) {
  QImage img(96, 96, QImage::Format_RGB32);
  img.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  return bytes;
}

// Cards for every fourth address of the given runs, added as a contacts
// application does; this starts the book's services on the bus.
bool addCards(const QList<int> &runs) {
  GError *error = nullptr;
  ESourceRegistry *registry = e_source_registry_new_sync(nullptr, &error);
  if (!registry) {
    std::fprintf(stderr, "no source registry: %s\n", error ? error->message : "");
    g_clear_error(&error);
    return false;
  }
  ESource *source = e_source_registry_ref_builtin_address_book(registry);
  EClient *client = source ? e_book_client_connect_sync(source, 1, nullptr, &error) : nullptr;
  if (source) g_object_unref(source);
  bool ok = client != nullptr;
  if (client) {
    GSList *contacts = nullptr;
    for (int run : runs)
      for (int row = 0; row < kRows; row += 4) {
        const QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person " + QByteArray::number(row) +
                                "\r\nEMAIL;TYPE=INTERNET:" + address(row, run).toUtf8() +
                                "\r\nPHOTO;ENCODING=b;TYPE=PNG:" +
                                png(QColor::fromHsv((row * 7) % 360, 160, 200)).toBase64() + "\r\nEND:VCARD\r\n";
        contacts = g_slist_append(contacts, e_contact_new_from_vcard(card.constData()));
      }
    ok = e_book_client_add_contacts_sync(E_BOOK_CLIENT(client), contacts, E_BOOK_OPERATION_FLAG_NONE, nullptr,
                                         nullptr, &error);
    g_slist_free_full(contacts, g_object_unref);
    g_object_unref(client);
  }
  if (!ok) std::fprintf(stderr, "cards not added: %s\n", error ? error->message : "");
  g_clear_error(&error);
  g_object_unref(registry);
  return ok;
}

enum Mode { noBook, withBook, plainCircles };

void AvatarsOfNewAddresses(benchmark::State &state) {
  const auto mode = Mode(state.range(0));
  Desktop &d = desktop();
  quirn::ContactPhotos &photos = quirn::ContactPhotos::shared();
  // Each run its own addresses, never seen before in this process.
  static int runs = 0;
  if (mode == withBook && !d.cardsAdded) {
    d.cardsAdded = true;
    if (!addCards({100, 101, 102}) ||
        !waitFor([&] {
          photos.photo(QStringLiteral("warm-up@example.org"));  // starts watching the bus
          return photos.bookAvailable();
        }, 60000)) {
      state.SkipWithError("the address book did not come up on the private bus");
      return;
    }
    runs = 100;
  }

  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&engine);
  component.setData(QByteArray("import QtQuick\nimport Quirn.Theme\n"
                               "ListView {\n  id: list\n  width: 420; height: 800\n  property int run: 0\n"
                               "  model: ") +
                        QByteArray::number(kRows) +
                        "\n  delegate: Item {\n    required property int index\n    width: 420; height: 56\n" +
                        (mode == plainCircles
                             ? QByteArray("    Rectangle { x: 12; y: 11; width: 34; height: 34; radius: 17; "
                                          "color: \"#8a6\" }\n")
                             : QByteArray("    Avatar { x: 12; y: 11; size: 34; name: \"Person \" + index\n"
                                          "      email: \"person\" + index + \".run\" + list.run + \"@example.org\" }\n")) +
                        "    Text { x: 58; y: 18; text: \"Person \" + index; font.pixelSize: 14 }\n  }\n}\n",
                    QUrl());
  std::vector<double> intervals;
  int frames = 0;
  int lookedUp = 0, shown = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const int run = runs++;
    QQuickWindow window;
    window.resize(420, 800);
    std::unique_ptr<QQuickItem> list(
        qobject_cast<QQuickItem *>(component.createWithInitialProperties({{"run", run}})));
    if (!list) {
      state.SkipWithError(component.errorString().toStdString().c_str());
      return;
    }
    list->setParentItem(window.contentItem());
    const int revision = photos.revision();
    window.show();
    state.ResumeTiming();
    QElapsedTimer clock;
    clock.start();
    qint64 last = -1;
    bool down = true, done = false;
    // A step per swapped frame, queued so the view moves between frames.
    auto conn = QObject::connect(&window, &QQuickWindow::frameSwapped, list.get(), [&] {
      const qint64 now = clock.nsecsElapsed();
      if (last >= 0) intervals.push_back(double(now - last) / 1e6);
      last = now;
      ++frames;
      const double y = list->property("contentY").toDouble();
      if (down && list->property("atYEnd").toBool()) down = false;
      if (!down && list->property("atYBeginning").toBool()) {
        done = true;
        return;
      }
      list->setProperty("contentY", down ? y + 30 : std::max(list->property("originY").toDouble(), y - 30));
    }, Qt::QueuedConnection);
    window.update();
    waitFor([&] { return done; }, 120000);
    QObject::disconnect(conn);
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    state.PauseTiming();
    // What the book answered for this run's addresses (after the scroll, not timed).
    if (mode == withBook) spin(3000);
    for (int row = 0; row < kRows; ++row) shown += photos.cached(quirn::ContactPhotos::key(address(row, run))).isNull() ? 0 : 1;
    lookedUp += photos.revision() - revision;
    list.reset();
    window.update();
    spin(100);
    state.ResumeTiming();
  }
  state.counters["frames"] = frames;
  state.counters["interval_p50_ms"] = percentile(intervals, 0.5);
  state.counters["interval_p95_ms"] = percentile(intervals, 0.95);
  state.counters["interval_max_ms"] = intervals.empty() ? 0 : *std::max_element(intervals.begin(), intervals.end());
  state.counters["over_16ms"] = double(std::count_if(intervals.begin(), intervals.end(), [](double v) { return v > 16; }));
  state.counters["photos_found"] = shown;
  state.counters["revisions"] = lookedUp;
}

BENCHMARK(AvatarsOfNewAddresses)
    ->ArgNames({"mode"})
    ->Args({noBook})
    ->Args({withBook})
    ->Args({plainCircles})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
