// Stand-in until sub-emitter events are built: nothing is emitted.
#include "Modules/ParticleSystem/Core/SubEmitterTriggering.h"

EmissionState MakeSubEmitterEmissionState(const PlaybackState&, uint32_t) { return EmissionState(); }

void TriggerSubEmitter(EmissionState&, ParticleUpdateContext&, ParticleStore&, int, size_t, size_t, float, float, float, float) {}
