// Placeholder until the billboard writers land.
#include "Modules/ParticleSystem/Rendering/BillboardCorners.h"
#include "Modules/ParticleSystem/Rendering/BillboardWriters.h"

// Gives fixed answers whatever the input: no job counts as pivoted, the writer selection yields
// null, the camera axes are default-constructed, and any angle gets the sine and cosine of zero.
bool UsesPivotedBillboardWriter(const ParticleRendererSettings&, const ParticleStore&, const ParticleRenderContext&) { return false; }
BillboardParticleWriterFunction* SelectBillboardParticleWriter(int, int, bool, bool) { return nullptr; }
ScaledCameraAxes ComputeScaledCameraAxes(const ParticleRenderContext&) { return ScaledCameraAxes(); }
void ParticleSinCos(float, float& sine, float& cosine)
{
    sine = 0.0f;
    cosine = 1.0f;
}
