// The sprite sample's frame on a real headless ES context (Mesa): the player started on the sprite
// sample as main starts it, its plain sprite copied to 2,000 sprite renderers of one sprite and one
// material in a 50 x 40 grid filling the main camera's view (the sample's other renderers disabled).
// One frame through the render manager (culling, node preparation, sorting, the forward jobs with
// the sprites drawn instanced, 64 to a draw, then glFinish) against the same 2,000 quads drawn
// directly through the device's GL entry table with the program, vertex array and texture a frame
// of the sprites joined into one dynamic batch leaves bound (the material's instancing switched off
// for that one frame): per quad the world matrix uniform and glDrawElements, then glFinish. The
// median of alternating round pairs' ratios is printed; the frame is expected within 0.75 times the direct
// draws.
#include "Benchmarks/PlayerGridFrame.h"
#include "Runtime/2D/SpriteRenderer.h"

int main()
{
    static const char* const disabled[] = {"Quad", "Sprite FlipX", "Sprite Tinted", "Sprite Sliced", nullptr};
    GridFrameSetup setup{};
    setup.bundle = VELTO_SPRITE_SAMPLE_BUNDLE;
    setup.prototype = "Sprite Plain";
    setup.rendererType = TYPEOF(SpriteRenderer);
    setup.disabled = disabled;
    setup.columns = 50;
    setup.rows = 40;
    setup.cellFraction = 1.0f;  // the sprite is 0.8 units wide: 80 % of the smaller cell side
    setup.items = "2,000 sprites";
    setup.oneDrawPerCopy = false;
    setup.expected = 0.75;
    return RunGridFrameBenchmarks(setup);
}
