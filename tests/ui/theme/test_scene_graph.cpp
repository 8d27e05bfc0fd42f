// Which OpenGL renderers draw on the processor, by the names their drivers
// report (GL_RENDERER): those get Qt Quick's software renderer.
#include "ui/theme/scene_graph.h"

#include <gtest/gtest.h>

using namespace quirn;

// A processor rasteriser's name counts even inside a wrapper's, as in the zink and D3D12 rows. A
// mention of LLVM alone does not: the AMD and SVGA3D rows carry it and stay false. An empty name
// is taken for a GPU.
TEST(SceneGraph, ProcessorRasterisersAreToldFromGpus) {
  struct Case {
    const char *renderer;
    bool processor;
  };
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"SWR (LLVM 12.0.0, 256 bits)", true},
      {"zink (llvmpipe (LLVM 15.0.6, 256 bits))", true},
      {"D3D12 (Microsoft Basic Render Driver)", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"NVIDIA GeForce GTX 1650/PCIe/SSE2", false},
      {"virgl (Intel(R) Iris(R) Xe Graphics (TGL GT2))", false},
      {"SVGA3D; build: RELEASE;  LLVM;", false},
      {"Mali-G52 (Panfrost)", false},
      {"", false},
  };
  // One line checks each row, so the renderer's name is streamed to tell which one failed.
  for (const Case &c : cases) EXPECT_EQ(isProcessorRasteriser(QString::fromLatin1(c.renderer)), c.processor) << c.renderer;
}
