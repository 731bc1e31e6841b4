// Placeholder until stretched, horizontal and vertical billboards land.
#include "Modules/ParticleSystem/Rendering/BillboardCorners.h"

// Collapses quads to a point: the four corners land on the world position w and both offsets, o0
// and o1, are zero, so a quad has no area whatever its size, age or rotation. The stretch setup is
// reset to its defaults.
void PrepareStretchSetup(const ParticleRenderContext&, const ParticleRendererSettings&, bool, StretchSetup& setup) { setup = StretchSetup(); }
void StretchQuadCorners(const StretchSetup&, const ParticleRenderContext&, const ParticleRendererSettings&, const Vector3f& w, const Vector3f&, float, float,
                        float, Vector3f corners[4], Vector3f& o0, Vector3f& o1)
{
    for (int i = 0; i < 4; ++i)
        corners[i] = w;
    o0 = o1 = Vector3f(0.0f, 0.0f, 0.0f);
}
void PlaneQuadCorners(const ParticleRenderContext&, const ScaledCameraAxes&, const Vector3f& w, float, float, float, float, float, float, Vector3f corners[4],
                      Vector3f& o0, Vector3f& o1)
{
    for (int i = 0; i < 4; ++i)
        corners[i] = w;
    o0 = o1 = Vector3f(0.0f, 0.0f, 0.0f);
}
