#pragma once
// How Qt Quick draws the windows. Where the only OpenGL is a rasteriser that
// runs on the processor (Mesa's llvmpipe on a machine or display without a
// GPU driver, Xvfb among them), every OpenGL frame draws the whole window on
// the processor; Qt Quick's software renderer draws only what changed.

#include <QString>

namespace quirn {

struct SceneGraphChoice {
  bool software = false;  // Qt Quick's software renderer was chosen here
  QString reason;         // for the log: what was found and why
};

// Whether an OpenGL renderer's name (GL_RENDERER) is a rasteriser that
// runs on the processor.
bool isProcessorRasteriser(const QString &glRenderer);

// Chooses the software renderer when OpenGL draws on the processor, or when
// no OpenGL context can be made at all. Call it
// after the application object and before the first Qt Quick window. A
// backend already set by code or asked for in the environment
// (QT_QUICK_BACKEND, QSG_RHI_BACKEND) is kept.
SceneGraphChoice chooseSceneGraph();

}  // namespace quirn
