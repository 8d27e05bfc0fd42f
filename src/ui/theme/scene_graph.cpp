#include "ui/theme/scene_graph.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <memory>

namespace quirn {

bool isProcessorRasteriser(const QString &glRenderer) {
  // Mesa's llvmpipe and softpipe (also behind zink on lavapipe, which names
  // llvmpipe), its old swrast, OpenSWR, and Windows' basic render driver.
  static const char *const names[] = {"llvmpipe", "softpipe", "software rasterizer", "basic render driver"};
  const QString r = glRenderer.toLower();
  for (const char *name : names)
    if (r.contains(QLatin1String(name))) return true;
  return r.startsWith(QLatin1String("swr ")) || r == QLatin1String("swr");
}

namespace {

// GL_RENDERER of the shared context the web engine has the application make,
// else of a context made for the question; empty when none can be made.
QString openGLRenderer() {
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext *context = QOpenGLContext::globalShareContext();
  std::unique_ptr<QOpenGLContext> own;
  if (!context) {
    own = std::make_unique<QOpenGLContext>();
    if (!own->create()) return {};
    context = own.get();
  }
  if (!surface.isValid()) return {};
  // The shared context belongs to no thread's surface yet; it is left as
  // it was found.
  QOpenGLContext *before = QOpenGLContext::currentContext();
  QSurface *beforeSurface = before ? before->surface() : nullptr;
  if (!context->makeCurrent(&surface)) return {};
  const auto *name = reinterpret_cast<const char *>(context->functions()->glGetString(GL_RENDERER));
  const QString renderer = name ? QString::fromLatin1(name) : QString();
  context->doneCurrent();
  if (before && beforeSurface) before->makeCurrent(beforeSurface);
  return renderer;
}

}  // namespace

SceneGraphChoice chooseSceneGraph() {
  for (const char *asked : {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "QSG_RHI_BACKEND"})
    if (!qEnvironmentVariableIsEmpty(asked))
      return {false, QStringLiteral("as %1 asks").arg(QString::fromLatin1(asked))};
  // What Qt Quick would use now: OpenGL unless code or the platform chose
  // otherwise.
  if (QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL) return {false, QStringLiteral("as set")};
  const QString renderer = openGLRenderer();
  if (!renderer.isEmpty() && !isProcessorRasteriser(renderer)) return {false, QStringLiteral("OpenGL on ") + renderer};
  // Without any OpenGL (a display without GLX, or GL turned off) Qt Quick
  // would not fall back by itself: its windows would stay empty.
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  return {true, renderer.isEmpty() ? QStringLiteral("software renderer: no OpenGL context could be made")
                                   : QStringLiteral("software renderer: OpenGL is ") + renderer +
                                         QStringLiteral(", on the processor")};
}

}  // namespace quirn
