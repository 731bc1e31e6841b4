// Placeholder bodies of the per-frame update until it lands; its owner deletes this file.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"

void ParticleSystem::BeginUpdateAll() {}
void ParticleSystem::EndUpdateAll() {}
void ParticleSystem::UpdateAllNow() {}
void ParticleSystem::SyncAllJobs() {}
void ParticleSystem::SyncRenderFences() {}
void ParticleSystem::SetRenderGpuFence(int, uint32_t) {}
void ParticleSystem::SetRenderJobFence(int, const JobFence&) {}
void ParticleSystem::AddRenderJobFence(const JobFence&) {}
void ParticleSystem::PrepareUpdateContext(ParticleUpdateContext&) {}
void ParticleSystem::FinishUpdate() {}
