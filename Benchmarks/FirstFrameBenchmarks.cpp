// The sample scene's frame on a real headless ES context (Mesa): the player started on the sample as
// main starts it, its "Quad" copied to 1,000 renderers of "SampleMaterial" (not instanced, so
// nothing batches) in a 40 x 25 grid filling the main camera's view. One frame through the render
// manager (culling, node preparation, per-object lights, sorting, the forward jobs, then glFinish)
// against the same 1,000 draws issued directly through the device's GL entry table with the
// program, vertex array and texture the frame left bound: per draw the world matrix uniform and
// glDrawElements, then glFinish. The median of alternating round pairs' ratios is printed; the frame is
// expected within 2 times the direct draws.
#include "Benchmarks/PlayerGridFrame.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"

int main()
{
    GridFrameSetup setup{};
    setup.bundle = VELTO_SAMPLE_ONE_SCENE_BUNDLE;
    setup.prototype = "Quad";
    setup.rendererType = TYPEOF(MeshRenderer);
    setup.columns = 40;
    setup.rows = 25;
    setup.cellFraction = 0.4f;  // the quad is 2 units wide: 80 % of the smaller cell side
    setup.items = "1,000 quads";
    setup.oneDrawPerCopy = true;
    setup.expected = 2.0;
    return RunGridFrameBenchmarks(setup);
}
