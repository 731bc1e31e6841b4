// Placeholder until the vertex layout and vertex streams land.
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Rendering/ParticleVertexStreams.h"

// Answers with neutral values: no instancing, zero bytes for any stream id (the value on which the
// stream tests skip themselves), and a slot table reset to its defaults, with the record buffer
// left untouched.
void ParticleSystemRenderer::BuildVertexLayout() {}
bool ParticleSystemRenderer::CanUseGPUInstancing() const { return false; }
uint32_t ParticleVertexStreamBytes(uint32_t) { return 0; }
void WriteParticleVertexStreams(const uint8_t*, uint8_t*, size_t, uint32_t, const ParticleRenderContext&, const ParticleStore&, const ParticleRenderScratch&,
                                StreamSlotTable& table, bool)
{
    table = StreamSlotTable();
}
