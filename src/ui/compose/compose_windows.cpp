/*
 * Opens compose windows, places them and forgets them once they close. open() builds a model,
 * hands it to the QML window as its initial property, then makes it a child of that window, so the
 * two end together. The hash of open windows drives both the count that staggers positions and the
 * cleanup at the end. Models get a copy of the context, whose reopen hook leads back here, so a
 * draft whose upload fails after its window closed can come up again.
 */
#include "ui/compose/compose_windows.h"

#include "model/app_folder.h"
#include "ui/compose/compose_model.h"
#include "ui/compose/local_only_network.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

namespace quirn {

ComposeWindows::ComposeWindows(QQmlEngine &qml, ComposeContext context, QObject *parent)
    : QObject(parent), qml_(qml), context_(std::move(context)) {
  // The engine's own manager is made on its first use, which a window of
  // rich text would be.
  if (!qml_.networkAccessManagerFactory()) {
    // Static because the QML engine keeps only the pointer and never deletes the factory.
    static LocalOnlyNetworkFactory factory;
    qml_.setNetworkAccessManagerFactory(&factory);
  }
  if (!context_.reopen) {
    // Copies of this hook live on in the models' contexts and may be called after this object is
    // gone; the guarded pointer then makes the call do nothing.
    QPointer<ComposeWindows> self(this);
    context_.reopen = [self](const ComposeDraft &draft, const QTextDocument &body, const QString &reason) {
      if (self) self->reopen(draft, body, reason);
    };
  }
}

ComposeWindows::~ComposeWindows() {
  for (const QPointer<QQuickWindow> &w : std::as_const(windows_)) delete w.data();
}

std::optional<QPoint> ComposeWindows::besideMain(const QWindow *focus, int n) {
  if (!focus || !focus->objectName().startsWith(QLatin1String("main"))) return std::nullopt;
  // The whole type is compared because Qt::Tool shares bits with Qt::Window and Qt::Dialog; a
  // plain bit test would also match those.
  if ((focus->flags() & Qt::WindowType_Mask) == Qt::Tool) return std::nullopt;
  const QPoint mid = focus->frameGeometry().center();
  // With the main window centred on (1000, 700) and n = 2, the corner is (668, 408).
  return QPoint(mid.x() - 380 + 24 * n, mid.y() - 340 + 24 * n);
}

QQuickWindow *ComposeWindows::reopen(const ComposeDraft &draft, const QTextDocument &body, const QString &reason) {
  QQuickWindow *window = open(draft);
  ComposeModel *model = window ? window->property("model").value<ComposeModel *>() : nullptr;
  if (!model) return window;
  model->restoreBody(body);
  model->setAiError(reason);
  return window;
}

QQuickWindow *ComposeWindows::open(const ComposeDraft &draft) {
  // Taken before the new window exists: showing it would move the focus and raise the count, and
  // the first window is to get n = 0.
  const std::optional<QPoint> beside = besideMain(QGuiApplication::focusWindow(), count());
  auto *model = new ComposeModel(draft, context_);
  model->askThroughSignals();
  QQmlComponent component(&qml_, QUrl(QStringLiteral("qrc:/Quirn/Compose/ComposeWindow.qml")));
  // Qt 6.4 crashes making a component that did not load.
  if (!component.isReady()) {
    log(QStringLiteral("quirn: the compose window could not be made: ") + component.errorString());
    // The model has no parent until the window is accepted, so each failure path has to delete it.
    delete model;
    return nullptr;
  }
  QObject *object = component.createWithInitialProperties(
      {{QStringLiteral("model"), QVariant::fromValue(model)}}, qml_.rootContext());
  auto *window = qobject_cast<QQuickWindow *>(object);
  if (!window) {
    log(QStringLiteral("quirn: the compose window could not be made: ") + component.errorString());
    delete object;
    delete model;
    return nullptr;
  }
  QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
  QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
  // The window takes the model with it when it goes.
  model->setParent(window);
  model->setWindow(window);
  window->setTitle(model->windowTitle());
  window->resize(kWidth, kHeight);
  if (beside) {
    window->setPosition(*beside);
  } else if (QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // An available area of 1920 by 1040 at the origin has its centre at (959, 519), which puts the
    // corner at (579, 199).
    window->setPosition(area.center() - QPoint(kWidth / 2, kHeight / 2));
  }
  const QUuid id = model->id();
  windows_.insert(id, window);
  // A closed window is gone (its close check has run in QML).
  connect(window, &QWindow::visibleChanged, this, [this, id, window](bool visible) {
    // Hiding counts as closing. The entry goes at once, so count() is right straight away, while
    // deletion waits for the event loop because the window is still emitting this signal.
    if (visible) return;
    windows_.remove(id);
    window->deleteLater();
  });
  window->show();
  window->raise();
  window->requestActivate();
  emit opened(window);
  return window;
}

}  // namespace quirn
