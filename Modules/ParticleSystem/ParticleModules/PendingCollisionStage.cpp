// Stand-in until the collision stage is built: no planes, no hits.
#include "Modules/ParticleSystem/ParticleModules/CollisionModule.h"

#include "Modules/ParticleSystem/Core/ParticleModuleStages.h"

CollisionModule::~CollisionModule() = default;

void CollisionModule::PrepareUpdate(ParticleUpdateContext&) {}

void CollisionModule::TransformPlanesToLocal(ParticleUpdateContext&) const {}

// Leaves the particles unchanged, even when the module is enabled.
void CollisionModule::Update(ParticleUpdateContext&, ParticleStore&, size_t, const float[4]) {}

// Returns without consulting the module's switch or calling its Update, so particles stay as
// earlier stages left them.
void RunCollisionStage(ParticleUpdateContext&, ParticleStore&, size_t, const float[4]) {}

void PrepareCollisionStage(ParticleUpdateContext&) {}
