// Placeholder until the billboard writers land.
#include "Modules/ParticleSystem/Rendering/BillboardWriters.h"

bool UsesPivotedBillboardWriter(const ParticleRendererSettings&, const ParticleStore&, const ParticleRenderContext&) { return false; }
BillboardParticleWriterFunction* SelectBillboardParticleWriter(int, int, bool, bool) { return nullptr; }
